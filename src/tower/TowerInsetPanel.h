#pragma once

#include "protocol/AircraftState.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class EngineSession;
class QLabel;
class QPainter;
class QTimer;

// The final-approach radar of a tower seat: the field with its 5 nm circle, each runway's final
// drawn 12 nm out with mile ticks, and the aircraft of the core's final-approach picture with
// two-line tags. Zoom and pan live in the session's TowerModel, so every inset shows the same
// section; the selection belongs to the place that shows the inset.
class TowerInsetPanel : public QWidget
{
    Q_OBJECT
public:
    using SelectedId = std::function<std::optional<QString>()>;
    using Select = std::function<void(const std::optional<QString> &)>;

    // One aircraft drawn in the last frame, at its point in the drawing area.
    struct Hit
    {
        QString cs;
        QPointF at;
    };

    static constexpr int kFrameMs = 66;            // at most 15 frames a second
    static constexpr double kSpanNm = 14.5;        // the shorter side at zoom 1
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 6;
    static constexpr double kHitRadius = 26;       // a click nearer than this picks the aircraft
    static constexpr double kVisibleMargin = 20;   // drawn this far outside the area, clipped
    static constexpr double kDragStart = 6;
    static constexpr int kHeight = 380;
    // Under a side panel in a short window the scope sets a lower height, down to this, so
    // the panel above keeps its own smallest height.
    static constexpr int kMinHeight = 200;

    TowerInsetPanel(EngineSession &session, SelectedId selectedId, Select select, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {QWidget::sizeHint().width(), kHeight}; }

    // The engine's ground summary, else "12 nm final".
    static QString caption(const EngineSession &session);

    // The plane point (nm from the field, x east, y north) at the centre of the drawing area.
    QPointF viewCenterNm(double zoom) const;
    // Zooms by `factor` within 0.25…6, keeping the plane point under `anchor` (drawing-area
    // coordinates; default its centre) where it is.
    void zoom(double factor, std::optional<QPointF> anchor = std::nullopt);
    void backToFinal();
    // Pans as a drag of `delta` points would.
    void dragBy(QPointF delta);

    // Draws one frame at display time `t` (the session's wall seconds) and returns what it drew.
    QList<Hit> drawInset(QPainter &painter, double t, QSizeF size) const;
    // The callsign of the nearest aircraft drawn in the last frame within kHitRadius.
    std::optional<QString> hitTest(QPointF point) const;
    // Selects the first aircraft with the callsign found at `point`; a miss changes nothing.
    void clickAt(QPointF point);
    // The tag's second line: hundreds of feet, knots and miles out ("012 · 165kt · 2.4nm").
    static QString tagDetail(const AircraftState &aircraft, double nmOut);
    // Ranks for the drawing order: the selected aircraft last, the player's own before it.
    bool drawsBefore(const AircraftState &a, const AircraftState &b) const;

    QWidget *canvas() const { return m_canvas; }
    QSizeF canvasSize() const;
    const QList<Hit> &hits() const { return m_hits; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class TowerInsetCanvas;
    void paintCanvas(QPainter &painter);
    std::optional<QString> selectedCallsign() const;

    EngineSession &m_session;
    SelectedId m_selectedId;
    Select m_select;
    QWidget *m_canvas = nullptr;
    QLabel *m_caption = nullptr;
    QTimer *m_timer = nullptr;
    QList<Hit> m_hits; // written by every frame; reading it never redraws
};
