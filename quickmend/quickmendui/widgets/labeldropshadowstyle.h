#pragma once
// A proxy style that draws button texts with a soft drop shadow beneath them.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QProxyStyle>

class QPainter;

// Paints an image's blurred shadow, then the image itself.
class DropShadowFilter
{
public:
    DropShadowFilter();

    void setBlurRadius(qreal radius) { m_blurRadius = radius; }
    qreal blurRadius() const { return m_blurRadius; }
    void setOffset(const QPointF &offset) { m_offset = offset; }
    QPointF offset() const { return m_offset; }
    void setColor(const QColor &color) { m_color = color; }
    QColor color() const { return m_color; }

    // Draws source's part src at pos: first the shadow, offset and blurred, then src itself.
    void draw(QPainter *painter, const QPoint &pos, const QImage &source, const QRect &src) const;

private:
    qreal m_blurRadius;
    QPointF m_offset;
    QColor m_color;
};

class LabelDropShadowStyle : public QProxyStyle
{
    Q_OBJECT

public:
    LabelDropShadowStyle();
    ~LabelDropShadowStyle() override;

    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // Larger text rectangles are drawn without a shadow, so the cache stays bounded.
    static constexpr int MaxCacheSide = 4096;

private:
    mutable DropShadowFilter m_filter;
    mutable QImage m_cache;
};
