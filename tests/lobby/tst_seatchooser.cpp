/*
 * Checks how the lobby lists open positions, moves the selection and claims a seat, both on a bare
 * SeatChooser and through a PlayPane driven by mouse and key events. The tests share no state:
 * each one that needs a session and model builds its own Lobby, feeds it positions, and reads back
 * the model's kind, facility and selected id plus the claim JSON collected in lobby.sent(). New
 * positions reach a pane through the session, and settle() has to run before its rows are read
 * again. Table-driven tests take their rows from the slot of the same name ending in _data. Layout
 * helpers such as loadFraction and nameLayout are called directly with numbers.
 */
#include "LobbyFixture.h"

#include "engine/Account.h"
#include "theme/ElidedLabel.h"
#include "lobby/PlayPane.h"
#include "engine/SessionMessageKit.h"
#include "lobby/SeatChooser.h"
#include "lobby/SeatRows.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

using namespace lobbyfixture;

namespace {

// Keeps the order of the input, so a comparison against an id list also checks the sort order.
QStringList ids(const QList<OpenPosition> &positions)
{
    QStringList out;
    for (const OpenPosition &p : positions)
        out.append(p.id);
    return out;
}

// "id|title|P1,P2" per block.
QStringList describe(const QList<SeatChooser::Block> &blocks)
{
    // A block without a title prints "-", which keeps it apart from one whose title is an empty
    // string: the single Las Vegas block comes out as "L30/rest|-|P_L30".
    QStringList out;
    for (const SeatChooser::Block &b : blocks)
        out.append(b.id + QLatin1Char('|') + b.title.value_or(QStringLiteral("-")) + QLatin1Char('|')
                   + ids(b.positions).join(QLatin1Char(',')));
    return out;
}

// The chooser in an active window of its own, shown and placed.
struct ShownPane
{
    // The pane follows the Lobby's session and model for as long as it lives, so declare the Lobby
    // before this struct and let it be destroyed after it. The empty third argument means no hook
    // is called for a narrow pane's briefing.
    PlayPane pane;
    explicit ShownPane(Lobby &lobby, QSize size = {1200, 800})
        : pane(*lobby.session, lobby.model, {})
    {
        pane.resize(size);
        pane.show();
        pane.activateWindow();
        // A window that doesn't become active is reported but doesn't end the test here. Keys sent
        // to the window handle go to the focused widget, so this warning is the first thing to
        // look at when a key test fails further down.
        if (!QTest::qWaitForWindowActive(&pane))
            qWarning("the chooser's window is not active");
        // Comes last, so a test can read the selection, the rows and the briefing as soon as the
        // constructor returns.
        settle();
    }
};

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data only fills the table for its
// namesake, which then runs once per table row. A new test has to be declared here as well as
// defined, or it isn't run.
class TestSeatChooser : public QObject
{
    Q_OBJECT
private slots:
    void blocks_data();
    void refusedClaimIsShown();
    void blocks();
    void blocksNeedACatalogue();
    void keys_data();
    void keys();
    void returnKey();
    void featuredPlacement();
    void featuredPlacementWaitsAndFallsBack();
    void keepSelectionValid();
    void takePosition();
    void takePositionOnlineAsksForSignIn();
    void paneReturnAndClickFollowWidth();
    void kindChangeSelectsTheFirstPosition_data();
    void kindChangeSelectsTheFirstPosition();
    void arrowsAfterAClickInTheBriefing();
    void takenRowIsNeverStarted_data();
    void takenRowIsNeverStarted();
    void paneTexts();
    void narrowHeaderEndsInAnEllipsis();
    void sectorUpdateKeepsTheRows();
    void facilityMenuWhenNarrow();
    void workerTextAndLoad_data();
    void workerTextAndLoad();
    void tabStatus();
    void facilityLineFitsItsName();
    void orderHeldUnderThePointer_data();
    void orderHeldUnderThePointer();
    void featuredNameKeepsItsRoom_data();
    void featuredNameKeepsItsRoom();
};

// Expected blocks are written in describe()'s format. A browsed block has the id "facility/area",
// or "facility/rest" for seats without an area; a search result has "kind/Name" instead. Both the
// order of the blocks and the order of the ids inside them are compared.
void TestSeatChooser::blocks_data()
{
    QTest::addColumn<SeatKind>("kind");
    QTest::addColumn<QString>("facility");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    // Two facilities have approach seats here, so each title starts with the facility's name. P_X
    // has no area and lands in "SCT/rest", titled with that name alone.
    QTest::newRow("several groups: group name and area")
        << SeatKind::approach << "all" << ""
        << QStringList{"SCT/Los Angeles|SoCal TRACON · Los Angeles|P_LAXN,P_LAXS",
                       "SCT/San Diego|SoCal TRACON · San Diego|P_SAN", "SCT/rest|SoCal TRACON|P_X",
                       "L30/rest|Las Vegas TRACON|P_L30"};
    // With one facility left its name would say nothing, so titles shrink to the area and the rest
    // block has none at all, which shows as "-".
    QTest::newRow("one group: area alone, rest untitled")
        << SeatKind::approach << "SCT" << ""
        << QStringList{"SCT/Los Angeles|Los Angeles|P_LAXN,P_LAXS", "SCT/San Diego|San Diego|P_SAN", "SCT/rest|-|P_X"};
    QTest::newRow("one group without areas") << SeatKind::approach << "L30" << "" << QStringList{"L30/rest|-|P_L30"};
    // The facility filter is "all", yet the towers form one group, so the block is untitled just
    // as it is when a single facility is chosen.
    QTest::newRow("tower in priority order") << SeatKind::tower << "all" << ""
                                             << QStringList{"LAXT/rest|-|P_SMOT,P_LAXT"};
    // The padded "  LAX \t" matches like "lax". The center kind and the ZLA facility are set on
    // purpose: a search that respected either would not return ground, tower and approach seats
    // together.
    QTest::newRow("search trims and lower-cases, every kind in order, facility ignored")
        << SeatKind::center << "ZLA" << "  LAX \t"
        << QStringList{"kind/Ground|Ground|P_GND", "kind/Tower|Tower|P_LAXT", "kind/Approach|Approach|P_LAXN,P_LAXS"};
    QTest::newRow("search by frequency") << SeatKind::approach << "all" << "119.6"
                                         << QStringList{"kind/Approach|Approach|P_SAN"};
    // P_LAXS is found by "smo" although its id doesn't contain it, so a search looks further than
    // the id.
    QTest::newRow("search by airfield code") << SeatKind::approach << "all" << "smo"
                                             << QStringList{"kind/Tower|Tower|P_SMOT", "kind/Approach|Approach|P_LAXS"};
    QTest::newRow("no match") << SeatKind::approach << "all" << "zzz" << QStringList{};
    // A query that trims to nothing counts as no search: the id is "ZLA/rest" from browsing, not
    // "kind/Center".
    QTest::newRow("only spaces browses the kind") << SeatKind::center << "all" << "   "
                                                  << QStringList{"ZLA/rest|-|P_ZLA"};
}

// Sets kind, facility and query before asking for the blocks. The chooser works from the model's
// current values, and other tests here change the model after building the chooser and still get
// fresh answers.
void TestSeatChooser::blocks()
{
    QFETCH(SeatKind, kind);
    QFETCH(QString, facility);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    Lobby lobby;
    lobby.model.setKindField(kind);
    lobby.model.setFacility(facility);
    lobby.model.setQuery(query);
    const SeatChooser chooser(*lobby.session, lobby.model);
    QCOMPARE(describe(chooser.blocks()), expected);
}

// Positions alone are not enough to build the list: until a catalogue is there, both the blocks
// and the positions of a kind are empty. maxCount() gives 12 even then, not zero.
void TestSeatChooser::blocksNeedACatalogue()
{
    Lobby lobby(false);
    lobby.session->setPositions(positions());
    const SeatChooser chooser(*lobby.session, lobby.model);
    QVERIFY(chooser.blocks().isEmpty());
    QVERIFY(chooser.positionsOfKind(SeatKind::approach).isEmpty());
    QCOMPARE(chooser.maxCount(), 12);
}

// Each row gives the state before a key, the key, whether handleKey() reports it as handled, and
// the state after. A key that isn't handled must leave both kind and selection as they were, so
// that it can be passed on.
void TestSeatChooser::keys_data()
{
    QTest::addColumn<SeatKind>("kind");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<SeatKind>("kindAfter");
    QTest::addColumn<QString>("selectedAfter");

    const SeatKind app = SeatKind::approach;
    const int none = Qt::NoModifier;
    // Selectable approach rows: P_LAXN, P_SAN, P_X, P_L30 (P_LAXS is worked by a person).
    QTest::newRow("down without selection") << app << "" << "" << int(Qt::Key_Down) << none << "" << true << app << "P_LAXN";
    QTest::newRow("down skips a human-worked seat") << app << "P_LAXN" << "" << int(Qt::Key_Down) << none << "" << true << app << "P_SAN";
    QTest::newRow("down clamps on the last") << app << "P_L30" << "" << int(Qt::Key_Down) << none << "" << true << app << "P_L30";
    QTest::newRow("up clamps on the first") << app << "P_LAXN" << "" << int(Qt::Key_Up) << none << "" << true << app << "P_LAXN";
    // P_GND is a ground seat and has no place in the approach list. With nowhere to step from, the
    // walk starts at the first selectable row, even for Up.
    QTest::newRow("up from a selection not listed") << app << "P_GND" << "" << int(Qt::Key_Up) << none << "" << true << app << "P_LAXN";
    QTest::newRow("up skips back") << app << "P_SAN" << "" << int(Qt::Key_Up) << none << "" << true << app << "P_LAXN";
    // The query leaves no rows to walk, so the key is passed on and the selection stays empty.
    QTest::newRow("down on an empty list") << app << "" << "zzz" << int(Qt::Key_Down) << none << "" << false << app << "";
    QTest::newRow("shift plays no part") << app << "" << "" << int(Qt::Key_Down) << int(Qt::ShiftModifier) << "" << true << app << "P_LAXN";
    QTest::newRow("ctrl passes the key on") << app << "" << "" << int(Qt::Key_Down) << int(Qt::ControlModifier) << "" << false << app << "";
    QTest::newRow("alt passes the key on") << app << "" << "" << int(Qt::Key_1) << int(Qt::AltModifier) << "1" << false << app << "";
    // The expected selection is empty because a bare chooser clears it on a change of kind.
    // Selecting the new kind's first position happens when a PlayPane is attached, as
    // kindChangeSelectsTheFirstPosition() checks.
    QTest::newRow("right wraps center to ground") << SeatKind::center << "" << "" << int(Qt::Key_Right) << none << "" << true << SeatKind::ground << "";
    QTest::newRow("left wraps ground to center") << SeatKind::ground << "" << "" << int(Qt::Key_Left) << none << "" << true << SeatKind::center << "";
    QTest::newRow("right resets the selection") << app << "P_SAN" << "" << int(Qt::Key_Right) << none << "" << true << SeatKind::center << "";
    QTest::newRow("1 is ground") << app << "" << "" << int(Qt::Key_1) << none << "1" << true << SeatKind::ground << "";
    QTest::newRow("4 is center") << app << "" << "" << int(Qt::Key_4) << none << "4" << true << SeatKind::center << "";
    // Choosing the kind already shown counts as handled but changes nothing; P_SAN would be lost
    // if it were treated like a real change.
    QTest::newRow("3 on approach keeps the selection") << app << "P_SAN" << "" << int(Qt::Key_3) << none << "3" << true << app << "P_SAN";
    // The digits 1 to 4 stand for the four kinds in order, so 5 and 0 fall outside the range and
    // are passed on.
    QTest::newRow("5 is ignored") << app << "" << "" << int(Qt::Key_5) << none << "5" << false << app << "";
    QTest::newRow("0 is ignored") << app << "" << "" << int(Qt::Key_0) << none << "0" << false << app << "";
    QTest::newRow("a letter is ignored") << app << "" << "" << int(Qt::Key_A) << none << "a" << false << app << "";
}

// An empty "selected" column leaves the model without a selection instead of storing an empty id.
// At the end a missing selection is read as an empty string, so "" in the last column means
// nothing is selected.
void TestSeatChooser::keys()
{
    QFETCH(SeatKind, kind);
    QFETCH(QString, selected);
    QFETCH(QString, query);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, handled);
    QFETCH(SeatKind, kindAfter);
    QFETCH(QString, selectedAfter);
    Lobby lobby;
    lobby.model.setKindField(kind);
    lobby.model.setQuery(query);
    if (!selected.isEmpty())
        lobby.model.setSelectedId(selected);
    const SeatChooser chooser(*lobby.session, lobby.model);
    QCOMPARE(chooser.handleKey(key, Qt::KeyboardModifiers(modifiers), text, {}), handled);
    QCOMPARE(lobby.model.kind(), kindAfter);
    QCOMPARE(lobby.model.selectedId().value_or(QString()), selectedAfter);
}

// Return is handled only while the selected seat can be taken. The hook counts its calls: it stays
// at 0 without a selection, reaches 2 after Return and Enter on P_SAN, and is still 2 after Return
// on P_LAXS, which a person works.
void TestSeatChooser::returnKey()
{
    Lobby lobby;
    const SeatChooser chooser(*lobby.session, lobby.model);
    int started = 0;
    const auto hook = [&started] { ++started; };
    QVERIFY(!chooser.handleKey(Qt::Key_Return, Qt::NoModifier, "\r", hook));
    QCOMPARE(started, 0);
    lobby.model.setSelectedId(QStringLiteral("P_SAN"));
    QVERIFY(chooser.handleKey(Qt::Key_Return, Qt::NoModifier, "\r", hook));
    // The keypad's Enter arrives with KeypadModifier set. That must not count as a modifier that
    // passes the key on, as Ctrl and Alt do.
    QVERIFY(chooser.handleKey(Qt::Key_Enter, Qt::KeypadModifier, "\r", hook));
    QCOMPARE(started, 2);
    // Handled without a hook too, but not for a seat another player works.
    QVERIFY(chooser.handleKey(Qt::Key_Return, Qt::NoModifier, "\r", {}));
    lobby.model.setSelectedId(QStringLiteral("P_LAXS"));
    QVERIFY(!chooser.handleKey(Qt::Key_Return, Qt::NoModifier, "\r", hook));
    QCOMPARE(started, 2);
}

// placeAtFeatured() moves kind, facility and selection together to the featured seat P_SAN and
// marks the model as placed. That mark makes later calls do nothing.
void TestSeatChooser::featuredPlacement()
{
    Lobby lobby;
    // Ground is not the featured seat's kind, so the approach kind checked below must come from
    // the placement.
    lobby.model.setKindField(SeatKind::ground);
    const SeatChooser chooser(*lobby.session, lobby.model);
    chooser.placeAtFeatured();
    QVERIFY(lobby.model.placed());
    QCOMPARE(lobby.model.kind(), SeatKind::approach);
    QCOMPARE(lobby.model.facility(), QStringLiteral("SCT"));
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_SAN")));

    // Once per model: a later list change leaves the player's own choice alone.
    lobby.model.setKind(SeatKind::tower);
    lobby.session->setPositions({});
    lobby.session->setPositions(positions());
    chooser.placeAtFeatured();
    QCOMPARE(lobby.model.kind(), SeatKind::tower);
    QCOMPARE(lobby.model.selectedId(), std::nullopt);
}

// A call made before there are positions must not mark the model as placed, or the real placement
// would be skipped once the list arrives. When the featured seat is taken, the facility stays
// "all" and the first selectable approach row, P_LAXN, is chosen.
void TestSeatChooser::featuredPlacementWaitsAndFallsBack()
{
    Lobby lobby(false);
    const SeatChooser chooser(*lobby.session, lobby.model);
    lobby.session->setCatalog(catalog());
    chooser.placeAtFeatured(); // no positions yet
    QVERIFY(!lobby.model.placed());

    // The featured seat is taken by a person: the first open row of the current kind instead.
    QList<OpenPosition> list = positions();
    for (OpenPosition &p : list) {
        if (p.id == QLatin1String("P_SAN"))
            p.workedBy = QStringLiteral("human");
    }
    lobby.session->setPositions(list);
    chooser.placeAtFeatured();
    QVERIFY(lobby.model.placed());
    QCOMPARE(lobby.model.kind(), SeatKind::approach);
    QCOMPARE(lobby.model.facility(), QStringLiteral("all"));
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_LAXN")));
}

// Three outcomes in turn: P_X is still listed and stays; the L30 filter hides it, so the first
// selectable row P_L30 replaces it; and a query without matches leaves nothing to select, so the
// selection is cleared.
void TestSeatChooser::keepSelectionValid()
{
    Lobby lobby;
    const SeatChooser chooser(*lobby.session, lobby.model);
    lobby.model.setSelectedId(QStringLiteral("P_X"));
    chooser.keepSelectionValid();
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_X")));
    lobby.model.setFacility(QStringLiteral("L30"));
    chooser.keepSelectionValid();
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_L30")));
    lobby.model.setQuery(QStringLiteral("nothing like it"));
    chooser.keepSelectionValid();
    QCOMPARE(lobby.model.selectedId(), std::nullopt);
}

// A seat worked by a person is refused before anything is sent or remembered. For a free seat the
// claim is both recorded as lastClaim and sent as one JSON message, and without the online
// endpoint no sign-in sheet appears.
void TestSeatChooser::takePosition()
{
    Lobby lobby;
    const SeatChooser chooser(*lobby.session, lobby.model);
    const QList<OpenPosition> list = positions();
    chooser.takePosition(list.at(0)); // P_LAXS, worked by a person
    QVERIFY(lobby.sent().isEmpty());
    QCOMPARE(lobby.session->lastClaim(), std::nullopt);

    chooser.takePosition(list.at(1)); // P_SAN
    QCOMPARE(lobby.session->lastClaim(), std::optional<QString>(QStringLiteral("P_SAN")));
    QCOMPARE(lobby.sent(), QList<QJsonObject>{jsonObject(R"({"claim":{"sectorId":"P_SAN"}})")});
    QVERIFY(!lobby.session->account().sheetShown());
}

// Online and not signed in, taking a seat opens the account sheet instead of claiming. The old
// notice is cleared so that it doesn't greet the player there, and the claim is neither sent,
// recorded nor queued in beforeHello().
void TestSeatChooser::takePositionOnlineAsksForSignIn()
{
    Lobby lobby;
    lobby.session->setEndpoint(EngineEndpoint::online);
    lobby.session->account().setNotice(QStringLiteral("an earlier notice"));
    const SeatChooser chooser(*lobby.session, lobby.model);
    chooser.takePosition(positions().at(1));
    QCOMPARE(lobby.session->account().notice(), std::nullopt);
    QVERIFY(lobby.session->account().sheetShown());
    QCOMPARE(lobby.session->lastClaim(), std::nullopt);
    QVERIFY(lobby.sent().isEmpty());
    QVERIFY(lobby.session->beforeHello().isEmpty());
}

// The same key and click do different things by width: at 1200 the briefing is beside the list and
// Return claims; at 650 it isn't, and the hook given to the pane is called with the position
// instead.
void TestSeatChooser::paneReturnAndClickFollowWidth()
{
    Lobby lobby;
    QList<QString> briefed;
    PlayPane pane(*lobby.session, lobby.model, [&briefed](const OpenPosition &p) { briefed.append(p.id); });
    pane.resize(1200, 800);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    settle();
    // Shown: the featured seat is selected and the relief hook is in.
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_SAN")));
    QVERIFY(bool(lobby.model.startRelief()));

    // The inline briefing sits in a card with rounded corners: its corner pixel is the page's.
    QVERIFY(pane.briefing());
    const QImage card = pane.briefing()->parentWidget()->grab().toImage();
    QCOMPARE(card.pixelColor(1, 1), Theme::background);
    QCOMPARE(card.pixelColor(card.width() - 2, card.height() - 2), Theme::background);
    // A pixel inside the card must differ from the page, otherwise the corner checks would also
    // pass on a card that was not drawn.
    QVERIFY(card.pixelColor(card.width() / 2, 40) != Theme::background);

    // Wide: Return takes the position at once.
    QTest::keyClick(&pane, Qt::Key_Return);
    QCOMPARE(lobby.sent(), QList<QJsonObject>{jsonObject(R"({"claim":{"sectorId":"P_SAN"}})")});
    QVERIFY(briefed.isEmpty());

    // Narrow: Return opens the briefing sheet instead, and so does a click on a row.
    pane.resize(650, 800);
    settle();
    QTest::keyClick(&pane, Qt::Key_Return);
    QCOMPARE(briefed, QList<QString>{QStringLiteral("P_SAN")});
    // Still the one claim from the wide pane: opening the briefing sheet sends nothing.
    QCOMPARE(lobby.sent().size(), 1);
    PositionLine *row = nullptr;
    for (PositionLine *r : pane.rows()) {
        if (r->position().id == QLatin1String("P_X"))
            row = r;
    }
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_X")));
    QCOMPARE(briefed.last(), QStringLiteral("P_X"));

    // A double click takes it; a person's seat takes nothing.
    QTest::mouseDClick(row, Qt::LeftButton);
    QCOMPARE(lobby.sent().last(), jsonObject(R"({"claim":{"sectorId":"P_X"}})"));
    // Hiding the pane takes its relief hook out of the model, so nothing can start a relief
    // through a pane that isn't shown.
    pane.hide();
    QVERIFY(!lobby.model.startRelief());
}

// Every row starts from approach, index 2, so the right arrow leads to 3 and the left arrow to 1.
void TestSeatChooser::kindChangeSelectsTheFirstPosition_data()
{
    QTest::addColumn<QString>("how"); // "tab N", "key K" or "menu N"
    QTest::addColumn<int>("kind");    // index into ground, tower, approach, center
    QTest::newRow("Tower tab clicked") << "tab 1" << 1;
    QTest::newRow("key 1") << "key 1" << 0;
    QTest::newRow("key 4") << "key 4" << 3;
    QTest::newRow("right arrow") << "key >" << 3;
    QTest::newRow("left arrow") << "key <" << 1;
    QTest::newRow("Go menu, Ground") << "menu 0" << 0;
}

void TestSeatChooser::kindChangeSelectsTheFirstPosition()
{
    // Whichever way the kind changes, the first position of the new kind is selected: the
    // briefing shows it and Return takes it.
    QFETCH(QString, how);
    QFETCH(int, kind);
    Lobby lobby;
    ShownPane shown(lobby);
    PlayPane &pane = shown.pane;
    QCOMPARE(lobby.model.kind(), SeatKind::approach);
    // The last character carries the argument: a digit for a tab, key or menu index, or ">" and
    // "<" for the arrows.
    const QChar which = how.back();
    if (how.startsWith(QLatin1String("tab"))) {
        SeatTab *tab = pane.tabs().at(size_t(which.digitValue()));
        // Goes through the window, not straight to the tab, so Qt picks the widget under that
        // point and a tab covered by something else would fail.
        QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {}, tab->mapTo(&pane, tab->rect().center()));
    } else if (how.startsWith(QLatin1String("key"))) {
        // The digit keys have consecutive codes, so "key 4" becomes Qt::Key_0 + 4, which is
        // Qt::Key_4.
        const Qt::Key key = which == QLatin1Char('>')   ? Qt::Key_Right
                            : which == QLatin1Char('<') ? Qt::Key_Left
                                                        : Qt::Key(Qt::Key_0 + which.digitValue());
        QTest::keyClick(pane.windowHandle(), key);
    } else {
        // Makes the two model calls directly, without going through any widget of the pane, so the
        // selection checked below can't depend on a tab or key handler.
        lobby.model.setSection(LobbySection::play);
        lobby.model.setKind(allSeatKinds.at(size_t(which.digitValue())));
    }
    QCOMPARE(lobby.model.kind(), allSeatKinds.at(size_t(kind)));
    const QList<OpenPosition> list = pane.chooser().selectablePositions();
    QVERIFY(!list.isEmpty());
    QCOMPARE(lobby.model.selectedId(), std::optional(list.first().id));
    QVERIFY(pane.briefing());
    QTest::keyClick(pane.windowHandle(), Qt::Key_Return);
    QCOMPARE(lobby.sent().size(), 1);
    QCOMPARE(lobby.sent().first(), jsonObject(QStringLiteral(R"({"claim":{"sectorId":"%1"}})").arg(list.first().id)));
}

// Five ways to reach Return, or the briefing's start, with a seat that must not be claimed. The
// strings are compared and searched for prefixes in the test, so a new row needs a branch there
// too.
void TestSeatChooser::takenRowIsNeverStarted_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click a taken row, then Return") << "click taken";
    QTest::newRow("double-click a taken row") << "double-click taken";
    QTest::newRow("the selected row is taken meanwhile, then Return") << "taken meanwhile";
    QTest::newRow("the briefing's start after the seat was taken") << "briefing start";
    QTest::newRow("a selection the list doesn't show, then Return") << "not listed";
}

void TestSeatChooser::takenRowIsNeverStarted()
{
    // Tower seats: LAX Tower is another player's, Santa Monica Tower (first in the list) is
    // selected when the kind opens. Return starts only a row the player sees selected.
    QFETCH(QString, how);
    Lobby lobby;
    QList<OpenPosition> list = positions();
    for (OpenPosition &p : list)
        if (p.id == QLatin1String("P_LAXT"))
            p.workedBy = QStringLiteral("human");
    // The changed list goes in before the pane is shown, so the pane never sees LAX Tower as free
    // at the start.
    lobby.session->setPositions(list);
    ShownPane shown(lobby);
    PlayPane &pane = shown.pane;
    lobby.model.setKind(SeatKind::tower);
    settle();
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_SMOT")));
    // Looks the row up again on each call, because a list change may replace the row widgets and
    // an old pointer could dangle. It returns null when the seat isn't listed.
    const auto row = [&pane](const QString &id) -> PositionLine * {
        for (PositionLine *r : pane.rows())
            if (r->position().id == id)
                return r;
        return nullptr;
    };
    QVERIFY(row(QStringLiteral("P_LAXT")) && row(QStringLiteral("P_SMOT")));
    // Sends the click to the window at the row's centre, so it takes the same route as a real one,
    // focus and hit testing included.
    const auto click = [&pane](PositionLine *r, bool twice) {
        const QPoint at = r->mapTo(&pane, r->rect().center());
        if (twice)
            QTest::mouseDClick(pane.windowHandle(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {}, at);
    };

    if (how == u"click taken" || how == u"double-click taken") {
        click(row(QStringLiteral("P_LAXT")), how.startsWith(u"double"));
        // Nothing new is selected, and the row clicked away from is no longer the selection.
        QCOMPARE(lobby.model.selectedId(), std::nullopt);
        QVERIFY(!row(QStringLiteral("P_LAXT"))->isSelected());
        QVERIFY(!row(QStringLiteral("P_SMOT"))->isSelected());
        QVERIFY(!pane.briefing());
    } else if (how == u"taken meanwhile" || how == u"briefing start") {
        // The seats swap: Santa Monica is taken, LAX Tower is free.
        QVERIFY(pane.briefing());
        // A copy, not a reference: the briefing may be replaced once the list changes. In this
        // copy the seat is still free.
        const OpenPosition before = pane.briefing()->position();
        // Swaps the two towers and leaves the others as they were: P_SMOT becomes "human", P_LAXT
        // becomes "computer". In the "briefing start" case the stale copy then goes to
        // takePosition(), and nothing may be sent, so checking the copy's own workedBy would not
        // be enough.
        for (OpenPosition &p : list)
            p.workedBy = p.id == QLatin1String("P_SMOT") ? QStringLiteral("human")
                : p.id == QLatin1String("P_LAXT")        ? QStringLiteral("computer")
                                                         : p.workedBy;
        lobby.session->setPositions(list);
        settle();
        QVERIFY(!row(QStringLiteral("P_SMOT"))->isSelected());
        // The briefing's start holds the copy from before the seat was taken.
        if (how == u"briefing start")
            pane.chooser().takePosition(before);
    } else if (how == u"not listed") {
        // Selected by id, but listed under another kind: no row shows it.
        lobby.model.setSelectedId(QStringLiteral("P_SAN"));
        // P_SAN is an approach seat while the tower list is showing, so the model has a selection
        // that no row can mark.
        settle();
        for (PositionLine *r : pane.rows())
            QVERIFY(!r->isSelected());
    }
    // Runs in every case, so Return is also pressed after a refused double click and after the
    // briefing's refused start.
    QTest::keyClick(pane.windowHandle(), Qt::Key_Return);
    settle();
    QVERIFY(lobby.sent().isEmpty());
    QCOMPARE(lobby.session->lastClaim(), std::nullopt);

    // A row that can be chosen still is, and Return starts it.
    const QString open = row(QStringLiteral("P_SMOT"))->position().workedBy == u"human" ? QStringLiteral("P_LAXT")
                                                                                       : QStringLiteral("P_SMOT");
    // Which tower is free depends on the branch taken: LAX Tower after the swap, Santa Monica
    // Tower otherwise. Claiming it shows that the refusals above didn't leave the pane unable to
    // start a seat.
    click(row(open), false);
    QCOMPARE(lobby.model.selectedId(), std::optional(open));
    QTest::keyClick(pane.windowHandle(), Qt::Key_Return);
    QCOMPARE(lobby.sent(), QList<QJsonObject>{jsonObject(QStringLiteral(R"({"claim":{"sectorId":"%1"}})").arg(open))});
}

// Keys go to the window, and so to whatever holds the focus. They reach the list from inside the
// briefing only if the pane gets them ahead of the focused widget or has them passed on.
void TestSeatChooser::arrowsAfterAClickInTheBriefing()
{
    // A click inside the briefing column hands it the keyboard focus; ↑ and ↓ still walk the
    // positions (and never scroll the briefing), as do the number keys.
    Lobby lobby;
    ShownPane shown(lobby);
    PlayPane &pane = shown.pane;
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_SAN")));
    QWidget *briefing = pane.briefing();
    QVERIFY(briefing);
    QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {}, briefing->mapTo(&pane, QPoint(briefing->width() / 2, 60)));
    // Checks that the click really moved the focus into the briefing. If it had stayed on the
    // pane, the arrow checks below would prove nothing.
    QVERIFY(QApplication::focusWidget() != &pane);
    QVERIFY(briefing->isAncestorOf(QApplication::focusWidget()));
    const QStringList list = ids(pane.chooser().selectablePositions());
    // Down needs a row after P_SAN. Placement has set the facility to SCT, where the selectable
    // rows are P_LAXN, P_SAN and P_X, so Down goes to P_X and Up comes back.
    const qsizetype at = list.indexOf(QStringLiteral("P_SAN"));
    QTest::keyClick(pane.windowHandle(), Qt::Key_Down);
    QCOMPARE(lobby.model.selectedId(), std::optional(list.at(at + 1)));
    QTest::keyClick(pane.windowHandle(), Qt::Key_Up);
    QCOMPARE(lobby.model.selectedId(), std::optional(list.at(at)));
    QTest::keyClick(pane.windowHandle(), Qt::Key_3);
    QCOMPARE(lobby.model.kind(), SeatKind::approach);
    QTest::keyClick(pane.windowHandle(), Qt::Key_4);
    QCOMPARE(lobby.model.kind(), SeatKind::center);
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_ZLA")));
}

// The texts can be read without showing the pane. They follow each change of the model or session
// at once, so there is no settle() between the steps.
void TestSeatChooser::paneTexts()
{
    Lobby lobby;
    PlayPane pane(*lobby.session, lobby.model, {});
    QCOMPARE(pane.headerTitle(), QStringLiteral("Approach"));
    QCOMPARE(pane.headerSubtitle(), QStringLiteral("Sequence arrivals, climb departures."));
    QCOMPARE(pane.windowSubtitle(), QStringLiteral("ZLA · Test airspace"));
    lobby.model.setQuery(QStringLiteral("  LAX "));
    QCOMPARE(pane.headerTitle(), QStringLiteral("Matching “  LAX ”"));
    // The title quotes the query as typed, spaces included, but the search trims it. Four seats
    // match LAX; P_LAXS is worked by a person, which leaves 3 open.
    QCOMPARE(pane.headerSubtitle(), QStringLiteral("3 open"));
    lobby.model.setQuery(QStringLiteral("zzz"));
    QCOMPARE(pane.emptyText(), QStringLiteral("Nothing open matches “zzz”."));
    QCOMPARE(pane.headerSubtitle(), QStringLiteral("0 open"));
    lobby.model.setQuery({});
    lobby.model.setKind(SeatKind::center);
    // Leaves just P_SAN, an approach seat, so the center list is empty while the session still has
    // a position.
    lobby.session->setPositions({positions().at(1)});
    QCOMPARE(pane.emptyText(), QStringLiteral("No center positions are open right now."));

    // Without a catalogue the pane shows its waiting panel, and the subtitle has to do without the
    // catalogue's "Test airspace".
    Lobby bare(false);
    PlayPane waiting(*bare.session, bare.model, {});
    QVERIFY(waiting.showsWaitingPanel());
    QCOMPARE(waiting.windowSubtitle(), QStringLiteral("ZLA · Southern California and Las Vegas"));
}

// At 760 pixels the approach blurb no longer fits. The label keeps the full text and shows a
// shortened one, so widening the pane brings back the whole sentence.
void TestSeatChooser::narrowHeaderEndsInAnEllipsis()
{
    // A long search text or a narrow pane: the header ends in "…" inside the list column,
    // rather than being cut mid-letter or pushing the briefing column out of the pane.
    Lobby lobby;
    PlayPane pane(*lobby.session, lobby.model, {});
    pane.resize(760, 600);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    settle();
    auto *subtitle = pane.findChild<ElidedLabel *>(QStringLiteral("headerSubtitle"));
    QVERIFY(subtitle);
    QVERIFY2(subtitle->shownText().endsWith(QChar(0x2026)), qPrintable(subtitle->shownText()));
    // chopped(1) drops the ellipsis; what is left must be the start of the real blurb, so the text
    // was cut at its end and not replaced.
    QVERIFY(SeatChooser::kindBlurb(SeatKind::approach).startsWith(subtitle->shownText().chopped(1)));

    lobby.model.setQuery(QStringLiteral("a search text far longer than any column of the pane could ever show"));
    settle();
    auto *title = pane.findChild<ElidedLabel *>(QStringLiteral("headerTitle"));
    QVERIFY(title->shownText().endsWith(QChar(0x2026)));
    // The title's right edge, mapped to the pane's coordinates, must lie inside the pane. A label
    // that grew with its text would end beyond it.
    QVERIFY(title->mapTo(&pane, QPoint(title->width(), 0)).x() <= pane.width());
    QVERIFY(pane.briefing() || pane.showsBriefingColumn());

    pane.resize(1400, 600);
    settle();
    lobby.model.setQuery({});
    settle();
    QCOMPARE(subtitle->shownText(), SeatChooser::kindBlurb(SeatKind::approach));
}

// The rows are compared as pointers, so equal contents in new widgets would fail. Rows are reused
// while the same seats are listed, and rebuilt when the set changes.
void TestSeatChooser::sectorUpdateKeepsTheRows()
{
    // Sector updates arrive every few seconds with new counts: the rows stay the same widgets
    // (a click pressed on one is released on it) and show the new values.
    Lobby lobby;
    PlayPane pane(*lobby.session, lobby.model, {});
    pane.resize(1200, 800);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    settle();
    const QList<PositionLine *> before = pane.rows();
    // Four rows, not three: P_LAXS can't be selected, but it is listed all the same.
    QCOMPARE(before.size(), 4);

    QList<OpenPosition> busier = positions();
    for (OpenPosition &p : busier)
        p.aircraftCount += 3;
    busier[3].workedBy = QStringLiteral("human"); // Point Mugu is taken meanwhile
    lobby.session->setPositions(busier);
    settle();
    QCOMPARE(pane.rows(), before);
    for (PositionLine *row : pane.rows()) {
        if (row->position().id == QLatin1String("P_X")) {
            // Two aircraft before the update plus the three added. The row had to take in the new
            // position, since the widget itself was not replaced.
            QCOMPARE(row->position().aircraftCount, 5);
            // Its click selects nothing.
            QTest::mouseClick(row, Qt::LeftButton);
            // P_X is taken by now, and clicking a taken row clears the selection instead of
            // leaving the former one in place.
            QCOMPARE(lobby.model.selectedId(), std::nullopt);
            QVERIFY(!row->isSelected());
        }
    }
    // A press before the update and the release after it still click the row.
    PositionLine *san = nullptr;
    // Keeps the match in san and carries it through the remaining rows.
    for (PositionLine *row : pane.rows())
        san = row->position().id == QLatin1String("P_SAN") ? row : san;
    // Clears the selection first, so that P_SAN at the end can only come from the press and
    // release, with the list update between them.
    lobby.model.setSelectedId(std::nullopt);
    QTest::mousePress(san, Qt::LeftButton);
    lobby.session->setPositions(positions());
    settle();
    QTest::mouseRelease(san, Qt::LeftButton);
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_SAN")));

    // Another set of rows is built anew.
    lobby.session->setPositions(positions().mid(0, 3));
    settle();
    QCOMPARE(pane.rows().size(), 3);
}

// The facility filter has two forms: a drop-down at 800 pixels and a column at 1000, where the
// drop-down is hidden.
void TestSeatChooser::facilityMenuWhenNarrow()
{
    Lobby lobby;
    PlayPane pane(*lobby.session, lobby.model, {});
    pane.resize(800, 700);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    settle();
    auto *menu = pane.findChild<QComboBox *>(QStringLiteral("facilityMenu"));
    QVERIFY(menu);
    QVERIFY(menu->isVisible());
    QVERIFY(!pane.showsFacilityColumn());
    QStringList items;
    for (int i = 0; i < menu->count(); ++i)
        items.append(menu->itemText(i));
    // The number after the two spaces counts listed seats, taken ones included: SoCal's 4 are
    // P_LAXN, P_LAXS, P_SAN and P_X.
    QCOMPARE(items, (QStringList{"All facilities", "SoCal TRACON  4", "Las Vegas TRACON  1"}));

    // Choosing a facility filters the list; a sector update leaves the menu and its choice be.
    menu->setCurrentIndex(2);
    // setCurrentIndex() doesn't emit activated(), which Qt keeps for a choice made by the user, so
    // the test emits it by hand.
    emit menu->activated(2);
    QCOMPARE(lobby.model.facility(), QStringLiteral("L30"));
    // The spies are made after the choice, so they see just the update that follows. A refill
    // would show up as a model reset or as removed rows, and either could close an open drop-down
    // or lose its choice.
    QSignalSpy refilled(menu->model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(menu->model(), &QAbstractItemModel::rowsRemoved);
    lobby.session->setPositions(positions());
    settle();
    QCOMPARE(refilled.size() + removed.size(), 0);
    QCOMPARE(menu->currentIndex(), 2);

    // Searching hides it; wide panes show the facility column instead.
    lobby.model.setQuery(QStringLiteral("lax"));
    settle();
    QVERIFY(!menu->isVisible());
    lobby.model.setQuery({});
    pane.resize(1000, 700);
    settle();
    QVERIFY(!menu->isVisible());
    QVERIFY(pane.showsFacilityColumn());
}

// With fields, a computer's text is the field list alone, while Kestrel's keeps its sentence and
// appends them. A person's row ignores them.
void TestSeatChooser::workerTextAndLoad_data()
{
    QTest::addColumn<QString>("workedBy");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");

    QTest::newRow("computer, no fields") << "computer" << QStringList{} << "The computer is working it" << Theme::textDim;
    QTest::newRow("computer, fields") << "computer" << QStringList{"KLAX", "KSMO"} << "LAX · SMO" << Theme::textDim;
    QTest::newRow("kestrel") << "kestrel" << QStringList{"KBUR"} << "Kestrel is working it · BUR" << ScopeTheme::accent;
    QTest::newRow("stand-in, no fields") << "stand-in" << QStringList{} << "Kestrel's stand-in is working it" << ScopeTheme::accent;
    QTest::newRow("human") << "human" << QStringList{"KLAX"} << "Taken by another controller" << Theme::textMuted;
    // One leading K is dropped, so "KKXY" becomes "KXY" and not "XY". "L35" has none and stays
    // whole.
    QTest::newRow("K only once, others kept") << "computer" << QStringList{"KKXY", "L35"} << "KXY · L35" << Theme::textDim;
}

void TestSeatChooser::workerTextAndLoad()
{
    QFETCH(QString, workedBy);
    QFETCH(QStringList, fields);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    const OpenPosition p = position("P", "P", "1", {}, 0, workedBy);
    QCOMPARE(PositionLine::workerText(p, fields), text);
    QCOMPARE(PositionLine::workerColor(p), color);

    // The fraction is capped: 30 of 12 gives 1.0, not 2.5. A maximum of zero also gives 1.0, where
    // a plain division would give no usable number.
    QCOMPARE(PositionLine::loadFraction(30, 12), 1.0);
    QCOMPARE(PositionLine::loadFraction(6, 24), 0.25);
    QCOMPARE(PositionLine::loadFraction(0, 0), 1.0);
}

// The tab is resized but not shown; its text is worked out from the width and the values on each
// call. The steps build on each other, so the "None open" and "Opening…" checks still run at 150
// pixels.
void TestSeatChooser::tabStatus()
{
    SeatTab tab;
    SeatTab::Values v;
    v.kind = SeatKind::tower;
    v.open = 0;
    v.planes = 4;
    v.ready = true;
    tab.setValues(v);
    tab.resize(400, 62);
    QCOMPARE(tab.statusText(), QStringLiteral("0 open · 4 aircraft"));
    tab.resize(150, 62);
    QCOMPARE(tab.statusText(), QStringLiteral("0 open"));
    v.planes = 0;
    tab.setValues(v);
    QCOMPARE(tab.statusText(), QStringLiteral("None open"));
    // Not being ready outweighs the count: three open seats still read "Opening…".
    v.ready = false;
    v.open = 3;
    tab.setValues(v);
    QCOMPARE(tab.statusText(), QStringLiteral("Opening…"));
}

// nameFor() returns the font together with the text to draw. It shrinks the font first, down to 12
// pixels, and cuts the text only when that is still too wide. The width comes from real lines in a
// 1280-pixel pane, so a narrower facility column can make this fail.
void TestSeatChooser::facilityLineFitsItsName()
{
    // The facility column's lines show a long facility name whole, selected (semibold) too;
    // only a name too long for the smallest size is cut.
    Lobby lobby;
    ShownPane chooser(lobby, {1280, 800});
    const QList<FacilityLine *> lines = chooser.pane.findChildren<FacilityLine *>();
    QVERIFY(!lines.isEmpty());
    for (FacilityLine *line : lines) {
        // Semibold letters are wider, so a name that fits unselected may not fit once its line is
        // selected; both have to be tried.
        for (const bool selected : {false, true}) {
            const QString name = QStringLiteral("Los Angeles Center");
            const auto [font, shown] = FacilityLine::nameFor(name, 12, selected, line->width());
            QCOMPARE(shown, name);
            QVERIFY(font.pixelSize() >= 12);
        }
    }
    const QString endless = QStringLiteral("Southern California Terminal Radar Approach Control");
    const auto [font, shown] = FacilityLine::nameFor(endless, 3, true, lines.first()->width());
    QVERIFY(shown.endsWith(QStringLiteral("…")));
    QCOMPARE(font.pixelSize(), 12);
}

// The moc include is needed because the Q_OBJECT class is declared in a .cpp file. It depends on
// the class declaration alone, so slots defined further down still belong to the test.
QTEST_MAIN(TestSeatChooser)
#include "tst_seatchooser.moc"

// The lobby has no scope: a claim the engine refuses says why on the help line, as plain text,
// and goes with the session's passing message.
void TestSeatChooser::refusedClaimIsShown()
{
    Lobby lobby;
    PlayPane pane(*lobby.session, lobby.model, {});
    QCOMPARE(pane.messageText(), QString());
    // The message is handled after receiveServerJSON() returns, so the spy is set up first and
    // then waited on. Reading the text straight away could find it still empty.
    QSignalSpy handled(lobby.session.get(), &EngineSession::serverMessageHandled);
    // The reason contains markup on purpose: the pane must show the tags as characters, which the
    // PlainText check on the label confirms.
    const QString reason = QStringLiteral("<b>Position taken</b> by another controller");
    lobby.session->receiveServerJSON(seatJson({}, 0, reason));
    QVERIFY(handled.wait(5000));
    QCOMPARE(pane.messageText(), reason);
    auto *label = pane.findChild<QLabel *>(QStringLiteral("lobbyMessage"));
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    lobby.session->setLastMessage(std::nullopt);
    QCOMPARE(pane.messageText(), QString());
}

// "release" names what ends the hold on the order. The two rows that come in by menu leave the
// pointer on a row that got no enter event, so a hold that relied on that event alone would fail
// them.
void TestSeatChooser::orderHeldUnderThePointer_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("byMenu"); // the pointer came to the row with a menu's click over it (a start time)
    QTest::newRow("pointer leaves") << QStringLiteral("leave") << false;
    QTest::newRow("pointer rests") << QStringLiteral("rest") << false;
    QTest::newRow("arrow key") << QStringLiteral("key") << false;
    QTest::newRow("search typed") << QStringLiteral("search") << false;
    QTest::newRow("menu chosen over the row, pointer rests") << QStringLiteral("rest") << true;
    QTest::newRow("menu chosen over the row, pointer leaves") << QStringLiteral("leave") << true;
}

// Live counts re-sort the approach rows. Under a pointer resting on the list they keep their
// places until it leaves or rests; the player's own keys and search apply at once; and a click
// always lands on the seat drawn under it.
void TestSeatChooser::orderHeldUnderThePointer()
{
    QFETCH(QString, release);
    QFETCH(bool, byMenu);
    QCursor::setPos(5000, 5000); // nowhere near the pane shown next
    Lobby lobby;
    QList<OpenPosition> list = positions();
    list[0].workedBy = QStringLiteral("computer"); // LAX South is free here
    lobby.session->setPositions(list);
    ShownPane shown(lobby);
    PlayPane &pane = shown.pane;
    // Lists the ids as the rows are shown, which during a hold differs from the order the chooser
    // would give.
    const auto order = [&pane] {
        QStringList out;
        for (PositionLine *r : pane.rows())
            out << r->position().id;
        return out;
    };
    const QStringList before{"P_LAXN", "P_LAXS", "P_SAN", "P_X"};
    QCOMPARE(order(), before);

    // The pointer rests on LAX North; its count drops below LAX South's.
    PositionLine *north = pane.rows().at(0);
    // The point is fixed once in pane coordinates and used to the end, even after other rows have
    // moved under it.
    const QPoint aim = north->mapTo(&pane, north->rect().center());
    if (byMenu) {
        // A menu from the toolbar drops over the list and its item is clicked on LAX North's
        // row: no enter comes for the pointer left there as it closes.
        QTest::mouseMove(&pane, QPoint(pane.width() - 4, 4));
        QMenu menu(&pane);
        QAction *choice = menu.addAction(QStringLiteral("07:00  Morning push"));
        menu.popup(pane.mapToGlobal(aim));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // popup() puts the menu's corner at the aim; moving it back by the item's centre puts the
        // item itself there, right over LAX North.
        menu.move(menu.pos() - menu.actionGeometry(choice).center());
        const QPoint item = menu.actionGeometry(choice).center();
        QTest::mouseMove(&menu, item);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, item);
        QTRY_VERIFY(!menu.isVisible());
        // Asks which widget lies at the point. underMouse() can't be waited for here, as no enter
        // event comes in this case.
        QCOMPARE(pane.childAt(aim), north);
    } else {
        QTest::mouseMove(&pane, aim);
        QTRY_VERIFY(north->underMouse());
    }
    list[2].aircraftCount = 1;
    // Index 2 is LAX North. With one aircraft it now sorts below LAX South, so "before" and
    // "after" differ in their first two rows.
    lobby.session->setPositions(list);
    settle();
    QVERIFY(pane.orderHeld());
    QCOMPARE(order(), before);
    QCOMPARE(pane.childAt(aim), north);
    QCOMPARE(north->position().aircraftCount, 1); // the row shows its own news

    // The click takes the row drawn under the pointer.
    lobby.model.setSelectedId(std::nullopt);
    // The selection was cleared just before, so P_LAXN can only come from this click. Clicking
    // doesn't end the hold either: a re-sort at that moment would swap the row under a second
    // click.
    QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {}, aim);
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_LAXN")));
    QVERIFY(pane.orderHeld());
    QCOMPARE(order(), before);

    const QStringList after{"P_LAXS", "P_LAXN", "P_SAN", "P_X"};
    if (release == u"leave") {
        QTest::mouseMove(&pane, QPoint(pane.width() - 4, 4));
        // The hold ends some time after the pointer has left, so this waits for it instead of
        // checking at once.
        QTRY_VERIFY(!pane.orderHeld());
        QCOMPARE(order(), after);
    } else if (release == u"rest") {
        // The new order shows around the row under the pointer, which stays LAX North's.
        QTRY_VERIFY_WITH_TIMEOUT(!pane.orderHeld(), 20000);
        QCOMPARE(order(), after);
        auto *kept = qobject_cast<PositionLine *>(pane.childAt(aim));
        QVERIFY(kept);
        QCOMPARE(kept->position().id, QStringLiteral("P_LAXN"));
    } else if (release == u"key") {
        // ↓ walks the newest order, and the list shows that order first.
        QTest::keyClick(&pane, Qt::Key_Down);
        QVERIFY(!pane.orderHeld());
        QCOMPARE(order(), after);
        // Shows which order the key used. From P_LAXN the new order leads to P_SAN, while the old
        // one would have led to P_LAXS.
        QCOMPARE(lobby.model.selectedId(), std::optional<QString>(QStringLiteral("P_SAN")));
    } else {
        lobby.model.setQuery(QStringLiteral("LAX"));
        settle();
        QVERIFY(!pane.orderHeld());
        // Results come by kind, ground then tower then approach, with the approach seats already
        // in their new order. The checks after this branch expect the browsed rows, hence the
        // return.
        QCOMPARE(order(), (QStringList{"P_GND", "P_LAXT", "P_LAXS", "P_LAXN"}));
        return;
    }

    // After the re-sort a click takes the row now drawn under the pointer. The second click of
    // a double click begun on LAX North's row, landing on the row built since, takes nothing.
    settle();
    // After a rest the list shifts around the pointer and LAX North stays under it. In the other
    // cases the first place now belongs to LAX South.
    const QString drawn = release == u"rest" ? QStringLiteral("P_LAXN") : QStringLiteral("P_LAXS");
    // childAt() may return null or something that isn't a row. The cast turns both into null,
    // which the next check catches.
    auto *now = qobject_cast<PositionLine *>(pane.childAt(aim));
    QVERIFY(now);
    QCOMPARE(now->position().id, drawn);
    // The hover mark is on the row under the pointer and on no other, moved or built since.
    for (PositionLine *r : pane.rows())
        QTRY_COMPARE(r->underMouse(), r == now && release != u"leave");
    QTest::mouseDClick(now, Qt::LeftButton, {}, now->rect().center());
    QVERIFY(lobby.sent().isEmpty());
    // This first click on the new row makes the double click after it count. The same double click
    // sent a moment earlier, without a click on this row, claimed nothing.
    QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {}, aim);
    QCOMPARE(lobby.model.selectedId(), std::optional<QString>(drawn));
    QTest::mouseDClick(now, Qt::LeftButton, {}, now->rect().center());
    QCOMPARE(lobby.sent(), QList<QJsonObject>{jsonObject(QStringLiteral(R"({"claim":{"sectorId":"%1"}})").arg(drawn))});
}

// The widths are measured from the name in the row's font instead of being fixed in pixels, so the
// table holds on a system with another font. The +200 leaves space for the badge as well, +10 fits
// just the name, and -40 cuts it even with the badge moved down. A plain row has no badge to move,
// whatever its width.
void TestSeatChooser::featuredNameKeepsItsRoom_data()
{
    const QString name = QStringLiteral("SoCal Approach LAX Final");
    const qreal nameW = QFontMetricsF(Theme::systemFont(15, QFont::DemiBold)).horizontalAdvance(name);
    QTest::addColumn<bool>("featured");
    QTest::addColumn<qreal>("room");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("badgeBelow");
    QTest::newRow("room for both") << true << nameW + 200 << true << false;
    QTest::newRow("room for the name only") << true << nameW + 10 << true << true;
    QTest::newRow("not even the name") << true << nameW - 40 << false << true;
    QTest::newRow("plain row, wide") << false << nameW + 10 << true << false;
    QTest::newRow("plain row, narrow") << false << nameW - 40 << false << false;
}

// The "START HERE" badge never cuts the seat's name: it steps down to the second line.
void TestSeatChooser::featuredNameKeepsItsRoom()
{
    QFETCH(bool, featured);
    QFETCH(qreal, room);
    QFETCH(bool, whole);
    QFETCH(bool, badgeBelow);
    const QString name = QStringLiteral("SoCal Approach LAX Final");
    // The label equals the name only when nothing was cut, which is how "whole" is checked.
    const PositionLine::NameLayout layout = PositionLine::nameLayout(name, featured, room);
    QCOMPARE(layout.label == name, whole);
    QCOMPARE(layout.badgeBelow, badgeBelow);
}
