/*
 * show() records the target and scrolls at once, then again from a zero timer; rangeChanged
 * repeats it while m_pending holds. setValue() emits no actionTriggered, so the class's own
 * scrolling never clears m_pending.
 */
#include "panels/ScrollFollow.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

ScrollFollow::ScrollFollow(QScrollArea *area)
    : QObject(area), m_area(area)
{
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_pending)
            apply();
    });
    // The player's own scrolling ends the following.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_pending = false; });
}

void ScrollFollow::show(QWidget *row, bool top)
{
    m_row = row;
    m_top = top;
    m_pending = true;
    apply();
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            apply();
    });
}

void ScrollFollow::apply()
{
    QScrollBar *bar = m_area->verticalScrollBar();
    QWidget *content = m_area->widget();
    // A row deleted since show() reads as null here and falls back to the end.
    if (!m_row || !content) {
        bar->setValue(bar->maximum());
        return;
    }
    const QPoint at = m_row->mapTo(content, QPoint(0, 0));
    // A row at y 500, 40 high, in a 300-high viewport gives 240; the bar clamps values outside its
    // range.
    bar->setValue(m_top ? at.y() : at.y() + m_row->height() - m_area->viewport()->height());
}
