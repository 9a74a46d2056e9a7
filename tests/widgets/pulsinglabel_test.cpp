// PulsingLabel: the opacity curve over two seconds, the pause while the window is inactive, the glow.
#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

#include <gtest/gtest.h>

#include "quickmendui/widgets/pulsinglabel.h"
#include "support/uitestapp.h"

namespace {

// Fully opaque red, so after painting the alpha of any pixel comes only from the label's own
// opacity.
QPixmap Solid(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(QColor(255, 0, 0));
    return pm;
}

// What the label itself paints, without any background.
QImage Painted(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Only DrawChildren is passed, so DrawWindowBackground is off and any autofilled background
    // stays out of the image; on the transparent fill, alpha 0 means the label drew nothing there.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The pulse is the label's child animation; tests drive it by its own time.
QPropertyAnimation *Pulse(PulsingLabel &label)
{
    // Direct children only, so an animation owned by a child widget is never taken; the result is
    // null when the label has none, which the first test asserts before using it.
    return label.findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

TEST(PulsingLabel, OpacityFollowsThePulseCurve)
{
    PulsingLabel label;
    QPropertyAnimation *pulse = Pulse(label);
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->duration(), 2000);
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);

    // Times in ms against the opacity: in-out quadratic easing over the key values 0.5, 0.8, 1.0, 0.8, 0.5.
    const struct {
        int ms;
        float opacity;
    } curve[] = {
        {0, 0.5f}, {500, 0.625f}, {600, 0.68f}, {1000, 1.0f}, {1400, 0.68f}, {1500, 0.625f}, {1900, 0.505f},
    };
    // The values fit opacity moving by the eased progress: 600 ms is progress 0.3, eased to 2·0.3²
    // = 0.18, giving 0.68; 1900 ms is 0.95, eased to 1 − 2·0.05² = 0.995, giving 1.5 − 0.995 =
    // 0.505 on the falling half.
    for (const auto &point : curve) {
        pulse->setCurrentTime(point.ms);
        EXPECT_NEAR(label.pulseOpacity(), point.opacity, 1e-4) << point.ms << " ms";
    }
}

TEST(PulsingLabel, RepeatsAfterEachPulse)
{
    PulsingLabel label;
    QPropertyAnimation *pulse = Pulse(label);
    // Exactly one duration takes a looping animation into its next loop at time 0 while it keeps
    // running; one that ran only once would stop at 2000, which the two checks tell apart.
    pulse->setCurrentTime(2000);
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pulse->currentTime(), 0);
    pulse->setCurrentTime(1000);
    EXPECT_NEAR(label.pulseOpacity(), 1.0f, 1e-4);
}

TEST(PulsingLabel, PausesWhileItsWindowIsInactive)
{
    QWidget window;
    PulsingLabel *label = new PulsingLabel(&window);
    QWidget other;
    window.show();
    other.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    QPropertyAnimation *pulse = Pulse(*label);
    // 600 ms gives 0.68, away from the start value 0.5, so a reset while paused would show in the
    // next check.
    pulse->setCurrentTime(600);
    const float held = label->pulseOpacity();

    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Stopped);
    EXPECT_FLOAT_EQ(label->pulseOpacity(), held);

    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    EXPECT_LT(pulse->currentTime(), 100); // from its start again, not where it stopped
    // At 100 ms the eased progress is only 2·0.05² = 0.005, so a restarted pulse still reads close
    // to 0.5.
    EXPECT_NEAR(label->pulseOpacity(), 0.5f, 0.05f);
}

TEST(PulsingLabel, PaintsItsPixmapAtItsOpacity)
{
    PulsingLabel label;
    Pulse(label)->stop();
    label.resize(10, 10);
    EXPECT_EQ(qAlpha(Painted(label).pixel(5, 5)), 0) << "no pixmap, nothing drawn";

    label.setPixmap(Solid(10, 10));
    label.setPulseOpacity(1.0f);
    EXPECT_EQ(qAlpha(Painted(label).pixel(5, 5)), 255);
    label.setPulseOpacity(0.5f);
    // 0.5 × 255 = 127.5 may round either way, hence the tolerance of one.
    EXPECT_NEAR(qAlpha(Painted(label).pixel(5, 5)), 128, 1);
    label.setText(QStringLiteral("ignored"));
    label.setPulseOpacity(0.0f);
    EXPECT_EQ(qAlpha(Painted(label).pixel(5, 5)), 0) << "no text, no frame";
}

TEST(PulsingLabel, GlowIsCentredOnItsButton)
{
    const struct {
        QSize button;
        QPoint expected;
    } cases[] = {
        {QSize(245, 57), QPoint(0, 0)},
        {QSize(300, 80), QPoint(150 - 123, 40 - 29)}, // halves of 245 x 57 round up
        {QSize(101, 41), QPoint(51 - 123, 21 - 29)},
    };
    // The glow's position is the button's centre less half the glow, both halves rounded up: for
    // 101 × 41 that is (51 − 123, 21 − 29) = (−72, −8), so it reaches outside the button, where
    // the child is clipped.
    for (const auto &c : cases) {
        QPushButton button;
        button.resize(c.button);
        PulsingLabel *glow = PulsingLabel::CreateGlow(&button);
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(glow->parentWidget(), &button);
        EXPECT_EQ(glow->size(), QSize(245, 57));
        EXPECT_EQ(glow->pos(), c.expected);
        EXPECT_FALSE(glow->pixmap().isNull());
    }
}
