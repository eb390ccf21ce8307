// The command line against a real session and a scripted core: every road a line can take,
// with the exact messages sent, the line's text and its error line afterwards; Return while a
// line is still being read, answers that arrive after the selection changed, and the speech
// reader's answers for aircraft the player never named.
#include "engine/SeatFixture.h"
#include "common/Pictures.h"
#include "common/TestPaths.h"
#include "theme/Theme.h"
#include "instructions/CommandBar.h"
#include "instructions/CommandLine.h"
#include "radar/ScopeInput.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every aircraft is bound for KLAX, which is the destination argumentsReachTheCore looks for in
// the command parser's third argument.
AircraftState plane(const QString &id, const QString &callsign, const QString &owner = QStringLiteral("ME"))
{
    AircraftState a = aircraftNamed(callsign, id);
    a.ownerSectorId = owner;
    a.destination = QStringLiteral("KLAX");
    return a;
}

// The player works "ME". AAL1960 and UAL12 are the player's, SWA312 another position's,
// DAL88 offered to the player, DAL7 offered to the tower, JBU5 the player's but still
// finished by the relieved controller.
QList<AircraftState> traffic()
{
    // The owner is still NB; only handoffTo tells an offer to the player from one to somebody
    // else, which is where DAL88 and DAL7 differ.
    AircraftState dal88 = plane("d88", "DAL88", "NB");
    dal88.handoffState = QStringLiteral("offered");
    dal88.handoffTo = QStringLiteral("ME");
    AircraftState dal7 = plane("d7", "DAL7", "NB");
    dal7.handoffState = QStringLiteral("offered");
    dal7.handoffTo = QStringLiteral("TWR");
    AircraftState jbu5 = plane("j5", "JBU5");
    // Owned by ME like AAL1960, but the inheritedBy name makes "take" a valid answer and keeps its
    // lines away from the command parser.
    jbu5.inheritedBy = QStringLiteral("kestrel");
    return {plane("a1", "AAL1960"), plane("u12", "UAL12"), plane("s312", "SWA312", "NB"), dal88, dal7, jbu5};
}

// One line per client message the session posted: "command 1 <json>", "coordinate 2 <json>",
// "claim P_ME"; the payload JSON exactly as sent.
QStringList sentMessages(const FakeCoreRuntime &core)
{
    QStringList out;
    for (const QJsonObject &m : sentLocal(core)) {
        for (const char *kind : {"command", "coordinate"}) {
            // A missing kind gives an empty object, which the next check skips. The JSON is filled
            // in last, so a percent sign in it could not be taken for a marker.
            const QJsonObject body = m.value(QLatin1StringView(kind)).toObject();
            if (!body.isEmpty())
                out << QStringLiteral("%1 %2 %3")
                           .arg(QLatin1StringView(kind))
                           .arg(body.value(QStringLiteral("seq")).toInteger())
                           .arg(body.value(QStringLiteral("json")).toString());
        }
        if (m.contains(QStringLiteral("claim")))
            out << QStringLiteral("claim ") + m.value(QStringLiteral("claim")).toObject().value(QStringLiteral("sectorId")).toString();
    }
    return out;
}

// A session with a scripted core, the shared typed line and the bar under test. The bar keeps
// pointers to the session and the input, so it is declared last and destroyed first. Its selection
// callbacks capture this, so a Bar has to stay where it was built.
struct Bar
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    ScopeInput input;
    // The selection lives here and not in the bar, which reads and changes it through the two
    // callbacks given to its constructor.
    std::optional<QString> selectedId;
    int selections = 0;
    std::unique_ptr<CommandBar> bar;

    Bar()
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, QStringLiteral("ME"));
        session->setAircraft(traffic());
        // By default each line counts as an instruction and goes on to the parsers; the landline
        // rows and the tests that hold this call replace it.
        env.core.answer(CoreCall::lineKind, QStringLiteral(R"({"kind":"instruction"})"));
        // The core's spoken callsigns, in the order asked.
        env.core.answer(CoreCall::spokenCallsigns, [](const CoreArgs &args) -> CoreAnswer {
            static const QHash<QString, QString> spoken{{QStringLiteral("AAL1960"), QStringLiteral("american nineteen sixty")},
                                                        {QStringLiteral("UAL12"), QStringLiteral("united twelve")},
                                                        {QStringLiteral("SWA312"), QStringLiteral("southwest three twelve")}};
            // One entry per callsign asked for, in the same order. A callsign without spoken words
            // here falls back to its lower-case form, so DAL88 becomes "dal88" and the array never
            // gets shorter.
            QJsonArray out;
            for (const QJsonValue &c : QJsonDocument::fromJson(FakeCoreRuntime::text(args, 0).toUtf8()).array())
                out.append(spoken.value(c.toString(), c.toString().toLower()));
            return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
        });
        bar = std::make_unique<CommandBar>(session.get(), &input, CommandBar::Selection{
                                                              [this] { return selectedId; },
                                                              [this](const std::optional<QString> &id) {
                                                                  selectedId = id;
                                                                  ++selections;
                                                              },
                                                          });
    }
    // Changes the selection without telling the bar, so a test that expects the bar to notice has
    // to call refresh() itself. An empty id means nothing is selected.
    void select(const QString &id) { selectedId = id.isEmpty() ? std::nullopt : std::optional(id); }
    // Writes the line into the shared input instead of pressing keys, presses Return and lets
    // pending answers arrive, so the checks after it see the outcome. Calls held by neverAnswer
    // stay open.
    void enter(const QString &line)
    {
        input.setTyped(line);
        bar->submit();
        settle();
    }
    QString typed() const { return input.typed(); }
    QStringList sent() const { return sentMessages(env.core); }
    // Keeps "no error" apart from an error with empty text, which value_or with an empty string
    // would mix up.
    QString error() const { return bar->error().value_or(QStringLiteral("<none>")); }
};

// The second command carries no callsign. The text below shows it going out with AAL1960 filled
// in, taken from the aircraft the line names.
const QString kCmd = QStringLiteral(R"({"ok":true,"commands":[{"kind":"heading","heading":180,"callsign":"AAL1960"},{"kind":"altitude","altitude":5000}],"error":""})");
// The keys stand in alphabetical order because QJsonObject writes them that way. The 1 is the
// sequence number of a session's first message, so a test that sends twice has to expect 2 for the
// next.
const QString kCmdSent = QStringLiteral(R"(command 1 [{"callsign":"AAL1960","heading":180,"kind":"heading"},{"altitude":5000,"callsign":"AAL1960","kind":"altitude"}])");

// An answer from the speech reader that names its own aircraft. Tests vary the callsign to see
// whether the bar accepts the reader's choice or refuses it.
QString voiceFor(const QString &callsign)
{
    return QStringLiteral(R"({"ok":true,"commands":[{"kind":"altitude","altitude":5000,"callsign":"%1"}],"error":""})").arg(callsign);
}
QString voiceSentFor(const QString &callsign)
{
    return QStringLiteral(R"(command 1 [{"altitude":5000,"callsign":"%1","kind":"altitude"}])").arg(callsign);
}
// The full text shown when the reader picks an aircraft that was neither named in the line nor
// selected.
QString notSentFor(const QString &callsign)
{
    return QStringLiteral("Not sent: that reads as an instruction for %1. Start the line with its callsign or select it.").arg(callsign);
}

// The engine's answer refusing the numbered message.
QString refusal(qint64 seq, const QString &reason)
{
    // The seq ties the refusal to one sent message; the bar has to ignore a refusal whose number
    // is not that of its own line.
    const QJsonObject result{{QStringLiteral("seq"), seq}, {QStringLiteral("ok"), false}, {QStringLiteral("reason"), reason}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("commandResult"), result}}).toJson(QJsonDocument::Compact));
}

} // namespace

// Qt Test runs the private slots and feeds each from the function of the same name ending in
// _data. savePictures is not a slot, so the runner does not take it for a test.
class TestCommandBar : public QObject
{
    Q_OBJECT

public:
    // The bar idle, with text and with an error.
    bool savePictures(const QString &dir);

private slots:
    void submit_data();
    void submit();
    void argumentsReachTheCore();
    void emptyReturnClaimsDuringRelief_data();
    void emptyReturnClaimsDuringRelief();
    void prompt_data();
    void prompt();
    void promptAtEachSeat_data();
    void promptAtEachSeat();
    void promptFitsTheField_data();
    void promptFitsTheField();
    void shownBarFitsItsPrompt();

    void secondReturnWhileReadingSendsOnce();
    void lineNeverAnsweredIsGivenUp();
    void answerAfterSelectionChanged_data();
    void answerAfterSelectionChanged();
    void answerAfterTheLimitSaysSo_data();
    void answerAfterTheLimitSaysSo();
    void returnAgainForAnotherAircraft();
    void lineEditedWhileReadingKeepsTheEdit();
    void typingClearsTheError();
    void engineRefusalPutsTheLineBack_data();
    void engineRefusalPutsTheLineBack();
    void messageBelongsToTheLastLine_data();
    void messageBelongsToTheLastLine();
    void nextLineIsReadAlone_data();
    void nextLineIsReadAlone();
    void longErrorIsShownWhole();
    void readingOutlivesTheBar();
    void hiddenBarDropsItsError();
    void focusFollowsSelection();
};

void TestCommandBar::submit_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("selected");      // id before Return, empty for none
    QTest::addColumn<QString>("parseCommand");  // the core's answers; empty: no answer
    QTest::addColumn<QString>("parseVoice");
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("parseLandline");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("typed");         // the line afterwards
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<int>("commandParses");

    const QString instruction = QStringLiteral(R"({"kind":"instruction"})");
    // Null and not just empty: submit() uses isNull() to choose between a core that answers
    // nothing and one that answers with a given text.
    const QString none;
    const QString unread = QStringLiteral("Couldn't read that.");
    const QString noError = QStringLiteral("<none>");
    const QString pcFails = QStringLiteral(R"({"ok":false,"commands":[],"error":"Unknown instruction \"zz\"."})");
    const QString pvFails = QStringLiteral(R"({"ok":false,"commands":[],"error":"Say the callsign first."})");

    // Besides sending, a line that starts with a callsign selects that aircraft: nothing was
    // selected before, and a1 is afterwards.
    QTest::newRow("callsign and instruction")
        << "AAL1960 l180 a50" << "" << kCmd << none << instruction << none
        << QStringList{kCmdSent} << "" << noError << "a1" << 1;
    // The tab, the doubled blanks and the no-break space must not hide the callsign, and naming it
    // moves the selection from u12 to a1.
    QTest::newRow("blanks around and between words")
        << "\t AAL1960   l180 a50\u00a0" << "u12" << kCmd << none << instruction << none
        << QStringList{kCmdSent} << "" << noError << "a1" << 1;
    // A callsign alone sends nothing. kCmd is on offer here, but the parse count of 0 shows that
    // the command parser is never asked.
    QTest::newRow("bare callsign in lower case selects")
        << "aal1960" << "" << kCmd << none << instruction << none
        << QStringList{} << "" << noError << "a1" << 0;
    // The digits alone are enough to find AAL1960, even with another aircraft selected.
    QTest::newRow("bare flight number selects")
        << "1960" << "u12" << kCmd << none << instruction << none
        << QStringList{} << "" << noError << "a1" << 0;

    // Short, longer and full forms in mixed case. No parser has an answer in these rows, so the
    // word has to be understood without one.
    for (const char *word : {"A", "acc", "Accept"})
        QTest::newRow(qPrintable(QStringLiteral("accept word %1").arg(QLatin1StringView(word))))
            << word << "d88" << none << none << instruction << none
            << QStringList{R"(coordinate 1 {"acceptHandoff":"DAL88"})"} << "" << noError << "d88" << 0;
    for (const char *word : {"r", "REJ", "unable"})
        QTest::newRow(qPrintable(QStringLiteral("reject word %1").arg(QLatin1StringView(word))))
            << word << "d88" << none << none << instruction << none
            << QStringList{R"(coordinate 1 {"rejectHandoff":"DAL88"})"} << "" << noError << "d88" << 0;
    // The callsign stands in for a selection: it picks DAL88, and the word after it then answers
    // the offer.
    QTest::newRow("callsign and accept word, nothing selected")
        << "dal88 a" << "" << none << none << instruction << none
        << QStringList{R"(coordinate 1 {"acceptHandoff":"DAL88"})"} << "" << noError << "d88" << 0;
    // The aircraft named in the line wins over the selected one, and becomes the selection.
    QTest::newRow("callsign and reject word, another aircraft selected")
        << "DAL88 unable" << "a1" << none << none << instruction << none
        << QStringList{R"(coordinate 1 {"rejectHandoff":"DAL88"})"} << "" << noError << "d88" << 0;
    QTest::newRow("callsign and take")
        << "JBU5 take" << "" << none << none << instruction << none
        << QStringList{R"(coordinate 1 {"takeAircraft":"JBU5"})"} << "" << noError << "j5" << 0;
    // DAL7 is offered to TWR and not to ME, so "a" is no answer to it. The line goes on to the
    // speech reader, whose error is shown, and the text stays.
    QTest::newRow("callsign and accept word for a hand-off to another sector")
        << "DAL7 a" << "" << none << pvFails << instruction << none
        << QStringList{} << "DAL7 a" << "Say the callsign first." << "d7" << 0;
    // An accept word counts only when nothing follows it, even with an aircraft on offer selected.
    QTest::newRow("accept word with more words goes to the speech reader")
        << "a l180" << "d88" << none << pvFails << instruction << none
        << QStringList{} << "a l180" << "Say the callsign first." << "d88" << 0;
    // The speech reader gives no answer at all here, so the bar shows its own general text.
    QTest::newRow("accept word for a hand-off to another sector")
        << "a" << "d7" << none << none << instruction << none
        << QStringList{} << "a" << unread << "d7" << 0;
    QTest::newRow("take an inherited aircraft")
        << "take" << "j5" << none << none << instruction << none
        << QStringList{R"(coordinate 1 {"takeAircraft":"JBU5"})"} << "" << noError << "j5" << 0;
    // AAL1960 has no inheritedBy name, so "take" has no special meaning and is read like any other
    // line.
    QTest::newRow("take without a relieved controller is a word")
        << "take" << "a1" << none << pvFails << instruction << none
        << QStringList{} << "take" << "Say the callsign first." << "a1" << 0;

    // The command parser is asked once and fails; only then does the speech reader's answer go
    // out.
    QTest::newRow("command parser fails, speech reader sends")
        << "AAL1960 descend and maintain 5000" << "" << pcFails << voiceFor("AAL1960") << instruction << none
        << QStringList{voiceSentFor("AAL1960")} << "" << noError << "a1" << 1;
    // Of the two error texts the later one is shown: "Say the callsign first." and not the command
    // parser's "Unknown instruction".
    QTest::newRow("both fail: the speech reader's text")
        << "AAL1960 zz" << "" << pcFails << pvFails << instruction << none
        << QStringList{} << "AAL1960 zz" << "Say the callsign first." << "a1" << 1;
    // An answer that is not JSON counts as a failure, just like ok:false, and with no text from
    // either reader the general one is used.
    QTest::newRow("both unreadable")
        << "AAL1960 zz" << "" << "not json" << none << instruction << none
        << QStringList{} << "AAL1960 zz" << unread << "a1" << 1;
    // SWA312 belongs to NB. The command parser could answer with kCmd, but the count of 0 shows it
    // is passed over and the speech reader's answer for SWA312 is sent instead.
    QTest::newRow("another position's aircraft: speech reader only")
        << "SWA312 l180" << "" << kCmd << voiceFor("SWA312") << instruction << none
        << QStringList{voiceSentFor("SWA312")} << "" << noError << "s312" << 0;
    QTest::newRow("an inherited aircraft: speech reader only")
        << "JBU5 a50" << "" << kCmd << pvFails << instruction << none
        << QStringList{} << "JBU5 a50" << "Say the callsign first." << "j5" << 0;

    // Without a callsign at the front the command parser is skipped. The speech reader's AAL1960
    // is accepted because it is the selected aircraft.
    QTest::newRow("no callsign: for the selected aircraft")
        << "climb and maintain 5000" << "a1" << kCmd << voiceFor("AAL1960") << instruction << none
        << QStringList{voiceSentFor("AAL1960")} << "" << noError << "a1" << 0;
    // The reader came up with UAL12 by itself. Nothing in the line or the selection backs that, so
    // the commands are held back and the error names the aircraft.
    QTest::newRow("no callsign and nothing selected: never a guessed aircraft")
        << "descend 5000" << "" << none << voiceFor("UAL12") << instruction << none
        << QStringList{} << "descend 5000" << notSentFor("UAL12") << "" << 0;
    QTest::newRow("no callsign: never another than the selected")
        << "descend 5000" << "a1" << none << voiceFor("UAL12") << instruction << none
        << QStringList{} << "descend 5000" << notSentFor("UAL12") << "a1" << 0;
    // The spoken name backs AAL1960 although u12 is selected. Unlike a typed callsign, it leaves
    // the selection alone.
    QTest::newRow("spoken airline with its number names the aircraft")
        << "american 1960 descend 5000" << "u12" << none << voiceFor("AAL1960") << instruction << none
        << QStringList{voiceSentFor("AAL1960")} << "" << noError << "u12" << 0;
    // Matched through the core's spoken callsigns: "american nineteen sixty" at the front of the
    // line belongs to AAL1960.
    QTest::newRow("airline and number in words, nothing selected")
        << "american nineteen sixty descend and maintain five thousand" << "" << none << voiceFor("AAL1960") << instruction << none
        << QStringList{voiceSentFor("AAL1960")} << "" << noError << "" << 0;
    // Capitals, the hyphen and the comma must not stop the match with "american nineteen sixty".
    QTest::newRow("airline and number in words, another aircraft selected")
        << "American Nineteen-Sixty, descend and maintain five thousand" << "u12" << none << voiceFor("AAL1960") << instruction << none
        << QStringList{voiceSentFor("AAL1960")} << "" << noError << "u12" << 0;
    // The words name UAL12 and the reader chose AAL1960, so the two disagree and nothing is sent.
    QTest::newRow("words that name another aircraft than the reader chose")
        << "united twelve descend and maintain five thousand" << "" << none << voiceFor("AAL1960") << instruction << none
        << QStringList{} << "united twelve descend and maintain five thousand" << notSentFor("AAL1960") << "" << 0;
    // SWA312 stands first and is the one addressed. UAL12 is only part of the instruction, so an
    // answer for it is refused although the line contains its callsign.
    QTest::newRow("the named aircraft only, not another named later")
        << "SWA312 follow UAL12" << "" << none << voiceFor("UAL12") << instruction << none
        << QStringList{} << "SWA312 follow UAL12" << notSentFor("UAL12") << "s312" << 0;
    // The selection is not used to fill the gap: speech commands without a callsign are refused,
    // while the command parser's get the named aircraft's.
    QTest::newRow("commands that name no aircraft")
        << "climb and maintain 5000" << "a1" << none
        << R"({"ok":true,"commands":[{"kind":"altitude","altitude":5000}]})" << instruction << none
        << QStringList{} << "climb and maintain 5000"
        << "Couldn't tell which aircraft that's for — start the line with its callsign." << "a1" << 0;

    // The line kind alone decides the road here: "landline" leads to parseLandline, and the call
    // object inside its answer goes out as a coordinate message. AAL1960 in the middle of the line
    // does not change the selection.
    QTest::newRow("landline call")
        << "Approach, point out AAL1960" << "" << none << none << R"({"kind":"landline"})"
        << R"({"ok":true,"call":{"landline":"pointOut","to":"NB","callsign":"AAL1960"}})"
        << QStringList{R"(coordinate 1 {"callsign":"AAL1960","landline":"pointOut","to":"NB"})"} << "" << noError << "" << 0;
    // The bar does not show the core's sentence as it stands: "Say who you're calling first"
    // becomes "Pick who to message first".
    QTest::newRow("landline call that fails keeps the line")
        << "point out AAL1960" << "" << none << none << R"({"kind":"landline"})"
        << R"({"ok":false,"error":"Say who you're calling first"})"
        << QStringList{} << "point out AAL1960" << "Pick who to message first" << "" << 0;
    // With the callsign at the front the aircraft is selected as well, and the landline road is
    // still taken.
    QTest::newRow("landline call naming an aircraft first")
        << "AAL1960 point out to Coast" << "" << none << none << R"({"kind":"landline"})"
        << R"({"ok":true,"call":{"landline":"pointOut","to":"NB","callsign":"AAL1960"}})"
        << QStringList{R"(coordinate 1 {"callsign":"AAL1960","landline":"pointOut","to":"NB"})"} << "" << noError << "a1" << 0;
}

void TestCommandBar::submit()
{
    QFETCH(QString, line);
    QFETCH(QString, selected);
    QFETCH(QString, parseCommand);
    QFETCH(QString, parseVoice);
    QFETCH(QString, lineKind);
    QFETCH(QString, parseLandline);
    QFETCH(QStringList, sent);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, selectedAfter);
    QFETCH(int, commandParses);

    Bar b;
    b.select(selected);
    // Each of the four core calls is set for each row, so an answer left from the constructor,
    // such as the default line kind, cannot decide the result.
    for (const auto &[method, answer] : {std::pair{CoreCall::parseCommand, parseCommand}, {CoreCall::parseVoice, parseVoice},
                                          {CoreCall::lineKind, lineKind}, {CoreCall::parseLandline, parseLandline}}) {
        if (answer.isNull())
            b.env.core.answerNothing(method);
        else
            b.env.core.answer(method, answer);
    }
    b.enter(line);

    QCOMPARE(b.sent(), sent);
    QCOMPARE(b.typed(), typed);
    QCOMPARE(b.error(), error);
    QCOMPARE(b.selectedId.value_or(QString()), selectedAfter);
    QCOMPARE(b.env.core.count(CoreCall::parseCommand), commandParses);
    // No reading may be left open, whichever road the line took; an open one would make the next
    // Return on the same line do nothing.
    QCOMPARE(b.bar->line()->readingCount(), 0);
    // A line refused or failed takes no sequence number.
    QCOMPARE(b.session->nextSeq(), sent.size() + 1);
}

void TestCommandBar::argumentsReachTheCore()
{
    Bar b;
    // The command parser has to fail here, or the line would never go on to the speech reader and
    // its arguments could not be checked.
    b.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":false,"error":"no"})"));
    // The doubled blank is on purpose: the command parser gets the rest of the line without it,
    // while the speech reader gets the line exactly as typed.
    b.enter(QStringLiteral("1960  l180 a50"));
    // The command parser gets the line without its callsign word, for the named aircraft.
    QCOMPARE(seat::arg(b.env.core, CoreCall::parseCommand, 0, 0), QStringLiteral("l180 a50"));
    // "1960" has been resolved: the parser is given the full callsign and not the word from the
    // line.
    QCOMPARE(seat::arg(b.env.core, CoreCall::parseCommand, 0, 1), QStringLiteral("AAL1960"));
    QCOMPARE(seat::arg(b.env.core, CoreCall::parseCommand, 0, 2), QStringLiteral("KLAX"));
    // The speech reader gets the whole line, with that aircraft as the selected one.
    QCOMPARE(seat::arg(b.env.core, CoreCall::parseVoice, 0, 0), QStringLiteral("1960  l180 a50"));
    // Nothing was selected before Return, so the callsign in this context can only come from the
    // line itself.
    const QJsonObject context = jsonObject(seat::arg(b.env.core, CoreCall::parseVoice, 0, 1));
    QCOMPARE(context.value(QStringLiteral("selectedCallsign")).toString(), QStringLiteral("AAL1960"));
    // The coordination reader saw it first.
    QCOMPARE(b.env.core.methods().first(), CoreCall::lineKind);
}

void TestCommandBar::emptyReturnClaimsDuringRelief_data()
{
    // The test sets the world time to 500, so 900 means that the relief is still running and 100
    // that it is over.
    QTest::addColumn<double>("reliefUntil");
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("relief running") << 900.0 << "ME" << "" << QStringList{"claim P_ME"};
    // A line of blanks counts as empty and claims the position too.
    QTest::newRow("blanks only") << 900.0 << "ME" << " \t " << QStringList{"claim P_ME"};
    QTest::newRow("relief over") << 100.0 << "ME" << "" << QStringList{};
    // With no position held there is nothing to claim, even while the relief is running.
    QTest::newRow("no position held") << 900.0 << "" << "" << QStringList{};
}

void TestCommandBar::emptyReturnClaimsDuringRelief()
{
    QFETCH(double, reliefUntil);
    QFETCH(QString, seat);
    QFETCH(QString, line);
    QFETCH(QStringList, sent);
    Bar b;
    // Replaces the ME seat that the constructor took, so that one row can run without a position.
    b.session->setMySectorIds(seat.isEmpty() ? QStringList() : QStringList{seat});
    b.session->setWorldTimeSec(500);
    b.session->setReliefUntilSec(reliefUntil);
    b.enter(line);
    QCOMPARE(b.sent(), sent);
    QCOMPARE(b.session->lastClaim(), sent.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("P_ME")));
    QCOMPARE(b.typed(), line); // left alone
    // An empty Return is settled in the bar; the core is not asked about it.
    QCOMPARE(b.env.core.count(CoreCall::lineKind), 0);
}

void TestCommandBar::prompt_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<double>("reliefUntil");
    QTest::addColumn<QString>("prompt");
    const QString plain = QStringLiteral("Callsign and instruction: AAL1960 l180 a50 · Tab for your traffic · hold Space to talk");
    QTest::newRow("nothing selected") << "" << 0.0 << plain;
    QTest::newRow("the player's") << "a1" << 0.0 << plain;
    // The relief comes first: DAL88 is on offer to the player, yet the prompt is about taking over
    // the position.
    QTest::newRow("relief briefing")
        << "d88" << 900.0 << "Return when you have the position · Tab through your traffic · or a callsign and instruction";
    QTest::newRow("offered") << "d88" << 0.0 << "DAL88: a to accept · r to reject · or a callsign and instruction";
    QTest::newRow("offered to another sector") << "d7" << 0.0 << plain;
    QTest::newRow("inherited") << "j5" << 0.0 << "JBU5: take to work it now · or a callsign and instruction";
    // An id that no aircraft in the snapshot has is treated as if nothing were selected.
    QTest::newRow("selection gone from the snapshot") << "gone" << 0.0 << plain;
}

void TestCommandBar::prompt()
{
    QFETCH(QString, selected);
    QFETCH(double, reliefUntil);
    QFETCH(QString, prompt);
    Bar b;
    // At world time 500 a relief limit of 0 lies in the past and one of 900 is still ahead.
    b.session->setWorldTimeSec(500);
    b.session->setReliefUntilSec(reliefUntil);
    b.select(selected);
    // Needed because select() only changes the test's own variable.
    b.bar->refresh();
    QCOMPARE(b.bar->prompt(), prompt);
    // The bar is not shown here, and its field still has to hold the whole prompt, not a shortened
    // one.
    QCOMPARE(b.bar->findChild<QLineEdit *>()->placeholderText(), prompt);
}

// Each seat gets an example of its own commands: nothing to turn or climb at a ground or tower seat.
void TestCommandBar::promptAtEachSeat_data()
{
    QTest::addColumn<QString>("seatId");
    QTest::addColumn<QString>("runwaysInUse"); // runways in use at the seat field, from its weather
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("commands"); // the usual set, as the line in the dock suggests them
    const QString tail = QStringLiteral(" · Tab for your traffic · hold Space to talk");
    const QString head = QStringLiteral("Callsign and instruction: AAL1960 ");
    // A radar seat gets turns and climbs as its example; the rows for TWR and GND must suggest
    // other commands.
    QTest::newRow("radar") << "ME" << "" << head + "l180 a50" + tail << "l180 a50 s210 dSLI c24R ho";
    QTest::newRow("tower") << "TWR" << "" << head + "luaw / cto / ctl" + tail << "luaw / cto / ctl / rel / x24R / ho";
    QTest::newRow("ground") << "GND" << "" << head + "taxi 24L / hold / continue" + tail
                            << "push / taxi 24L / hold / continue / x24R / ho";
    // Runways of the field itself: landing ones first, then those taken off from.
    QTest::newRow("ground, its runways") << "GND" << "27/09" << head + "taxi 09 / hold / continue" + tail
                                         << "push / taxi 09 / hold / continue / x27 / ho";
    // The first runway in the text, 26L, is the one to cross; the tower's prompt itself names no
    // runway, so it stays the same as without weather.
    QTest::newRow("tower, its runways") << "TWR" << "26L/26R/01R/01L" << head + "luaw / cto / ctl" + tail
                                        << "luaw / cto / ctl / rel / x26L / ho";
    // A single runway serves both purposes, so the taxi and the crossing example name the same
    // one.
    QTest::newRow("one runway") << "GND" << "27" << head + "taxi 27 / hold / continue" + tail
                                << "push / taxi 27 / hold / continue / x27 / ho";
    // The text holds no runway, so the examples fall back to 24L and 24R, the same as with no
    // weather at all.
    QTest::newRow("no runway in the text") << "GND" << "closed / n/a" << head + "taxi 24L / hold / continue" + tail
                                           << "push / taxi 24L / hold / continue / x24R / ho";
}

void TestCommandBar::promptAtEachSeat()
{
    QFETCH(QString, seatId);
    QFETCH(QString, runwaysInUse);
    QFETCH(QString, prompt);
    QFETCH(QString, commands);
    Bar b;
    // Moves the session from ME to the seat under test, after the bar has been built, so the bar
    // has to follow the change.
    seat::take(*b.session, seatId);
    if (!runwaysInUse.isEmpty()) {
        AirportWeather w;
        w.icao = QStringLiteral("KSAN");
        w.runwaysInUse = runwaysInUse;
        b.session->setAirportWx({{w.icao, w}});
    }
    // A change of the weather alone brings those runways into the prompt.
    QCOMPARE(b.bar->prompt(), prompt);
    QCOMPARE(b.bar->findChild<QLineEdit *>()->placeholderText(), prompt);
    QCOMPARE(CommandLine::seatCommands(*b.session, true), commands);
}

void TestCommandBar::promptFitsTheField_data()
{
    QTest::addColumn<QString>("prompt");
    // A text whose width is used as the space on offer; it is not itself expected to be shown.
    QTest::addColumn<QString>("fits");
    QTest::addColumn<QString>("shown");
    const QString plain = QStringLiteral("Callsign and instruction: AAL1960 l180 a50 · Tab for your traffic · hold Space to talk");
    QTest::newRow("room for all") << plain << plain << plain;
    // There is room for part of the last hint, up to "hold". A hint cut short is dropped together
    // with the dot before it.
    QTest::newRow("last hint dropped whole")
        << plain << "Callsign and instruction: AAL1960 l180 a50 · Tab for your traffic · hold"
        << "Callsign and instruction: AAL1960 l180 a50 · Tab for your traffic";
    QTest::newRow("two hints dropped") << plain << "Callsign and instruction: AAL1960 l180 a50 · Tab"
                                       << "Callsign and instruction: AAL1960 l180 a50";
    // The room would take only "Call", but the first hint is the lower limit and is returned
    // whole.
    QTest::newRow("the first hint stays even when it doesn't fit") << plain << "Call" << "Callsign and instruction: AAL1960 l180 a50";
    // The callsign and its colon belong to the first hint, so dropping hints from the end never
    // loses the aircraft they are about.
    QTest::newRow("a callsign's answers keep the callsign")
        << "DAL88: a to accept · r to reject · or a callsign and instruction" << "DAL88: a to accept · r to reject · or a"
        << "DAL88: a to accept · r to reject";
}

void TestCommandBar::promptFitsTheField()
{
    // Narrow scopes show whole hints, never one cut off mid-word.
    QFETCH(QString, prompt);
    QFETCH(QString, fits);
    QFETCH(QString, shown);
    // The same metrics measure both the room and the prompt, so the result does not depend on
    // which font the machine really uses.
    const QFontMetricsF metrics(QFont(QStringLiteral("Monospace"), 15));
    QCOMPARE(CommandBar::fittedPrompt(prompt, metrics, metrics.horizontalAdvance(fits)), shown);
}

void TestCommandBar::shownBarFitsItsPrompt()
{
    Bar b;
    b.select(QStringLiteral("d88")); // offered to the player: a prompt that fits a wide bar whole
    b.bar->refresh();
    QWidget scope;
    scope.resize(900, 150);
    b.bar->setParent(&scope);
    // Scope would delete the bar as its child, and the unique_ptr in Bar would delete it again.
    // The guard is declared after scope, so it runs first and takes the bar back, also when a
    // check returns early.
    const auto giveBack = qScopeGuard([&b] { b.bar->setParent(nullptr); });
    b.bar->setGeometry(0, 0, 900, 150);
    scope.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scope));
    auto *field = b.bar->findChild<QLineEdit *>();
    const QString full = b.bar->prompt();
    QCOMPARE(full, QStringLiteral("DAL88: a to accept · r to reject · or a callsign and instruction"));
    QCOMPARE(field->placeholderText(), full);
    QCOMPARE(field->toolTip(), full);

    // Narrow: the shown prompt is whole hints that fit the field; the tooltip keeps them all.
    b.bar->setGeometry(0, 0, 420, 150);
    settle();
    const QString shown = field->placeholderText();
    // The shown text has to be a true beginning of the full prompt, which rules out both an
    // unchanged prompt and one with an ellipsis.
    QVERIFY2(full.startsWith(shown) && shown.size() < full.size(), qPrintable(shown));
    // The text has to leave at least 30 pixels of the field's width free.
    QVERIFY(QFontMetricsF(field->font()).horizontalAdvance(shown) <= field->width() - 30);
    QCOMPARE(field->toolTip(), full);

    // Wide again: all of it.
    b.bar->setGeometry(0, 0, 2000, 150);
    settle();
    QCOMPARE(field->placeholderText(), full);
}

void TestCommandBar::secondReturnWhileReadingSendsOnce()
{
    Bar b;
    // Holds the parser's answer, so the line stays in the state of being read while Return is
    // pressed again.
    b.env.core.neverAnswer(CoreCall::parseCommand);
    b.input.setTyped(QStringLiteral("AAL1960 l180 a50"));
    b.bar->submit();
    settle();
    b.bar->submit();
    b.bar->submit();
    settle();
    // The extra Returns stop before the first core call: the line kind was asked for once, not
    // three times.
    QCOMPARE(b.env.core.count(CoreCall::lineKind), 1);
    QCOMPARE(b.env.core.heldCount(CoreCall::parseCommand), 1);
    QCOMPARE(b.bar->line()->readingCount(), 1);

    // Answers the held call; only now is the line sent and the field emptied.
    b.env.core.release(CoreCall::parseCommand, kCmd);
    settle();
    QCOMPARE(b.sent(), QStringList{kCmdSent});
    QCOMPARE(b.typed(), QString());

    // Once answered, the same line can go again.
    b.env.core.answer(CoreCall::parseCommand, kCmd);
    b.enter(QStringLiteral("AAL1960 l180 a50"));
    QCOMPARE(b.sent().size(), 2);
}

void TestCommandBar::lineNeverAnsweredIsGivenUp()
{
    Bar b;
    b.env.core.neverAnswer(CoreCall::parseCommand);
    b.enter(QStringLiteral("AAL1960 l180 a50"));
    // Moves the test clock by the whole reading limit, so the first reading counts as given up
    // without any real waiting.
    b.env.clock.advance(std::chrono::milliseconds(int(CommandLine::readingLimitSec * 1000)));
    b.bar->submit();
    settle();
    // Return on the same text now starts a second reading, while the first call is still open in
    // the core.
    QCOMPARE(b.env.core.heldCount(CoreCall::parseCommand), 2);

    // The given-up reading's late answer sends nothing; the second one's does.
    b.env.core.release(CoreCall::parseCommand, kCmd);
    settle();
    // One release answers both held calls, yet only one command goes out.
    QCOMPARE(b.sent(), QStringList{kCmdSent});
    QCOMPARE(b.bar->line()->readingCount(), 0);
}

void TestCommandBar::answerAfterSelectionChanged_data()
{
    // The core call whose answer is held back while the selection changes.
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    const QString noError = QStringLiteral("<none>");
    // A line that names its aircraft goes to it whatever is selected by the time it is read.
    QTest::newRow("command parser, named") << CoreCall::parseCommand << "AAL1960 l180 a50" << kCmd
                                           << QStringList{kCmdSent} << "" << noError;
    QTest::newRow("speech reader, named") << CoreCall::parseVoice << "SWA312 l180" << voiceFor("SWA312")
                                          << QStringList{voiceSentFor("SWA312")} << "" << noError;
    QTest::newRow("speech reader, named in words") << CoreCall::parseVoice << "american nineteen sixty climb 5000"
                                                   << voiceFor("AAL1960") << QStringList{voiceSentFor("AAL1960")} << ""
                                                   << noError;
    // One that relied on the selection says why it went nowhere, and keeps its text.
    QTest::newRow("speech reader, selected") << CoreCall::parseVoice << "climb 5000" << voiceFor("AAL1960")
                                             << QStringList{} << "climb 5000"
                                             << "Not sent: AAL1960 is no longer selected.";
    // A failed reading has nothing to send, so the reader's own error is shown and not the one
    // about the selection.
    QTest::newRow("speech reader's failure") << CoreCall::parseVoice << "climb 5000"
                                             << R"({"ok":false,"error":"Say the callsign first."})" << QStringList{}
                                             << "climb 5000" << "Say the callsign first.";
}

void TestCommandBar::answerAfterSelectionChanged()
{
    QFETCH(QString, held);
    QFETCH(QString, line);
    QFETCH(QString, answer);
    QFETCH(QStringList, sent);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    Bar b;
    b.select(QStringLiteral("a1"));
    b.env.core.neverAnswer(held);
    b.enter(line);
    // Makes sure that the line has reached the held call; otherwise the selection would change too
    // early and the test would prove nothing.
    QCOMPARE(b.env.core.heldCount(held), 1);

    // The selection changes while the answer is out, from the aircraft in the scripted answers of
    // most rows to UAL12.
    b.select(QStringLiteral("u12"));
    b.env.core.release(held, answer);
    settle();
    QCOMPARE(b.sent(), sent);
    QCOMPARE(b.typed(), typed);
    QCOMPARE(b.error(), error);
    QCOMPARE(b.bar->line()->readingCount(), 0);
    // A line that went nowhere must not use up a sequence number.
    QCOMPARE(b.session->nextSeq(), sent.size() + 1);
}

void TestCommandBar::answerAfterTheLimitSaysSo_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    // One row for each reader, since both have to look at the time before sending.
    QTest::newRow("named") << CoreCall::parseCommand << "AAL1960 l180 a50" << kCmd;
    QTest::newRow("selected") << CoreCall::parseVoice << "climb 5000" << voiceFor("AAL1960");
}

void TestCommandBar::answerAfterTheLimitSaysSo()
{
    // Return may send a line again once its reading is given up, so its late answer is not
    // sent as well; the line says so and keeps its text.
    QFETCH(QString, held);
    QFETCH(QString, line);
    QFETCH(QString, answer);
    Bar b;
    b.select(QStringLiteral("a1"));
    b.env.core.neverAnswer(held);
    b.enter(line);
    // Exactly the limit and not a moment more: a reading that old already counts as too late.
    b.env.clock.advance(std::chrono::milliseconds(int(CommandLine::readingLimitSec * 1000)));
    b.env.core.release(held, answer);
    settle();
    QCOMPARE(b.sent(), QStringList{});
    QCOMPARE(b.typed(), line);
    QCOMPARE(b.error(), QStringLiteral("Not sent: the line took too long to read. Press Return to send it again."));
    QCOMPARE(b.bar->line()->readingCount(), 0);
}

void TestCommandBar::returnAgainForAnotherAircraft()
{
    // The same words for the selected aircraft, then again for the next one selected while
    // the first is still being read: one instruction to each.
    Bar b;
    // Holds the very first step, so both readings are still open when the selection changes.
    b.env.core.neverAnswer(CoreCall::lineKind);
    // Answers for whichever aircraft the context calls selected, so the messages sent reveal which
    // selection each reading took with it.
    b.env.core.answer(CoreCall::parseVoice, [](const CoreArgs &args) -> CoreAnswer {
        return voiceFor(jsonObject(FakeCoreRuntime::text(args, 1)).value(QStringLiteral("selectedCallsign")).toString());
    });
    b.select(QStringLiteral("a1"));
    b.enter(QStringLiteral("climb 5000"));
    b.bar->submit(); // the same aircraft again: nothing more
    b.select(QStringLiteral("u12"));
    // The text is unchanged, but a reading is told apart by its aircraft as well, so this Return
    // starts a second one where the previous Return did not.
    b.bar->submit();
    settle();
    QCOMPARE(b.env.core.heldCount(CoreCall::lineKind), 2);

    b.env.core.release(CoreCall::lineKind, QStringLiteral(R"({"kind":"instruction"})"));
    settle();
    // The second message of the session carries sequence number 2, so the number in the expected
    // text is swapped.
    const QStringList both{voiceSentFor("AAL1960"), voiceSentFor("UAL12").replace(QStringLiteral("command 1"), QStringLiteral("command 2"))};
    QCOMPARE(b.sent(), both);
    QCOMPARE(b.typed(), QString());
    QCOMPARE(b.error(), QStringLiteral("<none>"));
}

void TestCommandBar::lineEditedWhileReadingKeepsTheEdit()
{
    Bar b;
    b.env.core.neverAnswer(CoreCall::parseCommand);
    b.enter(QStringLiteral("AAL1960 l180 a50"));
    // Replaces the text while the first line is being read. The answer may empty the field only if
    // it still holds the line that was sent.
    b.input.setTyped(QStringLiteral("UAL12 s2"));
    b.env.core.release(CoreCall::parseCommand, kCmd);
    settle();
    QCOMPARE(b.sent(), QStringList{kCmdSent});
    QCOMPARE(b.typed(), QStringLiteral("UAL12 s2"));
}

void TestCommandBar::engineRefusalPutsTheLineBack_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("parseVoice");
    QTest::addColumn<QString>("reason");
    // ZZZ999 is not in the traffic, but the line starts with it and the reader agrees, so it is
    // sent and the engine has the last word.
    QTest::newRow("an unknown callsign, sent by the speech reader")
        << "ZZZ999 h090" << "" << voiceFor(QStringLiteral("ZZZ999")) << "No aircraft ZZZ999.";
    QTest::newRow("a parsed instruction") << "AAL1960 l180 a50" << "" << QString() << "AAL1960 is unable to turn now.";
    // A hand-off answer goes out as a coordinate message, and its refusal has to bring back the
    // single letter just the same.
    QTest::newRow("a short answer") << "a" << "d88" << QString() << "DAL88 is not coming to you.";
    QTest::newRow("no reason given") << "AAL1960 l180 a50" << "" << QString() << "";
}

void TestCommandBar::engineRefusalPutsTheLineBack()
{
    // A line the engine refuses after it went out comes back into the field to be mended,
    // selected so that the next keys replace it, with the reason on the bar's own error line
    // (not the scope's notice line at the top) until the player types.
    QFETCH(QString, line);
    QFETCH(QString, selected);
    QFETCH(QString, parseVoice);
    QFETCH(QString, reason);
    // Each row runs twice: with the field still empty when the refusal arrives, and with the next
    // line already begun.
    for (const bool typedMeanwhile : {false, true}) {
        Bar b;
        b.select(selected);
        b.env.core.answer(CoreCall::parseCommand, kCmd);
        if (!parseVoice.isEmpty())
            b.env.core.answer(CoreCall::parseVoice, parseVoice);
        b.bar->show();
        auto *field = b.bar->findChild<QLineEdit *>();
        b.enter(line);
        QCOMPARE(b.sent().size(), 1);
        // The field is emptied on sending, before the engine has said anything, so the text
        // checked further down must have been put back by the refusal.
        QCOMPARE(b.typed(), QString());
        if (typedMeanwhile)
            QTest::keyClicks(field, QStringLiteral("UAL12 "));
        // nextSeq is the number the next message will get, so the one just sent has the number
        // before it.
        const qint64 seq = b.session->nextSeq() - 1;
        QSignalSpy answered(b.session.get(), &EngineSession::commandAnswered);
        // An answer for another message changes nothing.
        b.session->receiveServerJSON(refusal(seq + 7, QStringLiteral("other")));
        b.session->receiveServerJSON(refusal(seq, reason));
        // Two answers were delivered, the one for seq + 7 and the real one, and the session
        // reports both; the bar has to tell them apart.
        QTRY_COMPARE(answered.size(), 2);
        settle();
        // Without a reason, the words the reader uses for a line it cannot place (the escaped
        // apostrophe keeps moc, which misreads an earlier raw string, in step).
        const QString shown = reason.isEmpty() ? QStringLiteral("Couldn\x27t read that.") : reason;
        if (typedMeanwhile) {
            // The new line stays; the reason is left on the notice line.
            QCOMPARE(field->text(), QStringLiteral("UAL12 "));
            QCOMPARE(b.error(), QStringLiteral("<none>"));
            continue;
        }
        QCOMPARE(b.typed(), line);
        // typed() reads the shared input and text() the widget; the two have to agree after the
        // line is put back.
        QCOMPARE(field->text(), line);
        QCOMPARE(field->selectedText(), line);
        QCOMPARE(b.error(), shown);
        // The bar shows the reason itself, so the session's notice must be empty or the player
        // would read it twice.
        QCOMPARE(b.session->lastMessage(), std::nullopt);
        // The line is selected, so the keys replace it: the result is "UAL12 h060" alone and not
        // the refused line with that added.
        QTest::keyClicks(field, QStringLiteral("UAL12 h060"));
        QCOMPARE(b.typed(), QStringLiteral("UAL12 h060"));
        QCOMPARE(b.error(), QStringLiteral("<none>"));
    }
}

void TestCommandBar::messageBelongsToTheLastLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("parseVoice"); // the speech reader's answer; empty: it can't read the line
    QTest::addColumn<QString>("reason");     // the engine's refusal of what went out; empty: nothing went out
    QTest::addColumn<QString>("shown");
    QTest::newRow("unknown callsign") << "XYZ999 a50" << voiceFor(QStringLiteral("XYZ999")) << "No aircraft XYZ999."
                                      << "No aircraft XYZ999.";
    QTest::newRow("not on frequency") << "SWA312 a50" << voiceFor(QStringLiteral("SWA312"))
                                      << "SWA312 isn't on your frequency." << "SWA312 isn't on your frequency.";
    // Neither reader can make sense of this line, so nothing goes out and there is no engine
    // answer to wait for.
    QTest::newRow("unreadable") << "AAL1960 zz" << QString() << QString() << "Couldn\x27t read that.";
}

void TestCommandBar::messageBelongsToTheLastLine()
{
    // Whatever refused it, the line keeps its text to be mended and its message shows once;
    // the message goes with the next line that goes through, whichever road that line took,
    // and with the seat it was said at.
    QFETCH(QString, line);
    QFETCH(QString, parseVoice);
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    const QString refusedCommand = QStringLiteral(R"({"ok":false,"commands":[],"error":"Unknown instruction."})");
    // Brings a bar to the common starting point: the line still in the field and its message
    // showing, whether a reader or the engine turned it down.
    const auto refuse = [&](Bar &b) {
        // The command parser fails so that a line for the player's own aircraft also goes on to
        // the speech reader.
        b.env.core.answer(CoreCall::parseCommand, refusedCommand);
        if (!parseVoice.isEmpty())
            b.env.core.answer(CoreCall::parseVoice, parseVoice);
        b.enter(line);
        // A reason means that the line did go out, so the engine's refusal of that last message
        // has to be delivered first.
        if (!reason.isEmpty()) {
            QSignalSpy answered(b.session.get(), &EngineSession::commandAnswered);
            b.session->receiveServerJSON(refusal(b.session->nextSeq() - 1, reason));
            QTRY_COMPARE(answered.size(), 1);
            settle();
        }
        QCOMPARE(b.typed(), line);
        QCOMPARE(b.error(), shown);
        // Once: the notice line at the top doesn't repeat it.
        QCOMPARE(b.session->lastMessage(), std::nullopt);
    };
    // Delivers the engine's acceptance of one numbered message and waits until the session has
    // reported it.
    const auto accepted = [](Bar &b, qint64 seq) {
        const QJsonObject result{{QStringLiteral("seq"), seq}, {QStringLiteral("ok"), true}};
        QSignalSpy answered(b.session.get(), &EngineSession::commandAnswered);
        b.session->receiveServerJSON(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("commandResult"), result}}).toJson(QJsonDocument::Compact)));
        QTRY_COMPARE(answered.size(), 1);
        settle();
    };

    {
        // A good typed line next: no message left.
        Bar b;
        b.bar->show();
        refuse(b);
        // Replaces the failing answer set by refuse, so that the next line goes through.
        b.env.core.answer(CoreCall::parseCommand, kCmd);
        b.enter(QStringLiteral("AAL1960 l180 a50"));
        QCOMPARE(b.typed(), QString());
        QCOMPARE(b.error(), QStringLiteral("<none>"));
        // The label has to be hidden as well, not just left without text.
        QVERIFY(!b.bar->findChild<QLabel *>(QStringLiteral("commandError"))->isVisible());
    }
    {
        // A line that went out by another road (the dock, Hold to Talk) and went through: the
        // message goes, the refused text stays to be mended.
        Bar b;
        b.bar->show();
        refuse(b);
        // Taken before sending, so this is the number the message on the next line gets.
        const qint64 seq = b.session->nextSeq();
        // Goes straight through the session, so the bar learns of it only from the answer.
        b.session->sendCoordinate(QJsonObject{{QStringLiteral("acceptHandoff"), QStringLiteral("DAL88")}});
        accepted(b, seq - 1); // an answer to an older message changes nothing
        QCOMPARE(b.error(), shown);
        accepted(b, seq);
        QCOMPARE(b.error(), QStringLiteral("<none>"));
        QCOMPARE(b.typed(), line);
    }
    {
        // Another seat: the last seat's message isn't carried over.
        Bar b;
        b.bar->show();
        refuse(b);
        // Taking another seat is enough to clear the message; no line has to be sent first.
        seat::take(*b.session, QStringLiteral("NB"));
        settle();
        QCOMPARE(b.error(), QStringLiteral("<none>"));
    }
}

void TestCommandBar::nextLineIsReadAlone_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("answer"); // the engine's word on the line: "ok", "refused" or "none"
    QTest::newRow("a, accepted") << "a" << "d88" << "ok";
    QTest::newRow("a, refused") << "a" << "d88" << "refused";
    QTest::newRow("r, refused") << "r" << "d88" << "refused";
    QTest::newRow("take, not answered yet") << "take" << "j5" << "none";
    QTest::newRow("take, refused") << "take" << "j5" << "refused";
    QTest::newRow("callsign and a, nothing selected") << "DAL88 a" << "" << "refused";
    QTest::newRow("callsign and a, another aircraft selected") << "DAL88 a" << "a1" << "ok";
    QTest::newRow("a sent instruction, refused") << "AAL1960 l180 a50" << "" << "refused";
}

void TestCommandBar::nextLineIsReadAlone()
{
    // Typed and entered as a player does: whatever became of a line that was acted on, the
    // line typed after it is read on its own ("UAL12 h060", never "aUAL12 h060").
    QFETCH(QString, line);
    QFETCH(QString, selected);
    QFETCH(QString, answer);
    Bar b;
    b.select(selected);
    b.env.core.answer(CoreCall::parseCommand, kCmd);
    b.bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.bar.get()));
    auto *field = b.bar->findChild<QLineEdit *>();
    // Real key presses, so text left over or a lost selection in the field would mix with the
    // line, which setTyped would hide.
    QTest::keyClicks(field, line);
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    QCOMPARE(b.sent().size(), 1);
    QCOMPARE(field->text(), QString());
    // The number of the message that has just gone out, which the engine's answer has to carry to
    // count for this line.
    const qint64 seq = b.session->nextSeq() - 1;
    // With "none" no answer is delivered, and the next line is typed while the first is still
    // waiting for one.
    if (answer != u"none") {
        const QJsonObject result{{QStringLiteral("seq"), seq}, {QStringLiteral("ok"), answer == u"ok"},
                                 {QStringLiteral("reason"), answer == u"ok" ? QString() : QStringLiteral("Not now.")}};
        QSignalSpy answered(b.session.get(), &EngineSession::commandAnswered);
        b.session->receiveServerJSON(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("commandResult"), result}}).toJson(QJsonDocument::Compact)));
        QTRY_COMPARE(answered.size(), 1);
        settle();
    }
    // A refused line is back, selected: the next keys replace it.
    QCOMPARE(field->text(), answer == u"refused" ? line : QString());

    // The number of parses so far is also the index of the next one, which the argument checks
    // below use.
    const int parses = b.env.core.count(CoreCall::parseCommand);
    // The command names no aircraft, so the UAL12 found in the sent message must have come from
    // the typed line.
    b.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":true,"commands":[{"kind":"heading","heading":60}],"error":""})"));
    QTest::keyClicks(field, QStringLiteral("UAL12 h060"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    QTRY_COMPARE(b.env.core.count(CoreCall::parseCommand), parses + 1);
    // The parser gets "h060" only if UAL12 was recognised as the first word; with a leftover
    // letter in front, as in "aUAL12", it would not be.
    QCOMPARE(seat::arg(b.env.core, CoreCall::parseCommand, parses, 0), QStringLiteral("h060"));
    QCOMPARE(seat::arg(b.env.core, CoreCall::parseCommand, parses, 1), QStringLiteral("UAL12"));
    QCOMPARE(b.selectedId, std::optional<QString>(QStringLiteral("u12")));
    QTRY_COMPARE(b.sent().size(), 2);
    QVERIFY2(b.sent().last().contains(QStringLiteral(R"("callsign":"UAL12")")), qPrintable(b.sent().last()));
    QCOMPARE(field->text(), QString());
    QCOMPARE(b.error(), QStringLiteral("<none>"));
}

void TestCommandBar::typingClearsTheError()
{
    Bar b;
    // Neither reader has been given an answer for this line, so the general message appears.
    b.enter(QStringLiteral("AAL1960 zz"));
    QCOMPARE(b.error(), QStringLiteral("Couldn't read that."));
    auto *label = b.bar->findChild<QLabel *>(QStringLiteral("commandError"));
    QCOMPARE(label->text(), QStringLiteral("Couldn't read that."));
    // Error texts can come from the core or the engine, so they must be shown as they are and not
    // read as markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The failed line is selected: typing replaces it rather than joining it.
    QCOMPARE(b.bar->findChild<QLineEdit *>()->selectedText(), QStringLiteral("AAL1960 zz"));

    // A line written for the player (Escape, a mission's example) leaves the error alone.
    b.input.setTyped(QStringLiteral("AAL1960 zz "));
    QVERIFY(b.bar->error());
    auto *field = b.bar->findChild<QLineEdit *>();
    QCOMPARE(field->text(), QStringLiteral("AAL1960 zz "));
    // A key pressed by the player is what clears the error. It takes off only the trailing blank,
    // so the line reads "AAL1960 zz" again.
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!b.bar->error());
    QCOMPARE(b.typed(), QStringLiteral("AAL1960 zz"));

    // The line emptied for the player (Escape): its message goes with it.
    b.enter(QStringLiteral("AAL1960 zz"));
    QVERIFY(b.bar->error());
    // Emptying the line clears the error even without a key press, unlike the rewritten line
    // further up.
    b.input.setTyped(QString());
    QVERIFY(!b.bar->error());
}

void TestCommandBar::longErrorIsShownWhole()
{
    // A long failure text wraps within the bar and every line of it shows.
    Bar b;
    QWidget scope;
    scope.resize(820, 240);
    b.bar->setParent(&scope);
    // Takes the bar back before scope is destroyed, since Bar owns it and scope would delete its
    // children.
    const auto giveBack = qScopeGuard([&b] { b.bar->setParent(nullptr); });
    b.bar->setGeometry(20, 0, 780, 240);
    scope.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scope));
    const QString message = QStringLiteral("Couldn't make out an instruction in AAL1960 descend and maintain flight level "
                                           "one eight zero then turn left heading one eight zero: say it again, one "
                                           "instruction at a time.");
    // The message is put into the JSON without escaping, which works because it holds no double
    // quote or backslash.
    b.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":false,"error":"%1"})").arg(message));
    b.enter(QStringLiteral("AAL1960 zz"));
    QCOMPARE(b.error(), message);
    settle();
    auto *label = b.bar->findChild<QLabel *>(QStringLiteral("commandError"));
    QVERIFY(label->isVisible());
    QVERIFY(label->geometry().right() <= b.bar->width());
    // Compares the label's real height with what the wrapped text needs at this width; a smaller
    // one would cut off the last lines.
    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
             qPrintable(QStringLiteral("%1 high, needs %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
}

void TestCommandBar::readingOutlivesTheBar()
{
    // The bar selects the aircraft, which the scope may answer by putting the dock in its
    // place: the line still goes out and empties.
    Bar b;
    b.env.core.neverAnswer(CoreCall::parseCommand);
    b.enter(QStringLiteral("AAL1960 l180 a50"));
    // Destroys the bar with the parser's answer still out, so the reading must not depend on the
    // widget to finish.
    b.bar.reset();
    b.env.core.release(CoreCall::parseCommand, kCmd);
    settle();
    QCOMPARE(b.sent(), QStringList{kCmdSent});
    // The shared input is emptied by the reading itself, as there is no bar left to do it.
    QCOMPARE(b.typed(), QString());

    // A new bar on the same input shares the readings, and starts without an error line.
    CommandBar again(b.session.get(), &b.input, {[&b] { return b.selectedId; }, {}});
    QCOMPARE(again.line()->readingCount(), 0);
    QVERIFY(!again.error());
}

void TestCommandBar::hiddenBarDropsItsError()
{
    Bar b;
    QWidget scope;
    b.bar->setParent(&scope);
    const auto giveBack = qScopeGuard([&b] { b.bar->setParent(nullptr); });
    scope.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scope));
    b.enter(QStringLiteral("AAL1960 zz"));
    QVERIFY(b.bar->error());

    // The scope puts the dock in its place, then brings the bar back.
    b.bar->hide();
    // The error goes when the bar is hidden, not when it comes back, so it is already gone here.
    QVERIFY(!b.bar->error());
    b.bar->show();
    QVERIFY(!b.bar->error());
    QVERIFY(!b.bar->findChild<QLabel *>(QStringLiteral("commandError"))->isVisible());
    // Only the message is dropped; the text lives in the shared input and stays to be mended.
    QCOMPARE(b.typed(), QStringLiteral("AAL1960 zz"));
}

void TestCommandBar::focusFollowsSelection()
{
    Bar b;
    QWidget other;
    auto *elsewhere = new QLineEdit(&other);
    b.bar->setParent(&other);
    const auto giveBack = qScopeGuard([&b] { b.bar->setParent(nullptr); });
    other.show();
    // A widget reports focus only while its window is active, so nothing below could be trusted
    // before this.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    auto *field = b.bar->findChild<QLineEdit *>();
    // The bar takes the focus by itself once shown, although another field in the same window
    // could have it.
    QTRY_VERIFY(field->hasFocus());

    elsewhere->setFocus();
    // A refresh with the same selection must not pull the focus away from where the player put it.
    b.bar->refresh(); // nothing changed
    QVERIFY(elsewhere->hasFocus());
    b.select(QStringLiteral("u12"));
    // The changed selection is what moves the focus, and at once, since the check below does not
    // wait.
    b.bar->refresh();
    QVERIFY(field->hasFocus());

    elsewhere->setFocus();
    // Asks for the focus through the shared input, with no change of selection.
    b.input.bumpFocus();
    QVERIFY(field->hasFocus());
}

// Draws the bar in three states, one after another on the same widget. Each step builds on the one
// before, so the order of the steps decides what a picture shows. Returns true only if all three
// were saved.
bool TestCommandBar::savePictures(const QString &dir)
{
    Bar b;
    QWidget scope;
    scope.setStyleSheet(QStringLiteral("background: rgb(5, 8, 13);"));
    scope.resize(820, 150);
    Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
    b.bar->setParent(&scope);
    const auto giveBack = qScopeGuard([&b] { b.bar->setParent(nullptr); });
    b.bar->setGeometry(20, 0, 780, 150);
    scope.show();
    settle();
    bool saved = Pictures::save(scope, dir, QStringLiteral("commandbar-idle.png"));
    b.input.setTyped(QStringLiteral("AAL1960 l180 a50"));
    // With &= the right side is run even after an earlier failure, so one picture that cannot be
    // saved does not stop the others.
    saved &= Pictures::save(scope, dir, QStringLiteral("commandbar-text.png"));
    // The quotes inside the message carry a backslash for the JSON, as the raw string passes it on
    // unchanged.
    b.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":false,"error":"Couldn't make out an instruction in \"AAL1960 zz\"."})"));
    b.enter(QStringLiteral("AAL1960 zz"));
    saved &= Pictures::save(scope, dir, QStringLiteral("commandbar-error.png"));
    return saved;
}

QF_TEST_MAIN_WITH_PICTURES(TestCommandBar)
#include "tst_commandbar.moc"
