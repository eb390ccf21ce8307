// The scope laid out at real seats over the real core script, at every window size from the
// smallest up, with the traffic list and a side panel open and the selected aircraft's dock at
// its fullest (a tab open, a move staged, an error line): no two controls lie on each other,
// and the work the seat does (a ground or tower seat's runways and taxiways, a tower's finals
// and its arrivals on them, an approach seat's airport and its arrivals on final) lies in the
// radar they leave open, as the camera frames it. The radio panel is opaque: the map moving
// under it changes none of its pixels. Saves the pictures into QF_SHOT_DIR when set.
#include "engine/SessionRoadKit.h"
#include "common/TestPaths.h"

#include "instructions/Dock.h"
#include "instructions/InstructionRules.h"
#include "panels/RadioLog.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "scope/ScopeCanvas.h"
#include "scope/ScopeLayout.h"
#include "scope/ScopeScreen.h"
#include "theme/Theme.h"
#include "voice/TalkBubble.h"

#include <QDir>
#include <QLineF>
#include <QtTest>

#include <memory>

namespace {

constexpr double kShortFinalNm = 3; // a tower's arrivals the ground radar shows
constexpr double kFinalNm = 10;     // an approach seat's arrivals on final
constexpr double kFieldRoomNm = 2;  // an approach seat's airport with its runways

QString bare(const QString &field)
{
    return field.size() == 4 && field.startsWith(QLatin1Char('K')) ? field.mid(1) : field;
}

} // namespace

class TestScopeLayoutStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_road.reset(); }
    void workStaysInSight_data();
    void workStaysInSight();

private:
    std::optional<OpenPosition> position(const QString &seat) const;
    std::unique_ptr<Road> m_road;
    QString m_seated;
};

void TestScopeLayoutStandIn::initTestCase()
{
    Theme::registerFonts(qfSourceDir() + QStringLiteral("/resources/fonts"));
    if (!runtimeBuilt())
        QSKIP("the stand-in core is not built (target qf_sim_runtime)");
    m_road = std::make_unique<Road>();
    QVERIFY2(m_road->core->problem().isEmpty(), qPrintable(m_road->core->problem()));
    QVERIFY(m_road->liveInApp());
}

std::optional<OpenPosition> TestScopeLayoutStandIn::position(const QString &seat) const
{
    const EngineSession &s = *m_road->session;
    for (const OpenPosition &p : s.positions()) {
        const SeatKind kind = s.catalog()->seatKind(p);
        const QString field = s.catalog()->fields(p).value(0);
        if ((seat == u"LA Ground" && kind == SeatKind::ground && field == u"KLAX")
            || (seat == u"LA Tower" && kind == SeatKind::tower && field == u"KLAX")
            || (seat == u"Las Vegas Tower" && kind == SeatKind::tower && field == u"KLAS")
            || (seat == u"LAX Final" && kind == SeatKind::approach && p.label.contains(QStringLiteral("LAX Final")))
            || (seat == u"Center" && kind == SeatKind::center))
            return p;
    }
    return std::nullopt;
}

void TestScopeLayoutStandIn::workStaysInSight_data()
{
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sideForward"); // where the list and the side panel take turns
    for (const char *seat : {"LA Ground", "LA Tower", "Las Vegas Tower", "LAX Final", "Center"})
        for (const QSize size : {QSize(1024, 700), QSize(1280, 800), QSize(1380, 860), QSize(1920, 1080)})
            for (const bool side : {false, true})
                QTest::addRow("%s %dx%d%s", seat, size.width(), size.height(), side ? " side panel forward" : "")
                    << QString::fromLatin1(seat) << size << side;
}

void TestScopeLayoutStandIn::workStaysInSight()
{
    QFETCH(QString, seat);
    QFETCH(QSize, size);
    QFETCH(bool, sideForward);
    EngineSession &session = *m_road->session;
    if (m_seated != seat) {
        const std::optional<OpenPosition> p = position(seat);
        QVERIFY2(p, qPrintable(seat + QStringLiteral(" not open")));
        QVERIFY(m_road->claim(*p) && m_road->endRelief(*p));
        m_seated = seat;
    }
    const std::optional<OpenPosition> held = session.myPosition();
    QVERIFY(held);
    const SeatKind kind = session.catalog()->seatKind(*held);
    const QString field = session.positionField().value_or(QString());
    const bool surface = kind == SeatKind::ground || kind == SeatKind::tower;
    QCOMPARE(kind, seat == u"LA Ground" ? SeatKind::ground
                 : seat.endsWith(u"Tower") ? SeatKind::tower
                 : seat == u"LAX Final" ? SeatKind::approach
                                        : SeatKind::center);
    if (surface)
        QVERIFY(waitFor([&] { return session.surface() != nullptr; }));

    // The panels as the player opens them here, not as a row before left them.
    m_road->store.remove(ScopeScreen::kSideKey);
    m_road->store.remove(ScopeScreen::kTrafficOpenKey);
    ScopeShared shared;
    ScopeStyleModel style(m_road->store);
    ScopeScreen::Parts parts;
    parts.store = &m_road->store;
    parts.style = &style;
    parts.shared = &shared;
    parts.animate = false;
    parts.speechModel = [] { return nullptr; };
    ScopeScreen screen(session, parts);
    screen.resize(size);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    screen.setSide(SidePanel::radio);
    if (!sideForward)
        screen.setShowTraffic(true);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The aircraft the player instructs, an arrival to the field first; its dock at its fullest.
    const auto instructable = [&] {
        std::optional<AircraftState> chosen;
        for (const AircraftState &a : session.aircraft()) {
            if (!session.isMine(a) || !InstructionRules::canInstruct(session, a))
                continue;
            if (!chosen || (bare(a.destination) == bare(field) && bare(chosen->destination) != bare(field)))
                chosen = a;
        }
        return chosen;
    };
    std::optional<AircraftState> chosen = instructable();
    // Right after the relief the relieved controller still works what was on frequency: one
    // is taken over.
    if (!chosen)
        if (std::optional<AircraftState> theirs = m_road->oneOfMine(); theirs && m_road->takeFromRelieved(*theirs))
            chosen = instructable();
    if (chosen) {
        screen.setSelectedId(chosen->id);
        Dock *dock = nullptr;
        QVERIFY(waitFor([&] { return (dock = screen.findChild<Dock *>()) && dock->isVisible(); }));
        DockModel &model = dock->model();
        if (const QList<DockModel::TabFace> tabs = model.tabFaces(); !tabs.isEmpty()) {
            model.toggleTab(tabs.first().tab);
            if (const QList<DockModel::Choice> choices = model.choices(tabs.first().tab); !choices.isEmpty())
                model.pressChoice(choices.first());
        }
        model.setError(QStringLiteral("Say what %1 should do.").arg(chosen->callsign));
        QTest::qWait(100); // the dock's rows laid out
        QApplication::processEvents();
        // The room the camera keeps for the dock holds it with every row it may still show.
        const Dock::Room room = dock->roomBelow();
        const int fullest = dock->height() + room.staged + room.message + room.choices;
        QVERIFY2(fullest <= ScopeLayout::dockFullest(kind, ScopeLayout::compactDock(size)),
                 qPrintable(QStringLiteral("the dock at its fullest is %1 px high").arg(fullest)));
    } else {
        qWarning("no aircraft to instruct at %s: the dock is left out", qPrintable(seat));
    }
    // A frame as the seat starts it, with everything open.
    screen.frameAirspace();
    QApplication::processEvents();

    // Every control inside the window, none on another.
    QList<QWidget *> controls;
    for (QObject *child : screen.children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isHidden() || w->isWindow() || w == screen.canvas() || w == screen.talkBubble()
            || w->objectName() == u"tower3dLayer")
            continue;
        controls.append(w);
    }
    const auto name = [](const QWidget *w) {
        return QStringLiteral("%1 %2,%3 %4x%5")
            .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
            .arg(w->x())
            .arg(w->y())
            .arg(w->width())
            .arg(w->height());
    };
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QVERIFY2(screen.rect().contains(controls[i]->geometry()), qPrintable(name(controls[i]) + " runs off the window"));
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                     qPrintable(name(controls[i]) + " lies on " + name(controls[j])));
    }
    // Where the list and the side panel take turns, one of them shows and the other's button.
    auto *traffic = screen.findChild<QWidget *>(QStringLiteral("trafficPanel"));
    auto *radio = screen.findChild<RadioLog *>();
    const bool turns = ScopeLayout::takeTurns(size, screen.radarTools()->sizeHint().width());
    QCOMPARE(traffic && traffic->isVisible(), !(turns && sideForward));
    QCOMPARE(radio && radio->isVisible(), !(turns && !sideForward));

    // The work in the open radar as the camera frames it.
    const MapGeometry &map = *session.map();
    const QSizeF view(screen.size());
    const ScopeCamera &camera = screen.cameraTarget();
    const QRect open = screen.visibleRadar();
    QVERIFY2(open.width() >= 300 && open.height() >= 150,
             qPrintable(QStringLiteral("%1x%2 left of the radar").arg(open.width()).arg(open.height())));
    QList<std::pair<QString, QPointF>> work;
    const auto arrivals = [&](QPointF from, double nm, const QString &what) {
        for (const AircraftState &a : session.aircraft()) {
            if (bare(a.destination) != bare(field) || !a.phase.isEmpty())
                continue;
            const QPointF at = map.projection.point(a.lat, a.lon);
            if (QLineF(from, at).length() <= nm)
                work.append({what + QLatin1Char(' ') + a.callsign, at});
        }
    };
    if (surface) {
        const QRectF b = session.surface()->bounds;
        for (const QPointF corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()})
            work.append({QStringLiteral("the field's corner"), corner});
        if (kind == SeatKind::tower) {
            arrivals(session.surface()->center, kShortFinalNm, QStringLiteral("short final"));
            // The finals of the runways the world lands its arrivals on, whether or not one
            // is on them now: each threshold and the final out to where the arrivals join it.
            QStringList landing;
            for (const AircraftState &a : session.aircraft())
                if (bare(a.destination) == bare(field) && a.phase.isEmpty())
                    landing << (a.approachRunway.isEmpty() ? a.staRunway : a.approachRunway);
            landing.removeAll(QString());
            QVERIFY2(!landing.isEmpty(), "no arrival to the field is set up for a runway");
            const qsizetype before = work.size();
            for (const SurfaceGeometry::Runway &r : session.surface()->runways)
                for (int end = 0; end < std::min<int>(2, int(r.ends.size())); ++end) {
                    if (!landing.contains(r.ends[end]))
                        continue;
                    const QPointF threshold = end == 0 ? r.a : r.b;
                    const QPointF away = threshold - (end == 0 ? r.b : r.a);
                    const QPointF out = threshold + away / QLineF(QPointF(), away).length() * kShortFinalNm;
                    work.append({QStringLiteral("the threshold of ") + r.ends[end], threshold});
                    work.append({QStringLiteral("the final of %1 %2 nm out").arg(r.ends[end]).arg(kShortFinalNm), out});
                }
            QVERIFY2(work.size() > before, qPrintable(landing.join(u' ') + QStringLiteral(": no such runway end")));
        }
    } else if (kind == SeatKind::approach) {
        const auto airport = std::find_if(map.airports.cbegin(), map.airports.cend(),
                                          [&](const MapGeometry::Label &l) { return l.text == bare(field); });
        QVERIFY(airport != map.airports.cend());
        for (const QPointF d : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)})
            work.append({QStringLiteral("the airport"), airport->at + d * kFieldRoomNm});
        arrivals(airport->at, kFinalNm, QStringLiteral("final"));
    }
    for (const auto &[what, at] : work) {
        const QPointF v = camera.toView(at, view);
        QVERIFY2(QRectF(open).contains(v), qPrintable(QStringLiteral("%1 at %2,%3 outside %4,%5 %6x%7")
                                                          .arg(what)
                                                          .arg(v.x())
                                                          .arg(v.y())
                                                          .arg(open.x())
                                                          .arg(open.y())
                                                          .arg(open.width())
                                                          .arg(open.height())));
    }

    // The radio panel opaque: the same pixels however the map under it lies.
    if (radio && radio->isVisible()) {
        const auto picture = [&] {
            QApplication::processEvents();
            return radio->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage before = picture();
        const ScopeCamera framed = screen.camera();
        ScopeCamera moved = framed;
        moved.center += QPointF(9.7 / moved.scale * 100, -5.3 / moved.scale * 100);
        screen.setCamera(moved);
        const QImage after = picture();
        QCOMPARE(before.size(), after.size());
        int differing = 0;
        int seeThrough = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                differing += before.pixel(x, y) != after.pixel(x, y);
                // Inside its rounded corners every pixel is covered.
                const bool corner = (x < 12 || x >= before.width() - 12) && (y < 12 || y >= before.height() - 12);
                const bool border = x < 2 || y < 2 || x >= before.width() - 2 || y >= before.height() - 2;
                seeThrough += !corner && !border && qAlpha(before.pixel(x, y)) < 255;
            }
        screen.setCamera(framed);
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels of the radio panel follow the map").arg(differing)));
        QVERIFY2(seeThrough == 0, qPrintable(QStringLiteral("%1 pixels of the radio panel see-through").arg(seeThrough)));
    }

    if (const QString dir = qEnvironmentVariable("QF_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QTest::qWait(300); // a few frames of the radar
        screen.grab().save(QStringLiteral("%1/seat-%2-%3x%4%5.png")
                               .arg(dir, QString(seat).replace(QLatin1Char(' '), QLatin1Char('-')))
                               .arg(size.width())
                               .arg(size.height())
                               .arg(sideForward ? QStringLiteral("-side") : QString()));
    }
}

QTEST_MAIN(TestScopeLayoutStandIn)
#include "tst_scopelayout_standin.moc"
