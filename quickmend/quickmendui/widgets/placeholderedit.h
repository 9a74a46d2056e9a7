#pragma once
// A line edit that paints a grey hint while it is empty and unfocused.
#include <QLineEdit>
#include <QString>

class QPaintEvent;

class PlaceholderEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit PlaceholderEdit(QWidget *parent = nullptr);
    ~PlaceholderEdit() override;

    // Hides QLineEdit's own hint: this one is drawn the launcher's way (half the text colour, elided).
    QString placeholderText() const;
    void setPlaceholderText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_placeholderText;
};
