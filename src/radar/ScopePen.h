#pragma once

#include <QColor>
#include <QList>
#include <QPen>

#include <initializer_list>

// Pens and colours of the radar drawing. Strokes use flat caps and miter joins (limit 10);
// dash lengths are given in points and turned into the pen-width units QPen counts in.
namespace ScopePen {

inline QColor withOpacity(QColor c, double k)
{
    c.setAlphaF(float(c.alphaF() * k));
    return c;
}

inline QPen stroke(const QColor &color, double width, std::initializer_list<double> dashPoints = {})
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (dashPoints.size() > 0) {
        QList<qreal> pattern;
        pattern.reserve(qsizetype(dashPoints.size()));
        for (double d : dashPoints)
            pattern.append(d / width);
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

} // namespace ScopePen
