// The radar tools over the scope, and the scope framing the airspace again when what defines
// it changes.

#include "scope/ScopeFixture.h"

#include "engine/MissionController.h"
#include "engine/SeatFixture.h"
#include "missions/CoachCard.h"
#include "missions/MissionOverlay.h"
#include "radar/ScopeRenderer.h"
#include "radar/ScopeSettings.h"
#include "scope/FaceButton.h"
#include "scope/RadarTools.h"
#include "scope/ScopeCanvas.h"
#include "scope/ScopeMoreMenu.h"
#include "scope/ScopeToolbar.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// The cast gives null when the screen's column is not a RadarTools, which ptlKey checks before it
// uses the result.
RadarTools *toolsOf(ScopeScreen &s)
{
    return qobject_cast<RadarTools *>(s.radarTools());
}

// Clicks a key as the player would, and needs it on show first. A failed QVERIFY in a helper
// returns from the helper alone: the test is marked failed, but the caller runs on. click()
// delivers its signal before it returns, so callers read the new label or camera on the next line.
void press(RadarTools *tools, const char *key)
{
    FaceButton *b = tools->key(QString::fromLatin1(key));
    QVERIFY(b && b->isVisible());
    b->click();
}

// The camera a framing gives, the screen's camera left as it was.
ScopeCamera framed(ScopeScreen &s)
{
    // frameAirspace() works from the screen's present state, so call this after the action under
    // test: the result is what a framing gives with the settings, panels and size as they stand
    // then. Putting the old camera back keeps the check from changing the view it checks.
    const ScopeCamera before = s.camera();
    s.frameAirspace();
    const ScopeCamera framed = s.camera();
    s.setCamera(before);
    return framed;
}

// Stands for a zoom and pan of the player's own. The tests rely on no framing giving exactly this
// camera: still equal to it means nothing was framed.
const ScopeCamera kPlayersView{{17, -9}, 11.5, 80};

} // namespace

// Each test and each data row builds its own ScopeFixture, and with it the session and store it
// works on. A slot ending in _data fills the table from which Qt Test runs the slot of the same
// name, once per row.
class TestRadarTools : public QObject
{
    Q_OBJECT

private slots:
    void ptlKey_data();
    void ptlKey();
    void tagsKeyFollowsTheSettings();
    void zoomStopsAtTheBounds_data();
    void zoomStopsAtTheBounds();
    void wideAndReset();
    void sectorNamesKeepOffTheTools_data();
    void sectorNamesKeepOffTheTools();
    void resetInset_data();
    void resetInset();
    void coachCardKeptClearWhileAMissionRuns();
    void leftOutWhileThe3DViewStandsIn();
    void reframe_data();
    void reframe();
    void nothingMovesForTheValuesAtFirstShow();
};

void TestRadarTools::ptlKey_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QStringList>("labels"); // shown, then after each press
    // Six labels mean five presses: 2, 3, 4, 5, then OFF, then 1. The cycle wraps from the longest
    // line through off to the shortest.
    QTest::newRow("default 2") << QVariant() << QStringList{"2 MIN", "3 MIN", "4 MIN", "5 MIN", "OFF", "1 MIN"};
    QTest::newRow("5 turns off") << QVariant(5) << QStringList{"5 MIN", "OFF", "1 MIN"};
    // Out of range reads as the nearest end, so the key, the menu and the picture agree.
    QTest::newRow("stored 7") << QVariant(7) << QStringList{"5 MIN", "OFF"};
    // Below the range reads as 0, which the key shows as OFF, so the first press gives 1 and not
    // -2.
    QTest::newRow("stored -3") << QVariant(-3) << QStringList{"OFF", "1 MIN"};
}

void TestRadarTools::ptlKey()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, labels);
    ScopeFixture f;
    // Stored before make(), so the first label read already comes from this value.
    if (stored.isValid())
        f.env.store.setValue(ScopeSettings::kPtlKey, stored);
    ScopeScreen &s = f.make();
    RadarTools *tools = toolsOf(s);
    QVERIFY(tools);
    FaceButton *ptl = tools->key(QStringLiteral("ptl"));
    QCOMPARE(ptl->faceText(), QStringLiteral("PTL"));
    // The More menu marks the same length.
    auto *more = s.toolbar()->findChild<ScopeMoreMenu *>(QStringLiteral("more"));
    // The item's name is made from ptlMin(), so for a stored 7, read as 5, this looks up "ptl5"
    // and wants that one marked.
    QVERIFY(more->item(QStringLiteral("ptl%1").arg(s.settings().ptlMin()))->isChecked());
    // Clamping belongs to the reading: a stored 7 is shown as 5 but stays 7 in the store until a
    // press writes a new length.
    if (stored.isValid())
        QCOMPARE(f.env.store.value(ScopeSettings::kPtlKey), stored); // left alone until changed
    // Index 0 is the label before any press; each later label is read after one more press, so n
    // labels take n - 1 presses.
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (i > 0)
            press(tools, "ptl");
        QCOMPARE(ptl->secondLine(), labels[i]);
    }
    // Turns the last label back into the stored number: "OFF" is 0, "1 MIN" is 1. One character is
    // enough because the lengths end at 5.
    const qint64 last = labels.last() == u"OFF" ? 0 : labels.last().left(1).toLongLong();
    // The fallback of -1 keeps a key that was never written from passing as OFF, which is stored
    // as 0.
    QCOMPARE(f.env.store.intValue(ScopeSettings::kPtlKey, -1), last);
}

void TestRadarTools::tagsKeyFollowsTheSettings()
{
    ScopeFixture f;
    ScopeScreen &s = f.make();
    RadarTools *tools = toolsOf(s);
    FaceButton *tags = tools->key(QStringLiteral("tags"));
    QCOMPARE(tags->faceText(), QStringLiteral("TAGS"));
    // Starts with the label before a press, so three presses give four entries and the last shows
    // the cycle closing.
    QStringList seen{tags->secondLine()};
    for (int i = 0; i < 3; ++i) {
        press(tools, "tags");
        seen.append(tags->secondLine());
    }
    // Focus goes to full, never to calm.
    QCOMPARE(seen, (QStringList{"FOCUS", "FULL", "CALM", "FOCUS"}));
    QCOMPARE(f.env.store.stringValue(ScopeSettings::kDensityKey), QStringLiteral("focus"));

    // A menu's choice shows on the key at once.
    s.toolbar()->findChild<ScopeMoreMenu *>(QStringLiteral("more"))->item(QStringLiteral("tagsCalm"))->trigger();
    QCOMPARE(f.env.store.stringValue(ScopeSettings::kDensityKey), QStringLiteral("calm"));
    QCOMPARE(tags->secondLine(), QStringLiteral("CALM"));
}

void TestRadarTools::zoomStopsAtTheBounds_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("expected");
    // One press multiplies or divides the scale by 1.4. From 60 that gives 84, held at 80; from
    // 0.7 it gives 0.5, held at 0.6. The rows from 10 and 14 stay inside the bounds and show the
    // plain step.
    QTest::newRow("in from 60 stops at 80") << 60.0 << "zoomIn" << 80.0;
    QTest::newRow("in from 10") << 10.0 << "zoomIn" << 14.0;
    QTest::newRow("out from 0.7 stops at 0.6") << 0.7 << "zoomOut" << 0.6;
    QTest::newRow("out from 14") << 14.0 << "zoomOut" << 10.0;
}

void TestRadarTools::zoomStopsAtTheBounds()
{
    QFETCH(double, scale);
    QFETCH(QString, key);
    QFETCH(double, expected);
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make();
    // The third value is the camera's maxScale, so the upper bound of 80 that the rows expect is
    // set here. The centre is off the origin so that a zoom which moved it would show.
    s.setCamera({{3, 4}, scale, 80});
    press(toolsOf(s), qPrintable(key));
    // Compared with a tolerance, since steps of 1.4 are not exact in binary floating point.
    QVERIFY(qFuzzyCompare(s.camera().scale, expected));
    QCOMPARE(s.camera().center, QPointF(3, 4)); // the point under the centre stays
}

void TestRadarTools::wideAndReset()
{
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make();
    RadarTools *tools = toolsOf(s);
    FaceButton *wide = tools->key(QStringLiteral("wide"));
    // The camera of the first framing, kept as the reference that RESET and a second WIDE must
    // give back exactly, centre as well as scale.
    const ScopeCamera focused = s.camera();
    QVERIFY(!wide->lit());

    press(tools, "wide");
    QVERIFY(wide->lit());
    QVERIFY(!s.settings().focusView());
    QCOMPARE(f.env.store.value(ScopeSettings::kFocusKey), QVariant(false));
    // The scale is screen pixels per map unit, so a larger area in the same window means a smaller
    // scale.
    QVERIFY(s.camera().scale < focused.scale); // the wide box is larger

    press(tools, "reset");
    QVERIFY(!wide->lit());
    QVERIFY(s.settings().focusView());
    QCOMPARE(s.camera(), focused);

    // Twice WIDE is where it started; RESET in the focused view stays there.
    press(tools, "wide");
    // WIDE is a toggle: its second press turns the focused view on again and frames it, which is
    // why the whole camera equals the first one.
    press(tools, "wide");
    QCOMPARE(s.camera(), focused);
    press(tools, "reset");
    QCOMPARE(s.camera(), focused);
    QVERIFY(!wide->lit());
}

void TestRadarTools::sectorNamesKeepOffTheTools_data()
{
    QTest::addColumn<bool>("wide");
    QTest::newRow("focus view") << false;
    QTest::newRow("wide view") << true;
}

// Seat labels on a close grid over the whole map and bands along long edges through it: the
// names land wherever the map has room, never on the keys over the radar.
void TestRadarTools::sectorNamesKeepOffTheTools()
{
    QFETCH(bool, wide);
    ScopeFixture f;
    const NMProjection p = fixtureMap()->projection;
    // Turns nautical miles east (x) and north (y) of the projection's origin into a [lat, lon]
    // pair. A degree of latitude is 60 miles, so y = 60 gives lat0 + 1; a degree of longitude is
    // shorter by cosLat0, hence the division.
    const auto latLon = [&p](double x, double y) { return QJsonArray{p.lat0 + y / 60, p.lon0 + x / (60 * p.cosLat0)}; };
    QJsonArray labels;
    // 61 rows, 4 miles apart, of 41 columns, 8 miles apart, make 2501 labels. The grid is this
    // dense so that names compete for the space around the keys at either scale.
    for (int y = -120; y <= 120; y += 4)
        for (int x = -160; x <= 160; x += 8)
            labels.append(QJsonObject{{"pos", latLon(x, y)}, {"text", "Sector"}, {"sub", "SFC-130"}, {"mine", true}});
    QJsonArray volumes;
    for (int i = 0; i < 10; ++i) {
        // The ten bands run from y = -100 to y = 80, 20 miles apart, each a line from 200 miles
        // west to 200 miles east.
        const double y = -100 + i * 20;
        volumes.append(QJsonObject{{"pts", QJsonArray{latLon(-200, y), latLon(200, y)}},
                                   {"band", QStringLiteral("Band %1 SFC-130").arg(i)},
                                   {"inner", QJsonArray{true, true}}});
    }
    // The answer must be in place before refreshSeatMarks() asks the core for it.
    f.env.core.answer(CoreCall::seatMarks, QString::fromUtf8(QJsonDocument(QJsonObject{{"labels", labels}, {"volumes", volumes}})
                                                                 .toJson(QJsonDocument::Compact)));
    f.work({});
    f.session->refreshSeatMarks();
    // The marks arrive later, through the event loop. Waiting for the full count means the screen
    // is made with the whole grid in hand.
    QTRY_COMPARE_WITH_TIMEOUT(f.session->seatMarks().labels.size(), labels.size(), 10000);
    ScopeScreen &s = f.make({1380, 860});
    // The renderer fills sectorNames() as it draws, so the test waits for a frame that has placed
    // a good number of them.
    QTRY_VERIFY_WITH_TIMEOUT(s.renderer().sectorNames().size() > 10, 10000);
    if (wide) {
        // The names of a frame of the wide view, which frames the map anew.
        const QList<QRectF> focused = s.renderer().sectorNames();
        press(toolsOf(s), "wide");
        // Until a new frame is drawn the list still holds the focused view's names, so a changed
        // list is the sign that the wide view's names are there to check.
        QTRY_VERIFY_WITH_TIMEOUT(s.renderer().sectorNames() != focused, 10000);
    }
    QWidget *tools = s.radarTools();
    QWidget *canvas = s.canvas();
    // The names are in the canvas's coordinates while the tools have their own parent, so the
    // column's corner goes through the screen to the canvas before the two are compared.
    const QRectF keys(QRectF(canvas->mapFrom(&s, tools->mapTo(&s, QPoint(0, 0))), QSizeF(tools->size())));
    // Keeps the loop below from passing for want of names near the keys: at least one must share
    // their rows and start within 120 pixels of their right edge. With keys ending at x = 60, that
    // is a left edge from 60 up to, but not including, 180.
    bool besideTheKeys = false;
    for (const QRectF &name : s.renderer().sectorNames()) {
        QVERIFY2(!name.intersects(keys), qPrintable(QStringLiteral("a name at %1,%2 %3x%4 on the keys")
                                                        .arg(name.x()).arg(name.y()).arg(name.width()).arg(name.height())));
        besideTheKeys = besideTheKeys || (name.top() < keys.bottom() && name.bottom() > keys.top() && name.left() >= keys.right()
                                          && name.left() < keys.right() + 120);
    }
    QVERIFY2(besideTheKeys, "the grid reaches the keys' rows: some name sits right beside them");
}

void TestRadarTools::resetInset_data()
{
    QTest::addColumn<bool>("sidePanel");
    QTest::addColumn<bool>("relief");
    QTest::addColumn<bool>("inset");
    QTest::newRow("neither: the full width") << false << false << false;
    QTest::newRow("side panel") << true << false << true;
    QTest::newRow("relief briefing") << false << true << true;
    QTest::newRow("both") << true << true << true;
}

void TestRadarTools::resetInset()
{
    QFETCH(bool, sidePanel);
    QFETCH(bool, relief);
    QFETCH(bool, inset);
    ScopeFixture f;
    f.work({});
    if (relief)
        f.session->setReliefUntilSec(500);
    ScopeScreen &s = f.make();
    if (sidePanel)
        s.setSide(SidePanel::radio);
    // The work is framed left of the column standing at the right.
    const ScopeLayout::Placed placed = s.placed();
    QCOMPARE(!placed.side.isEmpty(), inset);
    // The edge the work must stop at: the left side of the column when one stands there, otherwise
    // the screen's own width.
    const int right = inset ? placed.side.left() : s.width();
    // Bounds the gap from both sides. With the edge at 1000 the work must end between 941 and 999:
    // short of the column, yet without wasting 60 pixels or more.
    QVERIFY2(placed.work.right() < right && placed.work.right() > right - 60, qPrintable(QString::number(placed.work.right())));
    // Each key starts from the player's view, so the second can't pass on the first one's framing.
    // framed() runs after the press because "wide" also changes which area is framed.
    for (const char *key : {"reset", "wide"}) {
        s.setCamera(kPlayersView);
        press(toolsOf(s), key);
        QCOMPARE(s.camera(), framed(s));
    }
}

// The mission's aircraft were framed under the coach card at the top right.
void TestRadarTools::coachCardKeptClearWhileAMissionRuns()
{
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make();
    // The card's own width plus its trailing gap on both sides, which is the strip the framing has
    // to leave free.
    const double card = CoachCard::cardWidth + 2.0 * MissionOverlay::coachTrailing;
    MissionController &missions = f.session->missions();
    // Builds a run's status as JSON, with the state as its one variable part; the test moves the
    // mission along by applying these.
    const auto status = [](const char *state) {
        return QStringLiteral(R"({"missionId":"m1","state":"%1","stepIndex":0,"elapsedSec":0,"timeLimitSec":600,)"
                              R"("goals":[],"mistakes":{},"hintsUsed":0,"stars":0,"reason":"","log":[]})")
            .arg(QLatin1String(state));
    };
    missions.start(QStringLiteral("m1"));
    missions.applyStatus(status("briefing"));
    s.setCamera(kPlayersView);
    // The right edge while the briefing shows and no card stands, kept to compare with the
    // narrower and the restored work area.
    const int open = s.placed().work.right();
    missions.applyStatus(status("running"));
    // The further 1 is there because QRect::right() is the last pixel inside, left + width - 1.
    // For a screen 1000 wide, a strip of 300 and a spacing of 8, the edge is 1000 - 300 - 1 - 8 =
    // 691.
    QCOMPARE(s.placed().work.right(), s.width() - int(card) - 1 - ScopeLayout::spacing);
    QVERIFY(s.placed().work.right() < open);
    QCOMPARE(s.camera(), framed(s));
    // Reset keeps clear of it too, while it shows.
    s.setCamera(kPlayersView);
    press(toolsOf(s), "reset");
    QCOMPARE(s.camera(), framed(s));
    // A status of the same run frames nothing again: the player's view stays.
    s.setCamera(kPlayersView);
    // One second has passed, so this status differs from the last one, but the state is still
    // "running": framing follows the card's coming and going, not each status.
    missions.applyStatus(status("running").replace(QStringLiteral(R"("elapsedSec":0)"), QStringLiteral(R"("elapsedSec":1)")));
    QCOMPARE(s.camera(), kPlayersView);
    // The verdict takes the card away: the whole width again.
    missions.applyStatus(status("passed"));
    // Back at the edge measured during the briefing, so the strip kept for the card is given up in
    // full.
    QCOMPARE(s.placed().work.right(), open);
    QCOMPARE(s.camera(), framed(s));
}

void TestRadarTools::leftOutWhileThe3DViewStandsIn()
{
    ScopeFixture f;
    // Set before make(), and true for KSAN alone, the airport the tower seat below belongs to.
    f.tower3dAvailable = [](const QString &icao) { return icao == u"KSAN"; };
    f.session->setMap(fixtureMap());
    seat::take(*f.session, QStringLiteral("TWR"));
    ScopeScreen &s = f.make();
    QVERIFY(s.radarTools()->isVisible());
    // The controller exists just while the 3D view is on: it is null here, made by
    // setTower3dOn(true) and gone again after the seat changes.
    QVERIFY(!s.tower3d());
    s.setTower3dOn(true);
    QVERIFY(s.tower3dShown());
    QVERIFY(!s.radarTools()->isVisible());
    QVERIFY(s.tower3d());
    QCOMPARE(s.tower3d()->icao(), QStringLiteral("KSAN"));
    // The page stands in place of the ground radar, and a pick in it selects on the scope.
    QWidget *layer = s.findChild<QWidget *>(QStringLiteral("tower3dLayer"));
    QVERIFY(layer && layer->isVisible());
    // The layer covers the whole screen, so the canvas below it is hidden and not merely overlaid.
    QCOMPARE(layer->geometry(), s.rect());
    QVERIFY(!s.canvas()->isVisible());
    if (!f.session->aircraft().isEmpty()) {
        const AircraftState first = f.session->aircraft().first();
        // The page names an aircraft by its callsign, while the screen's selection holds the id;
        // nullopt from the page clears the selection.
        s.tower3d()->onSelect(first.callsign);
        QCOMPARE(s.selectedId(), std::optional(first.id));
        s.tower3d()->onSelect(std::nullopt);
        QCOMPARE(s.selectedId(), std::nullopt);
    }
    // An approach seat has no 3D view: the column is back, the controller gone.
    seat::take(*f.session, QStringLiteral("ME"));
    // The 3D view was never switched off by hand: taking the other seat is enough to end it and
    // bring the radar and its keys back.
    QVERIFY(!s.tower3dShown());
    QVERIFY(s.radarTools()->isVisible());
    QVERIFY(!s.tower3d());
    QVERIFY(s.canvas()->isVisible());
}

// ---- Re-framing -----------------------------------------------------------------------------

void TestRadarTools::reframe_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("relief");
    QTest::addColumn<bool>("sidePanel");
    // Four triggers, each with and without the relief briefing and the side panel, make 16 rows,
    // named like "ring, relief, side panel".
    for (const char *trigger : {"sectors", "ring", "airport", "size"}) {
        for (bool relief : {false, true}) {
            for (bool side : {false, true}) {
                QTest::addRow("%s%s%s", trigger, relief ? ", relief" : "", side ? ", side panel" : "")
                    << QString::fromLatin1(trigger) << relief << side;
            }
        }
    }
}

// A change frames again and the player's own zoom and pan are gone; the frame keeps clear of
// the relief briefing and a side panel as they stand.
void TestRadarTools::reframe()
{
    QFETCH(QString, trigger);
    QFETCH(bool, relief);
    QFETCH(bool, sidePanel);
    ScopeFixture f;
    // The airport trigger needs a ground seat with a surface map; the other three need a held
    // sector, so the setup below splits on this.
    const bool airport = trigger == u"airport";
    f.env.core.answer(CoreCall::focusRing, [](const CoreArgs &) -> CoreAnswer {
        return QStringLiteral(R"({"lat":33.9,"lon":-118.2,"radiusNm":25})");
    });
    f.env.core.answer(CoreCall::surfaceMap, [](const CoreArgs &args) -> CoreAnswer {
        const QString icao = FakeCoreRuntime::text(args, 0);
        // An airport other than KSAN gets the second position, so the map really moves when the
        // ground seat's field becomes KLAX.
        const double lat = icao == u"KSAN" ? 32.73 : 33.94;
        const double lon = icao == u"KSAN" ? -117.19 : -118.41;
        return seat::surfaceLayoutJson(icao, lat, lon);
    });
    f.session->setMap(fixtureMap());
    f.session->setWorldTimeSec(100);
    if (airport) {
        seat::take(*f.session, QStringLiteral("GND"));
        // The first surface map must be in before the screen is made; otherwise the trigger would
        // test a first arrival and not a change of airport.
        f.session->refreshSurface();
        settle();
        QVERIFY(f.session->surface());
    } else {
        f.session->setMySectorIds({QStringLiteral("SCT1")});
    }
    // The world clock stands at 100, so a relief until 500 is still running throughout the test.
    if (relief)
        f.session->setReliefUntilSec(500);
    ScopeScreen &s = f.make();
    if (sidePanel)
        s.setSide(SidePanel::charts);
    // Set last, after the side panel has opened, so that a camera which differs from it later was
    // moved by the trigger.
    s.setCamera(kPlayersView);

    if (trigger == u"sectors") {
        f.session->setMySectorIds({QStringLiteral("SCT1"), QStringLiteral("SCT2")});
    } else if (trigger == u"ring") {
        f.session->refreshFocusRing(f.session->mySectorIds());
        settle();
        QVERIFY(f.session->focusRing());
    } else if (trigger == u"airport") {
        // Works on a copy of the catalog in which the same seat, GND, has another field: the seat
        // stays, and what changes is the airport whose surface is loaded.
        Catalog c = seat::catalog();
        c.sectors[QStringLiteral("GND")].fields = {QStringLiteral("KLAX")};
        f.session->setCatalog(c);
        f.session->refreshSurface();
        settle();
        QCOMPARE(f.session->surface()->icao, QStringLiteral("KLAX"));
    } else {
        s.resize(1200, 820);
    }
    // Checked apart from the next line: this shows that the trigger moved the camera, the next
    // that it moved it to the right place.
    QVERIFY(!(s.camera() == kPlayersView));
    QCOMPARE(s.camera(), framed(s));
}

void TestRadarTools::nothingMovesForTheValuesAtFirstShow()
{
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make();
    s.setCamera(kPlayersView);
    // The same values again, and the queued work of the first show: no framing.
    f.session->setMySectorIds({QStringLiteral("SCT1")});
    // Runs the work queued by the first show, which could otherwise frame after the player had
    // already moved the view.
    settle();
    QCOMPARE(s.camera(), kPlayersView);
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestRadarTools)
#include "tst_radartools.moc"
