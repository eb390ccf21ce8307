// The aircraft menu end to end over the real core script, simulating in the app and in the
// local engine process: the pointer rests on one of the player's airborne aircraft on the
// shown scope, a right click opens its menu, an altitude is chosen, and a later snapshot
// carries it. Saves a picture of the open menu into QF_SHOT_DIR when set.
#include "engine/SessionRoadKit.h"
#include "common/TestPaths.h"

#include "instructions/Dock.h"
#include "instructions/DockModel.h"
#include "instructions/InstructionRules.h"
#include "panels/SurfaceLineView.h"
#include "radar/ScopeInput.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "scope/AircraftMenu.h"
#include "scope/ScopeMenu.h"
#include "scope/ScopeScreen.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QtTest>

Q_DECLARE_METATYPE(SeatKind)

namespace tst_aircraftmenu_standin {

namespace {

QAction *find(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions())
        if (!a->isSeparator() && a->text() == text)
            return a;
    return nullptr;
}

QLabel *menuLine(const QMenu &menu)
{
    return menu.findChild<QLabel *>(QStringLiteral("aircraftMenuLine"));
}

QString texts(const QMenu &menu)
{
    QStringList out;
    for (const QAction *a : menu.actions())
        out << a->text();
    return out.join(QStringLiteral(" | "));
}

// The altitude submenu holds levels to choose (not only the wait for them).
bool levelsIn(const QMenu &altitudes)
{
    const QList<QAction *> items = altitudes.actions();
    return !items.isEmpty() && items.first()->isEnabled();
}

// The scope over a road's session, at a size that shows the whole airspace.
struct RoadScope
{
    ScopeShared shared;
    ScopeStyleModel style;
    ScopeScreen screen;

    RoadScope(EngineSession &session, SettingsStore &store)
        : style(store)
        , screen(session, parts(store))
    {
        screen.resize(1600, 1000);
        screen.show();
    }

private:
    ScopeScreen::Parts parts(SettingsStore &store)
    {
        ScopeScreen::Parts p;
        p.store = &store;
        p.style = &style;
        p.shared = &shared;
        p.animate = false;
        return p;
    }
};

} // namespace

class TestAircraftMenuStandIn : public QObject
{
    Q_OBJECT
private slots:
    void chosenAltitudeIsFlown_data();
    void chosenAltitudeIsFlown();
    void clearedArrivalLineIsTheSentLine();
    void menuOffersWhatTheDockOffers_data();
    void menuOffersWhatTheDockOffers();
};

void TestAircraftMenuStandIn::chosenAltitudeIsFlown_data()
{
    QTest::addColumn<bool>("localEngine");
    QTest::newRow("in the app") << false;
    QTest::newRow("local engine") << true;
}

void TestAircraftMenuStandIn::chosenAltitudeIsFlown()
{
    QFETCH(bool, localEngine);
    if (!runtimeBuilt())
        QSKIP(qPrintable(QStringLiteral("The core script and the engine are not in ") + qfBinDir() + QStringLiteral(" (build the runtime resources).")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Road road;
    EngineSession &session = *road.session;
    bool mapped = false;
    session.loadCatalog([&session, &mapped] { session.loadMap([&mapped] { mapped = true; }); });
    QVERIFY(waitFor([&] { return mapped; }));
    QVERIFY(session.map());
    if (localEngine)
        session.startThisMac();
    else
        session.startOnDevice(20);
    QVERIFY(road.live(90000));

    // The position with the most airborne aircraft above 7,000 ft.
    std::optional<OpenPosition> position;
    qsizetype most = 0;
    for (const OpenPosition &p : session.positions()) {
        qsizetype n = 0;
        for (const AircraftState &a : session.aircraft())
            n += p.sectorIds.contains(a.ownerSectorId) && a.phase.isEmpty() && a.altFt > 7000 ? 1 : 0;
        if (n > most) {
            position = p;
            most = n;
        }
    }
    QVERIFY2(position, "some position works aircraft above 7,000 ft");
    QVERIFY(road.claim(*position));
    QVERIFY(road.endRelief(*position));

    RoadScope scope(session, road.store);
    ScopeScreen &screen = scope.screen;
    QVERIFY(QTest::qWaitForWindowExposed(&screen));

    // One of the player's airborne aircraft drawn on the scope, still finished by the
    // controller the player relieved; preferably one with a next sector (so its hand-off can
    // be offered below).
    const auto drawnAt = [&screen](const QString &id) -> std::optional<QPointF> {
        for (const HitBox::Hit &h : screen.hits().hits)
            if (h.id == id)
                return h.at;
        return std::nullopt;
    };
    std::optional<AircraftState> target;
    QVERIFY(waitFor([&] {
        for (const AircraftState &a : session.aircraft()) {
            if (a.phase.isEmpty() && a.altFt > 6000 && session.isMine(a) && !a.inheritedBy.isEmpty() && drawnAt(a.id)
                && (!target || (target->nextSectorId.isEmpty() && !a.nextSectorId.isEmpty())))
                target = a;
        }
        return target.has_value();
    }));
    const QString id = target->id;
    const auto now = [&] { return ScopeMenu::aircraftWithId(session, id); };
    // Right-clicks the aircraft where it is drawn now: the menu as the click lays it out.
    const auto rightClick = [&](QMenu &menu) {
        screen.hoverChanged(std::nullopt);
        const auto at = drawnAt(id);
        if (!at)
            return false;
        screen.hoverChanged(*at);
        return screen.input().menuId() == id && screen.fillContextMenu(menu);
    };

    // "Take This One" first.
    {
        QMenu menu;
        QVERIFY(rightClick(menu));
        QAction *take = find(menu, QStringLiteral("Take This One"));
        QVERIFY2(take, qPrintable(texts(menu)));
        take->trigger();
        QVERIFY(waitFor([&] { return now() && InstructionRules::canInstruct(session, *now()); }));
    }

    // Resting on it brings the engine's dock information into the menu.
    QMenu probe;
    QVERIFY(rightClick(probe));
    QVERIFY(waitFor([&] { return screen.input().menu() && screen.input().menu()->info; }));

    // An altitude other than the one assigned.
    QMenu menu;
    QVERIFY(rightClick(menu));
    QAction *altitudeItem = find(menu, QStringLiteral("Altitude"));
    QVERIFY2(altitudeItem, qPrintable(texts(menu)));
    QMenu *altitudes = altitudeItem->menu();
    // Its levels come in with the engine's answer to the click.
    QVERIFY(waitFor([&] { return screen.input().menu() && screen.input().menu()->info && levelsIn(*altitudes); }));
    const AircraftState before = *now();
    const AircraftMenu prepared = AircraftMenu::build(session, before, screen.input().menu()->info);
    qint64 feet = prepared.altitudes.first();
    if (qint64(before.assignedAltFt) == feet)
        feet = prepared.altitudes.last();
    // Offered to a cleared arrival, the item says it cancels the approach clearance.
    QAction *choice = find(*altitudes, InstructionRules::altitudeLabel(feet) + prepared.cancelsApproach);
    QVERIFY2(choice, qPrintable(texts(*altitudes)));
    QSignalSpy answered(&session, &EngineSession::commandAnswered);
    choice->trigger();
    QCOMPARE(screen.selectedId(), std::optional(id));
    QVERIFY(waitFor([&] { return !answered.isEmpty(); }));
    QVERIFY2(answered.first().at(1).toBool(), qPrintable(answered.first().at(2).toString()));
    QVERIFY(waitFor([&] { return now() && now()->assignedAltFt == double(feet); }));

    // The picture: the hand-off offered (its item disabled), the menu open with its altitudes.
    const QString out = qEnvironmentVariable("QF_SHOT_DIR");
    if (out.isEmpty() || localEngine || target->nextSectorId.isEmpty())
        return;
    {
        QMenu handOff;
        QVERIFY(rightClick(handOff));
        find(handOff, screen.input().menu()->handOffTitle)->trigger();
    }
    QVERIFY(waitFor([&] { return now() && now()->handoffState == QLatin1String("offered"); }, 10000));
    QMenu shown;
    QVERIFY(rightClick(shown));
    const QString offeredTitle = screen.input().menu()->handOffTitle;
    QVERIFY(offeredTitle.startsWith(QStringLiteral("Handoff Offered to ")));
    QVERIFY(!find(shown, offeredTitle)->isEnabled());
    QVERIFY(find(shown, QStringLiteral("Recall Handoff")));
    const QPointF at = *drawnAt(id);
    shown.popup(screen.mapToGlobal(at.toPoint()));
    QMenu *sub = find(shown, QStringLiteral("Altitude"))->menu();
    const QRect item = shown.actionGeometry(find(shown, QStringLiteral("Altitude")));
    sub->popup(shown.mapToGlobal(item.topRight()));
    QTest::qWait(300);
    QPixmap shot = screen.grab();
    {
        QPainter p(&shot);
        const QPoint menuAt = at.toPoint() + QPoint(4, 4);
        p.drawPixmap(menuAt, shown.grab());
        p.drawPixmap(menuAt + item.topRight(), sub->grab());
    }
    QDir().mkpath(out);
    QVERIFY(shot.save(out + QStringLiteral("/aircraft-menu.png")));
}

// An arrival cleared for the approach, given an altitude from its menu: the line the menu shows
// for the pointed item is the line that goes out, the approach clearance cancelled included.
void TestAircraftMenuStandIn::clearedArrivalLineIsTheSentLine()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Road road;
    QVERIFY(road.liveInApp());
    EngineSession &session = *road.session;
    QVERIFY(waitFor([&] { return session.map() != nullptr; }));
    const std::optional<OpenPosition> position = road.seatedAt(SeatKind::approach, QStringLiteral("KLAX"));
    QVERIFY2(position, "an approach position at KLAX, taken with its relief over");

    // One the relieved controller still works or, when the warm-up left none, the next to check
    // in: the world runs fast meanwhile, so waiting for it doesn't take minutes.
    std::optional<AircraftState> target;
    session.setSimSpeed(8);
    QVERIFY(waitFor([&] {
        for (const AircraftState &a : session.aircraft()) {
            if (a.phase.isEmpty() && a.altFt > 5000 && a.destination == QStringLiteral("KLAX") && session.isMine(a)) {
                target = a;
                return true;
            }
        }
        return false;
    }, 180000));
    session.setSimSpeed(1);
    if (!target->inheritedBy.isEmpty())
        QVERIFY(road.takeFromRelieved(*target));
    const QString id = target->id;
    const auto now = [&] { return ScopeMenu::aircraftWithId(session, id); };

    RoadScope scope(session, road.store);
    ScopeScreen &screen = scope.screen;
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const auto drawnAt = [&screen, &id]() -> std::optional<QPointF> {
        for (const HitBox::Hit &h : screen.hits().hits)
            if (h.id == id)
                return h.at;
        return std::nullopt;
    };
    // The menu as a right click lays it out once the engine's dock information is in.
    const auto rightClick = [&](QMenu &menu) {
        screen.hoverChanged(std::nullopt);
        const auto at = drawnAt();
        if (!at)
            return false;
        screen.hoverChanged(*at);
        if (!waitFor([&] { return screen.input().menu() && screen.input().menu()->id == id && screen.input().menu()->info; }))
            return false;
        return screen.fillContextMenu(menu);
    };
    const auto heardSince = [&](const QSet<QUuid> &heard) -> std::optional<QString> {
        for (const Transmission &t : road->myRadio())
            if (!heard.contains(t.id) && t.speaker == QStringLiteral("controller") && t.callsign == target->callsign)
                return t.text;
        return std::nullopt;
    };
    const auto heardNow = [&] {
        QSet<QUuid> heard;
        for (const Transmission &t : road->myRadio())
            heard.insert(t.id);
        return heard;
    };

    // Cleared for the first approach its menu offers.
    QVERIFY(waitFor([&] { return drawnAt().has_value(); }));
    QString runway;
    {
        QMenu menu;
        QVERIFY(rightClick(menu));
        QAction *approachItem = find(menu, QStringLiteral("Approach"));
        QVERIFY2(approachItem, qPrintable(texts(menu)));
        const QList<QAction *> approaches = approachItem->menu()->actions();
        QVERIFY(!approaches.isEmpty() && approaches.first()->text().startsWith(QStringLiteral("ILS ")));
        runway = approaches.first()->text().mid(4);
        const QSet<QUuid> heard = heardNow();
        approaches.first()->trigger();
        QVERIFY(waitFor([&] { return heardSince(heard).has_value(); }));
        QVERIFY(waitFor([&] { return now() && now()->approachRunway == runway; }));
    }

    // The world held still, so the line shown and the line sent answer the same aircraft.
    road->setSimSpeed(0);
    int pictures = 0;
    const QMetaObject::Connection counted =
        QObject::connect(&session, &EngineSession::aircraftChanged, &session, [&pictures] { ++pictures; });
    QVERIFY(waitFor([&] { return pictures > 1; }));
    QObject::disconnect(counted);

    QMenu menu;
    QVERIFY(rightClick(menu));
    QLabel *line = menuLine(menu);
    QVERIFY(line);
    const QString idle = line->text();
    QAction *altitudeItem = find(menu, QStringLiteral("Altitude"));
    QVERIFY2(altitudeItem, qPrintable(texts(menu)));
    QVERIFY(waitFor([&] { return screen.input().menu() && screen.input().menu()->info && levelsIn(*altitudeItem->menu()); }));
    const AircraftState before = *now();
    const AircraftMenu prepared = AircraftMenu::build(session, before, screen.input().menu()->info);
    QCOMPARE(prepared.cancelsApproach, QStringLiteral(", approach clearance cancelled"));
    std::optional<qint64> feet;
    for (const qint64 f : prepared.altitudes)
        if (f < before.altFt - 500 && f != qint64(before.assignedAltFt))
            feet = f;
    QVERIFY2(feet, qPrintable(QString::number(before.altFt)));
    QAction *choice = find(*altitudeItem->menu(), InstructionRules::altitudeLabel(*feet) + prepared.cancelsApproach);
    QVERIFY2(choice, qPrintable(texts(*altitudeItem->menu())));

    // Pointed at, the item shows its line; pointed away, the line goes back to the callsign alone.
    choice->hover();
    QVERIFY(waitFor([&] { return line->text() != idle; }));
    const QString shown = line->text();
    QVERIFY2(shown.endsWith(QStringLiteral("approach clearance cancelled")), qPrintable(shown));
    QVERIFY2(shown.contains(InstructionRules::altitudeLabel(*feet)), qPrintable(shown));
    find(menu, QStringLiteral("Select"))->hover();
    QCOMPARE(line->text(), idle);
    choice->hover();
    QVERIFY(waitFor([&] { return line->text() == shown; }));

    const QSet<QUuid> heard = heardNow();
    choice->trigger();
    std::optional<QString> sent;
    QVERIFY(waitFor([&] { return (sent = heardSince(heard)).has_value(); }));
    QCOMPARE(shown, *sent);
    QVERIFY(waitFor([&] { return now() && now()->approachRunway.isEmpty() && now()->assignedAltFt == double(*feet); }));
}

// At every seat kind, for each of the player's aircraft as it stands (parked ready to push, just
// pushed back, taxiing, holding short, in the air): the right-click menu offers the moves the
// dock offers for it at that moment, and a hand-off item exactly when the dock has one at a
// field seat. The world is held still so the dock and the menu see the same aircraft.
void TestAircraftMenuStandIn::menuOffersWhatTheDockOffers_data()
{
    QTest::addColumn<SeatKind>("seat");
    QTest::newRow("ground") << SeatKind::ground;
    QTest::newRow("tower") << SeatKind::tower;
    QTest::newRow("approach") << SeatKind::approach;
    QTest::newRow("center") << SeatKind::center;
}

void TestAircraftMenuStandIn::menuOffersWhatTheDockOffers()
{
    QFETCH(SeatKind, seat);
    if (!runtimeBuilt())
        QSKIP("The core and engine are not laid out beside the tests.");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Road road;
    QVERIFY(road.liveInApp());
    EngineSession &session = *road.session;
    QVERIFY2(road.seatedAs(seat), "no seat of that kind");
    const bool fieldSeat = seat == SeatKind::ground || seat == SeatKind::tower;
    QCOMPARE(session.seatField().has_value(), fieldSeat);
    RoadScope scope(session, road.store);
    ScopeScreen &screen = scope.screen;
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const auto drawn = [&screen](const QString &id) {
        for (const HitBox::Hit &h : screen.hits().hits)
            if (h.id == id)
                return true;
        return false;
    };
    // Those the relieved controller still finishes are taken first; with none the player can
    // instruct on the scope, the world runs on until there is one, then stops.
    for (AircraftState a : QList<AircraftState>(session.aircraft()))
        if (session.isMine(a) && !a.inheritedBy.isEmpty())
            road.takeFromRelieved(a);
    road->setSimSpeed(8);
    QVERIFY(waitFor([&] {
        for (AircraftState a : QList<AircraftState>(session.aircraft())) {
            if (session.isMine(a) && !a.inheritedBy.isEmpty())
                road.takeFromRelieved(a);
            else if (InstructionRules::canInstruct(session, a) && drawn(a.id))
                return true;
        }
        return false;
    }, 120000));
    road->setSimSpeed(0);
    int pictures = 0;
    const QMetaObject::Connection counted =
        QObject::connect(&session, &EngineSession::aircraftChanged, &session, [&pictures] { ++pictures; });
    QVERIFY(waitFor([&] { return pictures > 1; }));
    QObject::disconnect(counted);

    const auto drawnAt = [&screen](const QString &id) -> std::optional<QPointF> {
        for (const HitBox::Hit &h : screen.hits().hits)
            if (h.id == id)
                return h.at;
        return std::nullopt;
    };
    QStringList states;
    int compared = 0;
    for (const AircraftState &a : QList<AircraftState>(session.aircraft())) {
        if (!InstructionRules::canInstruct(session, a) || !drawnAt(a.id) || compared >= 12)
            continue;
        const QString state = (a.phase.isEmpty() ? QStringLiteral("airborne") : a.phase)
            + (a.stopReason.isEmpty() ? QString() : QStringLiteral(" · ") + a.stopReason);
        // The dock for it, as it stands.
        screen.setSelectedId(std::nullopt);
        screen.setSelectedId(a.id);
        Dock *dock = nullptr;
        QVERIFY(waitFor([&] {
            for (Dock *d : screen.findChildren<Dock *>())
                if (d->isVisible() && d->model().aircraft().id == a.id && d->model().info()
                    && (!fieldSeat || d->model().surfaceLine()))
                    dock = d;
            return dock != nullptr;
        }));
        QStringList dockMoves;
        bool dockHandOff = false;
        if (fieldSeat) {
            for (const SurfaceDockLine::Item &item : dock->model().surfaceLine()->items) {
                if (item.slot == QStringLiteral("handoff"))
                    dockHandOff = true;
                else if (!item.slot && item.cmd && !item.cur.value_or(false))
                    dockMoves.append(SurfaceLineView::chipTitle(item));
            }
        }
        for (const DockInfo::Move &move : dock->model().info()->moves)
            if (move.kind != QLatin1String("handoff"))
                dockMoves.append(move.why.isEmpty() ? move.label : move.label + QStringLiteral(" \u2014 ") + move.why);

        // Its menu, as a right click lays it out once the engine has answered.
        screen.hoverChanged(std::nullopt);
        screen.hoverChanged(*drawnAt(a.id));
        QVERIFY(waitFor([&] {
            const auto &m = screen.input().menu();
            return m && m->id == a.id && m->info && (!fieldSeat || m->field);
        }));
        QMenu menu;
        QVERIFY(screen.fillContextMenu(menu));
        QStringList menuTexts;
        for (const QAction *action : menu.actions())
            menuTexts.append(QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
        for (const QString &move : dockMoves)
            QVERIFY2(menuTexts.contains(move), qPrintable(a.callsign + QStringLiteral(" (") + state + QStringLiteral("): ")
                                                          + move + QStringLiteral(" not in ") + menuTexts.join(QStringLiteral(" | "))));
        if (fieldSeat) {
            const AircraftMenu &m = *screen.input().menu();
            QCOMPARE(m.handOffItem, dockHandOff);
            QVERIFY2(menuTexts.contains(m.handOffTitle) == dockHandOff,
                     qPrintable(a.callsign + QStringLiteral(" (") + state + QStringLiteral("): ") + menuTexts.join(QStringLiteral(" | "))));
        }
        states.append(state);
        ++compared;
    }
    QVERIFY2(compared > 0, "no aircraft of the seat's drawn");
    qInfo("%s", qPrintable(states.join(QStringLiteral("; "))));
}

} // namespace tst_aircraftmenu_standin

QTEST_MAIN(tst_aircraftmenu_standin::TestAircraftMenuStandIn)
#include "tst_aircraftmenu_standin.moc"
