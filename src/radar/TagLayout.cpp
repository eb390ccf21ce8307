#include "radar/TagLayout.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Edges
{
    double l, t, r, b;
};

Edges edgesOf(const QRectF &rect)
{
    return {rect.left(), rect.top(), rect.right(), rect.bottom()};
}

double overlapArea(const Edges &a, const Edges &b)
{
    const double w = std::min(a.r, b.r) - std::max(a.l, b.l);
    if (!(w > 0))
        return 0;
    const double h = std::min(a.b, b.b) - std::max(a.t, b.t);
    if (!(h > 0))
        return 0;
    return w * h;
}

// Indices of rectangles by the cells of a coarse grid over the view, so a tag looks only at
// its neighbours. Anything beyond the view lands in the border cells, so a query always
// returns a superset of what overlaps it.
class Grid
{
public:
    Grid(QSizeF view, size_t items)
        : m_cols(std::max(1, int(std::ceil(view.width() / kCell))))
        , m_rows(std::max(1, int(std::ceil(view.height() / kCell))))
        , m_cells(size_t(m_cols) * size_t(m_rows))
        , m_seen(items, -1)
    {
    }

    void insert(int index, const Edges &e)
    {
        const auto [c0, c1, r0, r1] = span(e);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                m_cells[size_t(r * m_cols + c)].push_back(index);
    }

    // Indices near `e`, ascending, each once.
    void query(const Edges &e, int stamp, std::vector<int> &out)
    {
        out.clear();
        const auto [c0, c1, r0, r1] = span(e);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int i : m_cells[size_t(r * m_cols + c)])
                    if (m_seen[size_t(i)] != stamp) {
                        m_seen[size_t(i)] = stamp;
                        out.push_back(i);
                    }
        std::sort(out.begin(), out.end());
    }

private:
    static constexpr double kCell = 64;

    std::array<int, 4> span(const Edges &e) const
    {
        auto cell = [](double v, int count) {
            if (!(v > 0)) // also NaN
                return 0;
            return int(std::min<double>(v / kCell, count - 1));
        };
        return {cell(e.l, m_cols), cell(e.r, m_cols), cell(e.t, m_rows), cell(e.b, m_rows)};
    }

    int m_cols;
    int m_rows;
    std::vector<std::vector<int>> m_cells;
    std::vector<int> m_seen;
};

constexpr int kDirection[8][2] = {{1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};

} // namespace

namespace TagLayout {

QRectF slotRect(int slot, QPointF at, QSizeF size)
{
    const int ring = slot / 8;
    const int dx = kDirection[slot % 8][0];
    const int dy = kDirection[slot % 8][1];
    const double r = kRingGap[ring];
    const double w = size.width();
    const double h = size.height();
    const double left = dx == 1 ? at.x() + r : (dx == -1 ? at.x() - r - w : at.x() - w / 2);
    const double top = dy == -1 ? at.y() - r - h : (dy == 1 ? at.y() + r : at.y() - h / 2);
    return {left, top, w, h};
}

void place(const QList<Request> &requests, TagSlots &memory, QSizeF view, QList<Box> &boxes)
{
    const qsizetype n = requests.size();
    boxes.clear();
    boxes.reserve(n);

    const double half = kSymbolBox / 2;
    std::vector<Edges> symbols;
    symbols.reserve(size_t(n));
    for (const Request &q : requests)
        symbols.push_back({q.at.x() - half, q.at.y() - half, q.at.x() + half, q.at.y() + half});
    std::vector<Edges> placed;
    placed.reserve(size_t(n));
    Grid symbolGrid(view, size_t(n));
    Grid placedGrid(view, size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        symbolGrid.insert(int(i), symbols[size_t(i)]);
    std::vector<int> nearby;

    // Only boxes overlapping the reach of all 16 candidates can add to a cost. Skipping the
    // others changes no sum (they add exact zeros), and keeping the order (the grid hands
    // back ascending indices) keeps every sum bit-for-bit the same as comparing against
    // everything.
    std::vector<Edges> nearPlaced;
    std::vector<Edges> nearSymbols;
    const double W = view.width();
    const double H = view.height();

    for (qsizetype k = 0; k < n; ++k) {
        const Request &q = requests[k];
        const double w = q.size.width();
        const double h = q.size.height();
        const double reach = kRingGap[1];
        const Edges around{q.at.x() - reach - w, q.at.y() - reach - h, q.at.x() + reach + w, q.at.y() + reach + h};
        nearPlaced.clear();
        placedGrid.query(around, int(k), nearby);
        for (int i : nearby)
            if (overlapArea(placed[size_t(i)], around) > 0)
                nearPlaced.push_back(placed[size_t(i)]);
        nearSymbols.clear();
        symbolGrid.query(around, int(k), nearby);
        for (int i : nearby)
            if (overlapArea(symbols[size_t(i)], around) > 0)
                nearSymbols.push_back(symbols[size_t(i)]);

        // Every overlap adds to a cost, so once what is summed so far can no longer come under
        // `limit` the slot is given up; slots summed to the end get the very same sums.
        auto cost = [&](int slot, double limit) {
            const Edges b = edgesOf(slotRect(slot, q.at, q.size));
            const double off = h * (std::max(0.0, b.r - W) + std::max(0.0, -b.l))
                               + w * (std::max(0.0, b.b - H) + std::max(0.0, -b.t));
            const double ring = 60.0 * (slot / 8);
            const double turn = 4.0 * (slot % 8);
            double tags = 0;
            for (const Edges &e : nearPlaced) {
                tags += overlapArea(b, e);
                const double atLeast = tags + 2 * off + ring + turn;
                if (atLeast >= limit)
                    return atLeast;
            }
            double symbolsCost = 0;
            for (const Edges &e : nearSymbols) {
                symbolsCost += overlapArea(b, e);
                const double atLeast = tags + 2 * symbolsCost + 2 * off + ring + turn;
                if (atLeast >= limit)
                    return atLeast;
            }
            return tags + 2 * symbolsCost + 2 * off + ring + turn;
        };
        constexpr double kAny = std::numeric_limits<double>::infinity();

        int best = 0;
        double bestCost = cost(0, kAny);
        for (int j = 1; j < kSlots; ++j) {
            const double c = cost(j, bestCost);
            if (c < bestCost) {
                best = j;
                bestCost = c;
            }
        }
        int chosen = best;
        const auto remembered = memory.remembered.constFind(q.id);
        if (remembered != memory.remembered.constEnd() && *remembered != best && *remembered >= 0 && *remembered < kSlots
            && cost(*remembered, kAny) - bestCost < kHysteresis)
            chosen = *remembered;
        memory.remembered.insert(q.id, chosen);

        const QRectF rect = slotRect(chosen, q.at, q.size);
        const Edges b = edgesOf(rect);
        double covered = 0;
        for (const Edges &e : nearPlaced)
            covered += overlapArea(b, e);
        const double area = w * h;
        double crowded = area >= 1 ? covered / area : covered;
        crowded = std::min(crowded, 1.0);

        placedGrid.insert(int(placed.size()), b);
        placed.push_back(b);
        boxes.append(Box{rect, chosen, crowded});
    }

    if (memory.remembered.size() > 2 * n + 50) {
        QSet<QString> ids;
        ids.reserve(n);
        for (const Request &q : requests)
            ids.insert(q.id);
        memory.remembered.removeIf([&](const QHash<QString, int>::iterator &it) { return !ids.contains(it.key()); });
    }
}

void placeWithin(QList<Request> &requests, TagSlots &memory, const QRectF &area, QList<Box> &boxes)
{
    const QPointF origin = area.topLeft();
    if (origin.isNull()) {
        place(requests, memory, area.size(), boxes);
        return;
    }
    for (Request &q : requests)
        q.at -= origin;
    place(requests, memory, area.size(), boxes);
    for (Request &q : requests)
        q.at += origin;
    for (Box &b : boxes)
        b.rect.translate(origin);
}

QHash<QString, Box> layout(const QList<Request> &requests, TagSlots &memory, QSizeF view)
{
    QList<Box> boxes;
    place(requests, memory, view, boxes);
    QHash<QString, Box> result;
    result.reserve(requests.size());
    for (qsizetype i = 0; i < requests.size(); ++i)
        result.insert(requests[i].id, boxes[i]);
    return result;
}

} // namespace TagLayout
