#include "radar/TagLayout.h"

#include <QSet>

#include <algorithm>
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

    // Only boxes overlapping the reach of all 16 candidates can add to a cost. Skipping the
    // others changes no sum (they add exact zeros), and keeping the order keeps every sum
    // bit-for-bit the same as comparing against everything.
    std::vector<Edges> nearPlaced;
    std::vector<Edges> nearSymbols;
    const double W = view.width();
    const double H = view.height();

    for (const Request &q : requests) {
        const double w = q.size.width();
        const double h = q.size.height();
        const double reach = kRingGap[1];
        const Edges around{q.at.x() - reach - w, q.at.y() - reach - h, q.at.x() + reach + w, q.at.y() + reach + h};
        nearPlaced.clear();
        for (const Edges &e : placed)
            if (overlapArea(e, around) > 0)
                nearPlaced.push_back(e);
        nearSymbols.clear();
        for (const Edges &e : symbols)
            if (overlapArea(e, around) > 0)
                nearSymbols.push_back(e);

        auto cost = [&](int slot) {
            const Edges b = edgesOf(slotRect(slot, q.at, q.size));
            double tags = 0;
            for (const Edges &e : nearPlaced)
                tags += overlapArea(b, e);
            double symbolsCost = 0;
            for (const Edges &e : nearSymbols)
                symbolsCost += overlapArea(b, e);
            const double off = h * (std::max(0.0, b.r - W) + std::max(0.0, -b.l))
                               + w * (std::max(0.0, b.b - H) + std::max(0.0, -b.t));
            return tags + 2 * symbolsCost + 2 * off + 60.0 * (slot / 8) + 4.0 * (slot % 8);
        };

        int best = 0;
        double bestCost = cost(0);
        for (int j = 1; j < kSlots; ++j) {
            const double c = cost(j);
            if (c < bestCost) {
                best = j;
                bestCost = c;
            }
        }
        int chosen = best;
        const auto remembered = memory.remembered.constFind(q.id);
        if (remembered != memory.remembered.constEnd() && *remembered != best && *remembered >= 0 && *remembered < kSlots
            && cost(*remembered) - bestCost < kHysteresis)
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
