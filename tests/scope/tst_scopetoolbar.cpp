// The scope toolbar and its More menu: which items show by seat, endpoint and width, what
// they read and what they send. Saves pictures into QF_SHOT_DIR when set.

#include "scope/ScopeFixture.h"
#include "common/Pictures.h"

#include "engine/RadioVoice.h"
#include "engine/SeatFixture.h"
#include "radar/ScopeSettings.h"
#include "scope/FaceButton.h"
#include "scope/RadarTools.h"
#include "scope/ScopeMoreMenu.h"
#include "scope/ScopeToolbar.h"
#include "theme/Theme.h"
#include "tower/XPlaneCabLauncher.h"
#include "tower/XPlaneTowerLauncher.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeZone>
#include <QtTest>

namespace {

using Layout = ScopeToolbar::Layout;
using Phase = XPlaneTowerLauncher::Phase;

// A launcher that records its starts and reports what the test sets.
class FakeLauncher : public XPlaneTowerLauncher
{
public:
    struct Start
    {
        QString icao;
        std::optional<QString> sector;
        std::optional<QUrl> url;
    };
    QList<Start> starts;
    bool canHandOff() const override { return true; }

protected:
    void handOff(const QString &icao, const std::optional<QString> &sector, const std::optional<QUrl> &url) override
    {
        starts.append({icao, sector, url});
        setPhase(Phase::working(QStringLiteral("Finding X-Plane…")));
    }
};

struct Bar : ScopeFixture
{
    FakeLauncher launcher;
    ScopeToolbar *bar = nullptr;

    Bar() { XPlaneTowerLauncher::install(&launcher); }
    ~Bar()
    {
        screen.reset();
        XPlaneTowerLauncher::install(nullptr);
    }

    // Holds `seat` ("ME", "TWR", "GND"; empty: watching) on the endpoint, 3D offered at KSAN.
    ScopeToolbar &open(const QString &seat, EngineEndpoint endpoint = EngineEndpoint::onDevice, int width = 2800)
    {
        tower3dAvailable = [](const QString &icao) { return icao == u"KSAN"; };
        session->setEndpoint(endpoint);
        session->setMap(fixtureMap());
        seat::take(*session, seat);
        make({width, 900});
        bar = qobject_cast<ScopeToolbar *>(screen->toolbar());
        if (!bar)
            qFatal("no toolbar");
        return *bar;
    }
    template<typename T = FaceButton>
    T *in(Layout layout, const QString &name) const
    {
        return bar->row(layout)->findChild<T *>(name);
    }
    bool shown(Layout layout, const QString &name) const
    {
        QWidget *w = bar->row(layout)->findChild<QWidget *>(name);
        return w && w->isVisibleTo(bar->row(layout));
    }
    // The toolbar at exactly `width`.
    void widen(int width) { screen->resize(width + 24, screen->height()); }
    int idealWidth(Layout layout) const { return bar->idealWidth(layout); }
};

// "SAN 270@12G19 · 27 · A2992" at the default variation.
AirportWeather sanDiegoWeather()
{
    AirportWeather w;
    w.wind = WindState{282, 12};
    w.gustKts = 19;
    w.runwaysInUse = QStringLiteral("27");
    w.altimeterInhg = 29.92;
    return w;
}

const QStringList kItems{"tile",        "positionName", "clock",        "speed0",      "speedMenu", "threeD",
                         "xplane",      "stripsWindow", "groundWindow", "finalWindow", "flights",   "vhf",
                         "radio",       "messages",     "charts",       "vfr",         "more"};

} // namespace

class TestScopeToolbar : public QObject
{
    Q_OBJECT

public:
    // The bar at each layout, the radar tools, the more menu and the scope under the bar.
    bool savePictures(const QString &dir);

private slots:
    void visibility_data();
    void visibility();
    void rowForWidth();
    void clockAndWeather();
    void badge_data();
    void badge();
    void badgeSitsPastTheCorner();
    void speeds_data();
    void speeds();
    void windowButtons_data();
    void windowButtons();
    void panelButtons();
    void oneTrafficList();
    void threeDAndCameras();
    void threeDStaysUnderThePointer();
    void xplane_data();
    void xplane();
    void xplaneFailureAlert();
    void noAlertForAnEarlierFailure();
    void engineTextsShowLiterally();
    void moreMenuContents_data();
    void moreMenuContents();
    void moreMenuFollowsTheModels();
    void radioVoicesOffFlushesAndStores();
    void storedJunkGivesDefaults();
};

// ---- What shows -----------------------------------------------------------------------------

void TestScopeToolbar::visibility_data()
{
    QTest::addColumn<QString>("seat");
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<int>("layout");
    QTest::addColumn<QStringList>("visible");
    // By seat, as the toolbar's table has it (3D offered and an X-Plane cab at KSAN).
    const QList<std::pair<const char *, QStringList>> seats{
        {"", {}},
        {"GND", {"threeD", "xplane", "stripsWindow", "messages"}},
        {"TWR", {"threeD", "xplane", "stripsWindow", "finalWindow", "messages"}},
        {"ME", {"stripsWindow", "messages", "charts"}},
    };
    for (const auto &[seat, bySeat] : seats) {
        for (EngineEndpoint::Value endpoint : EngineEndpoint::all) {
            for (Layout layout : {Layout::full, Layout::compact, Layout::tight}) {
                QStringList visible = QStringList{"tile", "positionName", "clock", "flights", "radio", "more"} + bySeat;
                if (endpoint != EngineEndpoint::online)
                    visible.append(layout == Layout::tight ? "speedMenu" : "speed0");
                if (layout != Layout::tight)
                    visible.append("vhf");
                visible.sort();
                QTest::addRow("%s %s %s", *seat ? seat : "watching", qPrintable(EngineEndpoint(endpoint).id()),
                              layout == Layout::full ? "full" : layout == Layout::compact ? "compact" : "tight")
                    << QString::fromLatin1(seat) << int(endpoint) << int(layout) << visible;
            }
        }
    }
}

void TestScopeToolbar::visibility()
{
    QFETCH(QString, seat);
    QFETCH(int, endpoint);
    QFETCH(int, layout);
    QFETCH(QStringList, visible);
    Bar b;
    b.open(seat, EngineEndpoint::Value(endpoint));
    QStringList seen;
    for (const QString &name : kItems) {
        if (b.shown(Layout(layout), name))
            seen.append(name);
    }
    seen.sort();
    QCOMPARE(seen, visible);
    QCOMPARE(b.in<QLabel>(Layout(layout), "positionName")->text(),
             seat.isEmpty() ? QStringLiteral("Watching") : b.session->myPosition()->label);
}

void TestScopeToolbar::rowForWidth()
{
    Bar b;
    ScopeToolbar &bar = b.open(QStringLiteral("TWR"));
    QCOMPARE(bar.layout(), Layout::full);
    const int full = b.idealWidth(Layout::full);
    const int compact = b.idealWidth(Layout::compact);
    QVERIFY(compact < full);
    QVERIFY(b.idealWidth(Layout::tight) < compact);

    const QList<std::pair<int, Layout>> widths{{full, Layout::full},        {full - 1, Layout::compact},
                                               {compact, Layout::compact},  {compact - 1, Layout::tight},
                                               {300, Layout::tight},        {full + 400, Layout::full}};
    for (const auto &[width, expected] : widths) {
        b.widen(width);
        QCOMPARE(bar.width(), width);
        QCOMPARE(bar.layout(), expected);
        QVERIFY(bar.row(expected)->isVisible());
        QCOMPARE(bar.row(expected)->geometry(), bar.rect());
    }

    // A row's content that grows chooses again without a resize.
    b.widen(full);
    QCOMPARE(bar.layout(), Layout::full);
    QSignalSpy switched(&bar, &ScopeToolbar::layoutChanged);
    QList<OpenPosition> positions = b.session->positions();
    for (OpenPosition &p : positions)
        if (p.id == u"P_TWR")
            p.label += QStringLiteral(" and Ground Control Combined");
    b.session->setPositions(positions);
    QCOMPARE(bar.layout(), Layout::compact);
    QCOMPARE(switched.count(), 1);
}

void TestScopeToolbar::clockAndWeather()
{
    Bar b;
    b.session = std::make_unique<EngineSession>(b.env.core, [&b] {
        SessionParts p = b.env.parts();
        p.calendarNow = [] { return QDateTime(QDate(2026, 1, 15), QTime(12, 0), QTimeZone("America/Los_Angeles")); };
        return p;
    }());
    ScopeToolbar &bar = b.open(QStringLiteral("TWR"));
    // Before the hello: the placeholders, and no weather without a report.
    QCOMPARE(b.in<QLabel>(Layout::full, "clock")->text(), QStringLiteral("--:--Z · --:-- PT"));
    QCOMPARE(b.in<QLabel>(Layout::compact, "clock")->text(), QStringLiteral("--:--Z"));
    QCOMPARE(b.in<QLabel>(Layout::tight, "clock")->text(), QStringLiteral("--:--Z"));
    QVERIFY(!b.shown(Layout::full, "weather"));

    ServerHello hello;
    hello.startMinuteOfDay = 480;
    b.session->setHello(hello);
    b.session->setWorldTimeSec(90);
    QCOMPARE(b.in<QLabel>(Layout::full, "clock")->text(), QStringLiteral("16:01Z · 08:01 PT"));
    QCOMPARE(b.in<QLabel>(Layout::compact, "clock")->text(), QStringLiteral("16:01Z"));

    b.session->setAirportWx({{QStringLiteral("KSAN"), sanDiegoWeather()}});
    for (Layout l : {Layout::full, Layout::compact})
        QCOMPARE(b.in<QLabel>(l, "weather")->text(), QStringLiteral("SAN 270@12G19 · 27 · A2992"));
    QVERIFY(b.shown(Layout::full, "weather"));
    QVERIFY(b.shown(Layout::compact, "weather"));
    QVERIFY(!b.shown(Layout::tight, "weather"));

    // The label is set only when its text changes: the same minute leaves it alone.
    QLabel *clock = b.in<QLabel>(bar.layout(), "clock");
    const QString before = clock->text();
    b.session->setWorldTimeSec(95);
    QCOMPARE(clock->text(), before);
}

void TestScopeToolbar::badge_data()
{
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("text"); // empty: no badge
    QTest::addColumn<bool>("amber");
    QTest::newRow("3 unread") << qint64(3) << false << "3" << false;
    QTest::newRow("12 unread") << qint64(12) << false << "9+" << false;
    QTest::newRow("10 unread") << qint64(10) << false << "9+" << false;
    QTest::newRow("only a request waits") << qint64(0) << true << "!" << true;
    QTest::newRow("2 unread and a request") << qint64(2) << true << "2" << true;
    QTest::newRow("nothing") << qint64(0) << false << "" << false;
}

void TestScopeToolbar::badge()
{
    QFETCH(qint64, unread);
    QFETCH(bool, waiting);
    QFETCH(QString, text);
    QFETCH(bool, amber);
    const auto badge = ScopeToolbar::messagesBadge(unread, waiting);
    QCOMPARE(badge.has_value(), !text.isEmpty());
    if (badge)
        QCOMPARE(*badge, (ScopeToolbar::Badge{text, amber}));
}

void TestScopeToolbar::badgeSitsPastTheCorner()
{
    Bar b;
    ScopeToolbar &bar = b.open(QStringLiteral("ME"));
    auto *badge = b.in<QWidget>(bar.layout(), "messagesBadge");
    QVERIFY(badge && !badge->isVisible());
    Landline l;
    l.seq = 4;
    l.fromSectorId = QStringLiteral("NB");
    l.text = QStringLiteral("Point out approved");
    l.outcome = QStringLiteral("message");
    b.session->messages().add(l, QStringLiteral("SAN Dep"));
    QVERIFY(badge->isVisible());
    for (Layout l : {Layout::full, Layout::compact, Layout::tight}) {
        b.widen(l == Layout::full ? 2600 : l == Layout::compact ? b.idealWidth(Layout::compact) : 900);
        QCOMPARE(bar.layout(), l);
        QWidget *row = bar.row(l);
        auto *mark = b.in<QWidget>(l, "messagesBadge");
        const QRect button = b.in(l, "messages")->geometry();
        QVERIFY(mark->isVisible());
        QCOMPARE(mark->geometry().right(), button.right() + 6);
        QCOMPARE(mark->geometry().top(), button.top() - 6);
        QVERIFY(mark->width() >= 18 && mark->height() == 18);
        QVERIFY(row->rect().contains(mark->geometry())); // nothing clipped
    }
    // Giving the position back takes the badge with the button.
    seat::take(*b.session, QString());
    QVERIFY(!b.in<QWidget>(bar.layout(), "messagesBadge")->isVisible());
}

void TestScopeToolbar::speeds_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("lit");       // the lit key, empty: none
    QTest::addColumn<QString>("tightFace"); // empty: the pause glyph
    QTest::newRow("paused") << 0.0 << "speed0" << "";
    QTest::newRow("1x") << 1.0 << "speed1" << "1×";
    QTest::newRow("2x") << 2.0 << "speed2" << "2×";
    QTest::newRow("4x") << 4.0 << "speed4" << "4×";
    // The fastest the world runs, as the lobby may have chosen it.
    QTest::newRow("8x") << 8.0 << "speed8" << "8×";
    QTest::newRow("1.5 lights nothing") << 1.5 << "" << "1×";
    QTest::newRow("not a number") << qQNaN() << "" << "—×";
    QTest::newRow("beyond any integer") << 1e30 << "" << "—×";
}

void TestScopeToolbar::speeds()
{
    QFETCH(double, speed);
    QFETCH(QString, lit);
    QFETCH(QString, tightFace);
    Bar b;
    b.open(QStringLiteral("ME"));
    b.session->setSimSpeedField(speed);
    QStringList litKeys;
    for (const char *k : {"speed0", "speed1", "speed2", "speed4", "speed8"})
        if (b.in(Layout::full, k)->lit())
            litKeys.append(k);
    QCOMPARE(litKeys, lit.isEmpty() ? QStringList() : QStringList{lit});
    FaceButton *menu = b.in(Layout::tight, "speedMenu");
    QCOMPARE(menu->faceText(), tightFace);
    QCOMPARE(menu->shown(), tightFace.isEmpty() ? QStringLiteral("pause.fill") : tightFace);
    QStringList checked;
    for (QAction *a : menu->menu()->actions())
        if (a->isChecked())
            checked.append(a->text());
    QCOMPARE(checked.size(), lit.isEmpty() ? 0 : 1);

    // Pressing the lit key sends its speed again; the picker sends its choice.
    if (!lit.isEmpty()) {
        b.in(Layout::full, lit)->click();
        const double v = lit.mid(5).toDouble();
        QCOMPARE(sentLocal(b.env.core).last(), jsonObject(QStringLiteral(R"({"localControl":{"setSpeed":%1}})").arg(v)));
        QCOMPARE(b.session->simSpeed(), v);
    }
    menu->menu()->actions().at(3)->trigger();
    QCOMPARE(sentLocal(b.env.core).last(), jsonObject(QStringLiteral(R"({"localControl":{"setSpeed":4}})")));
}

void TestScopeToolbar::windowButtons_data()
{
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("strips closed") << "ME" << "stripsWindow" << "strips" << false << "Strips ↗"
                                   << "Open the flight strips in its own window";
    QTest::newRow("strips open") << "ME" << "stripsWindow" << "strips" << true << "Strips ↙"
                                 << "Close the flight strips window";
    QTest::newRow("final closed") << "TWR" << "finalWindow" << "final-radar" << false << "Final ↗"
                                  << "Open the final approach radar in its own window";
    QTest::newRow("ground open") << "TWR" << "groundWindow" << "ground-radar" << true << "Ground ↙"
                                 << "Close the ground radar window";
}

void TestScopeToolbar::windowButtons()
{
    QFETCH(QString, seat);
    QFETCH(QString, button);
    QFETCH(QString, id);
    QFETCH(bool, open);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    Bar b;
    QStringList asked;
    b.shared.setWindowActions([&asked](const QString &w) { asked.append("open " + w); },
                              [&asked](const QString &w) { asked.append("close " + w); });
    b.open(seat);
    b.screen->setTower3dOn(true); // the ground radar's button shows while the 3D view stands in
    b.shared.setOnScreen(id, open);
    FaceButton *full = b.in(Layout::full, button);
    QVERIFY(full->isVisibleTo(b.bar->row(Layout::full)));
    QCOMPARE(full->faceText(), text);
    QCOMPARE(full->toolTip(), tip);
    QCOMPARE(full->lit(), open);
    FaceButton *compact = b.in(Layout::compact, button);
    QVERIFY(compact->faceText().isEmpty());
    QVERIFY(!compact->symbol().isEmpty());
    // The flag decides; the toolbar never writes it.
    full->click();
    QCOMPARE(asked, QStringList{(open ? "close " : "open ") + id});
    QCOMPARE(b.shared.onScreen(id), open);
    b.shared.setOnScreen(id, !open);
    QCOMPARE(full->lit(), !open);
}

void TestScopeToolbar::panelButtons()
{
    Bar b;
    b.open(QStringLiteral("ME"), EngineEndpoint::onDevice, 1400);
    ScopeScreen &s = *b.screen;
    FaceButton *flights = b.in(Layout::full, "flights");
    QCOMPARE(flights->faceText(), QStringLiteral("Flights"));
    QCOMPARE(b.in(Layout::compact, "flights")->symbol(), QStringLiteral("list.bullet"));
    QVERIFY(flights->lit()); // open by default in a wide window
    flights->click();
    QVERIFY(!s.trafficOpen());
    QVERIFY(!flights->lit());
    QCOMPARE(b.env.store.value(ScopeScreen::kTrafficOpenKey), QVariant(false));

    // One side panel at a time; the lit button closes its own.
    FaceButton *radio = b.in(Layout::full, "radio");
    FaceButton *messages = b.in(Layout::full, "messages");
    s.setSide(SidePanel::display);
    messages->click();
    QCOMPARE(s.side(), std::optional(SidePanel::messages));
    QVERIFY(messages->lit() && !radio->lit());
    radio->click();
    QCOMPARE(s.side(), std::optional(SidePanel::radio));
    radio->click();
    QCOMPARE(s.side(), std::nullopt);
    b.in(Layout::full, "charts")->click();
    QCOMPARE(b.env.store.stringValue(ScopeScreen::kSideKey), QStringLiteral("charts"));

    // VHF flips the radio voices; VFR sends the coordination.
    FaceButton *vhf = b.in(Layout::full, "vhf");
    QVERIFY(vhf->lit());
    vhf->click();
    QVERIFY(!b.session->radioVoice().enabled() && !vhf->lit());
    // The VFR switch is offered once the world flies a VFR flight: among IFR flights alone it
    // would change nothing.
    FaceButton *vfr = b.in(Layout::full, "vfr");
    QVERIFY(!b.shown(Layout::full, "vfr"));
    AircraftState ifr = aircraftNamed(QStringLiteral("AAL1"));
    ifr.flightRules = QStringLiteral("IFR");
    b.session->setAircraft({ifr});
    QVERIFY(!b.shown(Layout::full, "vfr"));
    AircraftState vfrFlight = aircraftNamed(QStringLiteral("N123AB"));
    vfrFlight.flightRules = QStringLiteral("VFR");
    b.session->setAircraft({ifr, vfrFlight});
    for (Layout layout : {Layout::full, Layout::compact, Layout::tight})
        QVERIFY(b.shown(layout, "vfr"));
    QCOMPARE(vfr->faceText(), QStringLiteral("VFR: On"));
    QCOMPARE(b.in(Layout::compact, "vfr")->faceText(), QStringLiteral("VFR"));
    vfr->click();
    QCOMPARE(vfr->faceText(), QStringLiteral("VFR: Off"));
    QVERIFY(!vfr->lit());
    QCOMPARE(seat::coordinates(b.env.core).last(), jsonObject(QStringLiteral(R"({"vfrTraffic":false})")));
}

// The "Flight Strips" window is the traffic list on its own: while it is open the scope docks
// no second one, and "Flights" docks the list again by closing the window.
void TestScopeToolbar::oneTrafficList()
{
    Bar b;
    QStringList asked;
    b.shared.setWindowActions([&](const QString &w) { asked.append("open " + w); },
                              [&](const QString &w) {
                                  asked.append("close " + w);
                                  b.shared.setOnScreen(w, false);
                              });
    b.open(QStringLiteral("ME"), EngineEndpoint::onDevice, 1280);
    ScopeScreen &s = *b.screen;
    const auto docked = [&s] {
        auto *panel = s.findChild<QWidget *>(QStringLiteral("trafficPanel"));
        return panel && panel->isVisible();
    };
    FaceButton *flights = b.in(Layout::compact, "flights");
    QVERIFY(s.trafficOpen() && docked() && flights->lit());

    b.shared.setOnScreen(ScopeShared::stripsId, true);
    QVERIFY(!s.trafficOpen());
    QTRY_VERIFY(!docked());
    QVERIFY(!flights->lit());
    QVERIFY(b.in(Layout::compact, "stripsWindow")->lit());

    flights->click();
    QCOMPARE(asked, QStringList{"close " + ScopeShared::stripsId});
    QVERIFY(s.trafficOpen());
    QTRY_VERIFY(docked());
    QVERIFY(flights->lit());
}

void TestScopeToolbar::threeDAndCameras()
{
    Bar b;
    b.open(QStringLiteral("TWR"));
    ScopeScreen &s = *b.screen;
    FaceButton *threeD = b.in(Layout::full, "threeD");
    QCOMPARE(threeD->toolTip(), QStringLiteral("Out-the-window 3D tower view"));
    QVERIFY(!b.shown(Layout::full, "cameras") && !b.shown(Layout::full, "groundWindow"));
    threeD->click();
    QVERIFY(s.tower3dOn() && threeD->lit());
    QCOMPARE(b.env.store.value(ScopeScreen::kTower3DKey), QVariant(true));
    QCOMPARE(threeD->toolTip(), QStringLiteral("Back to the ground radar"));
    QVERIFY(b.shown(Layout::full, "cameras") && b.shown(Layout::full, "groundWindow"));
    QVERIFY(b.shown(Layout::compact, "cameraMenu"));

    // Segments in the full row, a menu with the current label in the others.
    QVERIFY(b.in(Layout::full, "camera.tower")->lit());
    QCOMPARE(b.in(Layout::compact, "cameraMenu")->faceText(), QStringLiteral("Cab"));
    b.in(Layout::full, "camera.orbit")->click();
    QCOMPARE(s.tower3d()->view(), Tower3D::View::orbit);
    QCOMPARE(b.env.store.stringValue(Tower3DController::kViewKey), QStringLiteral("orbit"));
    QVERIFY(b.in(Layout::full, "camera.orbit")->lit() && !b.in(Layout::full, "camera.tower")->lit());
    QCOMPARE(b.in(Layout::compact, "cameraMenu")->faceText(), QStringLiteral("Orbit"));
    b.in(Layout::compact, "cameraMenu")->menu()->actions().at(1)->trigger();
    QCOMPARE(s.tower3d()->view(), Tower3D::View::spotter);
    QCOMPARE(b.in(Layout::full, "camera.spotter")->toolTip(), QStringLiteral("Runway 27 final approach"));

    threeD->click();
    QVERIFY(!s.tower3dOn());
    QVERIFY(!b.shown(Layout::full, "cameras"));
}

// Switching the 3D view on or off, or choosing another camera, chooses no other row and moves
// neither "3D" nor the X-Plane button: the player's next click lands on what it did before.
void TestScopeToolbar::threeDStaysUnderThePointer()
{
    Bar b;
    ScopeToolbar &bar = b.open(QStringLiteral("TWR"));
    ScopeScreen &s = *b.screen;
    const auto where = [&](const char *name) {
        bar.row(bar.layout())->layout()->activate();
        QWidget *w = b.in(bar.layout(), QString::fromLatin1(name));
        return QRect(w->mapTo(&bar, QPoint()), w->size());
    };
    struct Place
    {
        Layout layout;
        QRect threeD;
        QRect xplane;
    };
    QMap<int, Place> off;
    for (int width = 900; width <= 2400; width += 20) {
        b.widen(width);
        off.insert(width, {bar.layout(), where("threeD"), where("xplane")});
    }
    s.setTower3dOn(true);
    for (Tower3D::View v : Tower3D::allViews()) {
        s.tower3d()->setView(v);
        for (auto it = off.cbegin(); it != off.cend(); ++it) {
            b.widen(it.key());
            const QByteArray at = QByteArray::number(it.key()) + ' ' + Tower3D::rawValue(v).toLatin1();
            QVERIFY2(bar.layout() == it->layout, at.constData());
            QVERIFY2(where("threeD") == it->threeD, at.constData());
            QVERIFY2(where("xplane") == it->xplane, at.constData());
        }
    }
}

void TestScopeToolbar::xplane_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<bool>("enabled");
    // No promise of this world's traffic: the engine sends X-Plane none.
    const QString watch = QStringLiteral("Watch KSAN from the tower cab in X-Plane 12. This world\x27s aircraft aren\x27t sent "
                                         "to X-Plane, so it doesn\x27t show them.");
    QTest::newRow("idle") << int(Phase::Kind::idle) << "" << "X-Plane" << watch << false << true;
    QTest::newRow("working") << int(Phase::Kind::working) << "Starting X-Plane…" << "X-Plane…" << "Starting X-Plane…"
                             << true << false;
    QTest::newRow("opened") << int(Phase::Kind::opened) << "San Diego Tower" << "X-Plane"
                            << "San Diego Tower is open in X-Plane. Click to load it again." << true << true;
    QTest::newRow("failed") << int(Phase::Kind::failed) << "X-Plane 12 wasn't found." << "X-Plane" << watch << false << true;
}

void TestScopeToolbar::xplane()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, tip);
    QFETCH(bool, lit);
    QFETCH(bool, enabled);
    Bar b;
    b.open(QStringLiteral("TWR"));
    b.launcher.setPhase({Phase::Kind(kind), text});
    FaceButton *full = b.in(Layout::full, "xplane");
    QCOMPARE(full->faceText(), title);
    QCOMPARE(full->toolTip(), tip);
    QCOMPARE(full->lit(), lit);
    QCOMPARE(full->isEnabled(), enabled);
    QVERIFY(b.in(Layout::compact, "xplane")->faceText().isEmpty());
    QCOMPARE(b.in(Layout::compact, "xplane")->symbol(), QStringLiteral("binoculars"));

    // A press hands over the seat's field and the held sector that belongs to the position.
    b.bar->startXPlane();
    if (Phase::Kind(kind) == Phase::Kind::working) {
        QVERIFY(b.launcher.starts.isEmpty()); // ignored while one works
    } else {
        QCOMPARE(b.launcher.starts.size(), 1);
        QCOMPARE(b.launcher.starts[0].icao, QStringLiteral("KSAN"));
        QCOMPARE(b.launcher.starts[0].sector, std::optional<QString>(QStringLiteral("TWR")));
        QCOMPARE(b.launcher.starts[0].url, b.session->socketURL());
    }
}

void TestScopeToolbar::xplaneFailureAlert()
{
    Bar b;
    b.open(QStringLiteral("TWR"));
    QVERIFY(!b.bar->xplaneAlert());
    const QString message = QStringLiteral("The <b>CabLink</b> plugin & its folder are missing.");
    FaceButton *button = b.in(Layout::full, "xplane");
    button->click(); // the player's own request, answered here
    b.launcher.setPhase(Phase::failed(message));
    QMessageBox *alert = b.bar->xplaneAlert();
    QVERIFY(alert);
    QCOMPARE(alert->windowTitle(), QStringLiteral("X-Plane"));
    QCOMPARE(alert->text(), message);
    QCOMPARE(alert->textFormat(), Qt::PlainText);
    auto *ok = alert->findChild<QPushButton *>(QStringLiteral("ok"));
    QCOMPARE(alert->buttonRole(ok), QMessageBox::RejectRole);
    ok->click();
    QCOMPARE(b.launcher.phase(), Phase::idle());
    QTRY_VERIFY(!b.bar->xplaneAlert());
    QVERIFY(button->isEnabled() && !button->lit());

    // Dismissed another way: also back to idle.
    button->click();
    b.launcher.setPhase(Phase::failed(message));
    QVERIFY(b.bar->xplaneAlert());
    b.bar->xplaneAlert()->reject();
    QCOMPARE(b.launcher.phase(), Phase::idle());
    QTRY_VERIFY(!b.bar->xplaneAlert());

    // A hand-off asked for elsewhere (the lobby's card) fails there, not in an alert here.
    QObject lobbyCard;
    b.launcher.start(QStringLiteral("KSAN"), QStringLiteral("TWR"), std::nullopt, &lobbyCard);
    b.launcher.setPhase(Phase::failed(message));
    QVERIFY(!b.bar->xplaneAlert());
    QCOMPARE(b.launcher.phase(), Phase::failed(message));
}

// A failure that stood before the scope opened pops up nothing when the relief starts.
void TestScopeToolbar::noAlertForAnEarlierFailure()
{
    FakeLauncher launcher;
    QObject lobbyCard;
    launcher.start(QStringLiteral("KSAN"), QStringLiteral("TWR"), std::nullopt, &lobbyCard);
    launcher.setPhase(Phase::failed(XPlaneCabLauncher::kNoFolderText));
    Bar b;
    XPlaneTowerLauncher::install(&launcher);
    b.open(QStringLiteral("TWR"));
    QVERIFY(!b.bar->xplaneAlert());
    QVERIFY(!b.screen->findChild<QMessageBox *>(QStringLiteral("xplaneAlert")));
    XPlaneTowerLauncher::install(&b.launcher);
}

void TestScopeToolbar::engineTextsShowLiterally()
{
    Bar b;
    b.open(QStringLiteral("TWR"));
    QList<OpenPosition> positions = b.session->positions();
    for (OpenPosition &p : positions)
        if (p.id == u"P_TWR")
            p.label = QStringLiteral("<i>Tower</i> & Ground");
    b.session->setPositions(positions);
    auto *name = b.in<QLabel>(Layout::full, "positionName");
    QCOMPARE(name->text(), QStringLiteral("<i>Tower</i> & Ground"));
    QCOMPARE(name->textFormat(), Qt::PlainText);
    b.in<ScopeMoreMenu>(Layout::full, "more")->item(QStringLiteral("giveBack"))->trigger();
    auto *box = qobject_cast<QMessageBox *>(b.bar->confirmation());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Give back <i>Tower</i> & Ground?"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    box->button(QMessageBox::Cancel)->click();

    // A progress line that looks like markup still reads as written.
    b.launcher.setPhase(Phase::working(QStringLiteral("<b>Finding</b> X-Plane…")));
    QCOMPARE(b.in(Layout::full, "xplane")->toolTip(), Theme::plainToolTip(QStringLiteral("<b>Finding</b> X-Plane…")));
    QVERIFY(b.in(Layout::full, "xplane")->toolTip().contains(QStringLiteral("&lt;b&gt;")));
}

// ---- More menu ------------------------------------------------------------------------------

void TestScopeToolbar::moreMenuContents_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QStringList>("items");
    const QStringList head{"Tags: Full", "Tags: Calm", "Tags: Focus", "Predicted track line", "Range rings",
                           "Brightness and colours…", "—"};
    QTest::newRow("full") << int(Layout::full) << "More" << head + QStringList{"Give back the position"};
    QTest::newRow("compact") << int(Layout::compact) << "ellipsis" << head + QStringList{"Give back the position"};
    QTest::newRow("tight") << int(Layout::tight) << "ellipsis"
                           << head + QStringList{"Radio voices", "Give back the position"};
}

void TestScopeToolbar::moreMenuContents()
{
    QFETCH(int, layout);
    QFETCH(QString, face);
    QFETCH(QStringList, items);
    Bar b;
    b.open(QStringLiteral("ME"));
    auto *more = b.in<ScopeMoreMenu>(Layout(layout), "more");
    QCOMPARE(more->shown(), face);
    QCOMPARE(more->compact(), layout != int(Layout::full));
    QCOMPARE(more->tight(), layout == int(Layout::tight));
    QCOMPARE(more->popupMode(), QToolButton::InstantPopup);
    QStringList seen;
    for (QAction *a : more->items()->actions())
        seen.append(a->isSeparator() ? QStringLiteral("—") : a->text());
    QCOMPARE(seen, items);
    QStringList lengths;
    for (QAction *a : more->items()->findChild<QMenu *>(QStringLiteral("trackLineMenu"))->actions())
        lengths.append(a->text());
    QCOMPARE(lengths, (QStringList{"PTL off", "PTL 1 min", "PTL 2 min", "PTL 3 min", "PTL 4 min", "PTL 5 min"}));
}

void TestScopeToolbar::moreMenuFollowsTheModels()
{
    Bar b;
    b.open(QStringLiteral("ME"));
    ScopeScreen &s = *b.screen;
    auto *more = b.in<ScopeMoreMenu>(Layout::full, "more");
    QMenu *menu = more->items();
    const QList<QAction *> actions = menu->actions();
    QVERIFY(more->item("tagsFocus")->isChecked());

    more->item("tagsCalm")->trigger();
    QCOMPARE(b.env.store.stringValue(ScopeSettings::kDensityKey), QStringLiteral("calm"));
    QCOMPARE(qobject_cast<RadarTools *>(s.radarTools())->key("tags")->secondLine(), QStringLiteral("CALM"));
    QVERIFY(more->item("tagsCalm")->isChecked() && !more->item("tagsFocus")->isChecked());

    more->item("ptl0")->trigger();
    QCOMPARE(b.env.store.intValue(ScopeSettings::kPtlKey, -1), qint64(0));
    more->item("rangeRings")->trigger();
    QCOMPARE(b.env.store.value(ScopeSettings::kRingsKey), QVariant(false));
    // The tools change a setting: the marks follow.
    s.settings().setPtlMin(3);
    QVERIFY(more->item("ptl3")->isChecked() && !more->item("ptl0")->isChecked());

    // "Brightness and colours…" replaces the charts panel.
    s.setSide(SidePanel::charts);
    more->item("displayStyle")->trigger();
    QCOMPARE(s.side(), std::optional(SidePanel::display));

    // Other state and new snapshots leave the menu as it was built.
    s.setSide(SidePanel::radio);
    b.session->setAircraft({ownedBy(QStringLiteral("AAL1"), QStringLiteral("ME"))});
    b.session->setVFRTraffic(false);
    QCOMPARE(b.in<ScopeMoreMenu>(Layout::full, "more"), more);
    QCOMPARE(more->items(), menu);
    QCOMPARE(menu->actions(), actions);
}

void TestScopeToolbar::radioVoicesOffFlushesAndStores()
{
    Bar b;
    b.open(QStringLiteral("ME"));
    auto *more = b.in<ScopeMoreMenu>(Layout::tight, "more");
    QAction *voices = more->item(QStringLiteral("radioVoices"));
    QVERIFY(voices->isChecked());
    voices->trigger();
    QVERIFY(!b.session->radioVoice().enabled());
    QCOMPARE(b.env.store.value(QStringLiteral("radioVoice")), QVariant(false));
    QVERIFY(!voices->isChecked());
    // The full row's VHF button follows the same switch.
    QVERIFY(!b.in(Layout::full, "vhf")->lit());
    b.in(Layout::full, "vhf")->click();
    QVERIFY(voices->isChecked());
}

void TestScopeToolbar::storedJunkGivesDefaults()
{
    Bar b;
    b.env.store.setValue(ScopeScreen::kSideKey, QStringLiteral("Radio"));
    b.env.store.setValue(ScopeSettings::kDensityKey, QStringLiteral("x"));
    b.env.store.setValue(ScopeScreen::kTower3DKey, QStringLiteral("yes"));
    b.open(QStringLiteral("TWR"));
    QCOMPARE(b.screen->side(), std::nullopt);
    QVERIFY(!b.in(Layout::full, "radio")->lit());
    QCOMPARE(b.screen->settings().tagDensity(), TagDensity::Focus);
    QVERIFY(!b.screen->tower3dOn());
    QVERIFY(!b.in(Layout::full, "threeD")->lit());
}

// ---- Pictures -------------------------------------------------------------------------------

bool TestScopeToolbar::savePictures(const QString &dir)
{
    bool saved = true;
    Theme::applyDarkLook(*qApp);
    Bar b;
    ScopeToolbar &bar = b.open(QStringLiteral("TWR"));
    ServerHello hello;
    hello.startMinuteOfDay = 1085;
    b.session->setHello(hello);
    b.session->setWorldTimeSec(30);
    b.session->setAirportWx({{QStringLiteral("KSAN"), sanDiegoWeather()}});
    Landline l;
    l.fromSectorId = QStringLiteral("NB");
    l.outcome = QStringLiteral("request");
    l.seq = 9;
    b.session->messages().add(l, QStringLiteral("SAN Dep"));
    b.screen->setTower3dOn(true);
    b.shared.setOnScreen(ScopeShared::stripsId, true);
    const QList<std::pair<Layout, const char *>> rows{
        {Layout::full, "toolbar-full"}, {Layout::compact, "toolbar-compact"}, {Layout::tight, "toolbar-tight"}};
    for (const auto &[layout, file] : rows) {
        b.widen(layout == Layout::full ? b.idealWidth(Layout::full)
                                       : layout == Layout::compact ? b.idealWidth(Layout::compact) : 900);
        if (bar.layout() != layout)
            qWarning() << "the bar did not take the layout of" << file;
        saved &= Pictures::save(bar, dir, QLatin1String(file) + QStringLiteral(".png"));
    }
    b.widen(1400);
    auto *tools = qobject_cast<RadarTools *>(b.screen->radarTools());
    b.screen->setTower3dOn(false);
    b.screen->toggleWide();
    saved &= b.screen->grab(tools->geometry()).save(QDir(dir).filePath(QStringLiteral("radar-tools.png")));

    auto *more = b.in<ScopeMoreMenu>(bar.layout(), "more");
    QMenu *menu = more->items();
    menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    (void)QTest::qWaitFor([menu] { return menu->isVisible(); });
    saved &= Pictures::save(*menu, dir, QStringLiteral("more-menu.png"));
    menu->hide();
    saved &= Pictures::save(*b.screen, dir, QStringLiteral("scope-with-toolbar.png"));
    return saved;
}

QF_TEST_MAIN_WITH_PICTURES(TestScopeToolbar)
#include "tst_scopetoolbar.moc"
