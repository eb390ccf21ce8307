#include "radar/TagLayout.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace tst_taglayout {

using TagLayout::Box;
using TagLayout::Request;

namespace {

Request req(const QString &id, double x, double y, double w = 60, double h = 30)
{
    return {id, QPointF(x, y), QSizeF(w, h)};
}

const QSizeF kView(800, 600);

using Remembered = QHash<QString, int>;

// A leader: from the target to the nearest point of its tag.
QLineF leaderOf(QPointF at, const QRectF &box)
{
    return {at, QPointF(std::clamp(at.x(), box.left(), std::max(box.left(), box.right())),
                        std::clamp(at.y(), box.top(), std::max(box.top(), box.bottom())))};
}

// Two leaders crossing each other, sharing no end and not along one line.
bool crosses(const QLineF &a, const QLineF &b)
{
    const auto side = [](const QLineF &l, QPointF p) {
        return (l.x2() - l.x1()) * (p.y() - l.y1()) - (l.y2() - l.y1()) * (p.x() - l.x1());
    };
    const double d1 = side(a, b.p1()), d2 = side(a, b.p2()), d3 = side(b, a.p1()), d4 = side(b, a.p2());
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

double distance2(QPointF p, const QRectF &r)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return dx * dx + dy * dy;
}

// The placement rule written out the slow way (every box against everything), to hold the
// layout's shortcuts to the same answers.
QList<Box> referencePlace(const QList<Request> &requests, QHash<QString, int> &memory, QSizeF view,
                          const QList<QRectF> &labels = {})
{
    auto area = [](const QRectF &a, const QRectF &b) {
        const QRectF i = a.intersected(b);
        return i.isValid() ? i.width() * i.height() : 0.0;
    };
    QList<QRectF> symbols;
    for (const Request &q : requests)
        symbols.append(QRectF(q.at.x() - 9, q.at.y() - 9, 18, 18));
    QList<QRectF> placed;
    QList<QLineF> leaders;
    QList<Box> out;
    for (qsizetype k = 0; k < requests.size(); ++k) {
        const Request &q = requests[k];
        double costs[16], spoilt[16];
        for (int j = 0; j < 16; ++j) {
            const QRectF b = TagLayout::slotRect(j, q.at, q.size);
            double tags = 0, sym = 0, names = 0, foreign = 0, crossing = 0;
            for (const QRectF &p : placed)
                tags += area(b, p);
            for (const QRectF &s : symbols)
                sym += area(b, s);
            for (const QRectF &l : labels)
                names += area(b, l);
            for (qsizetype i = 0; i < requests.size(); ++i) {
                const Request &o = requests[i];
                if (i != k && o.size.width() > 0 && o.size.height() > 0 && distance2(o.at, b) < distance2(q.at, b)) {
                    foreign = 400;
                    break;
                }
            }
            for (const QLineF &l : leaders)
                crossing += crosses(leaderOf(q.at, b), l) ? 400 : 0;
            const double w = q.size.width(), h = q.size.height();
            const double off = h * (std::max(0.0, b.right() - view.width()) + std::max(0.0, -b.left()))
                               + w * (std::max(0.0, b.bottom() - view.height()) + std::max(0.0, -b.top()));
            // Lying on a tag or a name beyond a touch costs as much as reading as another's.
            const double covering = (tags > 2 * std::max(w, h) ? 400 : 0) + (names > 40 ? 400 : 0);
            spoilt[j] = tags + names + covering + crossing + foreign;
            costs[j] = (tags + 2 * sym + 2 * off + names + covering + 60.0 * (j / 8) + 4.0 * (j % 8)) + crossing + foreign;
        }
        int best = 0;
        for (int j = 1; j < 16; ++j)
            if (costs[j] < costs[best])
                best = j;
        int chosen = best;
        const double touch = 2 * std::max(q.size.width(), q.size.height());
        if (memory.contains(q.id) && memory[q.id] != best && costs[memory[q.id]] - costs[best] < 180
            && spoilt[memory[q.id]] - spoilt[best] <= touch)
            chosen = memory[q.id];
        memory[q.id] = chosen;
        const QRectF rect = TagLayout::slotRect(chosen, q.at, q.size);
        double covered = 0;
        for (const QRectF &p : placed)
            covered += area(rect, p);
        const double a = rect.width() * rect.height();
        out.append({rect, chosen, std::min(1.0, a >= 1 ? covered / a : covered)});
        placed.append(rect);
        leaders.append(leaderOf(q.at, rect));
    }
    if (memory.size() > 2 * requests.size() + 50) {
        QSet<QString> ids;
        for (const Request &q : requests)
            ids.insert(q.id);
        memory.removeIf([&](const QHash<QString, int>::iterator &it) { return !ids.contains(it.key()); });
    }
    return out;
}

} // namespace

class TagLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void slotGeometry_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QRectF>("rect");
        // Target (100, 100), tag 60 × 30: ring 0 lies 14 points out, ring 1 34 points.
        QTest::newRow("0 up right") << 0 << QRectF(114, 56, 60, 30);
        QTest::newRow("1 right") << 1 << QRectF(114, 85, 60, 30);
        QTest::newRow("2 down right") << 2 << QRectF(114, 114, 60, 30);
        QTest::newRow("3 below") << 3 << QRectF(70, 114, 60, 30);
        QTest::newRow("4 down left") << 4 << QRectF(26, 114, 60, 30);
        QTest::newRow("5 left") << 5 << QRectF(26, 85, 60, 30);
        QTest::newRow("6 up left") << 6 << QRectF(26, 56, 60, 30);
        QTest::newRow("7 above") << 7 << QRectF(70, 56, 60, 30);
        QTest::newRow("8 outer up right") << 8 << QRectF(134, 36, 60, 30);
        QTest::newRow("13 outer left") << 13 << QRectF(6, 85, 60, 30);
        QTest::newRow("15 outer above") << 15 << QRectF(70, 36, 60, 30);
    }
    void slotGeometry()
    {
        QFETCH(int, slot);
        QFETCH(QRectF, rect);
        QCOMPARE(TagLayout::slotRect(slot, QPointF(100, 100), QSizeF(60, 30)), rect);
    }

    void choosesTheCheapestSlot_data()
    {
        QTest::addColumn<QList<Request>>("requests");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("crowded");

        QTest::newRow("free: up and right") << QList<Request>{req("A", 100, 100)} << "A" << 0
                                            << QRectF(114, 56, 60, 30) << 0.0;
        // Slots 0–2 hang 54 points over the right edge, slot 3 10 points; slot 4 costs 16.
        QTest::newRow("right edge: down and left") << QList<Request>{req("A", 780, 100)} << "A" << 4
                                                   << QRectF(706, 114, 60, 30) << 0.0;
        // Slot 0 would cover the first tag (1800), slot 1 touches it along a point-high strip
        // (60 + 4); slot 2 costs 8.
        QTest::newRow("second at the same point")
            << QList<Request>{req("A", 100, 100), req("B", 100, 100)} << "B" << 2 << QRectF(114, 114, 60, 30) << 0.0;
        QTest::newRow("first keeps its slot")
            << QList<Request>{req("A", 100, 100), req("B", 100, 100)} << "A" << 0 << QRectF(114, 56, 60, 30) << 0.0;
        QTest::newRow("top-left corner: down and right") << QList<Request>{req("A", 5, 5)} << "A" << 2
                                                         << QRectF(19, 19, 60, 30) << 0.0;
        // A zero-sized tag has nothing to cover and no share to be covered.
        QTest::newRow("zero size") << QList<Request>{req("A", 100, 100), req("B", 100, 100, 0, 0)} << "B" << 0
                                   << QRectF(114, 86, 0, 0) << 0.0;
    }
    void choosesTheCheapestSlot()
    {
        QFETCH(QList<Request>, requests);
        QFETCH(QString, id);
        QFETCH(int, slot);
        QFETCH(QRectF, rect);
        QFETCH(double, crowded);

        TagSlots memory;
        const QHash<QString, Box> boxes = TagLayout::layout(requests, memory, kView);
        QCOMPARE(boxes.size(), requests.size());
        QCOMPARE(boxes.value(id).slot, slot);
        QCOMPARE(boxes.value(id).rect, rect);
        QCOMPARE(boxes.value(id).crowded, crowded);
        QCOMPARE(memory.remembered.value(id, -1), slot);
    }

    // Within an area of the view (what no panel covers), its edges stand for the view's: a
    // target by the area's right edge gets the same slot as by the view's, the box in view
    // points, and the requests come back as they went.
    void withinAnArea()
    {
        const QRectF area(200, 50, 800, 600);
        QList<Request> requests{req("A", 980, 150)};
        TagSlots memory;
        QList<Box> boxes;
        TagLayout::placeWithin(requests, memory, area, boxes);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].slot, 4);
        QCOMPARE(boxes[0].rect, QRectF(906, 164, 60, 30));
        QVERIFY(area.contains(boxes[0].rect));
        QCOMPARE(requests[0].at, QPointF(980, 150));
        // The same target in the whole view keeps the first slot (up and right).
        TagSlots fresh;
        QCOMPARE(TagLayout::layout(requests, fresh, QSizeF(1400, 900)).value("A").slot, 0);
    }

    // The remembered slot stays while it costs less than 180 more than the best one.
    void hysteresisAtTheBoundary_data()
    {
        QTest::addColumn<QPointF>("blocker");
        QTest::addColumn<int>("slot");
        // Slot 1 of a tag at (200, 300) spans x 214…274, y 285…315. A neighbour's symbol
        // (18 × 18, counted twice) covering 17.5 × 5 of it makes slot 1 cost 175 + 4 = 179
        // against slot 0's 0; covering 16 × 5.5 makes it 176 + 4 = 180.
        QTest::newRow("179 more: kept") << QPointF(265.5, 319) << 1;
        QTest::newRow("180 more: replaced") << QPointF(267, 318.5) << 0;
    }
    void hysteresisAtTheBoundary()
    {
        QFETCH(QPointF, blocker);
        QFETCH(int, slot);
        TagSlots memory;
        memory.remembered.insert("A", 1);
        const QList<Request> requests{req("A", 200, 300), req("B", blocker.x(), blocker.y(), 0, 0)};
        const auto boxes = TagLayout::layout(requests, memory, kView);
        QCOMPARE(boxes.value("A").slot, slot);
        QCOMPARE(memory.remembered.value("A"), slot);
    }

    void rememberedSlotKeepsATagSteady()
    {
        TagSlots memory;
        memory.remembered.insert("B", 1);
        // B's best is slot 2 (8), slot 1 costs 64 with its strip over A's tag: kept, and the
        // strip shows as 60 / 1800 crowded.
        const auto boxes = TagLayout::layout({req("A", 100, 100), req("B", 100, 100)}, memory, kView);
        QCOMPARE(boxes.value("B").slot, 1);
        QCOMPARE(boxes.value("B").crowded, 60.0 / 1800.0);

        // Moving a little keeps the slot; the free slot 0 is only 4 cheaper.
        TagSlots alone;
        alone.remembered.insert("A", 1);
        for (int step = 0; step < 5; ++step)
            QCOMPARE(TagLayout::layout({req("A", 300 + step * 3, 300)}, alone, kView).value("A").slot, 1);
    }

    // While the camera zooms each tag keeps its slot and its crowding, however dear the slot
    // has become; a tag new to the view is placed among them as usual; the first frame after
    // the zoom lays them all out again.
    void followKeepsSlotsThroughAZoom()
    {
        TagSlots memory;
        memory.remembered.insert("B", 1);
        QList<Box> boxes;
        TagLayout::place({req("A", 100, 100), req("B", 100, 100)}, memory, kView, boxes);
        const int slotA = boxes[0].slot;
        QCOMPARE(boxes[1].slot, 1);
        QCOMPARE(boxes[1].crowded, 60.0 / 1800.0);

        // B's slot 1 now runs off the view's right edge; C, new, comes in on A.
        const QList<Request> zoomed{req("A", 100, 100), req("B", 780, 300), req("C", 100, 100)};
        QHash<QString, int> referenceSlots = memory.remembered;
        const QList<Box> unfollowed = referencePlace(zoomed, referenceSlots, kView);
        QVERIFY(unfollowed[1].slot != 1);
        TagLayout::place(zoomed, memory, kView, boxes, true);
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes[0].slot, slotA);
        QCOMPARE(boxes[1].slot, 1);
        QCOMPARE(boxes[1].rect, TagLayout::slotRect(1, QPointF(780, 300), QSizeF(60, 30)));
        QCOMPARE(boxes[1].crowded, 60.0 / 1800.0);
        QCOMPARE(boxes[2].slot, unfollowed[2].slot);
        QCOMPARE(boxes[2].crowded, unfollowed[2].crowded);
        QVERIFY(boxes[2].slot != slotA);
        QCOMPARE(memory.remembered.value("C"), boxes[2].slot);

        // Held still: laid out whole, B back in the view.
        referenceSlots = memory.remembered;
        const QList<Box> expected = referencePlace(zoomed, referenceSlots, kView);
        TagLayout::place(zoomed, memory, kView, boxes);
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i].slot, expected[i].slot);
            QCOMPARE(boxes[i].crowded, expected[i].crowded);
        }
        QVERIFY(boxes[1].slot != 1);
        QCOMPARE(memory.remembered, referenceSlots);
    }

    void crowdedIsCappedAtOne()
    {
        // 10 × 10 tags on one point (covering one costs more than the outer ring): the first
        // sixteen take the sixteen free slots, the next sixteen each lie on one of them (all of
        // their area), and the last lies on two tags, twice its own area.
        TagSlots memory;
        QList<Request> requests;
        for (int i = 0; i < 33; ++i)
            requests.append(req(QStringLiteral("ac%1").arg(i), 400, 300, 10, 10));
        QList<Box> boxes;
        TagLayout::place(requests, memory, kView, boxes);
        QSet<int> taken;
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(boxes[i].crowded, 0.0);
            taken.insert(boxes[i].slot);
        }
        QCOMPARE(taken.size(), 16);
        for (int i = 16; i < 32; ++i)
            QCOMPARE(boxes[i].crowded, 1.0);
        int under = 0;
        for (int i = 0; i < 32; ++i)
            under += boxes[i].rect == boxes[32].rect;
        QCOMPARE(under, 2);
        QCOMPARE(boxes[32].crowded, 1.0);
    }

    // Tags as the player reads them: each by its own target (no other target nearer it), none
    // on another tag or a name and no leader across another's wherever its target has such a
    // place free; the same boxes frame after frame while nothing moves, and while the targets
    // creep on.
    void eachTagReadsAsItsOwn_data()
    {
        QTest::addColumn<QList<Request>>("requests");
        QTest::addColumn<QList<QRectF>>("names");
        QTest::addColumn<Remembered>("remembered");
        const QList<Request> pair{req("DAL1122", 300, 300, 96, 30), req("BAW1692", 342, 306, 96, 30)};
        QTest::newRow("converging pair") << pair << QList<QRectF>{} << Remembered{};
        // Each remembers the slot toward the other: the tags stood swapped, leaders crossing.
        QTest::newRow("converging pair, slots swapped")
            << pair << QList<QRectF>{} << Remembered{{"DAL1122", 1}, {"BAW1692", 5}};
        QTest::newRow("converging pair, one above the other")
            << QList<Request>{req("DAL1122", 300, 300, 96, 30), req("BAW1692", 304, 336, 96, 30)} << QList<QRectF>{}
            << Remembered{{"DAL1122", 3}, {"BAW1692", 7}};
        // Side by side, both tags to the right: the first ran into the second's callsign.
        QTest::newRow("abreast, remembered on each other")
            << QList<Request>{req("N163CC", 300, 300, 70, 30), req("UAL575", 372, 300, 70, 30)} << QList<QRectF>{}
            << Remembered{{"N163CC", 1}, {"UAL575", 1}};
        QList<Request> cluster;
        for (int i = 0; i < 9; ++i)
            cluster.append(req(QStringLiteral("C%1").arg(i), 300 + 70 * (i % 3), 250 + 60 * (i / 3), 64, 28));
        QTest::newRow("dense cluster") << cluster << QList<QRectF>{} << Remembered{};
        QHash<QString, int> inward;
        for (int i = 0; i < 9; ++i)
            inward.insert(QStringLiteral("C%1").arg(i), 2);
        QTest::newRow("dense cluster, all down and right") << cluster << QList<QRectF>{} << inward;
        // Fix names over the slots up and right, right and down and right.
        const QList<QRectF> fixes{QRectF(320, 262, 44, 12), QRectF(330, 294, 44, 12), QRectF(322, 318, 44, 12)};
        QTest::newRow("over fix names") << QList<Request>{req("BAW2364", 300, 300, 96, 30)} << fixes
                                        << Remembered{};
        QTest::newRow("remembered on fix names") << QList<Request>{req("BAW2364", 300, 300, 96, 30)} << fixes
                                                 << Remembered{{"BAW2364", 0}};
        // A conflict pair on top of each other, the second tag's remembered slot on the end of
        // a fix name ("QAMON" under the callsign) with a free slot further out.
        const QList<Request> conflict{req("QFA160", 295, 298, 140, 50), req("ASA1731", 300, 300, 140, 50)};
        const QList<QRectF> approach{QRectF(440, 294, 44, 12), QRectF(340, 326, 44, 12), QRectF(268, 337, 44, 12)};
        QTest::newRow("conflict pair, remembered on a fix name")
            << conflict << approach << Remembered{{"QFA160", 6}, {"ASA1731", 1}};
        // Below its target, the detail line over the end of a fix name ("DWYER").
        QTest::newRow("remembered below on a fix name")
            << QList<Request>{req("QFA1525", 300, 300, 118, 46)} << QList<QRectF>{QRectF(200, 337, 54, 12)}
            << Remembered{{"QFA1525", 3}};
        // Out on the outer ring over a field's code ("BUR"), the inner ring's slot beside it free.
        QTest::newRow("remembered on a field code")
            << QList<Request>{req("JBU230", 300, 300, 110, 46)} << QList<QRectF>{QRectF(322, 330, 20, 14)}
            << Remembered{{"JBU230", 10}};
    }
    void eachTagReadsAsItsOwn()
    {
        QFETCH(QList<Request>, requests);
        QFETCH(QList<QRectF>, names);
        QFETCH(Remembered, remembered);
        TagSlots memory;
        memory.remembered = remembered;
        QList<Box> boxes;
        TagLayout::place(requests, memory, kView, boxes, false, names);
        QCOMPARE(boxes.size(), requests.size());

        const auto cover = [](const QRectF &a, const QList<QRectF> &others) {
            double sum = 0;
            for (const QRectF &o : others) {
                const QRectF i = a.intersected(o);
                sum += i.isValid() ? i.width() * i.height() : 0;
            }
            return sum;
        };
        QList<QRectF> before;
        QList<QLineF> leaders;
        for (qsizetype k = 0; k < requests.size(); ++k) {
            const Request &q = requests[k];
            const double touch = 2 * std::max(q.size.width(), q.size.height());
            // How the slot reads: on tags or names beyond a touch, by another target, across a leader.
            const auto faults = [&](const QRectF &box) {
                QStringList out;
                if (cover(box, before) > touch)
                    out << QStringLiteral("on a tag");
                if (cover(box, names) > TagLayout::kNameTouch)
                    out << QStringLiteral("on a name");
                for (qsizetype i = 0; i < requests.size(); ++i)
                    if (i != k && distance2(requests[i].at, box) < distance2(q.at, box))
                        out << QStringLiteral("by ") + requests[i].id;
                for (const QLineF &l : leaders)
                    if (crosses(leaderOf(q.at, box), l))
                        out << QStringLiteral("leader across");
                return out;
            };
            bool anyClean = false;
            for (int j = 0; j < TagLayout::kSlots && !anyClean; ++j)
                anyClean = faults(TagLayout::slotRect(j, q.at, q.size)).isEmpty();
            const QStringList found = faults(boxes[k].rect);
            if (anyClean)
                QVERIFY2(found.isEmpty(), qPrintable(q.id + QStringLiteral(" in slot %1: ").arg(boxes[k].slot)
                                                     + found.join(QStringLiteral(", "))));
            before.append(boxes[k].rect);
            leaders.append(leaderOf(q.at, boxes[k].rect));
        }

        // Nothing moved: the same boxes, also after another scene was laid out in between.
        QList<Box> again;
        TagLayout::place(requests, memory, kView, again, false, names);
        TagSlots elsewhere;
        QList<Box> other;
        TagLayout::place({req("X", 100, 100), req("Y", 120, 110)}, elsewhere, kView, other);
        QList<Box> third;
        TagLayout::place(requests, memory, kView, third, false, names);
        for (qsizetype k = 0; k < requests.size(); ++k) {
            QCOMPARE(again[k].rect, boxes[k].rect);
            QCOMPARE(third[k].rect, boxes[k].rect);
        }
        // Creeping on together, a point a frame: no tag jumps to another slot.
        QList<Request> moved = requests;
        for (int frame = 1; frame <= 3; ++frame) {
            for (Request &q : moved)
                q.at += QPointF(1, 0.5);
            QList<QRectF> shifted;
            for (const QRectF &n : names)
                shifted.append(n.translated(QPointF(1, 0.5) * frame));
            TagLayout::place(moved, memory, kView, again, false, shifted);
            for (qsizetype k = 0; k < requests.size(); ++k)
                QCOMPARE(again[k].slot, boxes[k].slot);
        }
    }

    void pruning_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("after");
        // 10 requests allow 2 × 10 + 50 = 70 remembered entries.
        QTest::newRow("71 entries: strangers go") << 10 << 61 << 10;
        QTest::newRow("70 entries: all stay") << 10 << 60 << 70;
        QTest::newRow("no requests, 51 entries: emptied") << 0 << 51 << 0;
        QTest::newRow("no requests, 50 entries: kept") << 0 << 50 << 50;
    }
    void pruning()
    {
        QFETCH(int, requests);
        QFETCH(int, others);
        QFETCH(int, after);
        TagSlots memory;
        for (int i = 0; i < others; ++i)
            memory.remembered.insert(QStringLiteral("gone%1").arg(i), i % 16);
        QList<Request> list;
        for (int i = 0; i < requests; ++i)
            list.append(req(QStringLiteral("ac%1").arg(i), 50 + 70 * i, 300));
        const auto boxes = TagLayout::layout(list, memory, kView);
        QCOMPARE(boxes.size(), qsizetype(requests));
        QCOMPARE(memory.remembered.size(), qsizetype(after));
        for (const Request &q : list)
            QVERIFY(memory.remembered.contains(q.id));
    }

    void repeatedIdKeepsTheLaterBox()
    {
        TagSlots memory;
        const auto boxes = TagLayout::layout({req("A", 100, 100), req("A", 400, 400)}, memory, kView);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.value("A").rect, QRectF(414, 356, 60, 30));
    }

    // Random scenes, frame after frame, every target moving a little between frames: the very
    // same boxes, memory and crowding as the rule written out in full, to the last bit.
    void matchesTheFullComparison_data()
    {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<int>("count");
        QTest::addColumn<QRectF>("spread");     // where the targets are
        QTest::addColumn<QSizeF>("smallest");   // tag sizes from this …
        QTest::addColumn<QSizeF>("largest");    // … to this
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("names"); // the map's names among the targets
        QTest::newRow("crowded") << kView << 120 << QRectF(-50, -50, 900, 700) << QSizeF(40, 12) << QSizeF(80, 52) << 4 << 0;
        QTest::newRow("crowded among names") << kView << 120 << QRectF(-50, -50, 900, 700) << QSizeF(40, 12)
                                             << QSizeF(80, 52) << 4 << 150;
        // A thousand targets with full tags on a large screen, as the busiest scope draws them.
        QTest::newRow("dense thousand") << QSizeF(1920, 1080) << 1000 << QRectF(120, 15, 1680, 1050) << QSizeF(40, 40)
                                        << QSizeF(118, 53) << 3 << 0;
        // Everything in one spot: every tag is every other tag's neighbour.
        QTest::newRow("stacked") << kView << 80 << QRectF(380, 280, 20, 20) << QSizeF(40, 12) << QSizeF(80, 52) << 3 << 0;
        // Most targets beyond the edges, where the nearest border cells hold them.
        QTest::newRow("beyond the edges") << kView << 300 << QRectF(-600, -500, 2000, 1600) << QSizeF(40, 12)
                                          << QSizeF(80, 52) << 3 << 0;
        // Wide tags beside small ones: a neighbour's reach is set by the widest.
        QTest::newRow("wide and small") << kView << 200 << QRectF(0, 0, 800, 600) << QSizeF(10, 8) << QSizeF(320, 90)
                                        << 3 << 0;
        QTest::newRow("empty view") << QSizeF(0, 0) << 100 << QRectF(-50, -50, 900, 700) << QSizeF(40, 12)
                                    << QSizeF(80, 52) << 2 << 0;
        QTest::newRow("unbounded view") << QSizeF(qInf(), qInf()) << 100 << QRectF(-50, -50, 900, 700)
                                        << QSizeF(40, 12) << QSizeF(80, 52) << 2 << 0;
        QTest::newRow("view far larger than the screen")
            << QSizeF(40000, 30000) << 400 << QRectF(0, 0, 40000, 30000) << QSizeF(40, 12) << QSizeF(80, 52) << 2 << 0;
    }
    void matchesTheFullComparison()
    {
        QFETCH(QSizeF, view);
        QFETCH(int, count);
        QFETCH(QRectF, spread);
        QFETCH(QSizeF, smallest);
        QFETCH(QSizeF, largest);
        QFETCH(int, frames);
        QFETCH(int, names);
        QRandomGenerator rng(12);
        TagSlots memory;
        QHash<QString, int> referenceSlots;
        QList<Request> requests;
        const QSizeF extra = largest - smallest;
        for (int i = 0; i < count; ++i)
            requests.append(req(QStringLiteral("ac%1").arg(i), spread.x() + rng.bounded(spread.width()),
                                spread.y() + rng.bounded(spread.height()),
                                smallest.width() + rng.bounded(extra.width()),
                                smallest.height() + rng.bounded(extra.height())));
        QList<QRectF> labels;
        for (int i = 0; i < names; ++i)
            labels.append(QRectF(spread.x() + rng.bounded(spread.width()), spread.y() + rng.bounded(spread.height()),
                                 20 + rng.bounded(40.0), 12));
        for (int frame = 0; frame < frames; ++frame) {
            QList<Box> boxes;
            TagLayout::place(requests, memory, view, boxes, false, labels);
            const QList<Box> expected = referencePlace(requests, referenceSlots, view, labels);
            QCOMPARE(boxes.size(), expected.size());
            for (qsizetype i = 0; i < boxes.size(); ++i) {
                const Box &b = boxes[i], &e = expected[i];
                QVERIFY2(b.slot == e.slot && b.rect.x() == e.rect.x() && b.rect.y() == e.rect.y()
                             && b.rect.size() == e.rect.size() && b.crowded == e.crowded,
                         qPrintable(QStringLiteral("frame %1, tag %2: slot %3 crowded %4, expected slot %5 crowded %6")
                                        .arg(frame)
                                        .arg(i)
                                        .arg(b.slot)
                                        .arg(b.crowded, 0, 'g', 17)
                                        .arg(e.slot)
                                        .arg(e.crowded, 0, 'g', 17)));
            }
            QCOMPARE(memory.remembered, referenceSlots);
            for (Request &q : requests)
                q.at += QPointF(rng.bounded(30.0) - 15, rng.bounded(30.0) - 15);
        }
    }

    // A frame that asks exactly what the last one asked may be answered from it, but only when
    // the answer would be the same: after the remembered slots were changed from outside, with a
    // repeated id, after another layout ran in between, and with memory due for pruning.
    void anUnchangedFrameIsAnsweredAfresh_data()
    {
        QTest::addColumn<QString>("between");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("a remembered slot changed") << "changed";
        QTest::newRow("a remembered slot forgotten") << "forgotten";
        QTest::newRow("memory swapped for another") << "swapped";
        QTest::newRow("another layout ran") << "other";
        QTest::newRow("memory due for pruning") << "pruning";
        QTest::newRow("view resized") << "view";
        QTest::newRow("names came up") << "names";
    }
    void anUnchangedFrameIsAnsweredAfresh()
    {
        QFETCH(QString, between);
        QRandomGenerator rng(5);
        QList<Request> requests;
        for (int i = 0; i < 150; ++i)
            requests.append(req(QStringLiteral("ac%1").arg(i % 140), rng.bounded(800.0), rng.bounded(600.0),
                                40 + rng.bounded(40.0), 12 + rng.bounded(40.0)));
        TagSlots memory;
        QHash<QString, int> referenceSlots;
        QList<Box> boxes;
        TagLayout::place(requests, memory, kView, boxes);
        referencePlace(requests, referenceSlots, kView);
        QSizeF view = kView;
        if (between == "changed") {
            for (int i = 0; i < 140; i += 7)
                memory.remembered[QStringLiteral("ac%1").arg(i)] = (memory.remembered[QStringLiteral("ac%1").arg(i)] + 5) % 16;
        } else if (between == "forgotten") {
            memory.remembered.remove("ac3");
        } else if (between == "swapped") {
            memory = TagSlots();
        } else if (between == "other") {
            TagSlots elsewhere;
            QList<Box> other;
            TagLayout::place({req("ac1", 10, 10), req("B", 400, 300)}, elsewhere, kView, other);
        } else if (between == "pruning") {
            for (int i = 0; i < 400; ++i)
                memory.remembered.insert(QStringLiteral("gone%1").arg(i), i % 16);
        } else if (between == "view") {
            view = QSizeF(640, 480);
        }
        QList<QRectF> names;
        if (between == "names")
            for (int i = 0; i < 30; ++i)
                names.append(QRectF(rng.bounded(800.0), rng.bounded(600.0), 30, 12));
        referenceSlots = memory.remembered;
        for (int frame = 0; frame < 2; ++frame) {
            TagLayout::place(requests, memory, view, boxes, false, names);
            const QList<Box> expected = referencePlace(requests, referenceSlots, view, names);
            QCOMPARE(boxes.size(), expected.size());
            for (qsizetype i = 0; i < boxes.size(); ++i) {
                QCOMPARE(boxes[i].slot, expected[i].slot);
                QCOMPARE(boxes[i].rect, expected[i].rect);
                QCOMPARE(boxes[i].crowded, expected[i].crowded);
            }
            QCOMPARE(memory.remembered, referenceSlots);
        }
    }
};

} // namespace tst_taglayout

QTEST_GUILESS_MAIN(tst_taglayout::TagLayoutTest)
#include "tst_taglayout.moc"
