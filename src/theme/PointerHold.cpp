#include "theme/PointerHold.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

PointerHold::PointerHold(QWidget *area, std::function<void()> release)
    : QObject(area)
    , m_area(area)
    , m_release(std::move(release))
    , m_rest(new QTimer(this))
{
    m_rest->setSingleShot(true);
    m_rest->setInterval(kRestMs);
    connect(m_rest, &QTimer::timeout, this, [this] { releaseIf(!m_pressing); });
    area->installEventFilter(this);
    // The pointer may already be there when the area is built under it.
    m_inside = area->underMouse();
}

void PointerHold::watch(QWidget *w)
{
    w->setMouseTracking(true);
    w->installEventFilter(this);
}

void PointerHold::hold()
{
    m_pending = true;
    // The rest is counted from the last move; a pointer that came to rest before the order
    // changed would otherwise hold it until it moves again.
    if (m_inside && !m_pressing && !m_rest->isActive())
        m_rest->start();
}

void PointerHold::releaseLater()
{
    // From the event loop: an area being destroyed still hides and sends its leave, when its
    // owner has gone already, and this goes with it.
    QMetaObject::invokeMethod(this, [this] { releaseIf(!holding()); }, Qt::QueuedConnection);
}

void PointerHold::releaseIf(bool when)
{
    if (!when || !m_pending)
        return;
    m_pending = false;
    m_release();
}

bool PointerHold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (watched == m_area) {
            m_inside = true;
            m_rest->start();
        }
        break;
    case QEvent::Leave:
        if (watched == m_area) {
            m_inside = false;
            m_rest->stop();
            releaseLater();
        }
        break;
    case QEvent::Hide:
        // Nobody points at an area that isn't shown.
        if (watched == m_area) {
            m_inside = false;
            m_pressing = false;
            m_rest->stop();
            releaseLater();
        }
        break;
    case QEvent::MouseMove:
        if (m_inside)
            m_rest->start();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressing = true;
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
    return QObject::eventFilter(watched, event);
}
