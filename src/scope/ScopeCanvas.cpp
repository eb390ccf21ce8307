/*
 * Hands painting and input over the radar to the screen. A left press is held back until it is
 * known what it is: moving far enough makes it a drag, releasing before that a tap. Plain movement
 * goes on as hover, the wheel and pinches as zooms. Just the state of the running gesture is kept
 * here; the camera and selection are left to the screen.
 */
#include "scope/ScopeCanvas.h"

#include "engine/EngineSession.h"
#include "radar/ScrollWheelZoom.h"
#include "scope/ScopeScreen.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

ScopeCanvas::ScopeCanvas(ScopeScreen &screen, QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("scopeCanvas"));
    // Without tracking, Qt sends moves only while a button is down, and hover would not work.
    setMouseTracking(true);
    // Every frame paints the whole view, the background included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

double ScopeCanvas::wheelFactor(const QWheelEvent &event)
{
    return ScrollWheelZoom::factor(event);
}

void ScopeCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_screen.render(painter, size(), m_screen.session().wallNow());
}

void ScopeCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->position();
}

void ScopeCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        const QPointF t = at - m_pressAt;
        // Once started, a drag stays one even if the pointer comes back within the start distance,
        // so the release cannot turn into a tap.
        if (!m_dragging && std::hypot(t.x(), t.y()) >= ScopeScreen::kDragStart)
            m_dragging = true;
        if (m_dragging)
            m_screen.dragChanged(m_pressAt, at, t, size());
        // While the left button is down no hover is reported, not even before the drag begins.
        return;
    }
    m_screen.hoverChanged(at);
}

void ScopeCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // A left release that no press here began is neither a tap nor the end of a drag.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        m_screen.dragEnded(event->position(), size());
    } else {
        m_screen.tap(event->position());
    }
}

void ScopeCanvas::leaveEvent(QEvent *event)
{
    // An empty position tells the screen that the pointer is over nothing.
    m_screen.hoverChanged(std::nullopt);
    QWidget::leaveEvent(event);
}

void ScopeCanvas::wheelEvent(QWheelEvent *event)
{
    // Taken whole, also a purely sideways scroll: the radar neither scrolls nor passes it on.
    event->accept();
    const double f = wheelFactor(*event);
    if (f != 1.0)
        m_screen.scrollZoom(f, event->position(), size());
}

void ScopeCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // Hover is moved to the click first, since fillContextMenu() gets no position of its own.
    m_screen.hoverChanged(QPointF(event->pos()));
    // No menu opens when the screen declines or adds nothing.
    if (!m_screen.fillContextMenu(menu) || menu.isEmpty())
        return;
    menu.exec(event->globalPos());
}

bool ScopeCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(event);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            m_pinch = 1;
            m_pinchAt = g->position();
            return true;
        case Qt::ZoomNativeGesture:
            // Each event carries a change relative to the last, while magnify() gets the product
            // since the start: two steps of 0.1 give 1.1, then 1.21. The anchor stays where the
            // pinch began.
            m_pinch *= 1 + g->value();
            m_screen.magnify(m_pinch, m_pinchAt);
            return true;
        case Qt::EndNativeGesture:
            m_screen.magnifyEnded();
            return true;
        default:
            break;
        }
    }
    // Other gestures and all other events must reach the base class, which calls the paint, mouse
    // and wheel handlers above.
    return QWidget::event(event);
}
