#include "radar/TagLayout.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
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

// Indices of rectangles by the cell of a coarse grid over the view that holds their centre, so
// a tag looks only at its neighbours: a query widens its box by the largest half extent
// inserted. Anything beyond the view lands in the border cells, so a query always returns a
// superset of what overlaps it. One lives across calls so its cells keep their memory from
// frame to frame.
class Grid
{
public:
    void reset(QSizeF view)
    {
        m_cols = side(view.width());
        m_rows = side(view.height());
        const size_t cells = size_t(m_cols) * size_t(m_rows);
        if (m_cells.size() < cells)
            m_cells.resize(cells);
        for (size_t c = 0; c < cells; ++c)
            m_cells[c].clear();
        m_halfW = 0;
        m_halfH = 0;
    }

    void insert(int index, const Edges &e)
    {
        // A little slack so rounding in the centre never hides a box that touches the query.
        m_halfW = std::max(m_halfW, (e.r - e.l) / 2 + 1);
        m_halfH = std::max(m_halfH, (e.b - e.t) / 2 + 1);
        const int c = cell((e.l + e.r) / 2, m_cols);
        const int r = cell((e.t + e.b) / 2, m_rows);
        m_cells[size_t(r * m_cols + c)].push_back(index);
    }

    // Whether `test` holds for any index whose box may overlap `e` (a superset, in no order),
    // stopping at the first that does: for questions whose answer doesn't hang on the order.
    template<typename Test>
    bool any(const Edges &e, Test &&test) const
    {
        const int c0 = cell(e.l - m_halfW, m_cols), c1 = cell(e.r + m_halfW, m_cols);
        const int r0 = cell(e.t - m_halfH, m_rows), r1 = cell(e.b + m_halfH, m_rows);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int i : m_cells[size_t(r * m_cols + c)])
                    if (test(i))
                        return true;
        return false;
    }

    // Indices of the boxes of `all` (as inserted) that overlap `e`, ascending.
    void query(const Edges &e, const std::vector<Edges> &all, std::vector<int> &out)
    {
        const int c0 = cell(e.l - m_halfW, m_cols), c1 = cell(e.r + m_halfW, m_cols);
        const int r0 = cell(e.t - m_halfH, m_rows), r1 = cell(e.b + m_halfH, m_rows);
        size_t reach = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                reach += m_cells[size_t(r * m_cols + c)].size();
        out.resize(reach);
        size_t found = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int i : m_cells[size_t(r * m_cols + c)]) {
                    const Edges &b = all[size_t(i)];
                    out[found] = i;
                    found += (b.l < e.r) & (e.l < b.r) & (b.t < e.b) & (e.t < b.b);
                }
        out.resize(found);
        sortAscending(out, all.size());
    }

private:
    static constexpr double kCell = 64;
    static constexpr int kMaxSide = 256; // a huge view gets coarser cells, not millions of them
    static constexpr size_t kBitmapWords = 64;

    // Most lists are a few dozen indices out of a thousand or so: marked in a bitmap and read
    // back in order; with many more items, insertion sort.
    void sortAscending(std::vector<int> &list, size_t items)
    {
        const size_t words = (items + 63) / 64;
        if (words > kBitmapWords || list.size() < 8) {
            for (size_t k = 1; k < list.size(); ++k) {
                const int v = list[k];
                size_t j = k;
                for (; j > 0 && list[j - 1] > v; --j)
                    list[j] = list[j - 1];
                list[j] = v;
            }
            return;
        }
        if (m_bits.size() < words)
            m_bits.resize(words);
        size_t lo = words, hi = 0;
        for (int i : list) {
            const size_t w = size_t(i) >> 6;
            m_bits[w] |= quint64(1) << (i & 63);
            lo = std::min(lo, w);
            hi = std::max(hi, w);
        }
        size_t k = 0;
        for (size_t w = lo; w <= hi && k < list.size(); ++w) {
            quint64 bits = m_bits[w];
            m_bits[w] = 0;
            while (bits) {
                list[k++] = int(w * 64 + size_t(std::countr_zero(bits)));
                bits &= bits - 1;
            }
        }
    }

    // Cells along a side of `length` points; an empty, unbounded or NaN side has one or the
    // most there may be.
    static int side(double length)
    {
        const double cells = std::ceil(length / kCell);
        return cells >= 1 ? int(std::min(cells, double(kMaxSide))) : 1;
    }

    static int cell(double v, int count)
    {
        if (!(v > 0)) // also NaN
            return 0;
        return int(std::min<double>(v / kCell, count - 1));
    }

    int m_cols = 1;
    int m_rows = 1;
    double m_halfW = 0;
    double m_halfH = 0;
    std::vector<std::vector<int>> m_cells;
    std::vector<quint64> m_bits;
};

constexpr int kDirection[8][2] = {{1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};

// Slot j's box as edges, right and bottom as QRectF gives them; inline for the layout's loop.
inline Edges slotEdges(int slot, QPointF at, double w, double h)
{
    const int ring = slot / 8;
    const int dx = kDirection[slot % 8][0];
    const int dy = kDirection[slot % 8][1];
    const double r = TagLayout::kRingGap[ring];
    const double left = dx == 1 ? at.x() + r : (dx == -1 ? at.x() - r - w : at.x() - w / 2);
    const double top = dy == -1 ? at.y() - r - h : (dy == 1 ? at.y() + r : at.y() - h / 2);
    return {left, top, left + w, top + h};
}

// Which of the five spans across (right of the target at ring 0 or 1, left at ring 0 or 1,
// centred) and down (below at ring 0 or 1, above at ring 0 or 1, centred) slot j covers; no
// two slots share both.
constexpr std::array<int, 16> spanOf(int axis)
{
    std::array<int, 16> index{};
    for (int j = 0; j < 16; ++j) {
        const int d = kDirection[j % 8][axis];
        index[size_t(j)] = d == 0 ? 4 : (d == 1 ? 0 : 2) + j / 8;
    }
    return index;
}
constexpr std::array<int, 16> kAcross = spanOf(0);
constexpr std::array<int, 16> kDown = spanOf(1);

// One tag's 16 candidate boxes as five spans across and five down. A box's overlap with a
// candidate is its overlap across times its overlap down, so each neighbour is measured
// against the ten spans once and multiplied out for every pair.
struct Candidates
{
    double left[5] = {}, right[5] = {};
    double top[6] = {}, bottom[6] = {}; // the sixth, empty, pads the rows for vectorising

    void set(int slot, const Edges &e)
    {
        left[kAcross[size_t(slot)]] = e.l;
        right[kAcross[size_t(slot)]] = e.r;
        top[kDown[size_t(slot)]] = e.t;
        bottom[kDown[size_t(slot)]] = e.b;
    }

    // sums[j]: the overlap areas of candidate j with `boxes`, added in their order, as
    // overlapArea would give them one by one: no overlap gives +0 either way, a NaN span
    // counts as none.
    void sum(const std::vector<Edges> &boxes, double (&sums)[16]) const
    {
        double acc[5][6] = {};
        for (const Edges &e : boxes) {
            double w[5], h[6];
            for (int i = 0; i < 5; ++i)
                w[i] = std::max(0.0, std::min(right[i], e.r) - std::max(left[i], e.l));
            for (int k = 0; k < 6; ++k)
                h[k] = std::max(0.0, std::min(bottom[k], e.b) - std::max(top[k], e.t));
            for (int i = 0; i < 5; ++i)
                for (int k = 0; k < 6; ++k)
                    acc[i][k] += w[i] * h[k];
        }
        for (int j = 0; j < 16; ++j)
            sums[j] = acc[kAcross[size_t(j)]][kDown[size_t(j)]];
    }
};

// A leader: from the target's centre to the nearest point of its tag.
struct Leader
{
    double x0, y0, x1, y1;
};

Leader leaderTo(QPointF at, const Edges &b)
{
    return {at.x(), at.y(), std::clamp(at.x(), b.l, std::max(b.l, b.r)), std::clamp(at.y(), b.t, std::max(b.t, b.b))};
}

Edges boundsOf(const Leader &l)
{
    return {std::min(l.x0, l.x1), std::min(l.y0, l.y1), std::max(l.x0, l.x1), std::max(l.y0, l.y1)};
}

// Whether two leaders cross each other: touching, sharing an end (two tags of one point) or
// lying along one line is no crossing.
bool cross(const Leader &a, const Leader &b)
{
    const auto side = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const double d1 = side(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0);
    const double d2 = side(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1);
    const double d3 = side(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0);
    const double d4 = side(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The squared distance from `p` to the box `e` (0 inside it).
double distance2(double px, double py, const Edges &e)
{
    const double dx = std::max({e.l - px, 0.0, px - e.r});
    const double dy = std::max({e.t - py, 0.0, py - e.b});
    return dx * dx + dy * dy;
}

// What one call needs besides its answer, kept between calls so a frame allocates nothing
// once the first few frames have sized it. The layout runs on the thread that draws.
struct Scratch
{
    std::vector<Edges> symbols;
    std::vector<Edges> placed;
    std::vector<Edges> nearPlaced;
    std::vector<Edges> nearSymbols;
    std::vector<int> nearby;
    std::vector<int> nearSymbolIndex;
    std::vector<Edges> labels;
    std::vector<Edges> nearLabels;
    std::vector<Edges> leaderBoxes; // each placed leader's bounding box, for the grid
    std::vector<Leader> leaders;
    Grid symbolGrid;
    Grid placedGrid;
    Grid labelGrid;
    Grid leaderGrid;

    // The last call's question and answer.
    QList<TagLayout::Request> lastRequests;
    QList<QRectF> lastLabels;
    QList<TagLayout::Box> lastBoxes;
    QSizeF lastView{-1, -1};
};

Scratch &scratch()
{
    thread_local Scratch s;
    return s;
}

// The boxes of `all` that overlap `around`, in index order. A few (the map's names mostly) are
// looked over directly: cheaper than the grid's cells and its sorting.
void gather(Grid &grid, const std::vector<Edges> &all, const Edges &around, std::vector<int> &nearby,
            std::vector<Edges> &out)
{
    out.clear();
    if (all.size() <= 16) {
        for (const Edges &b : all)
            if ((b.l < around.r) & (around.l < b.r) & (b.t < around.b) & (around.t < b.b))
                out.push_back(b);
        return;
    }
    grid.query(around, all, nearby);
    for (int i : nearby)
        out.push_back(all[size_t(i)]);
}

// Whether placing `requests` again would give `last` back bit for bit and leave `memory` as it
// is: the same view and the same requests, and every request's remembered slot the one it got
// last time. A placement whose own result is in memory is a fixed point: each tag finds the
// same boxes before it, so the same best slot, and its remembered slot is the one it chose
// from those, so it chooses it again. Memory small enough not to be pruned stays untouched.
bool answeredBefore(const Scratch &s, const QList<TagLayout::Request> &requests, const TagSlots &memory, QSizeF view,
                    const QList<QRectF> &labels)
{
    const qsizetype n = requests.size();
    if (view.width() != s.lastView.width() || view.height() != s.lastView.height() || n != s.lastRequests.size()
        || memory.remembered.size() > 2 * n + 50 || labels != s.lastLabels)
        return false;
    for (qsizetype k = 0; k < n; ++k) {
        const TagLayout::Request &q = requests[k], &p = s.lastRequests[k];
        if (q.at.x() != p.at.x() || q.at.y() != p.at.y() || q.size.width() != p.size.width()
            || q.size.height() != p.size.height() || q.id != p.id)
            return false;
    }
    for (qsizetype k = 0; k < n; ++k) {
        const auto it = memory.remembered.constFind(requests[k].id);
        if (it == memory.remembered.constEnd() || *it != s.lastBoxes[k].slot)
            return false;
    }
    return true;
}

// Element by element, so neither list shares its buffer with the other and both keep theirs.
template<typename T>
void copyInto(const QList<T> &from, QList<T> &to)
{
    to.resize(from.size());
    std::copy(from.cbegin(), from.cend(), to.begin());
}

} // namespace

namespace TagLayout {

double coverOf(const QRectF &box, const QList<QRectF> &others)
{
    double sum = 0;
    for (const QRectF &o : others) {
        const QRectF i = box.intersected(o);
        sum += i.isValid() ? i.width() * i.height() : 0.0;
    }
    return sum;
}

QRectF slotRect(int slot, QPointF at, QSizeF size)
{
    const Edges e = slotEdges(slot, at, size.width(), size.height());
    return {e.l, e.t, size.width(), size.height()};
}

void place(const QList<Request> &requests, TagSlots &memory, QSizeF view, QList<Box> &boxes, bool follow,
           const QList<QRectF> &labels)
{
    const qsizetype n = requests.size();
    boxes.clear();
    boxes.reserve(n);

    Scratch &s = scratch();
    // Frames between two pictures of the traffic ask the same again (a blink, a pulse).
    if (answeredBefore(s, requests, memory, view, labels)) {
        copyInto(s.lastBoxes, boxes);
        return;
    }
    const double half = kSymbolBox / 2;
    s.symbols.clear();
    s.placed.clear();
    s.leaders.clear();
    s.leaderBoxes.clear();
    s.placedGrid.reset(view);
    s.leaderGrid.reset(view);
    bool symbolsInGrid = false; // a following frame needs them only for a tag it places
    const auto addPlaced = [&s](QPointF at, const Edges &b) {
        s.placedGrid.insert(int(s.placed.size()), b);
        s.placed.push_back(b);
        const Leader l = leaderTo(at, b);
        s.leaderBoxes.push_back(boundsOf(l));
        s.leaderGrid.insert(int(s.leaders.size()), s.leaderBoxes.back());
        s.leaders.push_back(l);
    };

    const double W = view.width();
    const double H = view.height();

    for (qsizetype k = 0; k < n; ++k) {
        const Request &q = requests[k];
        const double w = q.size.width();
        const double h = q.size.height();

        if (follow) {
            const auto slot = memory.remembered.constFind(q.id);
            const auto crowded = memory.crowded.constFind(q.id);
            if (slot != memory.remembered.constEnd() && crowded != memory.crowded.constEnd() && *slot >= 0
                && *slot < kSlots) {
                const QRectF rect = slotRect(*slot, q.at, q.size);
                addPlaced(q.at, edgesOf(rect));
                boxes.append(Box{rect, *slot, *crowded});
                continue;
            }
        }
        if (!symbolsInGrid) {
            s.symbolGrid.reset(view);
            for (qsizetype i = 0; i < n; ++i) {
                const QPointF at = requests[i].at;
                s.symbols.push_back({at.x() - half, at.y() - half, at.x() + half, at.y() + half});
                s.symbolGrid.insert(int(i), s.symbols.back());
            }
            s.labels.clear();
            s.labelGrid.reset(view);
            for (const QRectF &r : labels) {
                s.labelGrid.insert(int(s.labels.size()), edgesOf(r));
                s.labels.push_back(edgesOf(r));
            }
            symbolsInGrid = true;
        }

        // Only boxes overlapping the reach of all 16 candidates can add to a cost. Skipping the
        // others changes no sum (they add exact zeros), and keeping the order (the grid hands
        // back ascending indices) keeps every sum bit-for-bit the same as comparing against
        // everything.
        const double reach = kRingGap[1];
        const Edges around{q.at.x() - reach - w, q.at.y() - reach - h, q.at.x() + reach + w, q.at.y() + reach + h};
        gather(s.placedGrid, s.placed, around, s.nearby, s.nearPlaced);
        gather(s.symbolGrid, s.symbols, around, s.nearby, s.nearSymbols);
        s.nearLabels.clear();
        if (!s.labels.empty())
            gather(s.labelGrid, s.labels, around, s.nearby, s.nearLabels);

        Candidates c;
        double off[kSlots];
        Edges slot[kSlots];
        for (int j = 0; j < kSlots; ++j) {
            const Edges b = slotEdges(j, q.at, w, h);
            slot[j] = b;
            off[j] = h * (std::max(0.0, b.r - W) + std::max(0.0, -b.l)) + w * (std::max(0.0, b.b - H) + std::max(0.0, -b.t));
            c.set(j, b);
        }
        double tags[kSlots];
        double symbols[kSlots];
        double names[kSlots] = {};
        c.sum(s.nearPlaced, tags);
        c.sum(s.nearSymbols, symbols);
        if (!s.nearLabels.empty())
            c.sum(s.nearLabels, names);

        // What reads wrong beyond plain cover: a leader crossing another's, and a tag standing
        // nearer another tagged target than its own (read as that one's). Both are asked only of
        // the slots that could still win, cheapest first: a tag seldom needs more than one or two.
        // The cost without them is where each slot starts; adding a penalty never makes a sum
        // smaller, so a slot whose start is dearer than the best so far is done with.
        // A touch along an edge (two points deep) doesn't count as lying on a tag.
        const double touch = 2 * std::max(w, h);
        double covering[kSlots];
        double start[kSlots];
        for (int j = 0; j < kSlots; ++j) {
            covering[j] = (tags[j] > touch ? kCovering : 0.0) + (names[j] > kNameTouch ? kCovering : 0.0);
            start[j] = tags[j] + 2 * symbols[j] + 2 * off[j] + names[j] + covering[j] + 60.0 * (j / 8) + 4.0 * (j % 8);
        }
        double crossing[kSlots];
        double base[kSlots];
        double foreign[kSlots];
        bool crossed[kSlots] = {};
        bool asked[kSlots] = {};
        const auto baseOf = [&](int j) {
            if (crossed[j])
                return base[j];
            crossed[j] = true;
            // Only leaders whose bounds meet this one's can cross it.
            const Leader mine = leaderTo(q.at, slot[j]);
            const Edges bounds = boundsOf(mine);
            int count = 0;
            s.leaderGrid.any(bounds, [&](int i) {
                const Edges &o = s.leaderBoxes[size_t(i)];
                count += o.l <= bounds.r && bounds.l <= o.r && o.t <= bounds.b && bounds.t <= o.b
                         && cross(mine, s.leaders[size_t(i)]);
                return false;
            });
            crossing[j] = count * kCrossing;
            base[j] = start[j] + crossing[j];
            return base[j];
        };
        const auto foreignOf = [&](int j) {
            if (asked[j])
                return foreign[j];
            asked[j] = true;
            const Edges &e = slot[j];
            const double own = distance2(q.at.x(), q.at.y(), e);
            // The targets nearer this box than its own lie within that distance of it.
            const double reachOwn = std::sqrt(own) + 1;
            const bool nearer = s.symbolGrid.any({e.l - reachOwn, e.t - reachOwn, e.r + reachOwn, e.b + reachOwn},
                                                 [&](int i) {
                                                     const Request &o = requests[i];
                                                     return i != k && o.size.width() > 0 && o.size.height() > 0
                                                            && distance2(o.at.x(), o.at.y(), e) < own;
                                                 });
            foreign[j] = nearer ? kForeign : 0.0;
            return foreign[j];
        };
        const auto cost = [&](int j) { return baseOf(j) + foreignOf(j); };
        const auto spoilt = [&](int j) {
            baseOf(j);
            return tags[j] + names[j] + covering[j] + crossing[j] + foreignOf(j);
        };

        // The cheapest slot, ties to the lower index.
        int order[kSlots];
        for (int j = 0; j < kSlots; ++j)
            order[j] = j;
        std::sort(std::begin(order), std::end(order),
                  [&](int a, int b) { return start[a] < start[b] || (start[a] == start[b] && a < b); });
        const auto loses = [&](double least, int j, int best, double bestCost) {
            return least > bestCost || (least == bestCost && j > best);
        };
        int best = order[0];
        double bestCost = cost(best);
        for (int n = 1; n < kSlots; ++n) {
            const int j = order[n];
            if (loses(start[j], j, best, bestCost))
                break;
            if (loses(baseOf(j), j, best, bestCost))
                continue;
            const double c = base[j] + foreignOf(j);
            if (c < bestCost || (c == bestCost && j < best)) {
                best = j;
                bestCost = c;
            }
        }

        int chosen = best;
        auto remembered = memory.remembered.find(q.id);
        if (remembered != memory.remembered.end()) {
            const int was = *remembered;
            // Kept while it costs little more, but never lying on another tag or a name, or
            // read as another's, where the best slot is free of that.
            if (was != best && was >= 0 && was < kSlots && baseOf(was) - bestCost < kHysteresis
                && cost(was) - bestCost < kHysteresis
                && spoilt(was) - spoilt(best) <= touch)
                chosen = was;
            *remembered = chosen;
        } else {
            memory.remembered.insert(q.id, chosen);
        }

        // The chosen box against the tags before it, in the same order: its tag overlap.
        const double area = w * h;
        double crowded = area >= 1 ? tags[chosen] / area : tags[chosen];
        crowded = std::min(crowded, 1.0);
        memory.crowded.insert(q.id, crowded);

        const QRectF rect = slotRect(chosen, q.at, q.size);
        addPlaced(q.at, edgesOf(rect));
        boxes.append(Box{rect, chosen, crowded});
    }

    // A following frame's answer is not what the same requests would be given unfollowed.
    if (follow) {
        s.lastView = QSizeF(-1, -1);
    } else {
        copyInto(requests, s.lastRequests);
        copyInto(labels, s.lastLabels);
        copyInto(boxes, s.lastBoxes);
        s.lastView = view;
    }

    if (memory.remembered.size() > 2 * n + 50 || memory.crowded.size() > 2 * n + 50) {
        QSet<QString> ids;
        ids.reserve(n);
        for (const Request &q : requests)
            ids.insert(q.id);
        memory.remembered.removeIf([&](const QHash<QString, int>::iterator &it) { return !ids.contains(it.key()); });
        memory.crowded.removeIf([&](const QHash<QString, double>::iterator &it) { return !ids.contains(it.key()); });
    }
}

void placeWithin(QList<Request> &requests, TagSlots &memory, const QRectF &area, QList<Box> &boxes, bool follow,
                 const QList<QRectF> &labels)
{
    const QPointF origin = area.topLeft();
    if (origin.isNull()) {
        place(requests, memory, area.size(), boxes, follow, labels);
        return;
    }
    for (Request &q : requests)
        q.at -= origin;
    QList<QRectF> moved;
    moved.reserve(labels.size());
    for (const QRectF &r : labels)
        moved.append(r.translated(-origin));
    place(requests, memory, area.size(), boxes, follow, moved);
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
