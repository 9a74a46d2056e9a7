#include "quickmendui/widgets/placeholderedit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

PlaceholderEdit::PlaceholderEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

PlaceholderEdit::~PlaceholderEdit() = default;

QString PlaceholderEdit::placeholderText() const
{
    return m_placeholderText;
}

void PlaceholderEdit::setPlaceholderText(const QString &text)
{
    if (m_placeholderText == text)
        return;
    m_placeholderText = text;
    // With focus the hint is not shown, so there is nothing to repaint.
    if (!hasFocus())
        update();
}

void PlaceholderEdit::paintEvent(QPaintEvent *event)
{
    if (!text().isEmpty() || hasFocus() || m_placeholderText.isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }

    QPainter painter(this);
    const QPalette pal = palette();
    const QMargins margins = textMargins();

    // The panel carries the style sheet's background (the login field image).
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r.setLeft(r.left() + margins.left());
    r.setTop(r.top() + margins.top());
    r.setRight(r.right() - margins.right());
    r.setBottom(r.bottom() - margins.bottom());
    painter.setClipRect(r);

    const QFontMetrics fm = fontMetrics();
    const Qt::Alignment va = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignVertical_Mask;
    int top;
    if (va == Qt::AlignBottom)
        top = r.y() + r.height() - fm.height() - 1;
    else if (va == Qt::AlignTop)
        top = r.y() + 1;
    else
        top = r.y() + (r.height() - fm.height() + 1) / 2;

    QRect lineRect(r.x() + 2, top, r.width() - 4, fm.height());
    lineRect.setLeft(lineRect.left() + std::max(0, -fm.minLeftBearing()));

    QColor hint = pal.color(QPalette::Text);
    hint.setAlpha(128);
    const QPen oldPen = painter.pen();
    painter.setPen(hint);
    const QString shown = fm.elidedText(m_placeholderText, Qt::ElideRight, lineRect.width());
    painter.drawText(lineRect, int(va), shown);
    painter.setPen(oldPen);
}
