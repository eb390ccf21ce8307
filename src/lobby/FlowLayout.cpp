/*
 * Wraps items into rows by one rule applied twice: sizeFor() walks the items to measure them, and
 * setGeometry() walks them again to place them. The two loops must break rows and skip empty items
 * alike, or the height reported to the parent would not match the rows drawn.
 */
#include "lobby/FlowLayout.h"

#include <QWidget>

#include <cmath>
#include <limits>

FlowLayout::FlowLayout(qreal spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, though not the widgets they wrap. takeAt() returns null once the
    // list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSizeF FlowLayout::sizeFor(qreal maxWidth) const
{
    qreal x = 0, y = 0, rowHeight = 0, widest = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize ideal = item->sizeHint();
        const qreal w = ideal.width(), h = ideal.height();
        // With spacing 8, a limit of 120 and three items of 50 by 20, the third would reach 166,
        // so it starts a row at y 28; the result is 108 by 48.
        if (x > 0 && x + w > maxWidth) {
            y += rowHeight + m_spacing;
            x = 0;
            rowHeight = 0;
        }
        widest = std::max(widest, x + w);
        x += w + m_spacing;
        rowHeight = std::max(rowHeight, h);
    }
    return {widest, y + rowHeight};
}

int FlowLayout::heightForWidth(int width) const
{
    // Rounded up so that a fractional spacing cannot cut off the last row.
    return int(std::ceil(sizeFor(width).height()));
}

QSize FlowLayout::sizeHint() const
{
    const QSizeF size = sizeFor(std::numeric_limits<qreal>::infinity());
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize FlowLayout::minimumSize() const
{
    // At least the widest item, which never wraps.
    QSize most;
    for (QLayoutItem *item : m_items)
        most = most.expandedTo(item->sizeHint());
    return most;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const qreal minX = rect.x();
    const qreal maxX = rect.x() + rect.width();
    qreal x = minX, y = rect.y(), rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize ideal = item->sizeHint();
        if (x > minX && x + ideal.width() > maxX) {
            x = minX;
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        // Only the placed position is rounded; x and y keep their fractions, so rounding errors do
        // not add up along a row.
        item->setGeometry(QRect(QPoint(int(std::round(x)), int(std::round(y))), ideal));
        x += ideal.width() + m_spacing;
        rowHeight = std::max(rowHeight, qreal(ideal.height()));
    }
}
