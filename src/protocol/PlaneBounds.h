#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <optional>

// A box on the NM plane that grows to take in points, zero-size boxes included.
// (QRectF::united skips 0×0 rectangles, which would lose a lone point or an east-west line.)
class PlaneBounds
{
public:
    void add(QPointF p)
    {
        if (!m_box) {
            m_box = QRectF(p, QSizeF(0, 0));
            return;
        }
        const double l = std::min(m_box->left(), p.x()), r = std::max(m_box->right(), p.x());
        const double t = std::min(m_box->top(), p.y()), b = std::max(m_box->bottom(), p.y());
        m_box = QRectF(QPointF(l, t), QPointF(r, b));
    }
    void add(const QRectF &r)
    {
        add(r.topLeft());
        add(r.bottomRight());
    }
    // An empty path (no elements, or a lone move) has no box and adds nothing; otherwise the
    // box of its points.
    void add(const QPainterPath &path)
    {
        if (!path.isEmpty())
            add(path.boundingRect());
    }

    // Nothing added yet: no box.
    const std::optional<QRectF> &box() const { return m_box; }

private:
    std::optional<QRectF> m_box;
};
