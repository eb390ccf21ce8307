#pragma once

#include "radar/ScopeFrame.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

class QPainter;
class ScopeText;

// What the core says about the airspace around the player, drawn on the radar frame: pulsing
// conflict lines, the neighbouring seats' volume outlines with their band names, and the seat
// labels. Labels are never moved to make room: one that would meet the obstacle list (target
// squares, placed tags, the map's field and fix names, labels placed before it) is left out.
namespace ScopeMarks {

inline constexpr int kMaxBandLabels = 12;

// Conflict pairs between the frame's targets (sorted targets; base painter).
void drawConflicts(QPainter &painter, const ScopeFrame &frame, const QList<ScopeFrame::Target> &targets);

// Volume outlines (unless a cached picture holds them: drawSeatOutlines) and up to 12 band
// labels along long edges (map painter). Returns the band label rectangles placed, which were
// also appended to `obstacles`.
QList<QRectF> drawSeatVolumes(QPainter &painter, const ScopeFrame &frame, const QTransform &transform,
                              QList<QRectF> &obstacles, QSizeF canvas, ScopeText &text, bool outlines = true);
// The dashed inner edges of the volumes alone: they follow only the camera and the marks.
void drawSeatOutlines(QPainter &painter, const ScopeFrame &frame, const QTransform &transform);

// Seat labels, the player's own first; with a focus only the player's own (map painter).
// Returns the label boxes placed, which were also appended to `obstacles`.
QList<QRectF> drawSeatLabels(QPainter &painter, const ScopeFrame &frame, const QTransform &transform,
                             QList<QRectF> &obstacles, const QRectF &cull, ScopeText &text);

} // namespace ScopeMarks
