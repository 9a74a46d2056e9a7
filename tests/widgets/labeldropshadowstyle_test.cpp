// LabelDropShadowStyle: button texts get a dark shadow; every other text is drawn unchanged.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include "quickmendui/widgets/labeldropshadowstyle.h"
#include "support/uitestapp.h"

namespace {

// White text on transparent: any visible pixel darker than mid grey can only be shadow.
int ShadowPixels(const QImage &image)
{
    // Counts pixels that are clearly opaque (alpha above 40) yet dark (red below 100); white text
    // with red 255 never counts, a dark shadow pixel does.
    int n = 0;
    // pixel() returns premultiplied values on a premultiplied image; converting first keeps a
    // half-transparent white edge at red 255 so it is not taken for shadow.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) > 40 && qRed(p) < 100)
                ++n;
        }
    return n;
}

// Draws text through style into a transparent image, with the role's colour and the pen both white
// and an 18 px font, in a rect inset 10 px at each side: the default 120x30 image gives a 100x24
// rect at (10, 2).
QImage Draw(const QStyle &style, QPalette::ColorRole role, const QString &text, const QSize &size = QSize(120, 30))
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QPalette pal;
    pal.setColor(role, Qt::white);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(18);
    p.setFont(f);
    style.drawItemText(&p, QRect(QPoint(10, 2), QSize(size.width() - 20, 24)), Qt::AlignCenter, pal, true, text, role);
    return img;
}

} // namespace

TEST(LabelDropShadowStyle, ShadowsOnlyButtonTexts)
{
    LabelDropShadowStyle shadowed;
    QProxyStyle plain;
    const QString text = QStringLiteral("LOGIN");

    // ButtonText must produce a visible shadow, more than 30 dark pixels.
    EXPECT_GT(ShadowPixels(Draw(shadowed, QPalette::ButtonText, text)), 30);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::BrightText}) {
        const QImage drawn = Draw(shadowed, role, text);
        EXPECT_EQ(ShadowPixels(drawn), 0) << int(role);
        // Every other role must match a plain QProxyStyle pixel for pixel.
        EXPECT_EQ(drawn, Draw(plain, role, text)) << int(role);
    }
}

TEST(LabelDropShadowStyle, ShadowLiesBelowAndRightOfTheText)
{
    LabelDropShadowStyle shadowed;
    QProxyStyle plain;
    const QImage with = Draw(shadowed, QPalette::ButtonText, QStringLiteral("I")).convertToFormat(QImage::Format_ARGB32);
    const QImage without = Draw(plain, QPalette::ButtonText, QStringLiteral("I")).convertToFormat(QImage::Format_ARGB32);
    // The rightmost column with ink moves right with the shadow's offset and blur.
    auto rightmost = [](const QImage &img) {
        // Scans columns from the right and returns the first holding a pixel with alpha above 10,
        // or -1 if the image is empty.
        for (int x = img.width() - 1; x >= 0; --x)
            for (int y = 0; y < img.height(); ++y)
                if (qAlpha(img.pixel(x, y)) > 10)
                    return x;
        return -1;
    };
    // More than one pixel further right, so a small anti-aliasing difference does not pass.
    EXPECT_GT(rightmost(with), rightmost(without) + 1);
    // The text itself is still drawn on top, as bright as without the shadow.
    int brightest = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (qAlpha(with.pixel(x, y)) > 240)
                brightest = std::max(brightest, qRed(with.pixel(x, y)));
    EXPECT_GT(brightest, 240);
}

TEST(LabelDropShadowStyle, EmptyTextDrawsNothing)
{
    LabelDropShadowStyle shadowed;
    QImage empty(120, 30, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // An empty text leaves the image fully transparent, shadow included.
    EXPECT_EQ(Draw(shadowed, QPalette::ButtonText, QString()), empty);
}

TEST(LabelDropShadowStyle, CacheServesLargerAndSmallerTexts)
{
    LabelDropShadowStyle shadowed;
    const QImage small1 = Draw(shadowed, QPalette::ButtonText, QStringLiteral("OK"));
    // Only grows the cache; its image is discarded.
    Draw(shadowed, QPalette::ButtonText, QStringLiteral("A MUCH LONGER TEXT"), QSize(400, 30));
    // A later, smaller text is not disturbed by what the grown cache held before.
    EXPECT_EQ(Draw(shadowed, QPalette::ButtonText, QStringLiteral("OK")), small1);
}

TEST(LabelDropShadowStyle, OversizedRectangleIsDrawnWithoutShadow)
{
    LabelDropShadowStyle shadowed;
    // 40 pixels wider than MaxCacheSide, so the text cannot fit the cache.
    const QSize huge(LabelDropShadowStyle::MaxCacheSide + 40, 30);
    EXPECT_EQ(ShadowPixels(Draw(shadowed, QPalette::ButtonText, QStringLiteral("LOGIN"), huge)), 0);
}

TEST(LabelDropShadowStyle, AppliedToWidgetsShadowsButtonsNotLabels)
{
    // Declared before window, so the style outlives the widgets that draw with it; setStyle does
    // not take ownership.
    LabelDropShadowStyle style;
    QWidget window;
    window.resize(300, 100);
    QPalette pal;
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Button, QColor(230, 230, 230));
    pal.setColor(QPalette::Window, QColor(230, 230, 230));
    window.setPalette(pal);
    QPushButton *button = new QPushButton(QStringLiteral("UPDATE"), &window);
    button->setFlat(true);
    button->setGeometry(0, 0, 150, 40);
    QLabel *label = new QLabel(QStringLiteral("UPDATE"), &window);
    label->setGeometry(0, 50, 150, 40);
    button->setStyle(&style);
    label->setStyle(&style);

    // White text on light grey: only a shadow gives pixels darker than the background.
    auto dark = [](const QImage &image) {
        int n = 0;
        const QImage img = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qRed(img.pixel(x, y)) < 215)
                    ++n;
        return n;
    };
    // The flat button draws ButtonText, so its shadow must show.
    EXPECT_GT(dark(button->grab().toImage()), 20);
    // The label draws WindowText and must stay free of dark pixels.
    EXPECT_EQ(dark(label->grab().toImage()), 0);
}
