/*
 * Shows the airfield's ground picture through a camera that the mouse moves and a timer redraws.
 * Each painted surface frame leaves its hit boxes in m_hits, and a click is tested against those,
 * so selection follows what was last drawn. A press becomes either a drag or a click depending on
 * how far it moves. m_layoutIcao tells a new airfield from an update of the same one, while
 * m_framedFor tells whether the camera still has to be fitted.
 */
#include "app/GroundRadarWindow.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "radar/ScopeShared.h"
#include "radar/ScrollWheelZoom.h"
#include "radar/SurfaceFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

GroundRadarWindow::GroundRadarWindow(EngineSession &session, ScopeShared &shared, QWidget *parent)
    : ExtraWindowView(session, shared, ScopeShared::groundRadarId, parent)
{
    setObjectName(QStringLiteral("groundRadar"));
    setMinimumSize(480, 360);
    // Qt does not clear the widget before painting, so each frame has to cover all of it; the
    // empty case in drawFrame() fills the whole area for this reason.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Records the layout already present, so a later signal for the same airfield does not count
    // as a change.
    if (const auto layout = session.surface())
        m_layoutIcao = layout->icao;

    m_tick.setInterval(frameIntervalMs);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&session, &EngineSession::surfaceChanged, this, &GroundRadarWindow::layoutChanged);
    for (auto changed : {&EngineSession::mySectorIdsChanged, &EngineSession::positionsChanged, &EngineSession::catalogChanged})
        connect(&session, changed, this, &GroundRadarWindow::updateTitle);
}

QString GroundRadarWindow::title(const EngineSession &session)
{
    const QString base = QStringLiteral("Ground Radar");
    const auto field = session.seatField();
    return field ? base + QStringLiteral(" · ") + field->first : base;
}

void GroundRadarWindow::updateTitle()
{
    window()->setWindowTitle(title(session()));
}

void GroundRadarWindow::drawFrame(QPainter &painter, QSizeF size, double now)
{
    const std::optional<SurfaceFrame> frame = SurfaceFrame::forSession(session(), m_camera, shared().selectedId(), now);
    if (!frame) {
        const QRectF all(QPointF(0, 0), size);
        painter.fillRect(all, ScopeTheme::background);
        // Say why the window is empty rather than leave a black box.
        painter.setPen(ScopeTheme::textMuted);
        painter.setFont(Theme::font(13));
        painter.drawText(all.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, emptyText);
        return;
    }
    m_hits.hits = frame->draw(painter, size);
}

// The translation is measured from the press, so only the part since the last call is applied.
// Dividing by the scale turns view points into map units, and y is flipped because the map's y
// points up. At scale 4, a first move of (40, 20) shifts the centre by (-10, +5).
void GroundRadarWindow::pan(QPointF translation)
{
    const QPointF d = (translation - m_dragLast) / m_camera.scale;
    m_camera.center += QPointF(-d.x(), d.y());
    m_dragLast = translation;
    update();
}

void GroundRadarWindow::endDrag()
{
    // The next drag counts from zero again; a leftover value would make the picture jump at its
    // first move.
    m_dragLast = QPointF();
}

// Keeps the map point under the anchor in place. In a view 800 wide with the anchor at x = 600,
// the offset is 200; going from scale 4 to 8 moves the centre by 200/4 - 200/8 = 25, and the
// anchor's point, once 50 from the centre, is now 25 from it.
void GroundRadarWindow::zoom(double factor, QPointF anchor, QSizeF size)
{
    const double old = m_camera.scale;
    // The limit is applied before the centre is worked out, so zooming on at a limit does not make
    // the picture drift.
    const double scale = std::min(std::max(old * factor, ScopeCamera::kMinScale), m_camera.maxScale);
    const QPointF o = anchor - QPointF(size.width() / 2, size.height() / 2);
    m_camera.center = QPointF(m_camera.center.x() + o.x() / old - o.x() / scale,
                              m_camera.center.y() - o.y() / old + o.y() / scale);
    m_camera.scale = scale;
    update();
}

void GroundRadarWindow::select(QPointF at)
{
    shared().setSelectedId(m_hits.hitTest(at, tapRadius));
}

void GroundRadarWindow::frameSurface(QSizeF size)
{
    const auto layout = session().surface();
    // Returns without setting m_framedFor, so if it was empty, the next resize tries again.
    if (!layout || size.width() <= 0 || size.height() <= 0)
        return;
    m_camera.maxScale = fittedMaxScale;
    const QRectF b = layout->bounds;
    // The bounds hold the runway ends; their designators are drawn beyond them.
    const double reach = SurfaceFrame::designatorReach(*layout);
    // The floor of 1 keeps the scale positive in a view smaller than the margins. For 800 by 600
    // with a reach of 50 the room is 700 by 500; bounds of 10 by 5 then give 0.95 * min(70, 100) =
    // 66.5.
    const QSizeF room(std::max(size.width() - 2 * reach, 1.0), std::max(size.height() - 2 * reach, 1.0));
    if (b.width() > 0 && b.height() > 0) {
        const double fit = 0.95 * std::min(room.width() / b.width(), room.height() / b.height());
        m_camera.scale = std::min(std::max(fit, ScopeCamera::kMinScale), m_camera.maxScale);
        m_camera.center = b.center();
    }
    m_framedFor = layout->icao;
    update();
}

void GroundRadarWindow::layoutChanged()
{
    const auto layout = session().surface();
    const std::optional<QString> icao = layout ? std::optional<QString>(layout->icao) : std::nullopt;
    // An update for the same airfield must not undo the player's pan and zoom.
    if (icao == m_layoutIcao)
        return;
    m_layoutIcao = icao;
    // Cleared before the fit, so that if the fit cannot be made now, resizeEvent() makes it later.
    m_framedFor.clear();
    frameSurface(size());
}

void GroundRadarWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(painter, size(), session().wallNow());
}

void GroundRadarWindow::resizeEvent(QResizeEvent *event)
{
    ExtraWindowView::resizeEvent(event);
    if (m_framedFor.isEmpty())
        frameSurface(event->size());
}

void GroundRadarWindow::showEvent(QShowEvent *event)
{
    ExtraWindowView::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore from minimised, and keeps
    // the camera; a show by the program fits it anew. The timer starts in both cases.
    if (!event->spontaneous())
        frameSurface(size());
    updateTitle();
    m_tick.start();
}

void GroundRadarWindow::hideEvent(QHideEvent *event)
{
    ExtraWindowView::hideEvent(event);
    // Nothing to draw for while hidden or minimised.
    m_tick.stop();
}

void GroundRadarWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return ExtraWindowView::mousePressEvent(event);
    // A set m_pressAt means a left press is in progress; the move and release handlers pass events
    // to the base class without it.
    m_pressAt = event->position();
    m_dragging = false;
}

void GroundRadarWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return ExtraWindowView::mouseMoveEvent(event);
    const QPointF t = event->position() - *m_pressAt;
    // The threshold counts only until the drag starts, so moving back near the press point does
    // not end it. Moves to 3 and then 7 points do nothing and then pan by the full 7.
    if (!m_dragging && std::hypot(t.x(), t.y()) < dragStart)
        return;
    m_dragging = true;
    pan(t);
}

void GroundRadarWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return ExtraWindowView::mouseReleaseEvent(event);
    if (m_dragging)
        endDrag();
    else
        select(event->position());
    m_pressAt.reset();
    m_dragging = false;
}

void GroundRadarWindow::wheelEvent(QWheelEvent *event)
{
    // Swallowed also when it has no vertical part: a sideways scroll neither zooms nor scrolls.
    event->accept();
    const double factor = ScrollWheelZoom::factor(*event);
    // A factor of exactly 1 would change nothing, so the redraw is skipped.
    if (factor != 1.0)
        zoom(factor, event->position(), size());
}
