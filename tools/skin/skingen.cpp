// Draws the launcher's skin: every window image, the button states and the window icon.
//
// usage: skingen FONT_DIR OUTPUT_DIR
//        skingen --icons FONT_DIR ICON_DIR NAME SIZE...
//   FONT_DIR holds the launcher's fonts (the logo and the default advertisement use them);
//   OUTPUT_DIR receives Resources/v2/*.png, Resources/*.png and Resources/quickmendui.ico;
//   ICON_DIR receives the application icon as an icon theme lays it out: SIZExSIZE/apps/NAME.png.
//
// The drawing uses no clock and no random source: the same fonts and the same Qt give the same bytes.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The skin's colours: gold texts on dark stone.
const QColor kGoldLight(244, 230, 176);
const QColor kGold(219, 206, 155);       // big button texts
const QColor kGoldPale(223, 209, 162);   // bottom-row texts (#DFD1A2)
const QColor kGoldLabel(216, 201, 151);  // labels
const QColor kGoldDeep(156, 120, 58);
const QColor kBronze(92, 68, 34);
const QColor kStoneDark(16, 13, 11);
const QColor kStone(30, 25, 20);
const QColor kStoneLight(48, 40, 31);

const char *kFamily = "Flareserif821 BT";
const char *kFamilyBold = "Flareserif821Bold BT";

QString g_outDir;
bool g_failed = false;

QImage NewImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A small integer hash: the stone grain is the same on every run.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Darkens or lightens every opaque pixel inside the image a little, for a stone grain.
void AddGrain(QImage &img, int amount, uint32_t seed)
{
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(line[x]);
            if (a == 0)
                continue;
            const int n = int(Hash(uint32_t(x), uint32_t(y), seed) % uint32_t(2 * amount + 1)) - amount;
            const int d = n * a / 255;
            line[x] = qRgba(std::clamp(qRed(line[x]) + d, 0, a), std::clamp(qGreen(line[x]) + d, 0, a),
                            std::clamp(qBlue(line[x]) + d, 0, a), a);
        }
    }
}

QLinearGradient GoldGradient(const QPointF &from, const QPointF &to)
{
    QLinearGradient g(from, to);
    g.setColorAt(0.0, kGoldLight);
    g.setColorAt(0.42, QColor(201, 168, 90));
    g.setColorAt(0.58, QColor(141, 106, 44));
    g.setColorAt(1.0, QColor(224, 194, 122));
    return g;
}

QLinearGradient StoneGradient(const QPointF &from, const QPointF &to)
{
    QLinearGradient g(from, to);
    g.setColorAt(0.0, kStoneLight);
    g.setColorAt(0.35, kStone);
    g.setColorAt(1.0, kStoneDark);
    return g;
}

QFont Font(const char *family, int pixelSize, bool bold = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// A gold rim: a dark outer line, a gold line and a faint inner light.
void GoldRim(QPainter &p, const QPainterPath &path, qreal width)
{
    const QRectF b = path.boundingRect();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 200), width + 2));
    p.drawPath(path);
    p.setPen(QPen(QBrush(GoldGradient(b.topLeft(), b.bottomLeft())), width));
    p.drawPath(path);
    p.setPen(QPen(QColor(255, 244, 200, 70), 1));
    p.drawPath(path);
}

void Diamond(QPainter &p, const QPointF &c, qreal r, const QColor &fill)
{
    QPainterPath d;
    d.moveTo(c.x(), c.y() - r);
    d.lineTo(c.x() + r, c.y());
    d.lineTo(c.x(), c.y() + r);
    d.lineTo(c.x() - r, c.y());
    d.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 0, 180), 1));
    p.setBrush(fill);
    p.drawPath(d);
}

// A horizontal gold line that fades out at both ends.
void FadingLine(QPainter &p, qreal x1, qreal x2, qreal y, qreal width, int alpha = 255)
{
    QLinearGradient g(x1, y, x2, y);
    QColor c = kGold;
    c.setAlpha(0);
    g.setColorAt(0.0, c);
    c.setAlpha(alpha);
    g.setColorAt(0.2, c);
    g.setColorAt(0.8, c);
    c.setAlpha(0);
    g.setColorAt(1.0, c);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(QRectF(x1, y - width / 2, x2 - x1, width));
}

void Save(const QImage &img, const QString &name)
{
    const QString path = g_outDir + QLatin1Char('/') + name;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        g_failed = true;
    }
}

// ---- the window ---------------------------------------------------------------------------------

// The logo's centre in window coordinates; the background (at 1, 1) and the glow (at 320, 30) share it.
const QPointF kLogoCentre(421.0, 86.0);

QPainterPath LogoText(const QPointF &centre)
{
    QPainterPath text;
    const QFont f = Font(kFamilyBold, 58);
    text.addText(0, 0, f, QStringLiteral("ZARN"));
    const QRectF b = text.boundingRect();
    text.translate(centre.x() - b.center().x(), centre.y() - b.center().y());
    return text;
}

void DrawLogo(QPainter &p, const QPointF &centre)
{
    const QPainterPath text = LogoText(centre);
    const QRectF b = text.boundingRect();
    p.setPen(QPen(QColor(0, 0, 0, 220), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(text);
    p.setPen(QPen(kBronze, 1.5));
    p.setBrush(GoldGradient(b.topLeft(), b.bottomLeft()));
    p.drawPath(text);
}

QPainterPath WindowShape()
{
    // The panel with a crest rising above it for the logo.
    QPainterPath panel;
    panel.addRoundedRect(QRectF(6.5, 94.5, 847, 500), 16, 16);
    QPainterPath crest;
    crest.moveTo(268, 112);
    crest.cubicTo(300, 50, 350, 22, 420, 20);
    crest.cubicTo(490, 22, 540, 50, 572, 112);
    crest.closeSubpath();
    return panel.united(crest);
}

QImage Background()
{
    QImage img = NewImage(860, 600);
    const QPainterPath shape = WindowShape();
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // A soft dark halo so the frameless window lifts off the desktop.
        for (int i = 6; i >= 1; --i) {
            p.setPen(QPen(QColor(0, 0, 0, 18), i * 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(StoneGradient(QPointF(0, 20), QPointF(0, 600)));
        p.drawPath(shape);
    }
    AddGrain(img, 5, 7);

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A warm light behind the crest.
    QRadialGradient warm(QPointF(420, 110), 330);
    warm.setColorAt(0.0, QColor(120, 84, 36, 90));
    warm.setColorAt(1.0, QColor(120, 84, 36, 0));
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(warm);
    p.drawRect(img.rect());
    p.setClipping(false);

    // The content well under the pages (the stacked pages sit at 42, 136 in these coordinates).
    const QRectF well(38.5, 132.5, 776, 460);
    QLinearGradient wellFill(well.topLeft(), well.bottomLeft());
    wellFill.setColorAt(0.0, QColor(10, 8, 7, 235));
    wellFill.setColorAt(1.0, QColor(22, 18, 14, 235));
    p.setBrush(wellFill);
    p.setPen(QPen(QColor(0, 0, 0, 200), 3));
    p.drawRoundedRect(well, 8, 8);
    p.setPen(QPen(QColor(kGoldDeep.red(), kGoldDeep.green(), kGoldDeep.blue(), 170), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(well.adjusted(2, 2, -2, -2), 7, 7);

    // The title band with the version text and the window buttons.
    FadingLine(p, 40, 820, 129.5, 1.5, 200);

    GoldRim(p, shape, 3);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(13.5, 101.5, 833, 486), 12, 12);
    p.setPen(QPen(QColor(kGoldDeep.red(), kGoldDeep.green(), kGoldDeep.blue(), 150), 1));
    p.drawPath(inner);

    const QPointF corners[] = {QPointF(20, 108), QPointF(840, 108), QPointF(20, 580), QPointF(840, 580)};
    for (const QPointF &c : corners)
        Diamond(p, c, 6, kGold);

    DrawLogo(p, kLogoCentre - QPointF(1, 1));
    return img;
}

QImage LogoFooter()
{
    QImage img = NewImage(246, 26);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath text;
    QFont f = Font(kFamily, 12);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    text.addText(0, 0, f, QStringLiteral("PLANES OF KETHRA"));
    const QRectF b = text.boundingRect();
    text.translate(123 - b.center().x(), 13 - b.center().y());
    p.setPen(QPen(QColor(0, 0, 0, 200), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(text);
    p.setPen(Qt::NoPen);
    p.setBrush(GoldGradient(text.boundingRect().topLeft(), text.boundingRect().bottomLeft()));
    p.drawPath(text);
    FadingLine(p, 0, text.boundingRect().left() - 6, 13, 1.5);
    FadingLine(p, text.boundingRect().right() + 6, 246, 13, 1.5);
    return img;
}

QImage LogoGlow()
{
    // The glow sits at (320, 30) in the window and brightens the logo drawn in the background.
    const QPointF centre = kLogoCentre - QPointF(320, 30);
    QImage img = NewImage(200, 109);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient halo(centre, 100);
    halo.setColorAt(0.0, QColor(255, 214, 120, 110));
    halo.setColorAt(0.55, QColor(255, 190, 90, 40));
    halo.setColorAt(1.0, QColor(255, 190, 90, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, 100, 54);
    const QPainterPath text = LogoText(centre);
    for (int w = 9; w >= 3; w -= 2) {
        p.setPen(QPen(QColor(255, 220, 140, 34), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(text);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 190, 120));
    p.drawPath(text);
    return img;
}

QImage HeaderUnderscore()
{
    QImage img = NewImage(280, 28);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 280, 0);
    g.setColorAt(0.0, kGold);
    g.setColorAt(1.0, QColor(kGold.red(), kGold.green(), kGold.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(QRectF(6, 25, 274, 1.5));
    Diamond(p, QPointF(4, 25.75), 3.5, kGold);
    return img;
}

QImage AdFrame()
{
    // The frame lies over the advertisement (at 58, 143 in the window; the frame at 57, 141).
    QImage img = NewImage(229, 404);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outer;
    outer.addRoundedRect(QRectF(2.5, 2.5, 224, 399), 6, 6);
    QPainterPath hole;
    hole.addRoundedRect(QRectF(5, 5, 219, 394), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kStoneDark);
    p.drawPath(outer.subtracted(hole));
    GoldRim(p, outer, 2.5);
    const QPointF corners[] = {QPointF(6, 6), QPointF(223, 6), QPointF(6, 398), QPointF(223, 398)};
    for (const QPointF &c : corners)
        Diamond(p, c, 5, kGold);
    return img;
}

QImage DefaultAd()
{
    QImage img = NewImage(222, 397);
    {
        QPainter p(&img);
        QLinearGradient sky(0, 0, 0, 397);
        sky.setColorAt(0.0, QColor(38, 30, 44));
        sky.setColorAt(0.55, QColor(58, 38, 26));
        sky.setColorAt(1.0, QColor(14, 11, 9));
        p.fillRect(img.rect(), sky);
    }
    AddGrain(img, 4, 11);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A rising sun over a ridge of mountains.
    QRadialGradient sun(QPointF(111, 230), 120);
    sun.setColorAt(0.0, QColor(255, 210, 130, 200));
    sun.setColorAt(0.3, QColor(230, 150, 70, 90));
    sun.setColorAt(1.0, QColor(230, 150, 70, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawRect(img.rect());
    QPainterPath ridge;
    ridge.moveTo(0, 275);
    const qreal peaks[][2] = {{30, 240}, {58, 262}, {92, 214}, {121, 250}, {150, 222}, {186, 258}, {222, 236}};
    for (const auto &pk : peaks)
        ridge.lineTo(pk[0], pk[1]);
    ridge.lineTo(222, 397);
    ridge.lineTo(0, 397);
    ridge.closeSubpath();
    QLinearGradient rock(0, 210, 0, 397);
    rock.setColorAt(0.0, QColor(40, 30, 26));
    rock.setColorAt(1.0, QColor(8, 6, 5));
    p.setBrush(rock);
    p.drawPath(ridge);

    auto centredText = [&p](const QString &s, const QFont &f, qreal y, const QColor &c) {
        QPainterPath t;
        t.addText(0, 0, f, s);
        t.translate(111 - t.boundingRect().center().x(), y);
        p.setPen(QPen(QColor(0, 0, 0, 200), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(t);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(t);
    };
    QFont big = Font(kFamilyBold, 46);
    QPainterPath logo;
    logo.addText(0, 0, big, QStringLiteral("ZARN"));
    logo.translate(111 - logo.boundingRect().center().x(), 90);
    p.setPen(QPen(QColor(0, 0, 0, 220), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(logo);
    p.setPen(Qt::NoPen);
    p.setBrush(GoldGradient(logo.boundingRect().topLeft(), logo.boundingRect().bottomLeft()));
    p.drawPath(logo);
    QFont sub = Font(kFamily, 12);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    centredText(QStringLiteral("PLANES OF KETHRA"), sub, 116, kGoldLabel);
    FadingLine(p, 30, 192, 130, 1.2);
    centredText(QStringLiteral("The gates are open."), Font(kFamily, 14), 330, kGoldPale);
    centredText(QStringLiteral("Your legend begins."), Font(kFamily, 14), 352, kGoldPale);
    return img;
}

QImage LoginField()
{
    // The text keeps 32 px clear at both ends (the fields' padding): room for the ornaments.
    QImage img = NewImage(304, 43);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath field;
    field.addRoundedRect(QRectF(3.5, 5.5, 297, 32), 6, 6);
    QLinearGradient fill(0, 5, 0, 38);
    fill.setColorAt(0.0, QColor(4, 3, 2, 230));
    fill.setColorAt(1.0, QColor(26, 21, 16, 230));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(field);
    GoldRim(p, field, 1.5);
    Diamond(p, QPointF(17, 21.5), 4, kGoldDeep);
    Diamond(p, QPointF(287, 21.5), 4, kGoldDeep);
    return img;
}

QImage ProgressFrame(bool withBackground)
{
    // The bar (32 px high) runs beneath the frame; only the well (5, 5, 492 x 21, where the bar's
    // translucent background lies) lets it through, so the fill shows at the well's height.
    QImage img = NewImage(501, 32);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outer;
        outer.addRoundedRect(QRectF(0.5, 0.5, 500, 31), 8, 8);
        QPainterPath well;
        well.addRoundedRect(QRectF(5, 5, 491, 21), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(StoneGradient(QPointF(0, 0), QPointF(0, 32)));
        p.drawPath(outer.subtracted(well));
        if (withBackground) {
            p.setBrush(QColor(0, 0, 0, 160));
            p.drawPath(well);
        }
    }
    AddGrain(img, 4, 23);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath rim;
    rim.addRoundedRect(QRectF(4, 4, 493, 23), 5, 5);
    GoldRim(p, rim, 1.5);
    QPainterPath edge;
    edge.addRoundedRect(QRectF(0.5, 0.5, 500, 31), 8, 8);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
    Diamond(p, QPointF(2.5, 15.5), 4.5, kGold);
    Diamond(p, QPointF(498.5, 15.5), 4.5, kGold);
    return img;
}

QImage ProgressFill()
{
    QImage img = NewImage(12, 21);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 21);
    g.setColorAt(0.0, QColor(250, 226, 150));
    g.setColorAt(0.45, QColor(214, 164, 72));
    g.setColorAt(1.0, QColor(120, 78, 26));
    p.fillRect(img.rect(), g);
    return img;
}

QImage SeparatorBar()
{
    QImage img = NewImage(500, 29);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    FadingLine(p, 0, 500, 27.5, 1.2, 170);
    return img;
}

QImage Dropdown(int width)
{
    const int h = 29;
    QImage img = NewImage(width, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(1.5, 1.5, width - 3, h - 3), 5, 5);
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0.0, QColor(40, 33, 26, 240));
    fill.setColorAt(1.0, QColor(12, 10, 8, 240));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(box);
    GoldRim(p, box, 1.2);
    // The arrow's well at the right (the arrow itself is the drop-down's own image, 23 px wide, 4 px in).
    const qreal wellX = width - 30.5;
    p.setPen(QPen(QColor(kGoldDeep.red(), kGoldDeep.green(), kGoldDeep.blue(), 200), 1));
    p.drawLine(QPointF(wellX, 5), QPointF(wellX, h - 5));
    return img;
}

QImage DropdownArrow(int state)
{
    QImage img = NewImage(23, 21);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dy = state == 2 ? 1 : 0;
    QPainterPath arrow;
    arrow.moveTo(5, 7 + dy);
    arrow.lineTo(18, 7 + dy);
    arrow.lineTo(11.5, 15 + dy);
    arrow.closeSubpath();
    if (state == 1) {
        QRadialGradient glow(QPointF(11.5, 10.5), 11);
        glow.setColorAt(0.0, QColor(255, 220, 140, 110));
        glow.setColorAt(1.0, QColor(255, 220, 140, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRect(img.rect());
    }
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.5));
    p.setBrush(state == 0 ? kGold : state == 1 ? kGoldLight : kGoldDeep);
    p.drawPath(arrow);
    return img;
}

// ---- buttons ------------------------------------------------------------------------------------

enum ButtonState { Up, Over, Down, Disabled };

QImage Plate(int w, int h, ButtonState state, qreal radius, qreal rim)
{
    QImage img = NewImage(w, h);
    const qreal inset = rim + 1;
    const QRectF body(inset, inset, w - 2 * inset, h - 2 * inset);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(body.topLeft(), body.bottomLeft());
        switch (state) {
        case Up:
            fill.setColorAt(0.0, QColor(112, 44, 30));
            fill.setColorAt(0.5, QColor(74, 26, 18));
            fill.setColorAt(1.0, QColor(42, 14, 10));
            break;
        case Over:
            fill.setColorAt(0.0, QColor(150, 62, 40));
            fill.setColorAt(0.5, QColor(104, 38, 24));
            fill.setColorAt(1.0, QColor(60, 20, 12));
            break;
        case Down:
            fill.setColorAt(0.0, QColor(34, 12, 8));
            fill.setColorAt(0.5, QColor(56, 20, 14));
            fill.setColorAt(1.0, QColor(82, 32, 22));
            break;
        case Disabled:
            fill.setColorAt(0.0, QColor(70, 66, 62));
            fill.setColorAt(1.0, QColor(34, 32, 30));
            break;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(body, radius, radius);
    }
    AddGrain(img, 4, uint32_t(w * 31 + h * 7 + state));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (state == Up || state == Over) {
        // A sheen across the upper half.
        QLinearGradient sheen(body.topLeft(), QPointF(body.left(), body.center().y()));
        sheen.setColorAt(0.0, QColor(255, 230, 180, state == Over ? 70 : 45));
        sheen.setColorAt(1.0, QColor(255, 230, 180, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sheen);
        p.drawRoundedRect(body.adjusted(2, 2, -2, -body.height() / 2), radius - 1, radius - 1);
    }
    QPainterPath rimPath;
    rimPath.addRoundedRect(body, radius, radius);
    if (state == Disabled) {
        p.setPen(QPen(QColor(0, 0, 0, 200), rim + 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rimPath);
        p.setPen(QPen(QColor(120, 116, 108), rim));
        p.drawPath(rimPath);
    } else {
        GoldRim(p, rimPath, rim);
    }
    return img;
}

QImage BigButton(ButtonState state)
{
    QImage img = Plate(245, 57, state, 10, 2.5);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = state == Disabled ? QColor(120, 116, 108) : kGold;
    Diamond(p, QPointF(14, 28.5), 4.5, c);
    Diamond(p, QPointF(231, 28.5), 4.5, c);
    return img;
}

QImage BigButtonBase(int width)
{
    // The socket under the big buttons.
    QImage img = NewImage(width, 57);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath socket;
    socket.addRoundedRect(QRectF(0.5, 0.5, width - 1, 56), 12, 12);
    p.setPen(QPen(QColor(0, 0, 0, 230), 1));
    p.setBrush(QColor(6, 5, 4, 220));
    p.drawPath(socket);
    p.setPen(QPen(QColor(kGoldDeep.red(), kGoldDeep.green(), kGoldDeep.blue(), 140), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 1.5, width - 3, 54), 11, 11);
    return img;
}

QImage BigButtonGlow()
{
    // Lights the button's rim; the middle stays clear so the text reads through.
    QImage img = NewImage(245, 57);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath rim;
    rim.addRoundedRect(QRectF(3.5, 3.5, 238, 50), 10, 10);
    for (int w = 7; w >= 1; w -= 2) {
        p.setPen(QPen(QColor(255, 214, 120, 36 + (7 - w) * 12), w));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rim);
    }
    return img;
}

QImage SmallButton(int w, int h, ButtonState state)
{
    return Plate(w, h, state, 5, 1.5);
}

QImage CloseButton(ButtonState state)
{
    QImage img = NewImage(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(16, 16);
    QRadialGradient gem(QPointF(13, 12), 15);
    const int lift = state == Over ? 50 : state == Down ? -40 : 0;
    gem.setColorAt(0.0, QColor(std::min(255, 230 + lift), 90 + lift / 2, 70 + lift / 2));
    gem.setColorAt(0.6, QColor(std::clamp(150 + lift, 0, 255), 24, 16));
    gem.setColorAt(1.0, QColor(60, 8, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(gem);
    p.drawEllipse(c, 12, 12);
    QPainterPath ring;
    ring.addEllipse(c, 12.5, 12.5);
    GoldRim(p, ring, 2);
    const qreal d = state == Down ? 0.5 : 0;
    p.setPen(QPen(QColor(0, 0, 0, 160), 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11.5 + d, 11.5 + d), QPointF(20.5 + d, 20.5 + d));
    p.drawLine(QPointF(20.5 + d, 11.5 + d), QPointF(11.5 + d, 20.5 + d));
    p.setPen(QPen(state == Over ? QColor(255, 250, 235) : kGoldLight, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11.5 + d, 11.5 + d), QPointF(20.5 + d, 20.5 + d));
    p.drawLine(QPointF(20.5 + d, 11.5 + d), QPointF(11.5 + d, 20.5 + d));
    return img;
}

QImage MinimizeButton(ButtonState state)
{
    QImage img = SmallButton(24, 22, state);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = state == Down ? 1 : 0;
    p.setPen(QPen(QColor(0, 0, 0, 180), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7 + d, 14.5 + d), QPointF(17 + d, 14.5 + d));
    p.setPen(QPen(state == Over ? QColor(255, 250, 235) : kGoldLight, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7 + d, 14.5 + d), QPointF(17 + d, 14.5 + d));
    return img;
}

// ---- icons --------------------------------------------------------------------------------------

QImage Emblem(int size)
{
    QImage img = NewImage(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    QPainterPath shield;
    shield.moveTo(32, 3);
    shield.cubicTo(44, 9, 52, 9, 58, 8);
    shield.cubicTo(59, 34, 50, 52, 32, 61);
    shield.cubicTo(14, 52, 5, 34, 6, 8);
    shield.cubicTo(12, 9, 20, 9, 32, 3);
    shield.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(StoneGradient(QPointF(0, 3), QPointF(0, 61)));
    p.drawPath(shield);
    GoldRim(p, shield, 3);
    QPainterPath z;
    z.addText(0, 0, Font(kFamilyBold, 36), QStringLiteral("Z"));
    z.translate(32 - z.boundingRect().center().x(), 31 - z.boundingRect().center().y());
    p.setPen(QPen(QColor(0, 0, 0, 200), 2));
    p.setBrush(GoldGradient(z.boundingRect().topLeft(), z.boundingRect().bottomLeft()));
    p.drawPath(z);
    return img;
}

void Put16(QByteArray &out, uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void Put32(QByteArray &out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// An icon file with one 32-bit bitmap per size (bottom-up BGRA, then the 1-bit mask).
QByteArray IconFile(const std::vector<QImage> &images)
{
    std::vector<QByteArray> entries;
    for (const QImage &src : images) {
        const QImage img = src.convertToFormat(QImage::Format_ARGB32);
        const int w = img.width(), h = img.height();
        const int maskStride = ((w + 31) / 32) * 4;
        QByteArray e;
        Put32(e, 40);
        Put32(e, uint32_t(w));
        Put32(e, uint32_t(2 * h));
        Put16(e, 1);
        Put16(e, 32);
        Put32(e, 0);
        Put32(e, uint32_t(w * h * 4 + maskStride * h));
        Put32(e, 0);
        Put32(e, 0);
        Put32(e, 0);
        Put32(e, 0);
        for (int y = h - 1; y >= 0; --y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const char px[4] = {char(qBlue(line[x])), char(qGreen(line[x])), char(qRed(line[x])),
                                    char(qAlpha(line[x]))};
                e.append(px, 4);
            }
        }
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(line[x]) == 0)
                    row[x / 8] = char(uchar(row[x / 8]) | uchar(0x80 >> (x % 8)));
            }
            e.append(row);
        }
        entries.push_back(e);
    }
    QByteArray out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, uint16_t(images.size()));
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int w = images[i].width(), h = images[i].height();
        out.append(char(w >= 256 ? 0 : w));
        out.append(char(h >= 256 ? 0 : h));
        out.append(char(0));
        out.append(char(0));
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, uint32_t(entries[i].size()));
        Put32(out, offset);
        offset += uint32_t(entries[i].size());
    }
    for (const QByteArray &e : entries)
        out.append(e);
    return out;
}

void SaveBytes(const QByteArray &bytes, const QString &name)
{
    const QString path = g_outDir + QLatin1Char('/') + name;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        g_failed = true;
    }
}

bool LoadFonts(const QString &dir)
{
    const char *files[] = {"FlareSerif.TTF", "FlareserifBoldBT.ttf", "FlareSerifLtBt.TTF"};
    for (const char *f : files) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(f);
        if (QFontDatabase::addApplicationFont(path) < 0) {
            std::fprintf(stderr, "skingen: cannot load the font %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

} // namespace

// The application icon for the desktop, one picture per size.
int SaveThemeIcons(int argc, char **argv)
{
    g_outDir = QString::fromLocal8Bit(argv[3]);
    const QString name = QString::fromLocal8Bit(argv[4]);
    for (int i = 5; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size < 16 || size > 1024) {
            std::fprintf(stderr, "skingen: not an icon size: %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!QDir().mkpath(g_outDir + QLatin1Char('/') + folder)) {
            std::fprintf(stderr, "skingen: cannot create %s/%s\n", argv[3], qPrintable(folder));
            return 1;
        }
        Save(Emblem(size), folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return g_failed ? 1 : 0;
}

int main(int argc, char **argv)
{
    const bool icons = argc >= 6 && std::strcmp(argv[1], "--icons") == 0;
    if (argc != 3 && !icons) {
        std::fprintf(stderr, "usage: skingen FONT_DIR OUTPUT_DIR\n"
                             "       skingen --icons FONT_DIR ICON_DIR NAME SIZE...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (icons)
        return LoadFonts(QString::fromLocal8Bit(argv[2])) ? SaveThemeIcons(argc, argv) : 1;
    if (!LoadFonts(QString::fromLocal8Bit(argv[1])))
        return 1;
    g_outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(g_outDir + QStringLiteral("/Resources/v2"))) {
        std::fprintf(stderr, "skingen: cannot create %s/Resources/v2\n", argv[2]);
        return 1;
    }

    const QString v2 = QStringLiteral("Resources/v2/");
    Save(Background(), v2 + QStringLiteral("Patcher_BG.png"));
    Save(LogoFooter(), v2 + QStringLiteral("Patcher_BG_ZARN_bottom.png"));
    Save(LogoGlow(), v2 + QStringLiteral("ZARN_logo_glow.png"));
    Save(HeaderUnderscore(), v2 + QStringLiteral("Header_Underscore.png"));
    Save(AdFrame(), v2 + QStringLiteral("Patcher_AdFrame.png"));
    Save(DefaultAd(), v2 + QStringLiteral("default_ad.png"));
    Save(LoginField(), v2 + QStringLiteral("LoginField.png"));
    Save(ProgressFrame(false), v2 + QStringLiteral("progressbar_frame.png"));
    Save(ProgressFrame(true), v2 + QStringLiteral("progressbar_frame_bg.png"));
    Save(ProgressFill(), v2 + QStringLiteral("progressbar_fill.png"));
    Save(SeparatorBar(), v2 + QStringLiteral("Settings_separator_bar.png"));
    Save(Dropdown(317), v2 + QStringLiteral("Dropdown_DevBuild.png"));
    Save(Dropdown(247), v2 + QStringLiteral("Dropdown_Settings.png"));
    Save(DropdownArrow(0), v2 + QStringLiteral("Dropdown_Arrow_(normal).png"));
    Save(DropdownArrow(1), v2 + QStringLiteral("Dropdown_Arrow_(over).png"));
    Save(DropdownArrow(2), v2 + QStringLiteral("Dropdown_Arrow_(click).png"));
    Save(BigButtonBase(245), v2 + QStringLiteral("Button_Big_base.png"));
    Save(BigButtonBase(453), v2 + QStringLiteral("Button_Big_base2w.png"));
    Save(BigButtonGlow(), v2 + QStringLiteral("Button_Big_(glow).png"));

    const struct {
        ButtonState state;
        const char *name;
    } states[] = {{Up, "up"}, {Over, "over"}, {Down, "down"}, {Disabled, "disabled"}};
    for (const auto &s : states) {
        const QString suffix = QStringLiteral("_(%1).png").arg(QLatin1String(s.name));
        Save(BigButton(s.state), v2 + QStringLiteral("Button_Big") + suffix);
        Save(SmallButton(163, 24, s.state), v2 + QStringLiteral("Button_BottomRow") + suffix);
        Save(SmallButton(243, 24, s.state), v2 + QStringLiteral("Button_ResetAll") + suffix);
    }

    const QString res = QStringLiteral("Resources/");
    Save(CloseButton(Up), res + QStringLiteral("btn_redX_(normal).png"));
    Save(CloseButton(Over), res + QStringLiteral("btn_redX_(over).png"));
    Save(CloseButton(Down), res + QStringLiteral("btn_redX_(click).png"));
    Save(MinimizeButton(Up), res + QStringLiteral("button_minimize_(normal).png"));
    Save(MinimizeButton(Over), res + QStringLiteral("button_minimize_(over).png"));
    Save(MinimizeButton(Down), res + QStringLiteral("button_minimize_(click).png"));
    Save(Emblem(128), res + QStringLiteral("Patcher_Icon_Large.png"));
    Save(Emblem(32), res + QStringLiteral("Patcher_Icon_Small.png"));
    SaveBytes(IconFile({Emblem(16), Emblem(32), Emblem(48), Emblem(64)}), res + QStringLiteral("quickmendui.ico"));

    return g_failed ? 1 : 0;
}
