#pragma once

#include "app/ExtraWindowView.h"
#include "radar/HitBox.h"
#include "radar/ScopeCamera.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <optional>

class QPainter;

// The "Ground Radar" window: the airfield of the player's ground or tower seat with a camera of
// its own, redrawn up to 30 times a second while on screen. Drag pans, the wheel zooms about
// the pointer, a click selects the nearest aircraft within reach (or clears the selection) in
// every window. The camera fits the layout when the window appears and when another airfield's
// layout arrives; a resize never re-fits once fitted.
class GroundRadarWindow : public ExtraWindowView
{
    Q_OBJECT
public:
    static constexpr double tapRadius = 22;   // points
    static constexpr double dragStart = 6;    // points before a press becomes a drag
    static constexpr double fittedMaxScale = 9000;
    static constexpr int frameIntervalMs = 34; // at most 30 frames a second

    GroundRadarWindow(EngineSession &session, ScopeShared &shared, QWidget *parent = nullptr);

    // "Ground Radar", with " · " and the airfield's ICAO code on a ground or tower seat.
    static inline const QString emptyText = QStringLiteral(
        "Ground Radar shows the airfield of the tower or ground position you hold. Take one to see its traffic.");
    static QString title(const EngineSession &session);

    const ScopeCamera &camera() const { return m_camera; }
    const HitBox &hits() const { return m_hits; }
    QPointF dragLast() const { return m_dragLast; }
    // The ICAO code the camera was last fitted to; empty: fit at the next size change.
    const QString &framedFor() const { return m_framedFor; }
    // The redraw timer runs only while the window is on screen.
    bool ticking() const { return m_tick.isActive(); }

    // One frame at display time `now` (the session's wall clock): the ground picture when the
    // session has its map and a layout, else the empty dark canvas.
    void drawFrame(QPainter &painter, QSizeF size, double now);

    // A drag's running translation; `endDrag` at its end.
    void pan(QPointF translation);
    void endDrag();
    // Scales by `factor` about `anchor` in a view of `size`, within 0.6 … maxScale.
    void zoom(double factor, QPointF anchor, QSizeF size);
    void select(QPointF at);
    // Fits the camera to the layout's bounds at 0.95 of the tighter fit.
    void frameSurface(QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void updateTitle();
    void layoutChanged();

    ScopeCamera m_camera{{0, 0}, 4, 80};
    HitBox m_hits;
    QPointF m_dragLast;
    QString m_framedFor;
    std::optional<QString> m_layoutIcao;
    QTimer m_tick;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};
