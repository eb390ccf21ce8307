#pragma once

#include "radar/ScopeCamera.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Camera moves frame by frame, and how close a frame drawn during one is to an exact one.
namespace CameraPath {

// The cameras of the frames of a move from `from` to `to`, `to` last. A glide eases out as the
// scope's glides do (quadratic); a move by input takes even steps (scale by equal factors).
inline QList<ScopeCamera> steps(const ScopeCamera &from, const ScopeCamera &to, int frames, bool glide)
{
    QList<ScopeCamera> out;
    for (int i = 1; i <= frames; ++i) {
        const double u = double(i) / frames;
        const double t = glide ? 1 - (1 - u) * (1 - u) : u;
        ScopeCamera c = to;
        c.center = from.center + (to.center - from.center) * t;
        c.scale = glide ? from.scale + (to.scale - from.scale) * t : from.scale * std::pow(to.scale / from.scale, t);
        out.append(c);
    }
    return out;
}

// Blanks, in both frames, the boxes of the tags the two drew in different places (or only one
// drew), with a margin for their leader lines.
inline void leaveOutTagsApart(QImage &a, QImage &b, const QHash<QString, QRectF> &tagsA,
                              const QHash<QString, QRectF> &tagsB)
{
    QPainter pa(&a), pb(&b);
    const auto blank = [&](const QRectF &r) {
        const QRectF around = r.adjusted(-40, -40, 40, 40);
        pa.fillRect(around, Qt::black);
        pb.fillRect(around, Qt::black);
    };
    for (auto it = tagsA.cbegin(); it != tagsA.cend(); ++it)
        if (tagsB.value(it.key()) != it.value()) {
            blank(it.value());
            if (tagsB.contains(it.key()))
                blank(tagsB.value(it.key()));
        }
    for (auto it = tagsB.cbegin(); it != tagsB.cend(); ++it)
        if (!tagsA.contains(it.key()))
            blank(it.value());
}

// Pixels of `a` whose colour lies, in some channel, more than `tolerance` outside the range of
// that channel over the pixels of `b` within two pixels: a picture slid or scaled by a fraction
// (its lines smeared, its glyphs a pixel off) stays within, one in the wrong place or missing
// does not.
inline int strayPixels(const QImage &a, const QImage &b, int tolerance = 24)
{
    const int w = b.width(), h = b.height();
    int stray = 0;
    std::vector<int> rowLow(size_t(w * h)), rowHigh(size_t(w * h));
    std::vector<bool> counted(size_t(w * h)); // a pixel counts once, whichever channel strays
    for (int shift : {0, 8, 16}) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int lo = 255, hi = 0;
                for (int dx = std::max(0, x - 2); dx <= std::min(w - 1, x + 2); ++dx) {
                    const int v = (b.pixel(dx, y) >> shift) & 0xff;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                rowLow[size_t(y * w + x)] = lo;
                rowHigh[size_t(y * w + x)] = hi;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int lo = 255, hi = 0;
                for (int dy = std::max(0, y - 2); dy <= std::min(h - 1, y + 2); ++dy) {
                    lo = std::min(lo, rowLow[size_t(dy * w + x)]);
                    hi = std::max(hi, rowHigh[size_t(dy * w + x)]);
                }
                const int v = (a.pixel(x, y) >> shift) & 0xff;
                const bool out = v < lo - tolerance || v > hi + tolerance;
                if (out && !counted[size_t(y * w + x)]) {
                    counted[size_t(y * w + x)] = true;
                    ++stray;
                }
            }
    }
    return stray;
}

} // namespace CameraPath
