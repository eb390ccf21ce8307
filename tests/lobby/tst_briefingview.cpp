/*
 * Drives the briefing page against a fake core and reads the outcome from the widget tree by
 * object name. Helpers build a briefing as JSON, the core returns it when the view asks, and
 * settle() stands between an action and the checks on the widgets it rebuilds. The view asks as
 * soon as it is constructed, so a test must set the core's answer first. The late-answer test
 * holds the calls open instead and completes them by hand, in an order of its choosing. The final
 * tests check the text markup and the wrapping layout on their own, without a session.
 */
#include "LobbyFixture.h"

#include "lobby/BriefingView.h"
#include "lobby/FlowLayout.h"
#include "lobby/MarkupText.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace lobbyfixture;

namespace {

// Holds every "briefing" call so a test can answer them in any order.
class HeldBriefings : public FakeCoreRuntime
{
public:
    // One open request: the sector ids it asked for and the completion that answers it. Nothing
    // reaches the view until a test calls done.
    struct Held
    {
        QString sectorIds;
        CoreCompletion done;
    };
    // In call order, so the index tells which request is which: the constructor's is 0 and each
    // later change of position adds one.
    QList<Held> held;

    // Briefing calls are recorded but not passed on, since the base class would then take the
    // completion and the test couldn't choose its moment. All other methods keep the base
    // behaviour.
    void call(const QString &method, const CoreArgs &args, CoreCompletion completion = {}) override
    {
        if (method == CoreCall::briefing) {
            calls.append({method, args});
            held.append({text(args, 0), std::move(completion)});
            return;
        }
        FakeCoreRuntime::call(method, args, std::move(completion));
    }
};

// The index goes into the SID so that the rows of a long list differ from each other.
QJsonObject departure(int i)
{
    return {{"field", "KLAX"}, {"sid", QStringLiteral("SID%1").arg(i)}, {"climbTo", "5000"}, {"then", "radar"}};
}

// The fixed parts each serve a check: KSMO has no runways, the first note has both keys and text,
// and the second note's text looks like HTML. Only the summary, the number of departures and the
// airspace text vary.
QString briefingJson(const QString &summary, int departures, bool withWhere)
{
    QJsonArray deps;
    for (int i = 0; i < departures; ++i)
        deps.append(departure(i));
    QJsonObject o{
        {"kind", "approach"},
        {"summary", summary},
        {"pieces", QJsonArray{QJsonObject{{"label", "LAX North"}, {"job", "Feeds the final"}}}},
        {"runways", QJsonArray{QJsonObject{{"field", "KLAX"}, {"runways", QJsonArray{"24R", "25L"}}},
                               QJsonObject{{"field", "KSMO"}, {"runways", QJsonArray{}}}}},
        {"arrivals", QJsonArray{}},
        {"departures", deps},
        {"notes", QJsonArray{QJsonObject{{"title", "Keys"}, {"text", "unused"}, {"keys", QJsonArray{"Press **A**"}}},
                             QJsonObject{{"title", "Plain"}, {"text", "<b>not markup</b>"}, {"keys", QJsonArray{}}}}},
    };
    // Without the flag the key is absent, not empty, so the tests also cover a briefing that never
    // mentions its airspace.
    if (withWhere)
        o.insert("where", "Over the **coast**");
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

int rows(const BriefingView &view)
{
    return int(view.content()->findChildren<QWidget *>(QStringLiteral("departureRow")).size());
}

// Null when the page has no button. The tests look it up again for each use, so they hold no
// pointer across a rebuild of the page.
QPushButton *toggle(const BriefingView &view)
{
    return view.content()->findChild<QPushButton *>(QStringLiteral("departureToggle"));
}

QLabel *summary(const BriefingView &view)
{
    return view.content()->findChild<QLabel *>(QStringLiteral("briefingSummary"));
}

} // namespace

class TestBriefingView : public QObject
{
    Q_OBJECT
private slots:
    void departures_data();
    void departures();
    void airspaceAndNotes();
    void loadingAndFailure();
    void lateAnswerForAnotherPositionIsDropped();
    void sectorUpdateOfTheSamePositionKeepsThePage();
    void startFollowsCanTake();
    void sheetForm();
    void sheetDepartureColumnsWrap();
    void markup_data();
    void markup();
    void flowLayout();
};

// Six is the most that is shown at first. The rows sit on both sides of that limit, and the
// button's text gives the full count, not the number hidden.
void TestBriefingView::departures_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("button");
    QTest::newRow("six: all, no button") << 6 << 6 << "";
    QTest::newRow("seven: six and the button") << 7 << 6 << "Show all 7 SIDs";
    QTest::newRow("none: no section") << 0 << 0 << "";
}

void TestBriefingView::departures()
{
    QFETCH(int, count);
    QFETCH(int, shown);
    QFETCH(QString, button);
    Lobby lobby;
    lobby.env.core.answer(CoreCall::briefing, briefingJson(QStringLiteral("Work the north"), count, true));
    // Index 2 of the fixture's positions is P_LAXN and index 1, used further down, is P_SAN.
    // Reordering that list would change what these tests check.
    BriefingView view(*lobby.session, positions().at(2), {}, {}, {}, true);
    settle();
    QVERIFY(view.briefing());
    QCOMPARE(rows(view), shown);
    QCOMPARE(toggle(view) ? toggle(view)->text() : QString(), button);
    // Rows without a button end here, since the clicks below would go through a null pointer. The
    // seven-SID row goes on from 6 shown to 7 and back to 6.
    if (button.isEmpty())
        return;
    toggle(view)->click();
    settle();
    QCOMPARE(rows(view), count);
    QCOMPARE(toggle(view)->text(), QStringLiteral("Show fewer"));
    toggle(view)->click();
    settle();
    QCOMPARE(rows(view), 6);
}

void TestBriefingView::airspaceAndNotes()
{
    Lobby lobby;
    lobby.env.core.answer(CoreCall::briefing, briefingJson(QStringLiteral("S"), 0, false));
    BriefingView view(*lobby.session, positions().at(2), {}, {}, {}, true);
    settle();
    QVERIFY(view.briefing());
    // This briefing was built without the airspace text, so the section is left out altogether
    // instead of standing empty.
    QVERIFY(!view.content()->findChild<QWidget *>(QStringLiteral("briefingAirspace")));
    QCOMPARE(view.content()->findChildren<QWidget *>(QStringLiteral("briefingNote")).size(), 2);
    // A note with keys shows the keys, not its text; core markup is escaped, only bold kept.
    QStringList texts;
    // Texts are gathered from all labels at once, so a check can also show that something appears
    // nowhere on the page, as with the text of the note that has keys.
    for (QLabel *label : view.content()->findChildren<QLabel *>())
        texts.append(label->text());
    QVERIFY(texts.contains(QStringLiteral("Press <b>A</b>")));
    QVERIFY(!texts.contains(QStringLiteral("unused")));
    QVERIFY(texts.contains(QStringLiteral("&lt;b&gt;not markup&lt;/b&gt;")));
    // Runway chips: an empty list reads as a dash; the airfields join the frequency line.
    QVERIFY(texts.contains(QStringLiteral("24R 25L")));
    QVERIFY(texts.contains(QStringLiteral("—")));
    // The airfields come from the runway list in its order, and KSMO is included although none of
    // its runways are listed.
    QCOMPARE(view.frequencyLine()->text(), QStringLiteral("128.750 · KLAX · KSMO"));
    // Server text in plain labels.
    QCOMPARE(summary(view)->textFormat(), Qt::PlainText);

    // The new answer must be in place before the position changes, and the position must be a
    // different one: handing over the same one again asks the core for nothing.
    lobby.env.core.answer(CoreCall::briefing, briefingJson(QStringLiteral("S"), 0, true));
    view.setPosition(positions().at(1));
    settle();
    QVERIFY(view.content()->findChild<QWidget *>(QStringLiteral("briefingAirspace")));
}

void TestBriefingView::loadingAndFailure()
{
    Lobby lobby;
    // This is valid JSON but lacks the other fields of a briefing, so it fails at decoding, not at
    // parsing.
    lobby.env.core.answer(CoreCall::briefing, QStringLiteral("{\"kind\":\"approach\"}"));
    int started = 0;
    BriefingView view(*lobby.session, positions().at(1), [&started] { ++started; }, {}, {}, true);
    // Checked before the answer is handled: the line then holds just the frequency, with no
    // airfields after it.
    QCOMPARE(view.frequencyLine()->text(), QStringLiteral("119.600"));
    settle();
    // Undecodable: the spinner stays, the start button still works.
    QVERIFY(!view.briefing());
    QVERIFY(view.content()->findChild<QWidget *>(QStringLiteral("briefingSpinner")));
    view.startButton()->click();
    QCOMPARE(started, 1);
    // The request names the position's sectors as a JSON array, not its own id P_SAN. value(0)
    // yields empty arguments if no call was made, so the comparison fails instead of reading past
    // the end.
    const CoreArgs args = lobby.env.core.argsOf(CoreCall::briefing).value(0);
    QCOMPARE(FakeCoreRuntime::text(args, 0), QStringLiteral("[\"SAN\"]"));
}

void TestBriefingView::lateAnswerForAnotherPositionIsDropped()
{
    // Lobby's session is tied to the fake core inside its environment, so this test builds its own
    // around HeldBriefings. The core is declared before the session and the view, which use it,
    // and so is destroyed after them.
    SessionEnv env;
    HeldBriefings core;
    EngineSession session(core, env.parts());
    BriefingView view(session, positions().at(1), {}, {}, {}, true); // P_SAN
    view.setPosition(positions().at(2));                              // P_LAXN
    // Both requests are open at once: changing position doesn't wait for the first answer.
    QCOMPARE(core.held.size(), 2);

    // The old position's answer, before the new one's: still loading.
    core.held[0].done(briefingJson(QStringLiteral("San Diego"), 0, false));
    QVERIFY(!view.briefing());

    // The completion takes effect within the call, so the briefing can be read on the next line
    // without settle().
    core.held[1].done(briefingJson(QStringLiteral("LAX North"), 0, false));
    QCOMPARE(view.briefing()->summary, QStringLiteral("LAX North"));

    // And after it: the briefing shown stays the current position's.
    view.setPosition(positions().at(1));
    // These two changes open requests 2 for P_SAN and 3 for P_LAXN. Answering 3 first and 2 second
    // makes the stale answer the last to arrive, so a view that kept the latest arrival would show
    // San Diego.
    view.setPosition(positions().at(2));
    core.held[3].done(briefingJson(QStringLiteral("LAX North again"), 0, false));
    core.held[2].done(briefingJson(QStringLiteral("San Diego"), 0, false));
    QCOMPARE(view.briefing()->summary, QStringLiteral("LAX North again"));
    QCOMPARE(summary(view)->text(), QStringLiteral("LAX North again"));
}

void TestBriefingView::sectorUpdateOfTheSamePositionKeepsThePage()
{
    // Every sector update hands the briefing its position again, with new counts: the loaded
    // sections must stay (no reload, no rebuild that would jump the reader back to the top).
    Lobby lobby;
    lobby.env.core.answer(CoreCall::briefing, briefingJson(QStringLiteral("Work the north"), 7, true));
    BriefingView view(*lobby.session, positions().at(2), {}, {}, {}, true);
    settle();
    QVERIFY(view.briefing());
    // Opening the full list gives the page a state that a rebuild would lose: the later count of 7
    // rows would fall back to 6.
    toggle(view)->click();
    settle();
    QWidget *sections = view.content()->findChild<QWidget *>(QStringLiteral("briefingSections"));
    QVERIFY(sections);

    // The id and the sectors stay the same. Only the aircraft count and workedBy differ, and
    // neither is a reason to ask for the briefing again.
    OpenPosition busier = positions().at(2);
    busier.aircraftCount = 14;
    busier.workedBy = QStringLiteral("stand-in");
    view.setPosition(busier);
    settle();
    // The one call is the constructor's. The next check compares widget pointers, so sections
    // rebuilt with the same content would not do.
    QCOMPARE(lobby.env.core.argsOf(CoreCall::briefing).size(), 1);
    QCOMPARE(view.content()->findChild<QWidget *>(QStringLiteral("briefingSections")), sections);
    QCOMPARE(rows(view), 7);

    // A new frequency shows at once, with the airfields of the loaded briefing after it.
    busier.freq = QStringLiteral("124.500");
    view.setPosition(busier);
    // There is no settle() before this check: the line must be updated inside setPosition itself.
    QCOMPARE(view.frequencyLine()->text(), QStringLiteral("124.500 · KLAX · KSMO"));
    QCOMPARE(view.content()->findChild<QWidget *>(QStringLiteral("briefingSections")), sections);
}

void TestBriefingView::startFollowsCanTake()
{
    Lobby lobby;
    int started = 0, signIns = 0;
    BriefingView view(*lobby.session, positions().at(1), [&started] { ++started; }, [&signIns] { ++signIns; }, {}, true);
    QCOMPARE(view.startButton()->accessibleName(), QStringLiteral("Start the relief"));
    // Changing the endpoint alone relabels the button, with no new position and no settle(). A
    // click then goes to the sign-in callback and leaves the start callback alone.
    lobby.session->setEndpoint(EngineEndpoint::online);
    QCOMPARE(view.startButton()->accessibleName(), QStringLiteral("Sign in to take it"));
    view.startButton()->click();
    QCOMPARE(signIns, 1);
    QCOMPARE(started, 0);
    // The server override lets positions be taken without a sign-in.
    lobby.env.store.setValue(QStringLiteral("engineURL"), QStringLiteral("ws://127.0.0.1:9"));
    // The setting is read when asked for, so the override counts without touching the endpoint,
    // and the same button now starts the relief.
    QVERIFY(!lobby.session->needsSignIn());
    view.startButton()->click();
    QCOMPARE(started, 1);
    lobby.session->setEndpoint(EngineEndpoint::thisMac);
    QCOMPARE(view.startButton()->accessibleName(), QStringLiteral("Start the relief"));
}

void TestBriefingView::sheetForm()
{
    Lobby lobby;
    int cancelled = 0;
    // The last argument selects the form: false gives the sheet, with a cancel button and a start
    // button that answers the Return key, and true the inline page, which has no cancel button.
    BriefingView view(*lobby.session, positions().at(1), {}, {}, [&cancelled] { ++cancelled; }, false);
    QVERIFY(view.cancelButton());
    QVERIFY(view.startButton()->isDefault());
    view.cancelButton()->click();
    QCOMPARE(cancelled, 1);
    QVERIFY(view.minimumWidth() >= 900);
    QCOMPARE(BriefingView::reliefNote(false),
             QStringLiteral("Next you watch the position for 90 seconds while the controller you're relieving briefs you."));
    BriefingView inlineView(*lobby.session, positions().at(1), {}, {}, {}, true);
    QVERIFY(!inlineView.cancelButton());
}

void TestBriefingView::sheetDepartureColumnsWrap()
{
    // The sheet's fixed "then" column (110 wide) wraps a long transition list onto more lines
    // instead of cutting it off.
    Lobby lobby;
    // The usual briefing is parsed back so that one field can be replaced. insert overwrites the
    // empty departures list, and the rest stays decodable.
    QJsonObject b = QJsonDocument::fromJson(briefingJson(QStringLiteral("S"), 0, false).toUtf8()).object();
    b.insert("departures", QJsonArray{QJsonObject{{"field", "KLAX"}, {"sid", "DARRK3"}, {"climbTo", "23,000 ft"},
                                                  {"then", "DARRK FIXIT TKAYE DINTY"}}});
    lobby.env.core.answer(CoreCall::briefing, QString::fromUtf8(QJsonDocument(b).toJson(QJsonDocument::Compact)));
    BriefingView sheet(*lobby.session, positions().at(1), {}, {}, {}, false);
    sheet.resize(960, 820);
    sheet.show();
    // Label sizes are only meaningful once the window has been shown and laid out, so the geometry
    // checks further down must wait for this.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    settle();
    QVERIFY(sheet.briefing());
    auto *then = sheet.content()->findChild<QLabel *>(QStringLiteral("departureThen"));
    QVERIFY(then);
    QCOMPARE(then->width(), 110);
    // The width alone would also hold for cut-off text. A height of at least two font lines shows
    // that the text really wrapped, and the message prints the actual height on failure.
    QVERIFY2(then->height() >= 2 * then->fontMetrics().height(), qPrintable(QString::number(then->height())));
}

void TestBriefingView::markup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::newRow("bold") << "Hold **short** of 24R" << "Hold <b>short</b> of 24R";
    // Text is escaped before the bold marks become tags, as escaping afterwards would destroy the
    // page's own tags. Quotes stay as they are.
    QTest::newRow("markup escaped") << "<a href='x'>link</a> & co" << "&lt;a href='x'&gt;link&lt;/a&gt; &amp; co";
    QTest::newRow("unpaired stars stay") << "5 ** 2" << "5 ** 2";
    // Rich text treats a newline as a plain space, so it has to become a break tag to stay
    // visible.
    QTest::newRow("line breaks") << "one\ntwo" << "one<br>two";
}

void TestBriefingView::markup()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(MarkupText::toHtml(text), html);
}

void TestBriefingView::flowLayout()
{
    QWidget host;
    auto *flow = new FlowLayout(6, &host);
    QCOMPARE(flow->sizeFor(100), QSizeF(0, 0));
    QList<QWidget *> items;
    // The widths are equal and the heights differ, so a row's height has to come from its tallest
    // item and not from its first or last.
    for (int h : {20, 30, 20}) {
        auto *w = new QWidget;
        w->setFixedSize(40, h);
        flow->addWidget(w);
        items.append(w);
    }
    // Two share the first row (40 + 6 + 40 = 86); the third starts 6 below the taller.
    QCOMPARE(flow->sizeFor(100), QSizeF(86, 30 + 6 + 20));
    // Setting the layout's geometry directly places the items without showing the host. The second
    // item starts at x = 40 + 6 = 46 and the third at y = 30 + 6 = 36.
    flow->setGeometry(QRect(0, 0, 100, 200));
    QCOMPARE(items.at(1)->geometry().topLeft(), QPoint(46, 0));
    QCOMPARE(items.at(2)->geometry().topLeft(), QPoint(0, 36));
    // An item ending exactly at the edge stays; an open width is one row.
    QCOMPARE(flow->sizeFor(132).height(), 30.0);
    // Three items and two gaps make 3 * 40 + 2 * 6 = 132. One pixel less would push the third item
    // onto a second row.
    QCOMPARE(flow->sizeHint(), QSize(132, 30));
    // A child wider than the width sits alone and widens the result.
    QCOMPARE(flow->sizeFor(30), QSizeF(40, 20 + 6 + 30 + 6 + 20));
}

// These tests create widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestBriefingView)
#include "tst_briefingview.moc"
