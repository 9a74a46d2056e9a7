#include "quickmendui/widgets/pulsinglabel.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>

#include <cmath>

PulsingLabel::PulsingLabel(QWidget *parent)
    : QLabel(parent, Qt::WindowFlags())
    , m_opacity(1.0f)
    , m_animation(new QPropertyAnimation(this, "pulseOpacity", this))
{
    m_animation->setStartValue(0.5f);
    m_animation->setKeyValueAt(0.3, 0.8f);
    m_animation->setKeyValueAt(0.5, 1.0f);
    m_animation->setKeyValueAt(0.7, 0.8f);
    m_animation->setEndValue(0.5f);
    m_animation->setDuration(2000);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Restarting on finished() rather than looping keeps stop() at the current opacity.
    connect(m_animation, &QAbstractAnimation::finished, m_animation,
            [this]() { m_animation->start(QAbstractAnimation::KeepWhenStopped); });
    m_animation->start(QAbstractAnimation::KeepWhenStopped);
}

PulsingLabel::~PulsingLabel() = default;

float PulsingLabel::pulseOpacity() const
{
    return m_opacity;
}

void PulsingLabel::setPulseOpacity(float opacity)
{
    m_opacity = opacity;
    update();
}

PulsingLabel *PulsingLabel::CreateGlow(QWidget *button)
{
    PulsingLabel *glow = new PulsingLabel(button);
    glow->setPixmap(QPixmap(QStringLiteral(":/v2/Resources/v2/Button_Big_(glow).png")));
    const QPixmap pm = glow->pixmap();
    glow->resize(pm.width(), pm.height());
    const int x = int(std::lround(button->width() / 2.0)) - int(std::lround(glow->width() / 2.0));
    const int y = int(std::lround(button->height() / 2.0)) - int(std::lround(glow->height() / 2.0));
    glow->move(x, y);
    return glow;
}

bool PulsingLabel::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        m_animation->stop();
    else if (event->type() == QEvent::WindowActivate)
        m_animation->start(QAbstractAnimation::KeepWhenStopped);
    // QLabel's own handling (shortcuts, style and contents changes) must still run.
    return QLabel::event(event);
}

void PulsingLabel::paintEvent(QPaintEvent *)
{
    const QPixmap pm = pixmap();
    if (pm.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(0, 0, pm);
}
