#pragma once

#include <QPointF>

#include <cmath>

// A device-pixel position split into its whole pixel and its offset in quarter pixels: small pictures
// painted once per offset are then blitted at whole pixels and still move smoothly.
struct QuarterPixel
{
    double x = 0;
    double y = 0;
    int qx = 0;
    int qy = 0;

    static QuarterPixel of(QPointF device)
    {
        QuarterPixel q{std::floor(device.x()), std::floor(device.y()), 0, 0};
        q.qx = int(std::lround((device.x() - q.x) * 4));
        q.qy = int(std::lround((device.y() - q.y) * 4));
        // Rounding up to a whole quarter set is the next pixel.
        if (q.qx == 4) {
            q.x += 1;
            q.qx = 0;
        }
        if (q.qy == 4) {
            q.y += 1;
            q.qy = 0;
        }
        return q;
    }
};
