// The scope screen's dock: one per selected aircraft, the typed line kept or emptied as the
// selection moves, the previews of a dock taken down cleared at once (never later, over the
// next dock's), late answers for the aircraft before, the command line's place, and the dock
// placed again when it grows.
#include "ScopeFixture.h"
#include "engine/ChartsModel.h"
#include "engine/SeatFixture.h"
#include "instructions/CommandBar.h"
#include "instructions/Dock.h"
#include "radar/ScopeInput.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

QList<AircraftState> traffic()
{
    AircraftState a = ownedBy(QStringLiteral("AAL1960"), QStringLiteral("SCT1"));
    AircraftState b = ownedBy(QStringLiteral("UAL12"), QStringLiteral("SCT1"));
    AircraftState c = ownedBy(QStringLiteral("SWA312"), QStringLiteral("OTHER"));
    return {a, b, c};
}

Dock *openDock(ScopeScreen &s)
{
    for (Dock *d : s.findChildren<Dock *>()) {
        if (d->isVisible() && !d->model().takenDown())
            return d;
    }
    return nullptr;
}

// The height the dock needs at its width (a wrapped line counts the lines it is drawn on).
int drawnHeight(const QWidget *w)
{
    return w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
}

// The read-back of two staged moves, long enough to wrap in the dock.
constexpr const char *kLongReadBack = "American 1960, reduce speed to 210, descend and maintain 5000, expect the ILS "
                                      "runway 24R approach, contact SoCal Approach on 124.3 when established";

// The core's two "Next move" cards for AAL1960.
QJsonArray nextMoveCards()
{
    return {QJsonObject{{"kind", "speed"}, {"label", "Speed 210"}, {"why", "Spacing behind UAL12"},
                        {"item", QJsonObject{{"kind", "speed"}, {"knots", 210}}}},
            QJsonObject{{"kind", "altitude"}, {"label", "Descend 5000"}, {"why", "Down for the ILS"},
                        {"item", QJsonObject{{"kind", "altitude"}, {"feet", 5000}}}}};
}

} // namespace

class TestScopeDock : public QObject
{
    Q_OBJECT

private slots:
    void selectionSwitchesKeepOrEmptyTheLine_data();
    void selectionSwitchesKeepOrEmptyTheLine();
    void commandLineNamingAnotherAircraftKeepsItsLine();
    void theDockTakesTheCommandLinesPlace();
    void closedDockLeavesTheNextDocksPreview();
    void lateAnswerForTheAircraftBefore();
    void dockIsPlacedAgainWhenItGrows_data();
    void dockIsPlacedAgainWhenItGrows();
    void offerAcceptedUnderThePointerGetsItsRoom();
    void rowsUnderThePointerKeepTheirPlace_data();
    void rowsUnderThePointerKeepTheirPlace();
    void choiceUnderThePointerStays_data();
    void choiceUnderThePointerStays();
    void fullDockLeavesTheRadarAndEveryControl_data();
    void fullDockLeavesTheRadarAndEveryControl();
    void selectionGoesWithTheSeat_data();
    void selectionGoesWithTheSeat();
};

void TestScopeDock::selectionSwitchesKeepOrEmptyTheLine_data()
{
    QTest::addColumn<QString>("from"); // empty: nothing selected
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("typedAfter");
    QTest::newRow("one aircraft to another empties it") << "AAL1960" << "UAL12" << "";
    QTest::newRow("nothing to an aircraft keeps it") << "" << "AAL1960" << "l180";
    QTest::newRow("another position's to mine empties it") << "SWA312" << "AAL1960" << "";
    QTest::newRow("an aircraft to nothing keeps it") << "AAL1960" << "" << "l180";
}

void TestScopeDock::selectionSwitchesKeepOrEmptyTheLine()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, typedAfter);
    ScopeFixture f;
    f.work(traffic());
    ScopeScreen &s = f.make();
    s.setSelectedId(from.isEmpty() ? std::nullopt : std::optional(from));
    s.input().setTyped(QStringLiteral("l180"));
    s.setSelectedId(to.isEmpty() ? std::nullopt : std::optional(to));
    QCOMPARE(s.input().typed(), typedAfter);
}

void TestScopeDock::commandLineNamingAnotherAircraftKeepsItsLine()
{
    ScopeFixture f;
    f.work(traffic());
    f.env.core.neverAnswer(CoreCall::lineKind);
    ScopeScreen &s = f.make();
    s.setSelectedId(QStringLiteral("SWA312")); // another position's: the command line shows
    QVERIFY(s.commandBar()->isVisible());
    s.input().setTyped(QStringLiteral("UAL12 l180"));
    s.commandBar()->submit();
    QCOMPARE(s.selectedId(), std::optional(QStringLiteral("UAL12")));
    // The dock now carries the line the command line is still reading.
    QVERIFY(openDock(s));
    QCOMPARE(s.input().typed(), QStringLiteral("UAL12 l180"));
    QCOMPARE(openDock(s)->lineField()->text(), QStringLiteral("UAL12 l180"));
}

void TestScopeDock::theDockTakesTheCommandLinesPlace()
{
    ScopeFixture f;
    f.work(traffic());
    ScopeScreen &s = f.make();
    QVERIFY(s.commandBar()->isVisible());
    s.setSelectedId(QStringLiteral("AAL1960"));
    QVERIFY(openDock(s));
    QVERIFY(!s.commandBar()->isVisible());
    s.setSelectedId(QStringLiteral("SWA312"));
    QVERIFY(openDock(s));
    QVERIFY(s.commandBar()->isVisible());
    // The relief begins: the dock shows the status, the command line comes back.
    s.setSelectedId(QStringLiteral("AAL1960"));
    f.session->setReliefUntilSec(500);
    settle();
    QVERIFY(s.commandBar()->isVisible());
    // The close button clears the selection.
    QTest::mouseClick(openDock(s)->findChild<QPushButton *>(QStringLiteral("dockClose")), Qt::LeftButton);
    QCOMPARE(s.selectedId(), std::nullopt);
    settle();
    QVERIFY(!openDock(s));
}

void TestScopeDock::closedDockLeavesTheNextDocksPreview()
{
    ScopeFixture f;
    f.work(traffic());
    ScopeScreen &s = f.make();
    ChartsModel &charts = f.session->charts();
    s.setSelectedId(QStringLiteral("AAL1960"));
    openDock(s)->model().stageMove({QJsonObject{{"kind", "approach"}, {"runway", "24R"}, {"type", "ILS"}}});
    QVERIFY(s.input().dockStaged);
    QCOMPARE(charts.lookingAt(), std::optional(ChartsModel::Approach{"24R", "ILS"}));
    s.setSelectedId(QStringLiteral("UAL12"));
    QCOMPARE(charts.lookingAt(), std::nullopt);
    QVERIFY(!s.input().dockStaged);
    openDock(s)->model().stageMove({QJsonObject{{"kind", "approach"}, {"runway", "25L"}, {"type", "RNAV"}}});
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the first dock goes now
    QCOMPARE(s.findChildren<Dock *>().size(), 1);
    QCOMPARE(charts.lookingAt(), std::optional(ChartsModel::Approach{"25L", "RNAV"}));
    QVERIFY(s.input().dockStaged);
}

void TestScopeDock::lateAnswerForTheAircraftBefore()
{
    ScopeFixture f;
    f.session->setEndpoint(EngineEndpoint::onDevice); // so what is sent reaches the core
    f.work(traffic());
    f.env.core.answer(CoreCall::lineKind, QStringLiteral(R"({"kind":"instruction"})"));
    f.env.core.neverAnswer(CoreCall::parseCommand);
    ScopeScreen &s = f.make();
    s.setSelectedId(QStringLiteral("AAL1960"));
    openDock(s)->model().stageMove({QJsonObject{{"kind", "speed"}, {"knots", 210}}});
    s.input().setTyped(QStringLiteral("l180"));
    openDock(s)->model().submitLine();
    settle();
    QCOMPARE(f.env.core.heldCount(CoreCall::parseCommand), 1);
    s.setSelectedId(QStringLiteral("UAL12"));
    // The line stays while it is read: Return was pressed for AAL1960.
    QCOMPARE(s.input().typed(), QStringLiteral("l180"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // AAL1960's dock goes now
    f.env.core.release(CoreCall::parseCommand, QStringLiteral(R"({"ok":true,"commands":[{"kind":"heading","degrees":180}]})"));
    settle();
    // It goes to AAL1960 with the speed staged with it, and nothing of UAL12's dock changes.
    const auto commands = seat::commands(f.env.core);
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands[0].second, QStringLiteral(R"([{"callsign":"AAL1960","kind":"speed","knots":210},)"
                                                R"({"callsign":"AAL1960","degrees":180,"kind":"heading"}])"));
    QVERIFY(openDock(s)->model().staged().isEmpty());
    QVERIFY(!s.input().dockStaged);
    QCOMPARE(s.input().typed(), QString());
}

void TestScopeDock::dockIsPlacedAgainWhenItGrows_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("roomKept");
    QTest::addColumn<bool>("nextMoves"); // the dock shows its "Next move" cards
    QTest::addColumn<bool>("secondWraps"); // the second move's read-back takes two lines
    QTest::addColumn<Dock::Tab>("tab");
    QTest::addColumn<bool>("seenBefore"); // the dock's rows were shown once before (as after the first aircraft)
    QTest::newRow("1280x800") << QSize(1280, 800) << true << false << false << Dock::Tab::spd << false;
    QTest::newRow("1380x860") << QSize(1380, 860) << true << false << false << Dock::Tab::spd << false;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << true << false << false << Dock::Tab::spd << false;
    QTest::newRow("1280x800 next moves") << QSize(1280, 800) << true << true << false << Dock::Tab::alt << true;
    QTest::newRow("1380x860 next moves") << QSize(1380, 860) << true << true << false << Dock::Tab::alt << true;
    QTest::newRow("1380x860 read-back wraps") << QSize(1380, 860) << true << false << true << Dock::Tab::spd << false;
    QTest::newRow("1280x800 next moves, read-back wraps") << QSize(1280, 800) << true << true << true << Dock::Tab::alt << true;
    QTest::newRow("1920x1080 read-back wraps") << QSize(1920, 1080) << true << false << true << Dock::Tab::spd << false;
    // Too short to keep the radar a useful height above the room, even under the compact dock.
    QTest::newRow("1280x480") << QSize(1280, 480) << false << false << false << Dock::Tab::spd << false;
}

void TestScopeDock::dockIsPlacedAgainWhenItGrows()
{
    QFETCH(QSize, size);
    QFETCH(bool, roomKept);
    QFETCH(bool, nextMoves);
    QFETCH(bool, secondWraps);
    QFETCH(Dock::Tab, tab);
    QFETCH(bool, seenBefore);
    ScopeFixture f;
    f.session->setEndpoint(EngineEndpoint::onDevice); // so the dock asks the core for its read-back
    f.work(traffic());
    f.env.core.answer(CoreCall::dock, [nextMoves, secondWraps](const CoreArgs &a) -> CoreAnswer {
        const QJsonObject args = QJsonDocument::fromJson(std::get<QString>(a.value(1)).toUtf8()).object();
        const bool two = args.value(QStringLiteral("staged")).toArray().size() > 1;
        QJsonObject o{{"spokenCallsign", "American Nineteen Sixty"}, {"chips", QJsonArray{}}};
        o.insert("spoken", two && secondWraps ? kLongReadBack : "American 1960, reduce speed to 210");
        o.insert("moves", nextMoves ? nextMoveCards() : QJsonArray());
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
    ScopeScreen &s = f.make(size);
    // The pointer away from the dock: one inside holds the dock's top where it stands.
    QTest::mouseMove(&s, QPoint(s.width() / 2, 2));
    s.setSelectedId(QStringLiteral("AAL1960"));
    Dock *dock = openDock(s);
    settle();
    if (seenBefore) {
        // The room under the dock is then the one its rows took, not the first guess.
        dock->model().toggleTab(tab);
        dock->model().stageMove({QJsonObject{{"kind", "speed"}, {"knots", 210}}});
        QTRY_VERIFY(dock->findChild<QWidget *>(QStringLiteral("dockReadback"))->isVisible());
        settle();
        dock->model().clearStaged();
        dock->model().toggleTab(tab);
        QTRY_VERIFY(!dock->findChild<QWidget *>(QStringLiteral("dockStaged"))->isVisible());
        settle();
    }
    const QRect before = dock->geometry();
    QCOMPARE(dock->findChild<QWidget *>(QStringLiteral("dockMoves"))->isVisible(), nextMoves);
    QVERIFY(before.width() <= Dock::maxWidth);
    // Opening a tab and staging a move grow the dock downward into the room kept under it: the
    // tabs and cards the player is clicking stay where they are.
    QWidget *tabs = dock->findChild<QWidget *>(QStringLiteral("dockTabs"));
    QTest::mouseMove(tabs, QPoint(20, tabs->height() / 2));
    QTRY_VERIFY(dock->underMouse());
    const QPoint tabsAt = tabs->mapTo(&s, QPoint(0, 0));
    dock->model().toggleTab(tab);
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    QVERIFY(dock->geometry().height() > before.height());
    // The first move brings the staged row with its read-back (a wrapped line, whose plain size
    // is two lines high); the second only adds a chip.
    QWidget *readback = dock->findChild<QWidget *>(QStringLiteral("dockReadback"));
    dock->model().stageMove({QJsonObject{{"kind", "speed"}, {"knots", 210}}});
    QTRY_VERIFY(readback->isVisible());
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    QVERIFY(dock->geometry().bottom() < s.height());
    const int grown = dock->geometry().height();
    const auto holds = [&] {
        if (roomKept) {
            QCOMPARE(dock->geometry().top(), before.top());
            QCOMPARE(tabs->mapTo(&s, QPoint(0, 0)), tabsAt);
        } else {
            QVERIFY(dock->geometry().top() < before.top()); // placed again, whole in the window
        }
    };
    holds();
    dock->model().stageMove({QJsonObject{{"kind", "altitude"}, {"feet", 5000}}});
    QTRY_COMPARE(dock->model().staged().size(), 2);
    QTRY_COMPARE(dock->model().readback().size() > 60, secondWraps); // its read-back answered again
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    // The compact dock of a short window folds the read-back to its first line.
    QCOMPARE(dock->compact(), size.height() < 900);
    QVERIFY(secondWraps && !dock->compact() ? dock->geometry().height() > grown : dock->geometry().height() == grown);
    holds();
    // Closed again under the pointer, it keeps its top; once the pointer is gone it takes its
    // place, with the room those rows took kept under it.
    dock->model().clearStaged();
    dock->model().toggleTab(tab);
    QTRY_COMPARE(dock->geometry().height(), before.height());
    QVERIFY(dock->underMouse());
    QCOMPARE(dock->geometry().top(), roomKept ? before.top() : before.top() - (grown - before.height()));
    QTest::mouseMove(&s, QPoint(s.width() / 2, 2));
    QTRY_VERIFY(!dock->underMouse());
    QTRY_COMPARE(dock->geometry().top(), before.top());
    QVERIFY(!roomKept || dock->geometry().top() + grown <= s.height() - 12);
}

// Accepting an offer under the pointer turns the dock into one with the instruction tools: its
// Accept button is gone, so it is placed afresh with the room under it, and the first tab the
// player then opens grows it downward. So are the next moves that arrive after it.
void TestScopeDock::offerAcceptedUnderThePointerGetsItsRoom()
{
    ScopeFixture f;
    f.session->setEndpoint(EngineEndpoint::onDevice); // so the dock asks the core for its next moves
    f.env.core.neverAnswer(CoreCall::dock);
    AircraftState offered = ownedBy(QStringLiteral("AAL1960"), QStringLiteral("OTHER"));
    offered.handoffState = QStringLiteral("offered");
    offered.handoffTo = QStringLiteral("SCT1");
    f.work({offered});
    ScopeScreen &s = f.make(QSize(1280, 800));
    QTest::mouseMove(&s, QPoint(s.width() / 2, 2));
    s.setSelectedId(QStringLiteral("AAL1960"));
    Dock *dock = openDock(s);
    QVERIFY(dock);
    settle();
    QVERIFY(!dock->lineField()->isVisibleTo(dock));
    QTest::mouseMove(dock, QPoint(dock->width() / 2, dock->height() - 10));
    QTRY_VERIFY(dock->underMouse());

    f.session->setAircraft({ownedBy(QStringLiteral("AAL1960"), QStringLiteral("SCT1"))});
    QTRY_VERIFY(dock->lineField()->isVisibleTo(dock));
    settle();
    QTRY_VERIFY(dock->geometry().bottom() < s.height() - 60); // room kept under it
    const int top = dock->geometry().top();
    dock->model().toggleTab(Dock::Tab::alt);
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    QCOMPARE(dock->geometry().top(), top);
    dock->model().toggleTab(Dock::Tab::alt);
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));

    // The next moves arrive while the pointer is still in the dock: the row comes above the
    // tabs, so the dock rises by it and the tabs stay put, with the room under it kept for
    // the player's next tab and staged move.
    const QString answer = QStringLiteral(
        R"({"spokenCallsign":"American Nineteen Sixty","chips":[],"spoken":"American 1960, descend and maintain 5000",)"
        R"("moves":[{"kind":"altitude","label":"Descend 5000","why":"Down for the ILS","item":{"kind":"altitude","feet":5000}}]})");
    f.env.core.release(CoreCall::dock, answer);
    f.env.core.answer(CoreCall::dock, answer);
    QWidget *moves = dock->findChild<QWidget *>(QStringLiteral("dockMoves"));
    QWidget *tabs = dock->findChild<QWidget *>(QStringLiteral("dockTabs"));
    const QPoint tabsAt = tabs->mapTo(&s, QPoint(0, 0));
    QTRY_VERIFY(moves->isVisible());
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    settle();
    QVERIFY(dock->underMouse());
    QCOMPARE(tabs->mapTo(&s, QPoint(0, 0)), tabsAt);
    const int withMoves = dock->geometry().top();
    QVERIFY(withMoves < top);
    dock->model().toggleTab(Dock::Tab::alt);
    dock->model().stageMove({QJsonObject{{"kind", "altitude"}, {"feet", 5000}}});
    QTRY_VERIFY(dock->findChild<QWidget *>(QStringLiteral("dockReadback"))->isVisible());
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    settle();
    QCOMPARE(dock->geometry().top(), withMoves);
    QCOMPARE(tabs->mapTo(&s, QPoint(0, 0)), tabsAt);
}

void TestScopeDock::rowsUnderThePointerKeepTheirPlace_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("pointerInDock"); // else over the radar, on its way
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        const QString at = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
        for (const char *change : {"error line", "next moves go", "tab and error", "tab, staged move and error"}) {
            QTest::addRow("%s%s, pointer in the dock", qPrintable(at), change) << size << QString::fromLatin1(change) << true;
            QTest::addRow("%s%s, pointer on the radar", qPrintable(at), change) << size << QString::fromLatin1(change) << false;
        }
    }
}

// The dock's header, tabs and typed line stay where they are drawn while messages and the
// next moves come and go: the error line takes room kept under the typed line, and the next
// moves leave their room when they go.
void TestScopeDock::rowsUnderThePointerKeepTheirPlace()
{
    QFETCH(QSize, size);
    QFETCH(QString, change);
    QFETCH(bool, pointerInDock);
    ScopeFixture f;
    f.session->setEndpoint(EngineEndpoint::onDevice); // so the dock asks the core for its next moves
    f.work(traffic());
    auto moves = std::make_shared<bool>(true);
    f.env.core.answer(CoreCall::dock, [moves](const CoreArgs &) -> CoreAnswer {
        QJsonObject o{{"spokenCallsign", "American Nineteen Sixty"}, {"chips", QJsonArray{}}, {"spoken", ""}};
        o.insert("moves", *moves ? nextMoveCards() : QJsonArray());
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
    f.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":false,"error":"Say what AAL1960 should do."})"));
    f.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":false,"error":"Say what AAL1960 should do."})"));
    ScopeScreen &s = f.make(size);
    QTest::mouseMove(&s, QPoint(s.width() / 2, 2));
    s.setSelectedId(QStringLiteral("AAL1960"));
    Dock *dock = openDock(s);
    QVERIFY(dock);
    QWidget *movesRow = dock->findChild<QWidget *>(QStringLiteral("dockMoves"));
    QTRY_VERIFY(movesRow->isVisible());
    settle();
    if (change.startsWith(QLatin1String("tab")))
        dock->model().toggleTab(Dock::Tab::alt);
    if (change.contains(QLatin1String("staged"))) {
        dock->model().stageMove({QJsonObject{{"kind", "speed"}, {"knots", 210}}});
        QTRY_VERIFY(dock->findChild<QWidget *>(QStringLiteral("dockStaged"))->isVisible());
    }
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    settle();

    QWidget *tabs = dock->findChild<QWidget *>(QStringLiteral("dockTabs"));
    QWidget *callsign = dock->findChild<QLabel *>(QStringLiteral("dockCallsign"));
    if (pointerInDock) {
        QTest::mouseMove(tabs, QPoint(20, tabs->height() / 2));
        QTRY_VERIFY(dock->underMouse());
    } else {
        QTest::mouseMove(&s, QPoint(s.width() / 2, dock->geometry().top() - 40));
        QTRY_VERIFY(!dock->underMouse());
    }
    const auto places = [&] {
        return QList<QPoint>{dock->geometry().topLeft(), callsign ? callsign->mapTo(&s, QPoint()) : QPoint(),
                             tabs->mapTo(&s, QPoint()), dock->lineField()->mapTo(&s, QPoint())};
    };
    const QList<QPoint> before = places();

    if (change == QLatin1String("next moves go")) {
        *moves = false;
        AircraftState a = traffic().first();
        a.assignedAltFt = 7000; // a new question for the core
        QList<AircraftState> now = traffic();
        now[0] = a;
        f.session->setAircraft(now);
        QTRY_VERIFY(dock->findChild<QWidget *>(QStringLiteral("dockNoMoves"))->isVisible());
    } else {
        s.input().setTyped(QStringLiteral("xyzzy"));
        dock->model().submitLine();
        QTRY_VERIFY(dock->model().error().has_value());
        QTRY_VERIFY(dock->findChild<QLabel *>(QStringLiteral("dockError"))->isVisible());
    }
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    settle();
    QCOMPARE(places(), before);
    QVERIFY(dock->geometry().bottom() < s.height());
}

void TestScopeDock::choiceUnderThePointerStays_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// A value picked among a tab's choices brings a new set centred on it. Under the pointer the
// buttons keep their values and places (a second click stages the same value, not the one the
// new set puts there), the picked one drawn staged; the new set shows once the pointer leaves.
void TestScopeDock::choiceUnderThePointerStays()
{
    QFETCH(QSize, size);
    ScopeFixture f;
    f.work(traffic());
    ScopeScreen &s = f.make(size);
    QTest::mouseMove(&s, QPoint(s.width() / 2, 2));
    s.setSelectedId(QStringLiteral("AAL1960"));
    Dock *dock = openDock(s);
    QVERIFY(dock);
    dock->model().toggleTab(Dock::Tab::alt);
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    settle();
    const auto drawn = [dock] {
        QList<std::pair<QString, QPoint>> out;
        for (QPushButton *b : dock->findChildren<QPushButton *>(QStringLiteral("dockChoice"))) {
            if (b->isVisible())
                out.append({b->text(), b->mapTo(dock->window(), QPoint())});
        }
        return out;
    };
    const QList<std::pair<QString, QPoint>> before = drawn();
    QVERIFY(before.size() > 2);
    const auto [value, at] = before.at(before.size() - 2);
    const QPoint aim = at + QPoint(8, 8);
    QTest::mouseMove(&s, s.mapFrom(s.window(), aim));
    auto *choice = qobject_cast<QPushButton *>(s.window()->childAt(aim));
    QVERIFY(choice);
    QTRY_VERIFY(choice->underMouse());
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, 8));
    QTRY_COMPARE(dock->model().staged().size(), qsizetype(1));
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    settle();
    QStringList centred;
    for (const DockModel::Choice &c : dock->model().choices(Dock::Tab::alt))
        centred << c.title;
    QStringList titles;
    for (const auto &[text, place] : before)
        titles << text;
    QVERIFY(centred != titles); // the new set moved the values along

    QCOMPARE(drawn(), before);
    auto *under = qobject_cast<QPushButton *>(s.window()->childAt(aim));
    QVERIFY(under);
    QCOMPARE(under->text(), value);
    QVERIFY(under->property("filled").toBool());
    // A second click stages the value drawn, again.
    QTest::mouseClick(under, Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    QCOMPARE(dock->model().staged().size(), qsizetype(1));
    QCOMPARE(drawn(), before);

    QTest::mouseMove(&s, QPoint(s.width() / 2, 2));
    QTRY_VERIFY(!dock->underMouse());
    QStringList shown;
    QTRY_VERIFY([&] {
        shown.clear();
        for (const auto &[text, place] : drawn())
            shown << text;
        return shown == centred;
    }());
}

void TestScopeDock::fullDockLeavesTheRadarAndEveryControl_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("radarHeight"); // the radar's free height above the dock, at least
    QTest::newRow("1280x800") << QSize(1280, 800) << true << 300;
    QTest::newRow("1380x860") << QSize(1380, 860) << true << 360;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << false << 400;
}

// The dock at its fullest (next moves, the SOP note, a tab's choices, two staged moves whose
// read-back runs long): a short window's compact dock leaves the radar a usable height, and
// at every size each control the dock shows is whole in the window and takes the click aimed
// at it. The compact read-back unfolds and folds again.
void TestScopeDock::fullDockLeavesTheRadarAndEveryControl()
{
    QFETCH(QSize, size);
    QFETCH(bool, compact);
    QFETCH(int, radarHeight);
    ScopeFixture f;
    f.session->setEndpoint(EngineEndpoint::onDevice);
    QList<AircraftState> aircraft = traffic();
    aircraft[0].sopNote = QStringLiteral("Arrivals from the east cross SLI at or above 7000 and at 210 kt or less; "
                                         "hand off to the final controller by 15 miles out");
    f.work(aircraft);
    f.env.core.answer(CoreCall::dock, [](const CoreArgs &) -> CoreAnswer {
        QJsonObject o{{"spokenCallsign", "American Nineteen Sixty"}, {"chips", QJsonArray{"spd 210", "alt 5000"}}};
        o.insert("spoken", kLongReadBack);
        QJsonArray moves = nextMoveCards();
        moves.append(QJsonObject{{"kind", "handoff"}, {"label", "Hand off"}, {"why", "Leaving your airspace"}});
        o.insert("moves", moves);
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
    ScopeScreen &s = f.make(size);
    QTest::mouseMove(&s, QPoint(s.width() / 2, 2));
    s.setSelectedId(QStringLiteral("AAL1960"));
    Dock *dock = openDock(s);
    QVERIFY(dock);
    QTRY_VERIFY(dock->findChild<QWidget *>(QStringLiteral("dockMoves"))->isVisible());
    dock->model().toggleTab(Dock::Tab::alt);
    dock->model().stageMove({QJsonObject{{"kind", "speed"}, {"knots", 210}}});
    dock->model().stageMove({QJsonObject{{"kind", "altitude"}, {"feet", 5000}}});
    QTRY_COMPARE(dock->model().readback().size() > 60, true);
    QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
    settle();
    QCOMPARE(dock->compact(), compact);
    QVERIFY2(s.visibleRadar().height() >= radarHeight, qPrintable(QString::number(s.visibleRadar().height())));
    QVERIFY(s.rect().contains(dock->geometry()));

    // Every control shown is whole and takes the click: none cut off by the dock's edge or
    // hidden under another row. A row that scrolls sideways may hold its last ones past its edge.
    QList<QWidget *> controls;
    for (QWidget *w : dock->findChildren<QWidget *>()) {
        if (w->isVisible() && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || w->inherits("TalkButton")))
            controls << w;
    }
    QVERIFY(controls.size() > 10);
    for (QWidget *c : controls) {
        const QRect inDock(c->mapTo(dock, QPoint(0, 0)), c->size());
        QWidget *scroller = c->parentWidget();
        while (scroller && scroller != dock && !qobject_cast<QScrollArea *>(scroller))
            scroller = scroller->parentWidget();
        if (auto *area = qobject_cast<QScrollArea *>(scroller)) {
            const QRect inView(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
            if (!area->viewport()->rect().contains(inView)) {
                QVERIFY2(area->horizontalScrollBar()->maximum() > 0, qPrintable(c->objectName()));
                continue;
            }
        }
        QVERIFY2(dock->rect().contains(inDock), qPrintable(c->objectName()));
        const QPoint centre = c->mapTo(&s, c->rect().center());
        QWidget *hit = s.childAt(centre);
        QVERIFY2(hit == c || c->isAncestorOf(hit), qPrintable(c->objectName()));
    }

    // The compact dock folds the long read-back to one line, with a button to read it whole.
    auto *readback = dock->findChild<QLabel *>(QStringLiteral("dockReadback"));
    auto *fold = dock->findChild<QPushButton *>(QStringLiteral("dockReadbackFold"));
    QVERIFY(readback && fold);
    QCOMPARE(readback->wordWrap(), !compact);
    QCOMPARE(fold->isVisible(), compact);
    QVERIFY(readback->text().contains(QStringLiteral("when established")));
    const QString out = qEnvironmentVariable("QF_SHOT_DIR");
    if (!out.isEmpty()) {
        QDir().mkpath(out);
        QVERIFY(s.grab().save(QStringLiteral("%1/dock-%2x%3.png").arg(out).arg(size.width()).arg(size.height())));
    }
    if (compact) {
        // Unfolded and folded again under the pointer, the button stays where it was pressed.
        const int folded = dock->height();
        QTest::mouseMove(fold, fold->rect().center());
        QTRY_VERIFY(dock->underMouse());
        const QPoint foldAt = fold->mapTo(&s, QPoint(0, 0));
        QTest::mouseClick(fold, Qt::LeftButton);
        QVERIFY(readback->wordWrap());
        QTRY_VERIFY(dock->height() > folded);
        QTRY_COMPARE(dock->geometry().height(), drawnHeight(dock));
        settle();
        QVERIFY(s.rect().contains(dock->geometry()));
        QCOMPARE(fold->mapTo(&s, QPoint(0, 0)), foldAt);
        QTest::mouseClick(fold, Qt::LeftButton);
        QVERIFY(!readback->wordWrap());
        QTRY_COMPARE(dock->height(), folded);
        settle();
        QCOMPARE(fold->mapTo(&s, QPoint(0, 0)), foldAt);
    }
}

void TestScopeDock::selectionGoesWithTheSeat_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("kept");
    QTest::newRow("position given back") << QStringList{} << false;
    QTest::newRow("another seat") << QStringList{QStringLiteral("SCT2")} << false;
    QTest::newRow("a sector added") << QStringList{QStringLiteral("SCT1"), QStringLiteral("SCT2")} << true;
}

// The aircraft selected at one seat is not the next seat's: neither this scope nor the one
// made for the next seat (which starts from the selection the windows share) keeps its dock.
void TestScopeDock::selectionGoesWithTheSeat()
{
    QFETCH(QStringList, held);
    QFETCH(bool, kept);
    ScopeFixture f;
    f.work(traffic());
    ScopeScreen &s = f.make();
    s.setSelectedId(QStringLiteral("AAL1960"));
    QVERIFY(openDock(s));
    f.session->setMySectorIds(held);
    const std::optional<QString> expected = kept ? std::optional(QStringLiteral("AAL1960")) : std::nullopt;
    QCOMPARE(s.selectedId(), expected);
    QCOMPARE(f.shared.selectedId(), expected);
    ScopeScreen &next = f.make();
    QCOMPARE(next.selectedId(), expected);
    QCOMPARE(openDock(next) != nullptr, kept);
}

QTEST_MAIN(TestScopeDock)
#include "tst_scopedock.moc"
