#pragma once
// A picture whose opacity pulses, once every two seconds, while its window is active.
#include <QLabel>

class QEvent;
class QPaintEvent;
class QPropertyAnimation;

class PulsingLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(float pulseOpacity READ pulseOpacity WRITE setPulseOpacity)

public:
    explicit PulsingLabel(QWidget *parent = nullptr);
    ~PulsingLabel() override;

    float pulseOpacity() const;
    void setPulseOpacity(float opacity);

    // Puts a glow centred over button, as its child, so it moves, shows and hides with it.
    static PulsingLabel *CreateGlow(QWidget *button);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    float m_opacity;
    QPropertyAnimation *m_animation;
};
