/*
 * Places items row by row in equal columns whose number follows from the width. arrange() holds
 * the whole calculation: heightForWidth() runs it only to measure, and setGeometry() runs it again
 * to place the items, so the promised and the used height can't drift apart. Items that report
 * themselves empty, such as hidden widgets, are left out and later ones move up.
 */
#include "missions/AdaptiveGrid.h"

#include <QWidget>

#include <algorithm>

AdaptiveGrid::AdaptiveGrid(int minColumn, int spacing, QWidget *parent)
    : QLayout(parent)
    , m_minColumn(std::max(1, minColumn))
    , m_spacing(std::max(0, spacing))
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGrid::~AdaptiveGrid()
{
    // The list owns the layout items; the widgets inside them belong to their parent widget and
    // aren't deleted here.
    qDeleteAll(m_items);
}

int AdaptiveGrid::columnsFor(int width) const
{
    // Each column but the last brings a gap, so one extra gap on the width makes a plain division
    // count them. With 300 wide columns and a spacing of 12, 924 gives 936 / 312 = 3 columns, and
    // 923 gives 2.
    return std::max(1, (width + m_spacing) / (m_minColumn + m_spacing));
}

void AdaptiveGrid::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *AdaptiveGrid::takeAt(int index)
{
    // Callers empty a layout by taking index 0 until null comes back, so an index out of range
    // must be answered, not asserted on. A taken item belongs to the caller.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int AdaptiveGrid::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int columns = columnsFor(area.width());
    // Whole pixels only: 1000 wide with 3 columns and a spacing of 12 gives 976 / 3 = 325 each,
    // and the last pixel stays free at the right. An area narrower than the minimum gets one
    // column of its own width.
    const int column = std::max(1, (area.width() - m_spacing * (columns - 1)) / columns);
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            shown << item;
    }
    int y = area.top();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        const qsizetype end = std::min<qsizetype>(start + columns, shown.size());
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem *item = shown.at(i);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(column) : item->sizeHint().height();
            rowHeight = std::max({rowHeight, h, item->minimumSize().height()});
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                const int x = area.left() + int(i - start) * (column + m_spacing);
                shown.at(i)->setGeometry(QRect(x, y, column, rowHeight));
            }
        }
        // The gap goes between rows only, not below the last.
        y += rowHeight + (end < shown.size() ? m_spacing : 0);
    }
    return y - area.top() + m.top() + m.bottom();
}

int AdaptiveGrid::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGrid::sizeHint() const
{
    return QSize(m_minColumn, heightForWidth(m_minColumn));
}

QSize AdaptiveGrid::minimumSize() const
{
    const QMargins m = contentsMargins();
    // The height covers just the margins, because what the rows need depends on the width and is
    // told through heightForWidth().
    return QSize(m_minColumn + m.left() + m.right(), m.top() + m.bottom());
}

void AdaptiveGrid::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}
