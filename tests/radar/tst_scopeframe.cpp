/*
 * Checks how a radar scope frame turns aircraft state into what is drawn: which aircraft become
 * targets, in what order, and with what status, colour, tag lines, badges and predicted track. A
 * typical test starts from a shared base frame, places an aircraft in nautical miles, dresses it
 * up with a short string of words, copies it into the frame and asks the frame for its targets.
 * The finished target is then handed back to the same frame for its colour, lines or badges. That
 * order matters, because the aircraft list holds copies and some words change the frame rather
 * than the aircraft. Nothing is painted; the checks compare plain values.
 */
#include "theme/ScopeTheme.h"
#include "radar/ScopeFrame.h"
#include "radar/ScopeScene.h"

#include <QTest>

#include <cmath>
#include <numbers>

namespace tst_scopeframe {

// A scope 800 × 600 points at 10 points per NM, centred on the plane's origin: plane (x, y)
// is drawn at (400 + 10x, 300 - 10y). Sector "MINE" is the player's; "NEXT" a neighbour's.
namespace {

// Half of this size is the (400, 300) that plane coordinates are offset by, and the cull limits of
// -80 to 880 and -40 to 640 follow from it. Changing it invalidates the screen positions written
// into the rows.
const QSizeF kCanvas(800, 600);

using ScopeScene::aircraftAt;

// Full density is the baseline, so a row that names no density word gets complete tags.
ScopeFrame baseFrame()
{
    ScopeFrame f;
    f.camera = ScopeCamera{QPointF(0, 0), 10, 80};
    f.mySectors = {QStringLiteral("MINE")};
    f.density = TagDensity::Full;
    // Name and code give different answers on purpose, so a test can tell which lookup was used:
    // NEXT yields "SoCal" as a name but "SCT" as a code. Other ids fall back to lower case here
    // and to their first three letters in codeOf, which makes MINE read "MIN".
    f.ownerName = [](const QString &id) { return id == QLatin1String("NEXT") ? QStringLiteral("SoCal") : id.toLower(); };
    f.codeOf = [](const QString &id) { return id == QLatin1String("NEXT") ? QStringLiteral("SCT") : id.left(3); };
    return f;
}

QList<ScopeFrame::Target> targetsOf(const ScopeFrame &f)
{
    // Transform and cull rectangle are derived afresh from the frame's camera, so a test may
    // change the camera after baseFrame and before this call.
    return f.makeTargets(ScopeFrame::frameTransform(f.camera, kCanvas), ScopeFrame::cullRect(kCanvas));
}

// Looks a target up by aircraft id and gives nullopt when the frame dropped it. Tests of the cull
// and the focus cut read that emptiness as "not drawn". The whole target list is rebuilt on each
// call, so later changes to the frame are picked up.
std::optional<ScopeFrame::Target> targetOf(const ScopeFrame &f, const QString &id)
{
    for (const ScopeFrame::Target &t : targetsOf(f))
        if (t.ac->id == id)
            return t;
    return std::nullopt;
}

// A square sector of side 30 NM around the origin, and the focus built from it.
ScopeFocus squareFocus(std::optional<FocusRingInfo> ring = std::nullopt)
{
    // The map holds one sector with the same id as the player's sector in baseFrame. With the
    // sides at ±15 NM, a point at x = 24 is 9 NM past the edge and one at x = 26 is 11 NM past it,
    // either side of the 10 NM margin.
    MapGeometry map;
    QPainterPath square;
    square.addRect(QRectF(-15, -15, 30, 30));
    map.sectors.append({QStringLiteral("MINE"), square, std::nullopt});
    return *ScopeFocus::build(map, {QStringLiteral("MINE")}, ring);
}

// Joins the runs without a separator, so spacing seen in an expected line, such as the two blanks
// before "CA", has to come from the runs themselves.
QString textOf(const ScopeFrame::TagLine &line)
{
    QString s;
    for (const ScopeFrame::TextRun &r : line.runs)
        s += r.text;
    return s;
}

// Reduces the tag to its wording; sizes, weights and colours are lost here and are checked in
// tagLineStyle. A hidden tag gives an empty list.
QStringList linesOf(const ScopeFrame &f, const ScopeFrame::Target &t)
{
    QStringList out;
    for (const ScopeFrame::TagLine &l : f.tagLines(t))
        out.append(textOf(l));
    return out;
}

QColor opaque(QColor c, double k)
{
    c.setAlphaF(float(c.alphaF() * k));
    return c;
}

// How an aircraft is dressed up for one row: a few words, applied in order.
void apply(AircraftState &a, ScopeFrame &f, const QString &how)
{
    // Some words change the aircraft and others the frame, which is why both are passed by
    // reference. Call this before copying the aircraft into f.aircraft, or its changes are lost.
    // When two words set the same field the later one wins, as with "handoffDue" and "inbound",
    // which both set nextSectorId. An empty string leaves everything as it was, and an unknown
    // word aborts the run, so a typing error cannot pass as a plain aircraft.
    for (const QString &word : how.split(u' ', Qt::SkipEmptyParts)) {
        if (word == "vfr") a.flightRules = "VFR";
        else if (word == "vfrSeat") f.vfrTraffic = true;
        else if (word == "noVfrSeat") f.vfrTraffic = false;
        else if (word == "other") a.ownerSectorId = "NEXT";
        else if (word == "inherited") a.inheritedBy = "kestrel";
        else if (word == "selected") f.selectedId = a.id;
        else if (word == "hovered") f.hoveredId = a.id;
        else if (word == "ident") a.ident = true;
        else if (word == "conflictNow") f.alerts.conflicts.append({a.callsign, "ZZZ1", std::nullopt});
        else if (word == "conflictSoon") f.alerts.conflicts.append({a.callsign, "ZZZ1", 0.0});
        else if (word == "msaw") f.alerts.msaw.append(a.callsign);
        else if (word == "offered") { a.handoffState = "offered"; a.handoffTo = "MINE"; }
        else if (word == "pointOut") a.pointOutTo = "MINE";
        else if (word == "pointedOut") a.pointOutTo = "NEXT";
        else if (word == "handoffDue") { a.handoffDue = true; a.nextSectorId = "NEXT"; }
        else if (word == "overdue") { a.overdueSec = 12; a.nextSectorId = "NEXT"; }
        else if (word == "checkedIn") f.checkedIn.insert(a.callsign);
        else if (word.startsWith("inbound")) { a.nextSectorId = "MINE"; a.nextInNm = word.mid(7).toDouble(); }
        else if (word == "calm") f.density = TagDensity::Calm;
        else if (word == "focusDensity") f.density = TagDensity::Focus;
        else if (word == "coordination") a.coordination = "climb to 12000 approved";
        else qFatal("unknown word %s", qPrintable(word));
    }
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name without the suffix then runs once per row. QFETCH finds a column by its
// name and type, so a renamed or retyped column must be changed in both slots.
class ScopeFrameTest : public QObject
{
    Q_OBJECT

private slots:
    // The drawn region is the canvas widened by 80 points left and right and by 40 above and
    // below. Rows sit 0.01 point from a limit, which is far more than the rounding of the
    // coordinate conversion.
    void onlyAirborneAircraftInsideTheCullBecomeTargets_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QPointF>("screen");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("target");
        QTest::newRow("middle") << "" << QPointF(400, 300) << false << true;
        // Sits in mid-canvas, so only the phase can reject it; being selected and in conflict does
        // not bring it back.
        QTest::newRow("taxiing, selected, in conflict") << "taxi" << QPointF(400, 300) << true << false;
        // Positions come through latitude and longitude, so the edges are probed a hair inside
        // and outside.
        QTest::newRow("80 left") << "" << QPointF(-79.99, 300) << false << true;
        QTest::newRow("80 right") << "" << QPointF(879.99, 300) << false << true;
        QTest::newRow("40 above") << "" << QPointF(400, -39.99) << false << true;
        QTest::newRow("40 below") << "" << QPointF(400, 639.99) << false << true;
        // Selection and a current conflict do not exempt an aircraft from the cull either.
        QTest::newRow("past 80 left, selected") << "" << QPointF(-80.01, 300) << true << false;
        QTest::newRow("past 80 right") << "" << QPointF(880.01, 300) << false << false;
        QTest::newRow("past 40 below") << "" << QPointF(400, 640.01) << false << false;
    }
    void onlyAirborneAircraftInsideTheCullBecomeTargets()
    {
        QFETCH(QString, phase);
        QFETCH(QPointF, screen);
        QFETCH(bool, selected);
        QFETCH(bool, target);
        ScopeFrame f = baseFrame();
        // Inverts the drawing formula to get nautical miles. For x = -79.99 this gives -47.999 NM,
        // and for y = 639.99 it gives -33.999 NM, negative because screen y grows downwards while
        // plane y grows north.
        AircraftState a = aircraftAt("A1", (screen.x() - 400) / 10, (300 - screen.y()) / 10);
        a.phase = phase;
        if (selected) {
            // Selecting and raising a conflict together gives the aircraft the strongest claims to
            // attention, so a rejection shows that the phase or cull test comes before them.
            f.selectedId = a.id;
            f.alerts.conflicts.append({a.callsign, "B2", std::nullopt});
        }
        f.aircraft = {a};
        const auto t = targetOf(f, "A1");
        QCOMPARE(t.has_value(), target);
        // The position is checked only when there is a target. The tolerance absorbs the trip
        // through latitude and longitude.
        if (t)
            QVERIFY(std::abs(t->at.x() - screen.x()) < 1e-6 && std::abs(t->at.y() - screen.y()) < 1e-6);
    }

    // The shown callback overrides the position stored in the aircraft, for both the screen point
    // and the plane point.
    void drawnWhereTheScreenSaysNotAtTheSnapshot()
    {
        ScopeFrame f = baseFrame();
        f.aircraft = {aircraftAt("A1", 0, 0)};
        const AircraftState later = aircraftAt("A1", 5, -2);
        // The stored aircraft is at the origin while the callback reports (5, -2). Screen x
        // becomes 400 + 50 = 450 and screen y 300 + 20 = 320; the stored position would have given
        // (400, 300).
        f.shown = [&](const AircraftState &) { return LatLon{later.lat, later.lon}; };
        const auto t = targetOf(f, "A1");
        QVERIFY(t);
        QVERIFY(std::abs(t->at.x() - 450) < 1e-6 && std::abs(t->at.y() - 320) < 1e-6);
        QVERIFY(std::abs(t->nm.x() - 5) < 1e-9 && std::abs(t->nm.y() + 2) < 1e-9);
    }

    // The flags column lists the expected status as words separated by blanks, with a value after
    // "=" where the status carries one. It must follow the order in which the test body collects
    // them. An empty string demands that no flag is set, so a stray flag fails the row too.
    void ownershipAndStatus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("finishing");
        QTest::addColumn<QString>("flags");

        QTest::newRow("own IFR") << "" << true << false << "";
        QTest::newRow("own VFR, seat works VFR") << "vfr vfrSeat" << true << false << "";
        QTest::newRow("own VFR, seat without VFR") << "vfr noVfrSeat" << false << false << "";
        // An inherited aircraft is not the player's own but is being finished, so mine and
        // finishing differ. Neither of them is set for another sector's traffic.
        QTest::newRow("inherited") << "inherited" << false << true << "";
        QTest::newRow("other sector") << "other" << false << false << "";
        QTest::newRow("selected") << "selected" << true << false << "selected";
        QTest::newRow("conflict now") << "conflictNow" << true << false << "conflictNow";
        // Zero seconds is still a time and counts as ahead. Only a missing time means the conflict
        // exists now, so the optional must be tested for presence and not for being zero.
        QTest::newRow("conflict in 0 s is ahead") << "conflictSoon" << true << false << "conflictSoon";
        QTest::newRow("own MSAW") << "msaw" << true << false << "msaw";
        // With no focus set, another sector's MSAW alert is flagged wherever the aircraft is. The
        // focus cut rows show the other case.
        QTest::newRow("other MSAW, no focus") << "other msaw" << false << false << "msaw";
        QTest::newRow("hand-off due: code of the next sector") << "handoffDue" << true << false << "handoff=SCT";
        QTest::newRow("overdue: code of next") << "overdue" << true << false << "handoff=SCT";
        // The receiver here is MINE, whose code is its first three letters. The value therefore
        // comes from handoffTo through codeOf, whereas the two rows before it use nextSectorId.
        QTest::newRow("offered by us: code of receiver") << "offered" << true << false << "handoff=MIN";
        QTest::newRow("pointed out by us") << "pointedOut" << true << false << "pointedOutTo=SCT";
        QTest::newRow("checked in") << "checkedIn" << true << false << "checkedIn";
        // Incoming requests name the sender by ownerName, and outgoing ones name the receiver by
        // codeOf, hence "SoCal" here and "SCT" above.
        QTest::newRow("offered to us") << "other offered" << false << false << "offeredFrom=SoCal";
        QTest::newRow("pointed out to us") << "other pointOut" << false << false << "pointOutFrom=SoCal";
        QTest::newRow("inbound") << "other inbound7.5" << false << false << "inbound=7.5";
        // Another sector's aircraft never carries the player's own flags.
        QTest::newRow("other checked in, handoff due") << "other checkedIn handoffDue" << false << false << "";
        // A VFR aircraft in the player's sector without VFR work is treated as someone else's.
        QTest::newRow("VFR without VFR work, due") << "vfr noVfrSeat handoffDue" << false << false << "";
    }
    void ownershipAndStatus()
    {
        QFETCH(QString, how);
        QFETCH(bool, mine);
        QFETCH(bool, finishing);
        QFETCH(QString, flags);
        ScopeFrame f = baseFrame();
        AircraftState a = aircraftAt("A1", 0, 0);
        apply(a, f, how);
        // ZZZ1 is the partner named by the conflict words. It is placed 20 NM east, at screen x =
        // 600, so both aircraft of the pair are present and inside the cull.
        f.aircraft = {a, aircraftAt("ZZZ1", 20, 0)};
        const auto t = targetOf(f, "A1");
        QVERIFY(t);
        QCOMPARE(t->mine, mine);
        QCOMPARE(t->finishing, finishing);
        const ScopeFrame::Status &s = t->status;
        // Collected in a fixed order and joined, so one comparison covers both the flags that must
        // be set and those that must not.
        QStringList got;
        if (s.selected) got << "selected";
        if (s.conflictNow) got << "conflictNow";
        if (s.conflictSoon) got << "conflictSoon";
        if (s.msaw) got << "msaw";
        if (s.handoff) got << "handoff=" + *s.handoff;
        if (s.pointedOutTo) got << "pointedOutTo=" + *s.pointedOutTo;
        if (s.checkedIn) got << "checkedIn";
        if (s.offeredFrom) got << "offeredFrom=" + *s.offeredFrom;
        if (s.pointOutFrom) got << "pointOutFrom=" + *s.pointOutFrom;
        if (s.inboundNm) got << "inbound=" + QString::number(*s.inboundNm);
        QCOMPARE(got.join(u' '), flags);
    }

    // An aircraft can be in several conflicts at once; the most urgent one sets its status, and
    // now and soon exclude each other.
    void soonestConflictDecides()
    {
        ScopeFrame f = baseFrame();
        f.aircraft = {aircraftAt("AAL1", 0, 0), aircraftAt("UAL2", 1, 0), aircraftAt("SWA3", 2, 0)};
        // UAL2 is in both pairs, and the one 45 s ahead is listed first. Taking the first match
        // would report it as soon, while the current conflict must win. AAL1 is only in the later
        // one and stays soon.
        f.alerts.conflicts = {{"AAL1", "UAL2", 45.0}, {"UAL2", "SWA3", std::nullopt}};
        const auto ual = targetOf(f, "UAL2");
        QVERIFY(ual->status.conflictNow && !ual->status.conflictSoon);
        const auto aal = targetOf(f, "AAL1");
        QVERIFY(!aal->status.conflictNow && aal->status.conflictSoon);
    }

    // While a focus is on, other sectors' traffic that asks nothing of the player shows only
    // inside the ring's reach and the focus area or its margin.
    void focusCut_data()
    {
        // The "how" column accepts one extra word, "big", which must come last. The test body
        // strips it and swaps in a larger focus area.
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("drawn");
        // Area: the square ±15 NM; margin to ±25 NM. Ring: centre (0, 0), radius 40.
        QTest::newRow("other, in the area") << QPointF(0, 0) << "other" << false << true;
        QTest::newRow("other, in the margin") << QPointF(24, 0) << "other" << false << true;
        QTest::newRow("other, outside") << QPointF(26, 0) << "other" << false << false;
        QTest::newRow("own, outside") << QPointF(26, 0) << "" << false << true;
        QTest::newRow("other selected, outside") << QPointF(26, 0) << "other selected" << false << true;
        QTest::newRow("other in conflict, outside") << QPointF(26, 0) << "other conflictSoon" << false << true;
        QTest::newRow("other offered, outside") << QPointF(26, 0) << "other offered" << false << true;
        // At 30 NM to go the aircraft is far from entering, yet being inbound to the player is
        // enough to keep it on the scope.
        QTest::newRow("other inbound, outside") << QPointF(26, 0) << "other inbound30" << false << true;
        // Flagged for MSAW only inside the focus, so an MSAW aircraft outside is cut too.
        QTest::newRow("other MSAW, outside") << QPointF(26, 0) << "other msaw" << false << false;
        // At 24 NM from the centre it is well within the ring's 50 NM reach and 9 NM beyond the
        // square, so both conditions hold.
        QTest::newRow("other, inside ring reach and margin")
            << QPointF(0, -24) << "other" << true << true;
        // The ring's reach: radius + 10 = 50 NM. A big focus area would not help beyond it.
        QTest::newRow("other, 49 NM, in the area (big area)") << QPointF(49, 0) << "other big" << true << true;
        // Together with the row before it, this isolates the ring: both points lie inside the
        // area, and only the distance of 49 or 51 NM differs.
        QTest::newRow("other, 51 NM, in the area (big area)") << QPointF(51, 0) << "other big" << true << false;
    }
    void focusCut()
    {
        QFETCH(QPointF, at);
        QFETCH(QString, how);
        QFETCH(bool, ring);
        QFETCH(bool, drawn);
        ScopeFrame f = baseFrame();
        // At the base scale of 10 points per NM, x = 51 would land at 910, past the cull limit of
        // 880, and the row would pass for the wrong reason. At 4 points it lands at 604, so only
        // the focus can remove it.
        f.camera.scale = 4; // ±100 NM across
        bool big = how.endsWith("big");
        // "big" must go before apply sees the string, since it would abort on the unknown word.
        // Four characters are cut, the blank included.
        if (big)
            how.chop(4);
        AircraftState a = aircraftAt("A1", at.x(), at.y());
        apply(a, f, how);
        f.aircraft = {a, aircraftAt("ZZZ1", 20, 0)};
        // The ring takes latitude and longitude, so the projection's own reference point is used
        // to centre it on the plane's origin.
        const NMProjection p = NMProjection::radarMap();
        std::optional<FocusRingInfo> info;
        if (ring)
            info = FocusRingInfo{p.lat0, p.lon0, 40};
        if (big) {
            MapGeometry map;
            QPainterPath square;
            square.addRect(QRectF(-40, -60, 99, 120)); // reaches x = 59: both points lie inside
            map.sectors.append({QStringLiteral("MINE"), square, std::nullopt});
            f.focus = ScopeFocus::build(map, {QStringLiteral("MINE")}, info);
            // Confirms that the 51 NM point is inside the area, so its disappearance must be due
            // to the ring and not to an area that is too small.
            QVERIFY(f.focus->area.contains(QPointF(51, 0)));
        } else {
            f.focus = squareFocus(info);
        }
        QCOMPARE(targetOf(f, "A1").has_value(), drawn);
    }

    // Full density shows full tags and calm shows brief ones. Focus density gives own and
    // inherited traffic the minimum and hides the rest, unless something calls for attention,
    // which lifts the tag to full.
    void detail_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("detail");
        // The enum travels through the table as int, so QTest can store and print it without
        // knowing TagDetail.
        const int full = int(TagDetail::Full), brief = int(TagDetail::Brief), min = int(TagDetail::Min),
                  hidden = int(TagDetail::Hidden);
        QTest::newRow("full density, plain other") << "other" << full;
        QTest::newRow("calm, plain own") << "calm" << brief;
        QTest::newRow("calm, plain other") << "calm other" << brief;
        QTest::newRow("focus, plain own") << "focusDensity" << min;
        QTest::newRow("focus, plain other") << "focusDensity other" << hidden;
        // Without VFR work the aircraft is not the player's, so it is hidden like other sectors'
        // traffic instead of keeping the minimum tag.
        QTest::newRow("focus, own VFR without VFR work") << "focusDensity vfr noVfrSeat" << hidden;
        QTest::newRow("focus, inherited") << "focusDensity inherited" << min;
        QTest::newRow("focus, selected other") << "focusDensity other selected" << full;
        QTest::newRow("focus, hovered other") << "focusDensity other hovered" << full;
        QTest::newRow("focus, ident other") << "focusDensity other ident" << full;
        QTest::newRow("focus, other in conflict") << "focusDensity other conflictSoon" << full;
        QTest::newRow("focus, own checked in") << "focusDensity checkedIn" << full;
        QTest::newRow("focus, own hand-off due") << "focusDensity handoffDue" << full;
        QTest::newRow("focus, own pointed out") << "focusDensity pointedOut" << full;
        QTest::newRow("focus, offered to us") << "focusDensity other offered" << full;
        QTest::newRow("focus, pointed out to us") << "focusDensity other pointOut" << full;
        QTest::newRow("focus, inbound 4.5") << "focusDensity other inbound4.5" << full;
        // Inbound traffic earns a full tag only when near: 4.5 NM does and exactly 5 NM does not.
        // The limit has no effect on the inbound flag itself, which is also set at larger
        // distances.
        QTest::newRow("focus, inbound 5") << "focusDensity other inbound5" << hidden;
        QTest::newRow("calm, inbound 5") << "calm other inbound5" << brief;
    }
    void detail()
    {
        QFETCH(QString, how);
        QFETCH(int, detail);
        ScopeFrame f = baseFrame();
        AircraftState a = aircraftAt("A1", 0, 0);
        apply(a, f, how);
        f.aircraft = {a, aircraftAt("ZZZ1", 20, 0)};
        QCOMPARE(int(targetOf(f, "A1")->detail), detail);
    }

    // Targets come out grouped by importance, and within a group they keep the order of the
    // aircraft list.
    void targetOrder()
    {
        ScopeFrame f = baseFrame();
        QList<AircraftState> list;
        // The input is shuffled against the expected result: "plain1" comes first but must end
        // next to last, and "sel" follows "alert" but must precede it.
        const QList<QPair<QString, QString>> rows{
            {"plain1", "other"},      {"inbound", "other inbound9"}, {"offer", "other offered"},
            {"mine1", ""},            {"auto", "inherited"},         {"handoff", "handoffDue"},
            {"alert", "other msaw"},  {"sel", "other selected"},     {"plain2", "other"},
            {"pointout", "other pointOut"}, {"mine2", ""},
        };
        for (int i = 0; i < rows.size(); ++i) {
            // The index doubles as the x position in NM, so the aircraft are 1 NM apart and the
            // farthest, at 10 NM, is still well inside the canvas.
            AircraftState a = aircraftAt(rows[i].first, i, 0);
            apply(a, f, rows[i].second);
            list.append(a);
        }
        f.aircraft = list;
        QStringList order;
        for (const ScopeFrame::Target &t : targetsOf(f))
            order << t.ac->id;
        // The inherited "auto" stays between "mine1" and "mine2", as in the input, which shows
        // that it shares their group. A sort that is not stable could break this, and likewise the
        // order of the two plain aircraft.
        QCOMPARE(order, QStringList({"sel", "alert", "handoff", "mine1", "auto", "mine2", "offer", "pointout",
                                     "inbound", "plain1", "plain2"}));
    }

    void targetColor_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<double>("now");
        QTest::addColumn<QColor>("color");
        // baseFrame leaves the style alone, so these rows rely on Cyan being the default palette.
        const QColor tint = ScopeStyle::tint(ScopeStyle::Palette::Cyan);
        QTest::newRow("conflict now beats own") << "conflictNow" << 0.0 << ScopeTheme::danger;
        QTest::newRow("MSAW") << "msaw" << 0.0 << ScopeTheme::danger;
        QTest::newRow("conflict ahead") << "other conflictSoon" << 0.0 << ScopeTheme::warning;
        QTest::newRow("own") << "" << 0.0 << tint;
        QTest::newRow("inherited") << "inherited" << 0.0 << opaque(tint, 0.45);
        QTest::newRow("offered, pulse low") << "other offered" << 0.0 << opaque(tint, 0.45);
        // The pulse is driven by f.now. At 0 the sine is 0 and the alpha rests at its floor of
        // 0.45; at π/2/3.8, about 0.413, the sine is 1 and the alpha reaches 1.
        const double peak = std::numbers::pi / 2 / 3.8; // |sin(now · 3.8)| = 1
        QTest::newRow("offered, pulse high") << "other offered" << peak << opaque(tint, 1.0);
        QTest::newRow("pointed out to us") << "other pointOut" << 0.0 << ScopeTheme::caution;
        QTest::newRow("inbound") << "other inbound3" << 0.0 << opaque(tint, 0.6);
        QTest::newRow("plain other") << "other" << 0.0 << ScopeTheme::slate;
        // Selection does not alter the target colour; it shows in the callsign of the tag instead.
        QTest::newRow("other selected stays slate") << "other selected" << 0.0 << ScopeTheme::slate;
    }
    void targetColor()
    {
        QFETCH(QString, how);
        QFETCH(double, now);
        QFETCH(QColor, color);
        ScopeFrame f = baseFrame();
        f.now = now;
        AircraftState a = aircraftAt("A1", 0, 0);
        apply(a, f, how);
        f.aircraft = {a, aircraftAt("ZZZ1", 20, 0)};
        const QColor got = f.targetColor(*targetOf(f, "A1"));
        // rgb() leaves alpha out, so hue and alpha are checked apart. Alpha needs a tolerance
        // because QColor keeps its channels with limited precision.
        QCOMPARE(got.rgb(), color.rgb());
        QVERIFY2(std::abs(got.alphaF() - color.alphaF()) < 1e-3, qPrintable(QString::number(got.alphaF())));
    }

    // The tint follows the frame's style, and own traffic gets it at unreduced alpha, hence the
    // exact comparison.
    void paletteTintsOwnTraffic()
    {
        ScopeFrame f = baseFrame();
        f.style.palette = ScopeStyle::Palette::Amber;
        f.aircraft = {aircraftAt("A1", 0, 0)};
        QCOMPARE(f.targetColor(*targetOf(f, "A1")), ScopeStyle::tint(ScopeStyle::Palette::Amber));
    }

    // The line holds the altitude in hundreds of feet, padded to three places, and the speed in
    // tens of knots, padded to two. An arrow and the assigned altitude come between them when the
    // two altitudes differ by more than 150 ft. An assigned altitude of 0 means none is assigned,
    // so it does not count as a descent.
    void dataLine_data()
    {
        QTest::addColumn<double>("alt");
        QTest::addColumn<double>("assigned");
        QTest::addColumn<double>("ias");
        QTest::addColumn<QString>("line");
        QTest::newRow("level") << 8500.0 << 0.0 << 250.0 << "085 25";
        QTest::newRow("climbing to 12000") << 8500.0 << 12000.0 << 250.0 << "085↑120 25";
        QTest::newRow("descending") << 12000.0 << 8000.0 << 280.0 << "120↓080 28";
        QTest::newRow("150 ft off: no arrow") << 8500.0 << 8650.0 << 250.0 << "085 25";
        // The assigned altitude is rounded as well: 86.51 hundreds becomes 087. Together with the
        // row before it, this pins the limit, with 150 still treated as level.
        QTest::newRow("151 ft off: arrow") << 8500.0 << 8651.0 << 250.0 << "085↑087 25";
        // Both numbers sit on a half: 84.5 becomes 085 and 24.5 becomes 25. Rounding halves to
        // even would give 084 and 24.
        QTest::newRow("halves away from zero") << 8450.0 << 0.0 << 245.0 << "085 25";
        QTest::newRow("just below a half") << 8449.0 << 0.0 << 244.0 << "084 24";
        QTest::newRow("slow and low") << 40.0 << 0.0 << 4.0 << "000 00";
        // The width is a minimum and not a limit, so 123.4 tens of knots is written with three
        // digits.
        QTest::newRow("high and fast") << 41000.0 << 0.0 << 1234.0 << "410 123";
        // -0.6 hundreds rounds to -1, and the sign takes up one of the three places.
        QTest::newRow("below the field") << -60.0 << 0.0 << 130.0 << "-01 13";
        // A missing altitude must still give a readable line, so NaN is written as zeros and the
        // speed is unaffected.
        QTest::newRow("not a number") << std::nan("") << 0.0 << 250.0 << "000 25";
    }
    void dataLine()
    {
        QFETCH(double, alt);
        QFETCH(double, assigned);
        QFETCH(double, ias);
        QFETCH(QString, line);
        // dataLine is static and needs no frame; these three fields are enough to determine its
        // text.
        AircraftState a;
        a.altFt = alt;
        a.assignedAltFt = assigned;
        a.iasKts = ias;
        QCOMPARE(ScopeFrame::dataLine(a), line);
    }

    // A full tag has the callsign with its markers, the data line, and a third line that depends
    // on who has the aircraft: type and destination for own and inherited traffic, otherwise the
    // owner or the request being made. Brief drops the third line, and the minimum also drops the
    // speed.
    void tagLines_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("own, full") << "" << QStringList{"A1", "085 25", "B738 LAX"};
        QTest::newRow("inherited") << "inherited" << QStringList{"A1 AUTO", "085 25", "B738 LAX"};
        // The conflict marker precedes the low altitude marker, and both can appear at once.
        QTest::newRow("conflict now and MSAW") << "conflictNow msaw" << QStringList{"A1  CA  LA", "085 25", "B738 LAX"};
        QTest::newRow("conflict ahead") << "conflictSoon" << QStringList{"A1  CA", "085 25", "B738 LAX"};
        QTest::newRow("other: owner's name") << "other" << QStringList{"A1", "085 25", "SoCal"};
        QTest::newRow("offered") << "other offered" << QStringList{"A1", "085 25", "HO from SoCal"};
        QTest::newRow("pointed out to us") << "other pointOut" << QStringList{"A1", "085 25", "PO from SoCal"};
        // The distance is rounded to whole miles for display: 0.4 would read 0 and becomes "now",
        // while 4.5 in the next row goes up to 5.
        QTest::newRow("inbound 0.4") << "other inbound0.4" << QStringList{"A1", "085 25", "▸ inbound now"};
        QTest::newRow("inbound 4.5") << "other inbound4.5" << QStringList{"A1", "085 25", "▸ inbound in 5 nm"};
        QTest::newRow("inbound 1") << "other inbound1" << QStringList{"A1", "085 25", "▸ inbound in 1 nm"};
        QTest::newRow("coordination") << "coordination"
                                      << QStringList{"A1", "085 25", "B738 LAX", "☎ climb to 12000 approved"};
        QTest::newRow("calm: brief") << "calm" << QStringList{"A1", "085 25"};
        QTest::newRow("focus: own minimum") << "focusDensity" << QStringList{"A1", "085"};
        QTest::newRow("focus: other hidden") << "focusDensity other" << QStringList{};
    }
    void tagLines()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, lines);
        ScopeFrame f = baseFrame();
        AircraftState a = aircraftAt("A1", 0, 0);
        apply(a, f, how);
        f.aircraft = {a, aircraftAt("ZZZ1", 20, 0)};
        QCOMPARE(linesOf(f, *targetOf(f, "A1")), lines);
    }

    // Several aircraft share one frame so their styles can be compared under the same settings.
    // The frame has a single selected id, so the test changes it step by step and the order of the
    // checks matters.
    void tagLineStyle()
    {
        ScopeFrame f = baseFrame();
        AircraftState own = aircraftAt("OWN", 0, 0);
        own.assignedAltFt = 12000;
        AircraftState due = aircraftAt("DUE", 1, 0);
        // The word "selected" stores DUE as the frame's selection, which lasts until the test
        // assigns SEL further down.
        apply(due, f, "handoffDue selected");
        AircraftState late = aircraftAt("LATE", 2, 0);
        apply(late, f, "overdue");
        AircraftState sel = aircraftAt("SEL", 3, 0);
        apply(sel, f, "other");
        AircraftState conflict = aircraftAt("CON", 4, 0);
        AircraftState plain = aircraftAt("PLAIN", 5, 0);
        apply(plain, f, "other");
        AircraftState fin = aircraftAt("FIN", 6, 0);
        apply(fin, f, "inherited conflictNow");
        f.aircraft = {own, due, late, sel, conflict, plain, fin, aircraftAt("ZZZ1", 20, 0)};
        // Added by hand because this aircraft is not passed through apply. With 30 s to go it is a
        // conflict ahead, so its colour is the warning one and not the danger one.
        f.alerts.conflicts.append({"CON", "ZZZ1", 30.0});
        const QColor tint = f.style.tint();

        // Captures the frame by reference and rebuilds the target on each call, so the later
        // changes of selection and the aircraft appended near the end take effect.
        auto lines = [&](const QString &id) { return f.tagLines(*targetOf(f, id)); };
        // Own: callsign medium 11 in the tint, data regular 11, type line 10 at 0.75.
        auto l = lines("OWN");
        QCOMPARE(l[0].runs[0].size, 11.0);
        QVERIFY(l[0].runs[0].medium);
        QCOMPARE(l[0].runs[0].color, tint);
        QVERIFY(!l[1].runs[0].medium);
        QCOMPARE(l[1].runs[0].size, 11.0);
        QCOMPARE(l[2].runs[0].size, 10.0);
        QCOMPARE(l[2].runs[0].color, opaque(tint, 0.75));
        // Hand-off due beats being selected; overdue is red.
        QCOMPARE(lines("DUE")[0].runs[0].color, ScopeTheme::warning);
        QCOMPARE(lines("LATE")[0].runs[0].color, ScopeTheme::danger);
        // Another sector's plain aircraft: 9.5 in slate, its third line at 0.85.
        l = lines("PLAIN");
        QCOMPARE(l[0].runs[0].size, 9.5);
        QCOMPARE(l[0].runs[0].color, ScopeTheme::slate);
        QCOMPARE(l[2].runs[0].color, opaque(ScopeTheme::slate, 0.85));
        // The third line is one point below the tag's base size: 9.5 gives 8.5 here, just as 11
        // gives 10 for own traffic.
        QCOMPARE(l[2].runs[0].size, 8.5);
        // Selected: callsign in the text colour at 11 — unless in conflict, then the target colour.
        f.selectedId = "SEL";
        QCOMPARE(lines("SEL")[0].runs[0].color, ScopeTheme::text);
        QCOMPARE(lines("SEL")[0].runs[0].size, 11.0);
        f.selectedId = "CON";
        l = lines("CON");
        QCOMPARE(l[0].runs[0].color, ScopeTheme::warning);
        QCOMPARE(l[0].runs[1].color, ScopeTheme::warning);
        QVERIFY(l[0].runs[1].medium);
        // Inherited in conflict: AUTO two points smaller in the target colour, CA in red.
        l = lines("FIN");
        // The runs come in the order callsign, AUTO, CA, and each marker brings its own leading
        // blanks, so the line reads "FIN AUTO  CA".
        QCOMPARE(l[0].runs[1].text, " AUTO");
        QCOMPARE(l[0].runs[1].size, 9.0);
        QCOMPARE(l[0].runs[1].color, ScopeTheme::danger);
        QCOMPARE(l[0].runs[2].text, "  CA");
        // Coordination line in caution, one point smaller.
        AircraftState coord = aircraftAt("CO", 7, 0);
        apply(coord, f, "coordination");
        f.aircraft.append(coord);
        // Index 3 is the line after the usual three, so this holds only while the tag is at full
        // detail.
        QCOMPARE(lines("CO")[3].runs[0].color, ScopeTheme::caution);
        QCOMPARE(lines("CO")[3].runs[0].size, 10.0);
    }

    // The hand-off state is looked at before lateness: the rejected and offered rows are overdue
    // as well but keep their own look. Overdue shows only when no state is set.
    void badges_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("fill");
        // now = 0: the offered pulse is at 0.45, the overdue one at 0.6.
        QTest::newRow("accepted") << "accepted" << false << "✓ SCT" << ScopeTheme::good << 0.2;
        QTest::newRow("rejected") << "rejected" << true << "✗ SCT" << ScopeTheme::danger << 0.25;
        // The pulse scales the fill as well as the colour: 0.2 × 0.45 = 0.09 here, and 0.25 × 0.6
        // = 0.15 in the overdue row.
        QTest::newRow("offered") << "offered" << true << "HO SCT" << opaque(ScopeTheme::warning, 0.45) << 0.09;
        QTest::newRow("overdue") << "" << true << "HO SCT" << opaque(ScopeTheme::danger, 0.6) << 0.15;
        QTest::newRow("due") << "" << false << "HO SCT" << ScopeTheme::warning << 0.2;
    }
    void badges()
    {
        QFETCH(QString, state);
        QFETCH(bool, overdue);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QFETCH(double, fill);
        ScopeFrame f = baseFrame();
        AircraftState a = aircraftAt("A1", 0, 0);
        a.handoffDue = true;
        a.handoffState = state;
        // nextSectorId is left unset, so the code on the badge has to come from the receiver named
        // here.
        a.handoffTo = "NEXT";
        a.overdueSec = overdue ? 30 : 0;
        f.aircraft = {a};
        const auto b = f.badges(*targetOf(f, "A1"));
        QCOMPARE(b.size(), 1);
        QCOMPARE(b[0].text, text);
        QCOMPARE(b[0].color.rgb(), color.rgb());
        QVERIFY(std::abs(b[0].color.alphaF() - color.alphaF()) < 1e-3);
        QVERIFY(std::abs(b[0].fill - fill) < 1e-9);
        QVERIFY(!b[0].outlined);
    }

    // A hand-off and a point-out can be under way together. The hand-off badge comes first, and
    // the point-out badge is told apart by an outline with no fill.
    void pointOutBadgeIsOutlinedAndLast()
    {
        ScopeFrame f = baseFrame();
        AircraftState a = aircraftAt("A1", 0, 0);
        apply(a, f, "handoffDue pointedOut");
        AircraftState b = aircraftAt("B2", 1, 0);
        apply(b, f, "other offered");
        f.aircraft = {a, b};
        const auto badges = f.badges(*targetOf(f, "A1"));
        QCOMPARE(badges.size(), 2);
        QCOMPARE(badges[1].text, "PO SCT");
        QVERIFY(badges[1].outlined);
        QCOMPARE(badges[1].fill, 0.0);
        QCOMPARE(badges[1].color, ScopeTheme::caution);
        // Someone else's offer carries no badge: it is in the third line.
        QVERIFY(f.badges(*targetOf(f, "B2")).isEmpty());
    }

    // The predicted point is in plane coordinates, in NM, and not in screen points. Heading 90 is
    // east, so the movement is all in x: 6 NM a minute for 2 minutes gives (12, 0).
    void predictedTrackLine()
    {
        ScopeFrame f = baseFrame();
        AircraftState a = aircraftAt("A1", 0, 0);
        a.hdgDeg = 90;
        a.iasKts = 300;
        a.altFt = 10000; // 300 kt raised 20 %: 360 kt, 6 NM a minute
        f.aircraft = {a};
        f.ptlMin = 2;
        const auto t = targetOf(f, "A1");
        const QPointF p = f.predictedPoint(*t);
        QVERIFY(std::abs(p.x() - 12) < 1e-9 && std::abs(p.y()) < 1e-9);
        QVERIFY(ScopeFrame::predicted(*t));
    }
};

} // namespace tst_scopeframe

// Runs the tests with a QCoreApplication only, so they need no display, and code that requires a
// QGuiApplication must stay out of them. The .moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_scopeframe::ScopeFrameTest)
#include "tst_scopeframe.moc"
