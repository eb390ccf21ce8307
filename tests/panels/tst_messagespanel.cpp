// The messages panel over a held fake core: targets and their chips, the asks and their
// answers, quick messages, and the typed line with its refusals and its mended faults.
#include "PanelFixture.h"

#include "panels/MessagesPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// A tower seat at KSAN ("TWR"): its ground ("GND", "SAN Ground") is the neighbour at hand;
// San Diego Departure ("NB") is offered for aircraft it concerns.
struct Desk : PanelFixture
{
    Desk() : PanelFixture(QStringLiteral("TWR")) { session->setEndpoint(EngineEndpoint::onDevice); }

    // Puts a landline straight into the session's messages, without going through the server's
    // JSON. The outcome sets the direction: from "GND", a "call" runs TWR to GND, while a
    // "request" or "answered" runs GND to TWR. Using the number of an earlier request again with
    // "answered" is how the tests close that request.
    void line(qint64 seq, const QString &from, const QString &outcome, const QString &text = QStringLiteral("Point out"),
              const QString &tag = QStringLiteral("PO"), double at = 100)
    {
        Landline l;
        l.seq = seq;
        l.worldTimeSec = at;
        // The player's own calls go out to the neighbour; everything else comes from it.
        const bool call = outcome == u"call";
        l.fromSectorId = call ? QStringLiteral("TWR") : from;
        l.toSectorId = call ? from : QStringLiteral("TWR");
        l.outcome = outcome;
        l.text = text;
        l.tag = tag;
        // Only GND and ZZ get a name of their own; any other id doubles as its name, which lets a
        // test pass a long name as the id.
        session->messages().add(l, from == u"GND" ? QStringLiteral("SAN Ground") : from == u"ZZ" ? QStringLiteral("Zulu") : from);
    }
    QList<QJsonObject> sent() const { return seat::coordinates(env.core); }
    // Departure traffic the departure position works: selecting it suggests that neighbour.
    static AircraftState departure(const QString &callsign = QStringLiteral("SWA123"))
    {
        AircraftState a = aircraft(callsign, QStringLiteral("NB"));
        // The id follows the callsign, so departures with different callsigns count as different
        // aircraft.
        a.id = callsign;
        return a;
    }
};

// Hidden chips are included, in the order findChildren gives them.
QList<QAbstractButton *> chips(const MessagesPanel &panel)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : panel.findChildren<QAbstractButton *>(QStringLiteral("targetChip")))
        out.append(b);
    return out;
}

// Matches the accessible name, which holds the neighbour's full name. A null result is meaningful
// too: one test uses it to show that a sector has no chip.
QAbstractButton *chipFor(const MessagesPanel &panel, const QString &name)
{
    for (QAbstractButton *b : chips(panel)) {
        if (b->accessibleName() == name)
            return b;
    }
    return nullptr;
}

// Hidden cards are included, so where one may linger, as under the pointer, the caller has to
// filter by visibility itself.
QList<QWidget *> cards(const MessagesPanel &panel)
{
    return panel.findChildren<QWidget *>(QStringLiteral("askCard"));
}

} // namespace

// Each test makes its own Desk first and the panel after it, so the panel is destroyed before the
// session it refers to. The fake core's answers arrive through the event loop: settle() and the
// QTRY macros let them in, and a plain compare straight after a call checks what the panel does at
// once.
class TestMessagesPanel : public QObject
{
    Q_OBJECT
private slots:
    void badgeText_data();
    void badgeText();
    void unreadBadgesOnChips_data();
    void unreadBadgesOnChips();
    void asksFromTwoNeighboursOldestFirst();
    void emptyLogNotShownBesideTheTargetsOwnAsk_data();
    void emptyLogNotShownBesideTheTargetsOwnAsk();
    void answerSendsTheRequestIdEachTap();
    void askUnderThePointerHoldsStill();
    void spacesOnlySendNothing();
    void refusalKeepsTheLineUntilASuccess();
    void reliefBriefingRefusesButAnswersGo();
    void chipForASectorNoPositionHolds();
    void placeholderFollowsTheSeat();
    void choosingAnAircraftMovesTheTarget();
    void quickMessages();
    void quickActionsFollowTheAircraft_data();
    void quickActionsFollowTheAircraft();
    void unreadableQuickActions();

    // Mended faults.
    void sameLineIsNotSentTwiceWhileRead();
    void textTypedMeanwhileSurvivesTheSuccess();
    void lateQuickMessagesAreDropped();
    void fullLogStillMarksArrivalsRead();
    void yourAnswerIsRecordedInTheThread_data();
    void yourAnswerIsRecordedInTheThread();
    void everyNeighbourIsWithinReach();
    void exchangeKeepsAUsableHeight();

    void picture();
};

// The edge lies between 9 and 10: 9 is still written as a digit, 10 is the first "9+", and 80
// shows that the badge grows no further. Nothing unread gives no text at all.
void TestMessagesPanel::badgeText_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("nine") << 9 << "9";
    QTest::newRow("ten") << 10 << "9+";
    QTest::newRow("eighty") << 80 << "9+";
}

void TestMessagesPanel::badgeText()
{
    QFETCH(int, unread);
    QFETCH(QString, badge);
    QCOMPARE(MessagesPanel::badgeText(unread), badge);
}

// The same edge as above, this time through real messages and the property a chip draws its badge
// from.
void TestMessagesPanel::unreadBadgesOnChips_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("badge");
    QTest::newRow("9") << 9 << "9";
    QTest::newRow("10") << 10 << "9+";
}

void TestMessagesPanel::unreadBadgesOnChips()
{
    QFETCH(int, messages);
    QFETCH(QString, badge);
    Desk d;
    MessagesPanel panel(*d.session, std::nullopt, {});
    QCOMPARE(panel.currentTarget()->id, QStringLiteral("GND"));
    // Lines from another neighbour arrive while the panel reads the ground's: they stay unread.
    for (int i = 0; i < messages; ++i)
        d.line(i + 1, QStringLiteral("ZZ"), QStringLiteral("message"), QStringLiteral("Line %1").arg(i), QString());
    // ZZ is expected last, after the neighbour that was there before any message. The count stays
    // exact while the badge is capped: ten lines give 10 here and "9+" on the chip.
    QCOMPARE(panel.unread(panel.targets().last()), messages);
    QCOMPARE(chipFor(panel, QStringLiteral("Zulu"))->property("badge").toString(), badge);
    QCOMPARE(chipFor(panel, QStringLiteral("SAN Ground"))->property("badge").toString(), QString());
}

void TestMessagesPanel::asksFromTwoNeighboursOldestFirst()
{
    Desk d;
    d.line(7, QStringLiteral("GND"), QStringLiteral("request"), QStringLiteral("Crossing 27 at B"), QStringLiteral("CTL"), 90);
    d.line(8, QStringLiteral("ZZ"), QStringLiteral("request"), QStringLiteral("Point out N123AB"), QStringLiteral("PO"), 95);
    // A fresh panel is built for each target, because the order of the cards must come from the
    // time of the requests (90 before 95) and not from who is being talked to.
    for (const QString &to : {QStringLiteral("GND"), QStringLiteral("ZZ")}) {
        d.session->messages().setTo(to);
        MessagesPanel panel(*d.session, std::nullopt, {});
        const QList<QWidget *> shown = cards(panel);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0)->findChild<QLabel *>(QStringLiteral("askText"))->text(), QStringLiteral("Crossing 27 at B"));
        // The wording of the approve button follows the request's tag: CTL gives "Your control",
        // PO gives "Point out approved".
        QCOMPARE(shown.at(0)->findChild<QPushButton *>(QStringLiteral("approve"))->text(), QStringLiteral("Your control"));
        QCOMPARE(shown.at(1)->findChild<QPushButton *>(QStringLiteral("approve"))->text(), QStringLiteral("Point out approved"));
        // A waiting request stands among the asks, never in its target's log.
        QVERIFY(panel.targetLog().isEmpty());
        // The amber outline whenever a request waits, the current target's chip included.
        QVERIFY(chipFor(panel, QStringLiteral("SAN Ground"))->property("waiting").toBool());
        // Both chips are marked in both rounds, so being the current target neither adds nor
        // removes the outline.
        QVERIFY(chipFor(panel, QStringLiteral("Zulu"))->property("waiting").toBool());
    }
}

void TestMessagesPanel::emptyLogNotShownBesideTheTargetsOwnAsk_data()
{
    QTest::addColumn<QString>("asker");
    QTest::addColumn<bool>("emptyShown");
    QTest::newRow("no ask at all") << QString() << true;
    QTest::newRow("the current target asks") << QStringLiteral("GND") << false;
    // The panel turns to whoever asks, so the ask always belongs to the target shown.
    QTest::newRow("another neighbour asks") << QStringLiteral("ZZ") << false;
}

void TestMessagesPanel::emptyLogNotShownBesideTheTargetsOwnAsk()
{
    QFETCH(QString, asker);
    QFETCH(bool, emptyShown);
    Desk d;
    if (!asker.isEmpty())
        d.line(7, asker, QStringLiteral("request"), QStringLiteral("Point out N123AB"));
    d.session->messages().setTo(QStringLiteral("GND"));
    MessagesPanel panel(*d.session, std::nullopt, {});
    // The target was set to GND just before, so in the ZZ row this shows that building the panel
    // moved it to the asker.
    QCOMPARE(panel.currentTarget()->id, asker.isEmpty() ? QStringLiteral("GND") : asker);
    // The panel is never shown here, so plain isVisible would be false in all rows; isVisibleTo
    // asks what would be seen if it were.
    QCOMPARE(panel.findChild<QWidget *>(QStringLiteral("emptyLog"))->isVisibleTo(&panel), emptyShown);
}

void TestMessagesPanel::answerSendsTheRequestIdEachTap()
{
    Desk d;
    d.line(7, QStringLiteral("GND"), QStringLiteral("request"));
    MessagesPanel panel(*d.session, std::nullopt, {});
    // The same button is pressed twice, which also shows that the first answer neither removes the
    // card nor disables the button.
    auto *approve = cards(panel).value(0)->findChild<QPushButton *>(QStringLiteral("approve"));
    approve->click();
    approve->click();
    const QJsonObject yes{{QStringLiteral("answer"), 7}, {QStringLiteral("approve"), true}};
    QCOMPARE(d.sent(), (QList<QJsonObject>{yes, yes}));
    QCOMPARE(cards(panel).size(), 1); // until the engine answers
    cards(panel).value(0)->findChild<QPushButton *>(QStringLiteral("unable"))->click();
    // A change of mind before the engine has replied goes out as well: the same request number,
    // now with approve false.
    QCOMPARE(d.sent().last(), (QJsonObject{{QStringLiteral("answer"), 7}, {QStringLiteral("approve"), false}}));
    // The same number with "answered" closes the request. The card goes, and both the request and
    // its answer now count in the thread, hence two entries.
    d.line(7, QStringLiteral("GND"), QStringLiteral("answered"), QStringLiteral("Point out approved"), QString());
    QCOMPARE(cards(panel).size(), 0);
    QCOMPARE(panel.targetLog().size(), 2);
}

// The pointer rests on an ask's Approve: another ask arriving and this one answered by the
// engine move no card under it, and the answered card takes no second answer; leaving shows
// the asks as they stand.
void TestMessagesPanel::askUnderThePointerHoldsStill()
{
    Desk d;
    d.line(7, QStringLiteral("GND"), QStringLiteral("request"), QStringLiteral("Crossing 27 at B"), QStringLiteral("CTL"), 90);
    QWidget window;
    window.resize(700, 760);
    MessagesPanel panel(*d.session, std::nullopt, {}, &window);
    // The panel takes the left 360 of the window's 700 pixels, which leaves bare window for the
    // pointer to move to later.
    panel.setGeometry(0, 0, 360, 740);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *card = cards(panel).value(0);
    auto *approve = card->findChild<QPushButton *>(QStringLiteral("approve"));
    // Kept in window coordinates, so it goes on naming the same spot on screen even if the cards
    // are laid out again.
    const QPoint aim = approve->mapTo(&window, approve->rect().center());
    QTest::mouseMove(&window, aim);
    // Hover state changes only when the move event has been delivered, and the panel must know of
    // the pointer before the next ask arrives.
    QTRY_VERIFY(approve->underMouse());
    // Reads what is really drawn under the pointer: it takes the deepest widget at that spot and
    // climbs to its card. If no card is there the text is empty and the comparison fails, which
    // checking the stored card pointer would not reveal.
    const auto drawnText = [&] {
        for (QWidget *w = window.childAt(aim); w; w = w->parentWidget()) {
            if (w->objectName() == u"askCard")
                return w->findChild<QLabel *>(QStringLiteral("askText"))->text();
        }
        return QString();
    };

    // Its time, 80, is older than the first ask's 90, so oldest-first order would put it on top
    // and push the first card down from under the pointer.
    d.line(8, QStringLiteral("ZZ"), QStringLiteral("request"), QStringLiteral("Point out N123AB"), QStringLiteral("PO"), 80);
    QCOMPARE(drawnText(), QStringLiteral("Crossing 27 at B"));
    d.line(7, QStringLiteral("GND"), QStringLiteral("answered"), QStringLiteral("Your control"), QString());
    QCOMPARE(drawnText(), QStringLiteral("Crossing 27 at B"));
    // The card stays in place but its request is closed, so the button has to be off. The click
    // after it shows that no answer is sent.
    QVERIFY(!approve->isEnabled());
    QTest::mouseClick(approve, Qt::LeftButton);
    QVERIFY(d.sent().isEmpty());

    // x = 600 lies to the right of the panel, so the pointer leaves it and the held-back changes
    // may be drawn.
    QTest::mouseMove(&window, QPoint(600, 700));
    // Counts visible cards only, since an answered one may still exist for a moment after it is
    // taken off the screen.
    const auto asks = [&panel] {
        QStringList out;
        for (QWidget *c : cards(panel)) {
            if (c->isVisible())
                out << c->findChild<QLabel *>(QStringLiteral("askText"))->text();
        }
        return out;
    };
    // Request 7 was answered meanwhile, so only request 8 is left.
    QTRY_COMPARE(asks(), QStringList{QStringLiteral("Point out N123AB")});
}

void TestMessagesPanel::spacesOnlySendNothing()
{
    Desk d;
    MessagesPanel panel(*d.session, std::nullopt, {});
    panel.field()->setText(QStringLiteral(" \t  "));
    // The button stays enabled for a line of spaces; it is the sending that stops it, before the
    // core is asked to read anything, and the text is left alone.
    QVERIFY(panel.sendButton()->isEnabled());
    panel.sendButton()->click();
    settle();
    QCOMPARE(d.env.core.count(CoreCall::parseLandline), 0);
    QCOMPARE(panel.field()->text(), QStringLiteral(" \t  "));
    // Spaces and tabs around a line go; a line break stays part of it.
    QCOMPARE(MessagesPanel::trimmed(QStringLiteral(" \tGND hold AAL1\t ")), QStringLiteral("GND hold AAL1"));
    panel.field()->setText(QStringLiteral("  GND hold AAL1 "));
    QTest::keyClick(panel.field(), Qt::Key_Return);
    // Index 0 is this line because the spaces above made no call. The core gets the trimmed words,
    // not what stands in the field.
    QCOMPARE(seat::arg(d.env.core, CoreCall::parseLandline, 0, 0), QStringLiteral("GND hold AAL1"));
}

void TestMessagesPanel::refusalKeepsTheLineUntilASuccess()
{
    Desk d;
    // The replace turns the curly apostrophe into a plain one, so the core's error reads "you're"
    // with a straight mark. The panel does not show that sentence but puts its own in its place,
    // as the check below expects.
    d.env.core.answer(CoreCall::parseLandline, QStringLiteral("{\"ok\":false,\"error\":\"Say who you\u2019re calling first\"}").replace(QChar(0x2019), QLatin1Char('\'')));
    MessagesPanel panel(*d.session, std::nullopt, {});
    panel.field()->setText(QStringLiteral("hold AAL1"));
    panel.sendTyped();
    settle();
    QCOMPARE(panel.error(), std::optional<QString>(QStringLiteral("Pick who to message first")));
    // A refused line stays in the field so that it can be corrected and sent again.
    QCOMPARE(panel.field()->text(), QStringLiteral("hold AAL1"));
    auto *errorLine = panel.findChild<QLabel *>(QStringLiteral("messageError"));
    QVERIFY(errorLine->isVisibleTo(&panel));
    // Plain text keeps an error from being read as markup.
    QCOMPARE(errorLine->textFormat(), Qt::PlainText);

    d.env.core.answer(CoreCall::parseLandline, QStringLiteral(R"({"ok":true,"call":{"hold":"AAL1","to":"GND"}})"));
    panel.field()->setText(QStringLiteral("GND hold AAL1"));
    panel.sendTyped();
    settle();
    QCOMPARE(panel.error(), std::nullopt);
    QVERIFY(!errorLine->isVisibleTo(&panel));
    QCOMPARE(panel.field()->text(), QString());
    // The call object from the core's answer goes out unchanged as the coordination; the panel
    // adds nothing to it.
    QCOMPARE(d.sent().last(), (QJsonObject{{QStringLiteral("hold"), QStringLiteral("AAL1")}, {QStringLiteral("to"), QStringLiteral("GND")}}));
}

void TestMessagesPanel::reliefBriefingRefusesButAnswersGo()
{
    Desk d;
    // Puts the seat in a relief briefing for the rest of the test.
    d.session->setReliefUntilSec(500);
    d.line(7, QStringLiteral("GND"), QStringLiteral("request"));
    d.env.core.answer(CoreCall::quickActions, QStringLiteral(R"([{"id":"po","label":"Point out","send":{"pointOut":true}}])"));
    MessagesPanel panel(*d.session, Desk::departure(), {});
    // The quick message has to be loaded before first() is called on the list below.
    QTRY_COMPARE(panel.quick().size(), 1);
    panel.field()->setText(QStringLiteral("GND hold AAL1"));
    panel.sendTyped();
    settle();
    const QString briefing = QStringLiteral("You're still taking the briefing.");
    QCOMPARE(panel.error(), std::optional(briefing));
    // A quick message is a second way to send and meets the same refusal as the typed line.
    // Nothing may have left by either way before the answer is tried.
    panel.useQuickMessage(panel.quick().first());
    QCOMPARE(panel.error(), std::optional(briefing));
    QVERIFY(d.sent().isEmpty());
    cards(panel).value(0)->findChild<QPushButton *>(QStringLiteral("approve"))->click();
    QCOMPARE(d.sent(), (QList<QJsonObject>{{{QStringLiteral("answer"), 7}, {QStringLiteral("approve"), true}}}));
    QCOMPARE(panel.error(), std::optional(briefing)); // an answer leaves the error line as it was
}

void TestMessagesPanel::chipForASectorNoPositionHolds()
{
    Desk d;
    d.line(3, QStringLiteral("ZZ"), QStringLiteral("message"), QStringLiteral("Traffic for you"), QString());
    MessagesPanel panel(*d.session, std::nullopt, {});
    QAbstractButton *chip = chipFor(panel, QStringLiteral("Zulu"));
    QVERIFY(chip);
    // One click does three things: it makes ZZ the session's target, turns the log to its thread
    // and marks its line read.
    chip->click();
    QCOMPARE(d.session->messages().to(), std::optional<QString>(QStringLiteral("ZZ")));
    QCOMPARE(panel.targetLog().size(), 1);
    QCOMPARE(panel.unread(panel.targets().last()), 0);
}

void TestMessagesPanel::placeholderFollowsTheSeat()
{
    Desk d;
    MessagesPanel panel(*d.session, std::nullopt, {});
    QCOMPARE(panel.field()->placeholderText(), QStringLiteral("SWA123 cross 26R"));
    // The seat changes under a living panel, and the hint is compared without a wait, so the panel
    // has to follow the session's change at once.
    d.session->setMySectorIds({QStringLiteral("ME")});
    QCOMPARE(panel.field()->placeholderText(), QStringLiteral("SWA123 BARET DV · 250 knots"));
    // Without a sector there is no neighbour to message, and the panel says so where the chips
    // would be.
    d.session->setMySectorIds({});
    QVERIFY(panel.findChild<QLabel *>(QStringLiteral("noTargets"))->isVisibleTo(&panel));
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("noTargets"))->text(), QStringLiteral("No open position next to yours."));
}

void TestMessagesPanel::choosingAnAircraftMovesTheTarget()
{
    Desk d;
    MessagesPanel panel(*d.session, std::nullopt, {});
    QCOMPARE(panel.currentTarget()->id, QStringLiteral("GND"));
    panel.setSelected(Desk::departure());
    // The target is kept in the session's messages, not in the panel, so it is checked there first
    // and then as the panel shows it.
    QCOMPARE(d.session->messages().to(), std::optional<QString>(QStringLiteral("NB")));
    QCOMPARE(panel.currentTarget()->shortLabel, QStringLiteral("SAN Dep"));
    // Clearing the selection changes nothing.
    panel.setSelected(std::nullopt);
    QCOMPARE(d.session->messages().to(), std::optional<QString>(QStringLiteral("NB")));
}

void TestMessagesPanel::quickMessages()
{
    Desk d;
    // One message of each kind: the first asks for a release, the second only fills the field, and
    // the third has nothing to do.
    d.env.core.answer(CoreCall::quickActions,
                      QStringLiteral(R"([{"id":"rel","label":"Release","release":true},)"
                                     R"({"id":"ask","label":"Ask…","prefill":"NB SWA123 "},)"
                                     R"({"id":"none","label":"Nothing"}])"));
    MessagesPanel panel(*d.session, Desk::departure(), {});
    panel.show();
    QTRY_COMPARE(panel.quick().size(), 3);
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("quickCaption"))->text(), QStringLiteral("→ SAN Dep"));
    panel.useQuickMessage(panel.quick().at(1));
    // The trailing space is kept so that typing can go on after it, and nothing is sent yet.
    QCOMPARE(panel.field()->text(), QStringLiteral("NB SWA123 "));
    // Where no window of the application has the focus, the field cannot have it either, so that
    // case is let through.
    QVERIFY(panel.field()->hasFocus() || !QApplication::focusWindow());
    QVERIFY(d.sent().isEmpty());
    panel.useQuickMessage(panel.quick().at(0));
    // The callsign comes from the selected aircraft; the core's action says no more than that it
    // is a release.
    QCOMPARE(d.sent(), (QList<QJsonObject>{{{QStringLiteral("requestRelease"), QStringLiteral("SWA123")}}}));
    panel.useQuickMessage(panel.quick().at(2));
    // The count is still the one from the release: a message without anything to send is ignored,
    // without an error.
    QCOMPARE(d.sent().size(), 1);
    QCOMPARE(panel.error(), std::nullopt);
}

// The actions follow the aircraft: held short, approved, across; a release asked; an aircraft
// that only moved asks nothing again.
void TestMessagesPanel::quickActionsFollowTheAircraft_data()
{
    // The first three rows change a field that the offered actions may depend on. The last changes
    // only the position, which happens all the time in flight and must not cost a new request each
    // time.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asksAgain");
    QTest::newRow("held short") << "crossRunway" << true;
    QTest::newRow("crossing approved") << "coordinationWith" << true;
    QTest::newRow("release asked") << "releaseState" << true;
    QTest::newRow("moved") << "lat" << false;
}

void TestMessagesPanel::quickActionsFollowTheAircraft()
{
    QFETCH(QString, change);
    QFETCH(bool, asksAgain);
    Desk d;
    d.env.core.answer(CoreCall::quickActions, QStringLiteral(R"([{"id":"none","label":"Nothing"}])"));
    AircraftState a = Desk::departure();
    MessagesPanel panel(*d.session, a, {});
    QTRY_COMPARE(panel.quick().size(), 1);
    // Taken after the first answer is in, so the check at the end counts only what the change
    // caused: one more for the first three rows, none for a move.
    const int asked = d.env.core.count(CoreCall::quickActions);
    if (change == u"crossRunway")
        a.crossRunway = QStringLiteral("27");
    else if (change == u"coordinationWith")
        a.coordinationWith = QStringLiteral("NB");
    else if (change == u"releaseState")
        a.releaseState = QStringLiteral("requested");
    else
        a.lat += 0.01;
    panel.setSelected(a);
    // Lets a request that should not have been made show up before the count is compared.
    settle();
    QCOMPARE(d.env.core.count(CoreCall::quickActions), asked + (asksAgain ? 1 : 0));
}

void TestMessagesPanel::unreadableQuickActions()
{
    Desk d;
    d.env.core.answer(CoreCall::quickActions, QStringLiteral("{not json"));
    MessagesPanel panel(*d.session, Desk::departure(), {});
    // Connected after the panel is built, so this relies on the answer arriving later through the
    // event loop and not inside the constructor.
    QSignalSpy loaded(&panel, &MessagesPanel::quickLoaded);
    // The signal comes for an unreadable answer too. The list is then empty and the caption reads
    // as it would with nothing to offer, so the panel is not left waiting.
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(panel.quick().isEmpty());
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("quickCaption"))->text(), QStringLiteral("nothing to coordinate with SAN Dep"));
}

void TestMessagesPanel::sameLineIsNotSentTwiceWhileRead()
{
    Desk d;
    // The reading is held open, so the panel is still waiting for its answer during the three
    // attempts that follow.
    d.env.core.neverAnswer(CoreCall::parseLandline);
    MessagesPanel panel(*d.session, std::nullopt, {});
    panel.field()->setText(QStringLiteral("GND hold AAL1"));
    QTest::keyClick(panel.field(), Qt::Key_Return);
    panel.sendButton()->click();
    QTest::keyClick(panel.field(), Qt::Key_Return);
    // Return, the button and Return again share one guard: while a reading is under way, none of
    // the repeats reaches the core.
    QCOMPARE(d.env.core.count(CoreCall::parseLandline), 1);
    d.env.core.release(CoreCall::parseLandline, QStringLiteral(R"({"ok":true,"call":{"hold":"AAL1"}})"));
    settle();
    QCOMPARE(d.sent().size(), 1);
    // Once answered, the same words may go again.
    panel.field()->setText(QStringLiteral("GND hold AAL1"));
    panel.sendTyped();
    // Compared without a wait: the second call to the core is made inside sendTyped. It also shows
    // that the guard was lifted when the first answer came.
    QCOMPARE(d.env.core.count(CoreCall::parseLandline), 2);
}

void TestMessagesPanel::textTypedMeanwhileSurvivesTheSuccess()
{
    Desk d;
    d.env.core.neverAnswer(CoreCall::parseLandline);
    MessagesPanel panel(*d.session, std::nullopt, {});
    panel.field()->setText(QStringLiteral("GND hold AAL1"));
    panel.sendTyped();
    // Typed while the first line is still being read, so the answer released below belongs to
    // words no longer in the field.
    panel.field()->setText(QStringLiteral("GND release SWA5"));
    d.env.core.release(CoreCall::parseLandline, QStringLiteral(R"({"ok":true,"call":{"hold":"AAL1"}})"));
    settle();
    QCOMPARE(d.sent().size(), 1);
    // Success clears the field only if it still holds what was sent. Clearing it regardless would
    // lose the new line.
    QCOMPARE(panel.field()->text(), QStringLiteral("GND release SWA5"));
    QCOMPARE(panel.error(), std::nullopt);
}

void TestMessagesPanel::lateQuickMessagesAreDropped()
{
    Desk d;
    d.env.core.neverAnswer(CoreCall::quickActions);
    MessagesPanel panel(*d.session, Desk::departure(QStringLiteral("AAL1")), {});
    panel.setSelected(Desk::departure(QStringLiteral("UAL2")));
    // One request was made by the constructor for AAL1 and one by the new selection for UAL2; both
    // are still open.
    QCOMPARE(d.env.core.heldCount(CoreCall::quickActions), 2);
    // UAL2's answer first, then AAL1's late one: the late one is dropped.
    QVERIFY(d.env.core.releaseNewest(CoreCall::quickActions, QStringLiteral(R"([{"id":"u","label":"For UAL2"}])")));
    // UAL2's request is gone by now, so the newest one left is AAL1's.
    QVERIFY(d.env.core.releaseNewest(CoreCall::quickActions, QStringLiteral(R"([{"id":"a","label":"For AAL1"}])")));
    settle();
    QCOMPARE(panel.quick().size(), 1);
    // An answer counts only for the aircraft now selected. If the last to arrive simply won, UAL2
    // would be shown AAL1's messages.
    QCOMPARE(panel.quick().first().label, QStringLiteral("For UAL2"));
}

void TestMessagesPanel::fullLogStillMarksArrivalsRead()
{
    Desk d;
    // Fills the log exactly to its limit, with all lines from the neighbour the panel turns to, so
    // that they are read as it opens.
    for (int i = 0; i < Messages::capacity; ++i)
        d.line(i + 1, QStringLiteral("GND"), QStringLiteral("message"), QStringLiteral("Line %1").arg(i), QString());
    MessagesPanel panel(*d.session, std::nullopt, {});
    QCOMPARE(panel.currentTarget()->id, QStringLiteral("GND"));
    QCOMPARE(panel.unread(*panel.currentTarget()), 0);
    // At the cap an arrival leaves the count as it was; it is read all the same.
    d.line(500, QStringLiteral("GND"), QStringLiteral("message"), QStringLiteral("One more"), QString());
    // The new line pushed an old one out, so the size is the same before and after. A panel that
    // looked for growth to notice arrivals would leave this one unread.
    QCOMPARE(d.session->messages().log().size(), Messages::capacity);
    QCOMPARE(panel.unread(*panel.currentTarget()), 0);
    QCOMPARE(panel.targetLog().last().text, QStringLiteral("One more"));
}

// The engine sends the player's answer to an ask from the player's own sector: it is the
// player's line in the thread with the neighbour who asked, never a chip of its own.
void TestMessagesPanel::yourAnswerIsRecordedInTheThread_data()
{
    QTest::addColumn<bool>("approve");
    QTest::addColumn<QString>("text");
    QTest::newRow("point out approved") << true << QStringLiteral("Point-out N123AB approved");
    QTest::newRow("unable") << false << QStringLiteral("Unable N123AB");
}

void TestMessagesPanel::yourAnswerIsRecordedInTheThread()
{
    QFETCH(bool, approve);
    QFETCH(QString, text);
    Desk d;
    // Goes through the server's JSON, unlike Desk::line, because this test is about the sender and
    // receiver as they arrive. All four values are filled in by one arg call, so a percent sign
    // inside a text is not taken for a placeholder.
    const auto landline = [&](const QString &from, const QString &to, const QString &outcome, const QString &line) {
        d.session->receiveServerJSON(QStringLiteral(R"({"landline":{"seq":7,"worldTimeSec":120,"fromSectorId":"%1",)"
                                                    R"("toSectorId":"%2","callsign":"N123AB","text":"%3","outcome":"%4","tag":"PO"}})")
                                         .arg(from, to, line, outcome));
    };
    landline(QStringLiteral("GND"), QStringLiteral("TWR"), QStringLiteral("request"), QStringLiteral("Point out N123AB"));
    MessagesPanel panel(*d.session, std::nullopt, {});
    QTRY_COMPARE(cards(panel).size(), 1);
    // Counted before the answer, so that a chip wrongly made for the player's own sector would
    // show as one more.
    const qsizetype chipsBefore = chips(panel).size();
    cards(panel).value(0)->findChild<QPushButton *>(approve ? QStringLiteral("approve") : QStringLiteral("unable"))->click();
    QCOMPARE(d.sent().last(), (QJsonObject{{QStringLiteral("answer"), 7}, {QStringLiteral("approve"), approve}}));
    // The same number 7 as the request, but now sent by TWR: it has to close the card and also be
    // known as the player's own line.
    landline(QStringLiteral("TWR"), QStringLiteral("GND"), QStringLiteral("answered"), text);
    QTRY_COMPARE(cards(panel).size(), 0);

    QCOMPARE(panel.currentTarget()->id, QStringLiteral("GND"));
    const QList<Messages::Entry> thread = panel.targetLog();
    QCOMPARE(thread.size(), 2);
    QCOMPARE(thread.first().text, QStringLiteral("Point out N123AB"));
    QVERIFY(!thread.first().fromYou);
    QCOMPARE(thread.last().text, text);
    QVERIFY(thread.last().fromYou);
    // The entry is filed under the other party: the sender was TWR, yet sector and name are those
    // of the ground.
    QCOMPARE(thread.last().sector, QStringLiteral("GND"));
    QCOMPARE(thread.last().who, QStringLiteral("SAN Ground"));
    // No chip for the player's own sector, nothing unread.
    QCOMPARE(chips(panel).size(), chipsBefore);
    QVERIFY(!chipFor(panel, QStringLiteral("TWR")));
    QCOMPARE(d.session->messages().unreadCount(), 0);
    // The rows are drawn after the log has changed, hence the wait here but not for the entries
    // above.
    QTRY_COMPARE(panel.findChildren<QWidget *>(QStringLiteral("logRow")).size(), 2);
}

// More neighbours than the panel is wide: the wheel scrolls the row, a menu at its end lists
// every one (full names), and the chosen one's chip is brought into sight.
void TestMessagesPanel::everyNeighbourIsWithinReach()
{
    Desk d;
    // Long names are used as ids, so the chips come out wide enough to overflow a panel of 340
    // pixels.
    const QStringList far{QStringLiteral("Center 28 North"), QStringLiteral("Las Vegas Approach East"),
                          QStringLiteral("Joshua Tree Feeder"), QStringLiteral("Palm Springs Departure")};
    for (qsizetype i = 0; i < far.size(); ++i)
        d.line(20 + i, far.at(i), QStringLiteral("message"), QStringLiteral("Line %1").arg(i), QString());
    d.session->messages().setTo(QStringLiteral("GND"));
    MessagesPanel panel(*d.session, std::nullopt, {});
    panel.resize(340, 640);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY(panel.moreTargetsButton()->isVisible());
    QScrollArea *row = panel.chipScroll();
    QScrollBar *bar = row->horizontalScrollBar();
    // A scroll range above zero proves that the chips do not fit; without it the wheel check below
    // could not succeed.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0);

    // An ordinary wheel turn moves the row sideways.
    const QPoint at = row->viewport()->rect().center();
    // A purely vertical turn of two notches (120 units each) toward the user. The row has no use
    // for vertical movement, so it has to turn this into a sideways one.
    QWheelEvent wheel(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &wheel);
    QVERIFY(bar->value() > 0);
    bar->setValue(0);

    // The menu names every neighbour whole, and choosing the last brings its chip into sight.
    panel.moreTargetsButton()->click();
    QMenu *menu = nullptr;
    // The menu is looked up in each try, since it may be created only by the click.
    QTRY_VERIFY((menu = panel.findChild<QMenu *>(QStringLiteral("targetMenu"))) && menu->isVisible());
    const QList<Messages::Target> all = panel.targets();
    // The index found further down in the targets is used to pick from the menu, so the two lists
    // must match in length and order.
    QCOMPARE(menu->actions().size(), all.size());
    QStringList names;
    for (QAction *a : menu->actions())
        names << a->text();
    for (const QString &name : far)
        QVERIFY2(names.filter(name).size() == 1, qPrintable(names.join(" | ")));
    // The whole chip must lie inside the viewport; one cut off at the edge counts as out of sight,
    // and so does a missing one.
    const auto inSight = [&](const QString &id) {
        QWidget *chip = panel.chipFor(id);
        return chip && row->viewport()->rect().contains(QRect(chip->mapTo(row->viewport(), QPoint()), chip->size()));
    };
    // One the row doesn't show as it stands.
    qsizetype hidden = -1;
    // Searches from the end and stops at the first chip out of sight. With six targets and the
    // last one hidden, it ends at once with 5; if all were in sight it would stay at -1 and the
    // next check would fail.
    for (qsizetype i = all.size() - 1; i >= 0 && hidden < 0; --i)
        hidden = inSight(all.at(i).id) ? -1 : i;
    QVERIFY(hidden >= 0);
    QAction *pick = menu->actions().at(hidden);
    // Each of the far neighbours has one unread line, which its menu text marks with "new". The
    // ground has sent nothing, so it is excused.
    QVERIFY(pick->text().contains(QStringLiteral(" new")) || all.at(hidden).id == QStringLiteral("GND"));
    // Chosen by keyboard, so the test does not depend on where the menu opens or how tall its
    // entries are.
    menu->setActiveAction(pick);
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(panel.currentTarget()->id, all.at(hidden).id);
    // Scrolling to the chip may come after the change of target, so it is waited for.
    QTRY_VERIFY(inSight(all.at(hidden).id));
    QVERIFY(grabTo(panel, QStringLiteral("messages-panel-many"), QSize(340, 640)));

    // Wide enough for every chip: no menu.
    panel.resize(1400, 640);
    QTRY_VERIFY(!panel.moreTargetsButton()->isVisible());
}

// At its smallest (the scope's tower column gives the panel no less) it still keeps room for
// an ask card and the thread under it.
void TestMessagesPanel::exchangeKeepsAUsableHeight()
{
    Desk d;
    d.line(7, QStringLiteral("GND"), QStringLiteral("request"), QStringLiteral("Point out N123AB"));
    MessagesPanel panel(*d.session, Desk::departure(), {});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Asks for far less than the panel can be; its minimum size decides what height it really
    // gets.
    panel.resize(340, 100);
    auto *exchange = panel.findChild<QScrollArea *>(QStringLiteral("exchange"));
    // Makes sure the panel did shrink, as the checks below would prove little at a generous
    // height.
    QTRY_VERIFY(panel.height() < 480);
    QVERIFY(exchange->height() >= MessagesPanel::minimumExchangeHeight);
    // Strictly smaller, so that some of the thread can be seen below the card.
    QVERIFY(cards(panel).value(0)->height() < exchange->height());
}

void TestMessagesPanel::picture()
{
    Desk d;
    d.line(5, QStringLiteral("GND"), QStringLiteral("call"), QStringLiteral("Hold AAL1 short of 27"), QString(), 80);
    d.line(6, QStringLiteral("GND"), QStringLiteral("approved"), QStringLiteral("Holding short, AAL1"), QString(), 85);
    // Holds markup on purpose: it should appear in the picture with its tags as written.
    d.line(7, QStringLiteral("GND"), QStringLiteral("unable"), QStringLiteral("<b>Unable</b>, traffic on B"), QString(), 88);
    d.line(9, QStringLiteral("ZZ"), QStringLiteral("request"), QStringLiteral("Point out N123AB, 3 south, VFR"), QStringLiteral("PO"), 95);
    d.env.core.answer(CoreCall::quickActions,
                      QStringLiteral(R"([{"id":"rel","label":"Release","release":true},{"id":"ask","label":"Ask…","prefill":"x"}])"));
    d.session->messages().setTo(QStringLiteral("GND"));
    MessagesPanel panel(*d.session, Desk::departure(), {});
    // Set a second time because building the panel moves the target by itself, with a request
    // waiting from ZZ and a departure selected that suggests NB. The picture and the counts below
    // need the ground's thread.
    d.session->messages().setTo(QStringLiteral("GND"));
    QTRY_COMPARE(panel.quick().size(), 2);
    panel.field()->setText(QStringLiteral("GND release SWA123"));
    QVERIFY(grabTo(panel, QStringLiteral("messages-panel"), QSize(380, 720)));
    // Engine text is drawn as it stands, never read as markup; the player's own line first.
    QCOMPARE(panel.targetLog().size(), 3);
    QVERIFY(panel.targetLog().first().fromYou);
    // Three rows for the ground's three lines; the request from ZZ stands among the asks and has
    // no row here.
    QCOMPARE(panel.findChildren<QWidget *>(QStringLiteral("logRow")).size(), 3);
}

QTEST_MAIN(TestMessagesPanel)
#include "tst_messagespanel.moc"
