#pragma once

#include <QPoint>

class QWheelEvent;

// Vertical scrolling over a radar view turned into a zoom factor about the pointer.
struct ScrollWheelZoom
{
    static constexpr double perPixel = 0.006; // trackpads and smooth mice: deltas in points
    static constexpr double perLine = 0.08;   // wheels that step by lines (120 eighths of a degree)

    // e^delta: positive deltas zoom in, opposite deltas give reciprocal factors; 1 when the
    // scroll has no vertical part.
    static double factor(QPoint pixelDelta, QPoint angleDelta);
    static double factor(const QWheelEvent &event);
};
