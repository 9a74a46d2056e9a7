#include "quickmendui/widgets/labeldropshadowstyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a running-sum box blur over the alpha channel, along rows (step 1) or columns (step width).
void BoxBlurLine(const uchar *in, uchar *out, int count, int stride, int radius)
{
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const int k = std::clamp(i, 0, count - 1);
        sum += in[k * stride];
    }
    for (int i = 0; i < count; ++i) {
        out[i * stride] = uchar(sum / window);
        const int add = std::min(i + radius + 1, count - 1);
        const int drop = std::max(i - radius, 0);
        sum += in[add * stride] - in[drop * stride];
    }
}

// Three box passes in each direction approximate a Gaussian whose reach is about radius.
void BlurAlpha(std::vector<uchar> &alpha, int width, int height, qreal radius)
{
    const int box = std::max(0, int(std::lround(radius / 3.0)));
    if (box == 0 || width <= 0 || height <= 0)
        return;
    std::vector<uchar> tmp(alpha.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            BoxBlurLine(alpha.data() + size_t(y) * width, tmp.data() + size_t(y) * width, width, 1, box);
        for (int x = 0; x < width; ++x)
            BoxBlurLine(tmp.data() + x, alpha.data() + x, height, width, box);
    }
}

} // namespace

DropShadowFilter::DropShadowFilter()
    : m_blurRadius(1.0)
    , m_offset(8.0, 8.0)
    , m_color(63, 63, 63, 180)
{
}

void DropShadowFilter::draw(QPainter *painter, const QPoint &pos, const QImage &source, const QRect &src) const
{
    const QRect area = src.intersected(source.rect());
    if (area.isEmpty())
        return;

    // The shadow reaches beyond the source by the blur on every side.
    const int pad = int(std::ceil(m_blurRadius));
    const int w = area.width() + 2 * pad;
    const int h = area.height() + 2 * pad;
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<uchar> alpha(size_t(w) * size_t(h), 0);
    for (int y = 0; y < area.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(area.y() + y)) + area.x();
        uchar *row = alpha.data() + size_t(y + pad) * w + pad;
        for (int x = 0; x < area.width(); ++x)
            row[x] = uchar(qAlpha(line[x]));
    }
    BlurAlpha(alpha, w, h, m_blurRadius);

    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    const int r = m_color.red(), g = m_color.green(), b = m_color.blue(), a = m_color.alpha();
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        const uchar *row = alpha.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const int sa = row[x] * a / 255;
            line[x] = qRgba(r * sa / 255, g * sa / 255, b * sa / 255, sa);
        }
    }

    const QPointF shadowPos = QPointF(pos) + m_offset - QPointF(pad, pad);
    painter->drawImage(shadowPos, shadow);
    painter->drawImage(pos, argb, area);
}

LabelDropShadowStyle::LabelDropShadowStyle()
    : QProxyStyle()
{
}

LabelDropShadowStyle::~LabelDropShadowStyle() = default;

void LabelDropShadowStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal,
                                        bool enabled, const QString &text, QPalette::ColorRole textRole) const
{
    if (textRole != QPalette::ButtonText || rect.width() > MaxCacheSide || rect.height() > MaxCacheSide) {
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
        return;
    }
    if (text.isEmpty() || rect.isEmpty())
        return;

    // The cache only grows: one buffer serves every button text.
    if (m_cache.width() < rect.width() || m_cache.height() < rect.height()) {
        m_cache = QImage(std::max(m_cache.width(), rect.width()), std::max(m_cache.height(), rect.height()),
                         QImage::Format_ARGB32_Premultiplied);
    }
    m_cache.fill(QColor(0, 0, 0, 0));

    const QRect local(QPoint(0, 0), rect.size());
    {
        QPainter cachePainter(&m_cache);
        cachePainter.setPen(painter->pen());
        cachePainter.setFont(painter->font());
        cachePainter.setBrush(painter->brush());
        QProxyStyle::drawItemText(&cachePainter, local, flags, pal, enabled, text, textRole);
    }

    m_filter.setBlurRadius(5.0);
    m_filter.setOffset(QPointF(2.0, 2.0));
    m_filter.setColor(Qt::black);
    m_filter.draw(painter, rect.topLeft(), m_cache, local);
}
