// What lies over the radar leaves the player's work in sight: with a mission's coach card, the
// radio log, the tower inset, the traffic list and an aircraft's dock all open, none of them
// lies on another, and the selected aircraft and the field it is bound for are inside the part
// of the radar left free, at every window size a player uses, on every kind of seat.
#include "ScopeFixture.h"
#include "common/TestPaths.h"

#include "engine/SeatFixture.h"
#include "instructions/CommandBar.h"
#include "instructions/Dock.h"
#include "missions/MissionOverlay.h"
#include "missions/MissionRig.h"
#include "panels/MessagesPanel.h"
#include "panels/RadioLog.h"
#include "scope/ScopeCanvas.h"
#include "scope/ScopeLayout.h"
#include "theme/Theme.h"
#include "tower/TowerInsetPanel.h"

#include <QGraphicsOpacityEffect>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstring>

namespace {

constexpr double kSanLat = 32.7336;
constexpr double kSanLon = -117.19;

// The fixture map with San Diego's field on it.
std::shared_ptr<const MapGeometry> mapWithSan()
{
    MapGeometry map = *fixtureMap();
    map.airports.append({QStringLiteral("SAN"), map.projection.point(kSanLat, kSanLon), QStringLiteral("San Diego")});
    return std::make_shared<const MapGeometry>(map);
}

// The ground or tower seat at San Diego, its relief over and the field's layout loaded.
void takeSanSeat(ScopeFixture &f, const QString &sector)
{
    f.env.core.answer(CoreCall::surfaceMap, [](const CoreArgs &) -> CoreAnswer {
        return seat::surfaceLayoutJson(QStringLiteral("KSAN"), kSanLat - 0.01, kSanLon - 0.015);
    });
    f.session->setMap(mapWithSan());
    f.session->setWorldTimeSec(100);
    seat::take(*f.session, sector);
    f.session->setReliefUntilSec(0);
    f.session->refreshSurface();
    QTRY_VERIFY(f.session->surface());
}

struct Shown
{
    QString name;
    QRect rect;
};

} // namespace

class TestScopeLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Theme::registerFonts((qfSourceDir() + QStringLiteral("/resources/fonts"))); }
    void nothingCoversTheWork_data();
    void nothingCoversTheWork();
    void trafficListSlidesInAndOut();
    void controlsKeepApart_data();
    void controlsKeepApart();
    void listAndColumnTakeTurns();
    void columnComingForwardKeepsTheZoom();
    void commandLineErrorMovesNothingAbove();
    void surfaceDockErrorLiftsNothing_data();
    void surfaceDockErrorLiftsNothing();
    void towerCameraFollowsOnlyWhatItDraws_data();
    void towerCameraFollowsOnlyWhatItDraws();
    void nothingDrawnInTheMarginsBesideAPanel_data();
    void nothingDrawnInTheMarginsBesideAPanel();
    void selectedFlyingUnderAPanelIsFollowed_data();
    void selectedFlyingUnderAPanelIsFollowed();
};

void TestScopeLayout::nothingCoversTheWork_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("seat");
    QTest::addColumn<SidePanel>("side");
    for (const QSize size : {QSize(1280, 800), QSize(1380, 860), QSize(1920, 1080)}) {
        for (const QString seat : {"approach", "tower", "ground"}) {
            for (const SidePanel side : {SidePanel::radio, SidePanel::messages}) {
                const QString name = QStringLiteral("%1x%2 %3 %4")
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(seat, SidePanels::rawValue(side));
                QTest::newRow(qPrintable(name)) << size << seat << side;
            }
        }
    }
}

void TestScopeLayout::nothingCoversTheWork()
{
    QFETCH(QSize, size);
    QFETCH(QString, seat);
    QFETCH(SidePanel, side);
    ScopeFixture f;
    Profile profile;
    MissionController &missions = f.session->missions();
    missions.useProfile(&profile);
    missions.setCatalog(sampleCatalog());
    missions.send = [](const QString &, const QString &) {};
    missions.leaveToFreePlay = [] {};
    missions.canPlay = [] { return true; };

    AircraftState ac;
    QString field;
    if (seat == u"approach") {
        ac = ownedBy(QStringLiteral("UAL512"), QStringLiteral("SCT1"));
        // North-east of LAX, bound for it.
        ac.lat = 34.12;
        ac.lon = -118.05;
        ac.destination = QStringLiteral("KLAX");
        f.work({ac});
        field = QStringLiteral("LAX");
    } else {
        const QString sector = seat == u"tower" ? QStringLiteral("TWR") : QStringLiteral("GND");
        takeSanSeat(f, sector);
        if (QTest::currentTestFailed())
            return;
        ac = ownedBy(QStringLiteral("SWA1"), sector);
        // At the far end of the field's layout.
        ac.lat = kSanLat + 0.009;
        ac.lon = kSanLon + 0.014;
        ac.destination = QStringLiteral("KLAS");
        ac.origin = QStringLiteral("KSAN");
        ac.phase = seat == u"tower" ? QString() : QStringLiteral("taxi");
        f.session->setAircraft({ac});
        field = QStringLiteral("SAN");
    }

    // The root view's place: the scope under the mission's overlay.
    QWidget host;
    host.resize(size);
    ScopeScreen::Parts parts;
    parts.store = &f.env.store;
    parts.style = &f.style;
    parts.shared = &f.shared;
    parts.animate = false;
    parts.speechModel = [] { return nullptr; };
    auto *screen = new ScopeScreen(*f.session, std::move(parts), &host);
    screen->setGeometry(host.rect());
    auto *overlay = new MissionOverlay(*f.session, MissionReports{}, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    missions.start(QStringLiteral("m2"));
    missions.applyStatus(statusJson(sampleStatus(MissionStatus::State::briefing)));
    missions.applyStatus(statusJson(sampleStatus(MissionStatus::State::running, 1)));
    QVERIFY(!overlay->dimmed());
    QTRY_VERIFY(overlay->isVisible() && overlay->height() > 100);

    screen->setShowTraffic(true);
    screen->setSide(side);
    screen->setSelectedId(ac.id);
    auto *dock = screen->findChild<Dock *>();
    QVERIFY(dock);
    // The tallest form a radar seat's dock takes: a tab of choices open.
    if (seat == u"approach")
        dock->model().toggleTab(DockModel::Tab::alt);
    QTRY_VERIFY(dock->isVisible() && dock->height() > 0);
    QTest::qWait(50); // the layout requests the dock's rows made
    QApplication::processEvents();

    // No two of the panels lie on each other.
    const auto inScreen = [screen](QWidget *w) { return QRect(w->mapTo(screen, QPoint(0, 0)), w->size()); };
    QList<Shown> shown;
    shown.append({QStringLiteral("dock"), inScreen(dock)});
    shown.append({QStringLiteral("coach card"), QRect(overlay->pos() - screen->pos(), overlay->size())});
    if (QWidget *traffic = screen->findChild<QWidget *>(QStringLiteral("trafficPanel")); traffic && traffic->isVisible())
        shown.append({QStringLiteral("traffic"), inScreen(traffic)});
    if (QWidget *radio = screen->findChild<RadioLog *>(); radio && radio->isVisible())
        shown.append({QStringLiteral("radio log"), inScreen(radio)});
    if (QWidget *messages = screen->findChild<MessagesPanel *>(); messages && messages->isVisible())
        shown.append({QStringLiteral("messages"), inScreen(messages)});
    if (auto *inset = screen->findChild<TowerInsetPanel *>(); inset && inset->isVisible())
        shown.append({QStringLiteral("inset"), inScreen(inset)});
    // Beside the card the radio log keeps its place, and a tower seat's inset its own.
    const auto has = [&shown](const QString &name) {
        return std::any_of(shown.cbegin(), shown.cend(), [&name](const Shown &s) { return s.name == name; });
    };
    const QString panelName = side == SidePanel::radio ? QStringLiteral("radio log") : QStringLiteral("messages");
    QVERIFY(has(panelName));
    QVERIFY(has(QStringLiteral("traffic")));
    // The tower inset gives way to the panel where both don't fit; where it shows, it fits.
    if (seat == u"tower" && size.height() >= 1080)
        QVERIFY(has(QStringLiteral("inset")));
    // The panel keeps a height it can be worked in: its title, a few rows and its own line.
    const auto panelShown = std::find_if(shown.cbegin(), shown.cend(), [&](const Shown &s) { return s.name == panelName; });
    QVERIFY2(panelShown->rect.height() >= 240, qPrintable(QStringLiteral("%1 px high").arg(panelShown->rect.height())));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QVERIFY2(screen->rect().contains(shown[i].rect), qPrintable(shown[i].name + " runs off the window"));
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!shown[i].rect.intersects(shown[j].rect), qPrintable(shown[i].name + " lies on " + shown[j].name));
    }

    // The aircraft and its field in the radar left free.
    const QRect visible = screen->visibleRadar();
    QVERIFY2(visible.width() >= 200 && visible.height() >= 150,
             qPrintable(QStringLiteral("%1x%2 left of the radar").arg(visible.width()).arg(visible.height())));
    const MapGeometry &map = *f.session->map();
    const ScopeCamera &camera = screen->cameraTarget();
    const QPointF aircraftAt = camera.toView(map.projection.point(ac.lat, ac.lon), QSizeF(screen->size()));
    QVERIFY2(visible.contains(aircraftAt.toPoint()),
             qPrintable(QStringLiteral("aircraft at %1,%2").arg(aircraftAt.x()).arg(aircraftAt.y())));
    const auto airport = std::find_if(map.airports.cbegin(), map.airports.cend(),
                                      [&field](const MapGeometry::Label &l) { return l.text == field; });
    QVERIFY(airport != map.airports.cend());
    const QPointF fieldAt = camera.toView(airport->at, QSizeF(screen->size()));
    QVERIFY2(visible.contains(fieldAt.toPoint()), qPrintable(QStringLiteral("field at %1,%2").arg(fieldAt.x()).arg(fieldAt.y())));

    // A ground or tower seat's runways and taxiways whole in it.
    if (seat != u"approach") {
        const QRectF b = f.session->surface()->bounds;
        for (const QPointF corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
            const QPointF v = camera.toView(corner, QSizeF(screen->size()));
            QVERIFY2(QRectF(visible).contains(v), qPrintable(QStringLiteral("the field's corner at %1,%2 outside %3,%4 %5x%6")
                                                                 .arg(v.x())
                                                                 .arg(v.y())
                                                                 .arg(visible.x())
                                                                 .arg(visible.y())
                                                                 .arg(visible.width())
                                                                 .arg(visible.height())));
        }
    }

    // The radio log opaque, repainted in parts as the radar moves under it: the same pixels
    // however the map under it lies.
    if (auto *radio = screen->findChild<RadioLog *>(); radio && radio->isVisible()) {
        const QRect box = QRect(radio->mapTo(&host, QPoint(0, 0)), radio->size()).adjusted(16, 16, -16, -16);
        QRegion parts;
        for (int y = box.top(); y < box.bottom(); y += 40)
            parts += QRect(box.left() + (y / 40 % 2) * 8, y, box.width() - 8, 30);
        const auto picture = [&] {
            QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            host.render(&image, parts.boundingRect().topLeft(), parts, QWidget::DrawChildren);
            return image.copy(box);
        };
        const QImage before = picture();
        ScopeCamera moved = screen->camera();
        moved.center += QPointF(7.3 / moved.scale * 100, -4.1 / moved.scale * 100);
        screen->setCamera(moved);
        const QImage after = picture();
        int differing = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                differing += parts.contains(QPoint(x, y) + box.topLeft()) && before.pixel(x, y) != after.pixel(x, y);
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels of the radio log follow the map").arg(differing)));
    }

    if (const QString dir = qEnvironmentVariable("QF_SHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(450); // past the card's fade
        host.grab().save(QStringLiteral("%1/layout-%2x%3-%4-%5.png")
                             .arg(dir)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(seat, SidePanels::rawValue(side)));
    }
}

// The layout alone, at every seat kind and window size from the smallest up, with the traffic
// list and a side column open and the dock at its fullest: the controls inside the window and
// none on another, a usable radar left open, and the work area (where the camera frames the
// seat's work) clear of the dock at its fullest. Where the list and the side column don't both
// fit beside a usable radar, the one forward shows and the other is a button.
void TestScopeLayout::controlsKeepApart_data()
{
    QTest::addColumn<SeatKind>("seat");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sideForward");
    for (const SeatKind seat : {SeatKind::ground, SeatKind::tower, SeatKind::approach, SeatKind::center})
        for (const QSize size : {QSize(1024, 700), QSize(1280, 800), QSize(1380, 860), QSize(1920, 1080)})
            for (const bool side : {false, true})
                QTest::addRow("%s %dx%d%s", qPrintable(seatKindRawValue(seat)), size.width(), size.height(),
                              side ? " side forward" : "")
                    << seat << size << side;
}

void TestScopeLayout::controlsKeepApart()
{
    QFETCH(SeatKind, seat);
    QFETCH(QSize, size);
    QFETCH(bool, sideForward);
    const bool compact = ScopeLayout::compactDock(size);
    const int fullest = ScopeLayout::dockFullest(seat, compact);
    ScopeLayout::Input in;
    in.size = size;
    in.seat = seat;
    in.toolbarHeight = 60;
    in.trafficButtonWidth = 110;
    in.tools = QSize(52, 310);
    in.side = true;
    in.sideForward = sideForward;
    in.sideMinHeight = 200;
    in.sideButtonWidth = 100;
    if (seat == SeatKind::tower) {
        in.columnPanelMinHeight = 200;
        in.insetHint = 380;
        in.insetAbove = ScopeLayout::usablePanelHeight + ScopeLayout::spacing;
    }
    in.commandBarHeight = 44;
    ScopeLayout::DockIn dock;
    dock.hint = QSize(780, fullest);
    in.dock = dock;
    in.dockFullest = fullest;
    in.notice = QSize(420, 40);
    const ScopeLayout::Placed p = ScopeLayout::place(in);

    const QList<std::pair<const char *, QRect>> all{
        {"toolbar", p.toolbar}, {"traffic list", p.traffic}, {"traffic button", p.trafficButton},
        {"tools", p.tools}, {"side column", p.side}, {"side button", p.sideButton},
        {"dock", p.dock}, {"score plate", p.notice}};
    QList<std::pair<const char *, QRect>> shown;
    for (const auto &c : all)
        if (!c.second.isEmpty())
            shown.append(c);
    const QRect window(QPoint(0, 0), size);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QVERIFY2(window.contains(shown[i].second), shown[i].first);
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!shown[i].second.intersects(shown[j].second),
                     qPrintable(QStringLiteral("%1 lies on %2").arg(shown[i].first, shown[j].first)));
        // Nothing but the score plate lies over the open radar.
        if (std::strcmp(shown[i].first, "score plate") != 0)
            QVERIFY2(!shown[i].second.intersects(p.open), qPrintable(QStringLiteral("%1 over the radar").arg(shown[i].first)));
    }
    QVERIFY2(p.open.width() >= 400 && p.open.height() >= ScopeLayout::minRadarHeight,
             qPrintable(QStringLiteral("%1x%2 of radar").arg(p.open.width()).arg(p.open.height())));
    // The dock here stands at its fullest: the work area is what it leaves.
    QVERIFY(p.open.contains(p.work));
    QVERIFY(p.work.bottom() < p.dock.top());
    QVERIFY(p.work.height() >= ScopeLayout::minRadarHeight - 20);

    // The list gives way only to a row at the bottom that would cover it: beside a dock that
    // stands clear of it (a wide window) it runs down to the window's foot.
    if (p.trafficShown) {
        const bool covered = p.dock.left() <= p.traffic.right() + ScopeLayout::spacing;
        QCOMPARE(covered, size.width() < 1920);
        if (covered)
            QVERIFY(p.traffic.bottom() < p.dock.top());
        else
            QCOMPARE(p.traffic.bottom(), size.height() - ScopeLayout::pad - 1);
    }

    const bool turns = ScopeLayout::takeTurns(size, in.tools.width());
    QCOMPARE(size.width() < 1280, turns);
    QCOMPARE(p.trafficShown, !(turns && sideForward));
    QCOMPARE(p.sideShown, !(turns && !sideForward));
    QCOMPARE(!p.trafficButton.isEmpty(), !p.trafficShown);
    QCOMPARE(!p.sideButton.isEmpty(), !p.sideShown);
}

// At the smallest window a click on the folded column's button brings it forward and the list
// folds to its button; the list's button brings the list back. Each stays a click's target:
// the other's button takes the place the pointer is not on.
void TestScopeLayout::listAndColumnTakeTurns()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("UAL512"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make(QSize(1024, 700));
    s.setShowTraffic(true);
    s.setSide(SidePanel::radio);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The panel just opened comes forward.
    auto *radio = s.findChild<RadioLog *>();
    QVERIFY(radio && radio->isVisible());
    QVERIFY(!s.trafficOpen());
    auto *trafficButton = s.findChild<QPushButton *>(QStringLiteral("trafficButton"));
    QVERIFY(trafficButton && trafficButton->isVisible());
    const QRect radarBefore = s.visibleRadar();

    QTest::mouseClick(trafficButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(s.trafficOpen());
    QVERIFY(s.findChild<QWidget *>(QStringLiteral("trafficPanel"))->isVisible());
    QVERIFY(!radio->isVisible());
    QCOMPARE(s.side(), std::optional(SidePanel::radio)); // folded, not closed
    auto *sideButton = s.findChild<QPushButton *>(QStringLiteral("sideColumnButton"));
    QVERIFY(sideButton && sideButton->isVisible());
    QCOMPARE(sideButton->text(), QStringLiteral("Radio"));
    QVERIFY(s.visibleRadar().width() >= 400);

    QTest::mouseClick(sideButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(radio->isVisible());
    QVERIFY(!s.trafficOpen());
    QVERIFY(!sideButton->isVisible());
    QCOMPARE(s.visibleRadar(), radarBefore);

    // Wide enough for both: both show.
    s.resize(1380, 860);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(s.trafficOpen() && radio->isVisible() && !sideButton->isVisible());
}

// At a tower seat in the smallest window the column brought forward while the list slides away
// moves the field out from under it without zooming it down: the camera makes room for the
// radar the list leaves once in place, not for the narrow one of the slide's first steps.
void TestScopeLayout::columnComingForwardKeepsTheZoom()
{
    ScopeFixture f;
    takeSanSeat(f, QStringLiteral("TWR"));
    if (QTest::currentTestFailed())
        return;
    ScopeScreen &s = f.make(QSize(1024, 700), true);
    s.setShowTraffic(true);
    QTRY_VERIFY(s.cameraGlide() == std::nullopt);
    auto *sideButton = s.findChild<QPushButton *>(QStringLiteral("sideColumnButton"));
    QVERIFY(sideButton && sideButton->isVisible());
    QCOMPARE(sideButton->text(), QStringLiteral("Tower"));
    const double scale = s.cameraTarget().scale;

    QTest::mouseClick(sideButton, Qt::LeftButton);
    QTRY_VERIFY(!s.findChild<QWidget *>(QStringLiteral("trafficPanel")));
    QTRY_VERIFY(s.cameraGlide() == std::nullopt);
    QCOMPARE(s.camera().scale, scale);
    const QRectF b = f.session->surface()->bounds;
    for (const QPointF corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
        const QPointF v = s.camera().toView(corner, QSizeF(s.size()));
        QVERIFY2(QRectF(s.visibleRadar()).contains(v), qPrintable(QStringLiteral("corner at %1,%2").arg(v.x()).arg(v.y())));
    }
}

// The command line under the dock of an aircraft the player doesn't instruct: its error line
// grows it upward into room kept for it, so the dock above and the radar left open stay where
// they are.
void TestScopeLayout::commandLineErrorMovesNothingAbove()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("UAL512"), QStringLiteral("SCT9"))});
    ScopeScreen &s = f.make(QSize(1280, 800));
    s.setSelectedId(QStringLiteral("UAL512"));
    auto *dock = s.findChild<Dock *>();
    QTRY_VERIFY(dock && dock->isVisible());
    QVERIFY(s.commandBar()->isVisible());
    QTest::qWait(50);
    QApplication::processEvents();
    const QRect dockBefore = dock->geometry();
    const QRect radarBefore = s.visibleRadar();
    const QRect barBefore = s.commandBar()->geometry();

    s.input().setTyped(QStringLiteral("zzz"));
    s.commandBar()->submit();
    QTRY_VERIFY(s.commandBar()->error().has_value());
    QApplication::processEvents();
    QTRY_VERIFY(s.commandBar()->height() > barBefore.height());
    QCOMPARE(s.commandBar()->geometry().bottom(), barBefore.bottom());
    QCOMPARE(dock->geometry(), dockBefore);
    QCOMPARE(s.visibleRadar(), radarBefore);
    QVERIFY(!dock->geometry().intersects(s.commandBar()->geometry()));
}

void TestScopeLayout::surfaceDockErrorLiftsNothing_data()
{
    QTest::addColumn<QString>("sector");
    QTest::addColumn<QSize>("size");
    for (const char *sector : {"GND", "TWR"})
        for (const QSize size : {QSize(1024, 700), QSize(1280, 800), QSize(1920, 1080)})
            QTest::addRow("%s %dx%d", sector, size.width(), size.height()) << QString::fromLatin1(sector) << size;
}

// At a ground or tower seat too the dock keeps room for its error line: with a move staged, a
// line the reader refuses grows it downward, so its rows stay where the player aims and the radar left open,
// and with it the camera, stays put.
void TestScopeLayout::surfaceDockErrorLiftsNothing()
{
    QFETCH(QString, sector);
    QFETCH(QSize, size);
    ScopeFixture f;
    takeSanSeat(f, sector);
    if (QTest::currentTestFailed())
        return;
    f.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":false,"error":"Say what SWA1 should do."})"));
    AircraftState ac = ownedBy(QStringLiteral("SWA1"), sector);
    ac.lat = kSanLat;
    ac.lon = kSanLon;
    ac.origin = QStringLiteral("KSAN");
    ac.destination = QStringLiteral("KLAS");
    ac.phase = QStringLiteral("taxi");
    f.session->setAircraft({ac});
    ScopeScreen &s = f.make(size);
    s.setSelectedId(ac.id);
    auto *dock = s.findChild<Dock *>();
    QTRY_VERIFY(dock && dock->isVisible());
    QCOMPARE(dock->model().body(), DockModel::Body::surface);
    // A move staged takes the room kept for the staged box: the error line keeps its own.
    dock->model().stageMove({QJsonObject{{"kind", "holdPosition"}}});
    QTRY_VERIFY(dock->findChild<QWidget *>(QStringLiteral("dockStaged"))->isVisible());
    QTest::qWait(50);
    QApplication::processEvents();
    const QPoint line = dock->lineField()->mapTo(&s, QPoint());
    const QRect before = dock->geometry();
    const QRect radar = s.visibleRadar();
    const ScopeCamera camera = s.cameraTarget();

    s.input().setTyped(QStringLiteral("xyzzy"));
    dock->model().submitLine();
    QTRY_VERIFY(dock->findChild<QLabel *>(QStringLiteral("dockError"))->isVisible());
    QTest::qWait(50);
    QApplication::processEvents();
    QCOMPARE(dock->geometry().top(), before.top());
    QVERIFY(dock->geometry().height() > before.height());
    QVERIFY(dock->geometry().bottom() < s.height());
    QCOMPARE(dock->lineField()->mapTo(&s, QPoint()), line);
    QCOMPARE(s.visibleRadar(), radar);
    QCOMPARE(s.cameraTarget(), camera);
}

// The traffic list comes in from the leading edge, fading in, and leaves the same way; the
// tools beside it move along and end where the open or closed list leaves them.
void TestScopeLayout::trafficListSlidesInAndOut()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("UAL512"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make(QSize(1380, 860), true);
    s.setShowTraffic(false);
    QTRY_VERIFY(!s.findChild<QWidget *>(QStringLiteral("trafficPanel")));
    const int toolsClosed = s.radarTools()->x();

    s.setShowTraffic(true);
    auto *panel = s.findChild<QWidget *>(QStringLiteral("trafficPanel"));
    QVERIFY(panel);
    QVERIFY2(panel->x() < 12, qPrintable(QString::number(panel->x())));
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
    QVERIFY(fade);
    QVERIFY(fade->opacity() < 1);
    QTRY_COMPARE(panel->x(), 12);
    QTRY_VERIFY(!panel->graphicsEffect()); // at rest it paints without the effect
    QCOMPARE(s.radarTools()->x(), 12 + int(s.panelWidth()) + 10);

    s.setShowTraffic(false);
    QVERIFY(panel->isVisible());
    QTRY_VERIFY(panel->x() < 0 || !panel->isVisible());
    QTRY_VERIFY(!s.findChild<QWidget *>(QStringLiteral("trafficPanel")));
    QCOMPARE(s.radarTools()->x(), toolsClosed);
}


// At a tower seat the ground radar keeps a selected aircraft it draws in sight, zooming out for
// one a few miles out on its final; one farther out than it draws leaves the field framed as it
// was (it used to shrink the field to a speck of piled-up names for an aircraft not shown).
void TestScopeLayout::towerCameraFollowsOnlyWhatItDraws_data()
{
    QTest::addColumn<double>("outNm");
    QTest::addColumn<bool>("moves");
    QTest::newRow("3 nm out: kept in sight") << 3.0 << true;
    QTest::newRow("10 nm out: not drawn, camera stays") << 10.0 << false;
}

void TestScopeLayout::towerCameraFollowsOnlyWhatItDraws()
{
    QFETCH(double, outNm);
    QFETCH(bool, moves);
    ScopeFixture f;
    takeSanSeat(f, QStringLiteral("TWR"));
    if (QTest::currentTestFailed())
        return;
    AircraftState ac = ownedBy(QStringLiteral("SWA1"), QStringLiteral("TWR"));
    // East of the field on a westerly final.
    ac.lat = kSanLat;
    ac.lon = kSanLon + outNm / (60 * std::cos(kSanLat * M_PI / 180));
    ac.destination = QStringLiteral("KSAN");
    f.session->setAircraft({ac});

    ScopeScreen &screen = f.make(QSize(1280, 800));
    QApplication::processEvents();
    const ScopeCamera before = screen.cameraTarget();
    screen.setSelectedId(ac.id);
    QTRY_VERIFY(screen.findChild<Dock *>() && screen.findChild<Dock *>()->isVisible());
    QTest::qWait(50);
    QApplication::processEvents();

    const ScopeCamera after = screen.cameraTarget();
    const QRect visible = screen.visibleRadar();
    const QPointF at = after.toView(f.session->map()->projection.point(ac.lat, ac.lon), QSizeF(screen.size()));
    if (moves) {
        QVERIFY2(visible.contains(at.toPoint()), qPrintable(QStringLiteral("aircraft at %1,%2").arg(at.x()).arg(at.y())));
    } else {
        QCOMPARE(after.scale, before.scale);
        QCOMPARE(after.center, before.center);
    }
}

void TestScopeLayout::selectedFlyingUnderAPanelIsFollowed_data()
{
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("under"); // where its flight takes it
    QTest::addColumn<bool>("playerMovedIt"); // the player moved it out of sight first
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        for (const char *seat : {"approach", "tower"}) {
            for (const char *under : {"side panel", "dock", "traffic list"})
                QTest::addRow("%s %dx%d under the %s", seat, size.width(), size.height(), under)
                    << QString::fromLatin1(seat) << size << QString::fromLatin1(under) << false;
        }
        QTest::addRow("approach %dx%d moved out of sight by the player", size.width(), size.height())
            << QStringLiteral("approach") << size << QStringLiteral("side panel") << true;
    }
}

// The selected aircraft flying on under the side panel, the dock or the traffic list is
// followed: the camera keeps it in the radar they leave open, as it brings it there when it is
// selected. One the player moved out of sight stays where the player put it.
void TestScopeLayout::selectedFlyingUnderAPanelIsFollowed()
{
    QFETCH(QString, seat);
    QFETCH(QSize, size);
    QFETCH(QString, under);
    QFETCH(bool, playerMovedIt);
    ScopeFixture f;
    AircraftState ac;
    if (seat == u"approach") {
        ac = ownedBy(QStringLiteral("UAL512"), QStringLiteral("SCT1"));
        ac.lat = 34.05;
        ac.lon = -118.2;
        ac.destination = QStringLiteral("KSFO");
        f.work({ac});
    } else {
        takeSanSeat(f, QStringLiteral("TWR"));
        if (QTest::currentTestFailed())
            return;
        ac = ownedBy(QStringLiteral("SWA1"), QStringLiteral("TWR"));
        ac.lat = kSanLat;
        ac.lon = kSanLon;
        ac.destination = QStringLiteral("KSAN");
        f.session->setAircraft({ac});
    }
    ScopeScreen &s = f.make(size);
    s.setShowTraffic(true);
    s.setSide(SidePanel::radio);
    s.setSelectedId(ac.id);
    QTRY_VERIFY(s.findChild<Dock *>() && s.findChild<Dock *>()->isVisible());
    QTest::qWait(50);
    QApplication::processEvents();
    const MapGeometry &map = *f.session->map();
    const QSizeF view(s.size());
    const auto viewOf = [&](const AircraftState &a) {
        return s.cameraTarget().toView(map.projection.point(a.lat, a.lon), view);
    };
    QVERIFY(s.visibleRadar().contains(viewOf(ac).toPoint()));

    QWidget *panel = under == u"dock" ? static_cast<QWidget *>(s.findChild<Dock *>())
        : under == u"side panel"      ? static_cast<QWidget *>(s.findChild<RadioLog *>())
                                      : s.findChild<QWidget *>(QStringLiteral("trafficPanel"));
    QVERIFY(panel && panel->isVisible());
    // A place under the panel, a little in from its edge nearest the open radar.
    const QRect open = s.visibleRadar();
    const QRect box(panel->mapTo(&s, QPoint()), panel->size());
    QPointF to = box.center();
    if (under == u"dock")
        to.setY(std::min<double>(box.bottom() - 10, open.bottom() + 60));
    else if (under == u"side panel")
        to.setX(box.left() + 40);
    else
        to.setX(box.right() - 40);
    const auto moveTo = [&](QPointF v) {
        const QPointF plane = s.cameraTarget().toPlane(v, view);
        AircraftState a = ac;
        a.lat = map.projection.lat0 + plane.y() / 60.0;
        a.lon = map.projection.lon0 + plane.x() / (60.0 * map.projection.cosLat0);
        return a;
    };
    if (playerMovedIt) {
        // The player drags the radar so the aircraft lies under the panel; it flies on there.
        ScopeCamera moved = s.cameraTarget();
        const QPointF shift = to - viewOf(ac);
        moved.center -= QPointF(shift.x(), -shift.y()) / moved.scale;
        s.setCamera(moved);
        QVERIFY(!open.contains(viewOf(ac).toPoint()));
        const ScopeCamera before = s.cameraTarget();
        f.session->setAircraft({moveTo(to + QPointF(4, 4))});
        QApplication::processEvents();
        QCOMPARE(s.cameraTarget(), before);
        return;
    }
    const AircraftState flown = moveTo(to);
    f.session->setAircraft({flown});
    QApplication::processEvents();
    QTRY_VERIFY2(s.visibleRadar().contains(viewOf(flown).toPoint()),
                 qPrintable(QStringLiteral("at %1,%2 under the %3 at %4,%5 %6x%7")
                                .arg(viewOf(flown).x())
                                .arg(viewOf(flown).y())
                                .arg(under)
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())));
}

void TestScopeLayout::nothingDrawnInTheMarginsBesideAPanel_data()
{
    QTest::addColumn<QString>("seat");
    for (const char *seat : {"approach", "tower"})
        QTest::newRow(seat) << QString::fromLatin1(seat);
}

// An aircraft under the traffic list, at its edge, draws neither its target nor its tag in the
// margin between the list and the window's edge: targets and tags keep to the open radar.
void TestScopeLayout::nothingDrawnInTheMarginsBesideAPanel()
{
    QFETCH(QString, seat);
    ScopeFixture f;
    AircraftState ac;
    if (seat == u"approach") {
        ac = ownedBy(QStringLiteral("UAL512"), QStringLiteral("SCT1"));
        f.work({});
    } else {
        takeSanSeat(f, QStringLiteral("TWR"));
        if (QTest::currentTestFailed())
            return;
        ac = ownedBy(QStringLiteral("SWA1"), QStringLiteral("TWR"));
        ac.destination = QStringLiteral("KSAN");
        f.session->setAircraft({});
    }
    ScopeScreen &s = f.make(QSize(1280, 800));
    s.setShowTraffic(true);
    QTest::qWait(50);
    QApplication::processEvents();
    QWidget *list = s.findChild<QWidget *>(QStringLiteral("trafficPanel"));
    QVERIFY(list && list->isVisible());
    const QRect margin(0, list->y(), list->x(), list->height());
    QVERIFY(margin.width() > 0);
    const auto picture = [&] {
        QApplication::processEvents();
        s.canvas()->repaint();
        return s.canvas()->grab(margin).toImage();
    };
    const QImage bare = picture();
    // At the list's left edge, half way down.
    const MapGeometry &map = *f.session->map();
    const QPointF plane = s.cameraTarget().toPlane(QPointF(list->x() + 1, list->y() + list->height() / 2), QSizeF(s.size()));
    ac.lat = map.projection.lat0 + plane.y() / 60.0;
    ac.lon = map.projection.lon0 + plane.x() / (60.0 * map.projection.cosLat0);
    f.session->setAircraft({ac});
    const QImage with = picture();
    QCOMPARE(with.size(), bare.size());
    int differing = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x)
            differing += bare.pixel(x, y) != with.pixel(x, y);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels drawn in the margin").arg(differing)));
}

QTEST_MAIN(TestScopeLayout)
#include "tst_scopelayout.moc"
