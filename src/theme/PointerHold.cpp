#include "theme/PointerHold.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <limits>
#include <utility>

namespace {

const char *const kRowKey = "pointerHoldRow";

// Layouts run now, not at the event loop's next turn: a row is measured where it will be drawn.
void settleLayouts()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

PointerHold::PointerHold(QWidget *area, std::function<void()> release, QObject *owner)
    : QObject(owner ? owner : area)
    , m_area(area)
    , m_release(std::move(release))
    , m_rest(new QTimer(this))
{
    m_rest->setSingleShot(true);
    m_rest->setInterval(kRestMs);
    connect(m_rest, &QTimer::timeout, this, &PointerHold::rested);
    area->installEventFilter(this);
    // The pointer may already be there when the area is built under it.
    m_inside = area->underMouse();
}

void PointerHold::watch(QWidget *w)
{
    w->setMouseTracking(true);
    w->installEventFilter(this);
}

void PointerHold::keepRowsIn(QScrollArea *scroll, std::function<bool(const QString &)> listed)
{
    m_scroll = scroll;
    m_listed = std::move(listed);
    if (QWidget *content = scroll->widget()) {
        m_baseTop = content->contentsMargins().top();
        m_baseBottom = content->contentsMargins().bottom();
    }
}

void PointerHold::watchRow(QWidget *row, const QString &key)
{
    row->setProperty(kRowKey, key);
    watch(row);
}

bool PointerHold::pointerOver() const
{
    if (!m_area->isVisible())
        return false;
    const QPoint at = QCursor::pos();
    if (!m_area->rect().contains(m_area->mapFromGlobal(at)))
        return false;
    // Not where another window (an open menu) or a widget laid over the area is.
    const QWidget *top = QApplication::widgetAt(at);
    return top && (top == m_area || m_area->isAncestorOf(top));
}

void PointerHold::hold()
{
    m_pending = true;
    if (m_pressing || m_rest->isActive())
        return;
    // The rest is counted from the last move; a pointer that came to rest before the order
    // changed would otherwise hold it until it moves again. One found there without an enter
    // may go without a leave: its rest shows the order at the latest.
    if (!m_inside) {
        if (!pointerOver())
            return;
        m_pointer = QCursor::pos();
    }
    m_rest->start();
}

void PointerHold::releaseLater()
{
    // From the event loop: an area being destroyed still hides and sends its leave, when its
    // owner has gone already, and this goes with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (holding())
                return;
            releaseIf(true);
            // Nobody points at the list: the room made for a row under the pointer goes, and
            // the list scrolls back by what the held rows scrolled it (what came in above shows).
            const int back = std::exchange(m_shifted, 0);
            if (m_gone)
                m_gone();
            setRoom(0, 0);
            if (back != 0 && m_scroll) {
                QScrollBar *bar = m_scroll->verticalScrollBar();
                bar->setValue(bar->value() - back);
                emit shiftedChanged();
            }
        },
        Qt::QueuedConnection);
}

void PointerHold::releaseIf(bool when)
{
    if (!when || !m_pending)
        return;
    m_pending = false;
    m_release();
}

void PointerHold::rested()
{
    if (m_pressing || !m_pending)
        return;
    // A pointer found there without an enter may have gone without a leave.
    if (!m_inside) {
        if (!pointerOver()) {
            releaseLater();
            return;
        }
        m_pointer = QCursor::pos();
    }
    if (!m_showsOnRest)
        return;
    QWidget *row = m_scroll ? rowUnderPointer() : nullptr;
    if (!row) {
        releaseIf(true);
        return;
    }
    const QString key = row->property(kRowKey).toString();
    // The aircraft under the pointer is leaving the list: its row stays until the pointer
    // moves on.
    if (m_listed && !m_listed(key))
        return;
    const int top = row->mapTo(m_scroll->viewport(), QPoint()).y();
    m_restingOn = key;
    releaseIf(true);
    m_restingOn.reset();
    keepRowAt(key, top);
}

QWidget *PointerHold::rowUnderPointer() const
{
    QWidget *content = m_scroll ? m_scroll->widget() : nullptr;
    if (!content || !m_pointer)
        return nullptr;
    QWidget *viewport = m_scroll->viewport();
    const QPoint at = viewport->mapFromGlobal(*m_pointer);
    if (!viewport->rect().contains(at))
        return nullptr;
    // The row under the pointer, or where it points between rows, the nearest one.
    QWidget *best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (QWidget *w : content->findChildren<QWidget *>()) {
        if (!w->property(kRowKey).isValid() || !w->isVisibleTo(content))
            continue;
        const QRect r(w->mapTo(viewport, QPoint()), w->size());
        const int distance = at.y() < r.top() ? r.top() - at.y() : at.y() > r.bottom() ? at.y() - r.bottom() : 0;
        if (distance < bestDistance) {
            best = w;
            bestDistance = distance;
        }
    }
    return best;
}

QWidget *PointerHold::rowNamed(const QString &key) const
{
    QWidget *content = m_scroll ? m_scroll->widget() : nullptr;
    if (!content)
        return nullptr;
    for (QWidget *w : content->findChildren<QWidget *>()) {
        if (w->property(kRowKey).toString() == key && w->isVisibleTo(content))
            return w;
    }
    return nullptr;
}

void PointerHold::keepRowAt(const QString &key, int top)
{
    settleLayouts();
    QWidget *row = rowNamed(key);
    if (!row || !m_scroll)
        return;
    QWidget *viewport = m_scroll->viewport();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    int moved = row->mapTo(viewport, QPoint()).y() - top;
    if (moved == 0)
        return;
    int above = m_above;
    // Room made above for an earlier order gives way first.
    if (moved > 0 && above > 0) {
        const int taken = std::min(above, moved);
        above -= taken;
        moved -= taken;
    }
    int value = bar->value() + moved;
    if (value < 0) {
        above += -value;
        value = 0;
    }
    setRoom(above, m_below);
    // The column is at least as high as the viewport; what it needs of its own decides how far
    // it scrolls.
    QWidget *content = m_scroll->widget();
    const int needs = std::max(content->minimumHeight(), content->minimumSizeHint().height());
    const int shortBy = value + viewport->height() - needs;
    if (shortBy > 0)
        setRoom(m_above, m_below + shortBy);
    const int from = bar->value();
    bar->setValue(value);
    // Where the layout landed a little differently, the rest of the way.
    if (const int left = row->mapTo(viewport, QPoint()).y() - top)
        bar->setValue(bar->value() + left);
    if (bar->value() != from) {
        m_shifted += bar->value() - from;
        emit shiftedChanged();
    }
}

void PointerHold::setRoom(int above, int below)
{
    if (above == m_above && below == m_below)
        return;
    m_above = above;
    m_below = below;
    QWidget *content = m_scroll ? m_scroll->widget() : nullptr;
    if (!content)
        return;
    const QMargins m = content->contentsMargins();
    content->setContentsMargins(m.left(), m_baseTop + above, m.right(), m_baseBottom + below);
    settleLayouts();
}

bool PointerHold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (watched == m_area) {
            m_inside = true;
            m_pointer = static_cast<QEnterEvent *>(event)->globalPosition().toPoint();
            m_rest->start();
        }
        break;
    case QEvent::Leave:
        if (watched == m_area) {
            m_inside = false;
            m_pointer.reset();
            m_rest->stop();
            releaseLater();
        }
        break;
    case QEvent::Hide:
        // Nobody points at an area that isn't shown.
        if (watched == m_area) {
            m_inside = false;
            m_pressing = false;
            m_pointer.reset();
            m_rest->stop();
            releaseLater();
        }
        break;
    case QEvent::MouseMove:
        m_pointer = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        if (m_inside)
            m_rest->start();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressing = true;
        m_pointer = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        m_rest->stop();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
            m_pressing = false;
            if (m_inside)
                m_rest->start();
            else
                releaseLater();
        }
        break;
    default:
        break;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Show:
        // A row moved or came under a pointer that may be at rest.
        if (watched->property(kRowKey).isValid())
            syncHoverLater();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseMove:
        // The pointer moved off a row marked here: Qt sends it no leave.
        if (!m_hovered.isEmpty())
            syncHoverLater();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PointerHold::syncHoverLater()
{
    if (m_hoverQueued)
        return;
    m_hoverQueued = true;
    QMetaObject::invokeMethod(this, &PointerHold::syncHover, Qt::QueuedConnection);
}

void PointerHold::syncHover()
{
    m_hoverQueued = false;
    // Qt marks the widget under the mouse only as the pointer moves: rows moved or rebuilt
    // under a resting pointer kept the mark where the pointer was before, or had none.
    QWidget *content = m_scroll ? m_scroll->widget() : m_area;
    if (!content)
        return;
    QWidget *at = pointerOver() ? QApplication::widgetAt(QCursor::pos()) : nullptr;
    QList<QPointer<QWidget>> marked;
    for (QWidget *w : content->findChildren<QWidget *>()) {
        if (!w->property(kRowKey).isValid())
            continue;
        const bool under = at && w->isVisible() && (w == at || w->isAncestorOf(at));
        if (under && (!w->underMouse() || m_hovered.contains(w)))
            marked.append(w);
        if (w->underMouse() != under) {
            w->setAttribute(Qt::WA_UnderMouse, under);
            w->update();
        }
    }
    m_hovered = std::move(marked);
}
