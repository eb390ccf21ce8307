/*
 * Drives whole push-to-talk turns through an EngineSession whose core, microphone and radio voice
 * are test doubles. A turn asks the core for spoken callsigns, starts the capture with them as
 * context, and on release passes what was heard to the core's parser. Commands the core reads are
 * then sent or refused, and the outcome lands in lastHeard, heardCount and the voice log. The
 * doubles record each step, so tests script answers first, run a turn, then compare the recorded
 * arguments. The core's answers arrive only as settle() runs, so it has to come between an action
 * and the checks on its outcome.
 */
#include "SeatFixture.h"

#include "engine/PushToTalk.h"
#include "engine/RadioVoice.h"
#include "engine/SpokenCheck.h"
#include "engine/VoiceContext.h"
#include "protocol/MapGeometry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Compared word for word with the result shown to the player. The voice log gets the shorter
// "nothing heard" for the same turn.
const QString kNothingHeard = QStringLiteral("Didn't catch that — hold the button while you speak.");

// Hears what the test says it heard.
class ScriptedTalk : public PushToTalk
{
public:
    // Set before the key goes up. Left at nullopt it stands for a capture that caught nothing,
    // which is a different case from an answer the core can't read.
    std::optional<QString> heard;
    // One entry per capture actually started, so its size also tells that a capture was not
    // started or not started twice.
    QList<QStringList> begun;
    struct Finish
    {
        QString prompt;
        QString positionLabel;
        QStringList callsigns;
    };
    QList<Finish> finished;
    int cancels = 0;

    // The log id is set before done runs, so whatever the session does in the callback already
    // sees it. Ids count from the first capture: the first turn is "log-1", the second "log-2".
    void begin(const QStringList &contextualStrings, std::function<void()> done) override
    {
        begun.append(contextualStrings);
        setLastLogId(QStringLiteral("log-%1").arg(begun.size()));
        if (done)
            done();
    }
    // Records its arguments before answering, and answers at once: the session's handling of the
    // heard text starts inside this call, not on a later pass of the event loop.
    void finish(const QString &prompt, const QString &positionLabel, const QStringList &callsigns,
                std::function<void(std::optional<QString>)> done) override
    {
        finished.append({prompt, positionLabel, callsigns});
        if (done)
            done(heard);
    }
    // Only counted. Neither a waiting begin nor a waiting finish is answered from here.
    void cancel() override { ++cancels; }
};

// pump() is counted and not passed on to the base, so no radio playback work runs in these tests.
// setKeyed() is recorded and passed on, which keeps the base's keyed() true to what the session
// asked for.
class CountingVoice : public RadioVoice
{
public:
    using RadioVoice::RadioVoice;
    int pumps = 0;
    // Holds only what came through setKeyed(). A finished turn leaves just {true} here, so the
    // release has to be checked with keyed(), not by looking for a false in this list.
    QList<bool> keyedCalls;
    void pump() override { ++pumps; }
    void setKeyed(bool keyed) override
    {
        keyedCalls.append(keyed);
        RadioVoice::setKeyed(keyed);
    }
};

// The four arguments of onVoiceLogClose, kept in order. parsed is the core's raw answer, and is
// nullopt when nothing was heard or the core gave no answer.
struct VoiceLogEntry
{
    std::optional<QString> logId;
    std::optional<QString> parsed;
    QString result;
    bool sent = false;
};

// A session with its doubles within reach. ptt and voice are plain pointers filled in by the
// factories below; Talk never deletes them. env is declared before session so that it outlives it
// on destruction, since the session is built on env.core.
struct Talk
{
    SessionEnv env;
    ScriptedTalk *ptt = nullptr;
    CountingVoice *voice = nullptr;
    std::unique_ptr<EngineSession> session;
    QList<VoiceLogEntry> voiceLog;

    // The factories and the log callback capture this, so a Talk must stay where it was
    // constructed.
    explicit Talk(const QString &mine = QStringLiteral("ME"))
    {
        // The factories have to be in place before the session is made, because it is handed the
        // parts in its constructor.
        SessionParts parts = env.parts();
        parts.pushToTalk = [this] { return ptt = new ScriptedTalk; };
        parts.radioVoice = [this](CoreRuntime &core) { return voice = new CountingVoice(core); };
        session = std::make_unique<EngineSession>(env.core, parts);
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, mine);
        session->onVoiceLogClose = [this](const std::optional<QString> &id, const std::optional<QString> &parsed,
                                          const QString &result, bool sent) { voiceLog.append({id, parsed, result, sent}); };
    }

    // Makes AAL1 to AALn and replaces the session's whole list. Only AAL1 is bound for KLAX, the
    // others for KSFO; voiceContext() relies on that difference.
    void aircraft(int n, const QString &phase = {})
    {
        QList<AircraftState> list;
        for (int i = 1; i <= n; ++i) {
            AircraftState a = aircraftNamed(QStringLiteral("AAL%1").arg(i));
            a.phase = phase;
            a.type = QStringLiteral("A321");
            a.destination = i == 1 ? QStringLiteral("KLAX") : QStringLiteral("KSFO");
            list.append(a);
        }
        session->setAircraft(list);
    }

    // One whole turn: key down, key up, the core's answers.
    void turn(const std::optional<AircraftState> &selected = std::nullopt)
    {
        // The first settle() lets the core's callsign answer arrive, which is what starts the
        // capture. Without it the key would go up before begin() had been reached.
        session->beginTalking(selected);
        settle();
        session->finishTalking(selected);
        settle();
    }
};

// Text that is no JSON array gives an empty list. An element that is no string becomes an empty
// one, so the size still counts each element.
QStringList arrayOfTexts(const QString &json)
{
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        out.append(v.toString());
    return out;
}

} // namespace

// Tests that drive a session make their own, so log ids, heardCount and the index 0 in seat::arg
// all refer to that test's first turn or call.
class TestSpoken : public QObject
{
    Q_OBJECT
private slots:
    // Thirty candidates: 20 spoken forms, 28 for the prompt and the recognizer, all for the reader.
    void candidateLimits()
    {
        Talk t;
        t.aircraft(30);
        // One spoken form is enough as an answer: the limit of 20 is checked on the list the core
        // is asked about, not on what it returns.
        t.env.core.answer(CoreCall::spokenCallsigns, QStringLiteral(R"(["american one"])"));
        t.env.core.answer(CoreCall::speechPrompt, QStringLiteral("the prompt"));
        t.ptt->heard = QStringLiteral("american one climb and maintain five thousand");
        t.turn();

        QCOMPARE(arrayOfTexts(seat::arg(t.env.core, CoreCall::spokenCallsigns, 0, 0)).size(), 20);
        const QStringList prompt = arrayOfTexts(seat::arg(t.env.core, CoreCall::speechPrompt, 0, 1));
        // The limit keeps the front of the list: with AAL1 to AAL30 offered, 28 remain and AAL1 is
        // still first.
        QCOMPARE(prompt.size(), 28);
        QCOMPARE(prompt.first(), QStringLiteral("AAL1"));
        QCOMPARE(t.ptt->finished.size(), 1);
        // The callsigns given when the capture finishes are the same 28 as in the prompt, in the
        // same order.
        QCOMPARE(t.ptt->finished.first().callsigns, prompt);
        QCOMPARE(t.ptt->finished.first().prompt, QStringLiteral("the prompt"));
        const QJsonObject context = jsonObject(seat::arg(t.env.core, CoreCall::parseVoice, 0, 1));
        QCOMPARE(context.value("candidates").toArray().size(), 30);
        // Order matters in this comparison: the core's spoken forms, then the fixed phrases, then
        // those of the seat's side, where false stands for a seat that isn't the tower.
        QCOMPARE(t.ptt->begun.first(), QStringList{"american one"} + VoiceContext::fixedPhrases() + VoiceContext::seatPhrases(false));
    }

    // The recognizer listens for the aircraft on the player's frequency (the one selected and
    // the player's own), not for every airborne aircraft, and with the seat's side's phrases;
    // a line the core reads for an aircraft of another frequency is not sent.
    void talksToTheFrequency_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("listened");
        QTest::addColumn<QString>("addressed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("approach, own aircraft") << "ME" << "" << QStringList{"AAL1", "AAL2"} << "AAL2" << true;
        QTest::newRow("approach, another sector's") << "ME" << "" << QStringList{"AAL1", "AAL2"} << "AAL3" << false;
        // AAL4 belongs to NB. Being selected puts it ahead of the player's own AAL1 and AAL2, and
        // lets a command for it through.
        QTest::newRow("approach, the selected one") << "ME" << "AAL4" << QStringList{"AAL4", "AAL1", "AAL2"} << "AAL4" << true;
        QTest::newRow("tower, own aircraft") << "TWR" << "" << QStringList{"AAL5"} << "AAL5" << true;
    }
    void talksToTheFrequency()
    {
        QFETCH(QString, seat);
        QFETCH(QString, selected);
        QFETCH(QStringList, listened);
        QFETCH(QString, addressed);
        QFETCH(bool, sent);
        Talk t(seat);
        QList<AircraftState> list;
        std::optional<AircraftState> chosen;
        // Owners by position in the list: AAL1 and AAL2 are ME's, AAL3 and AAL4 are NB's, AAL5 is
        // the tower's.
        const QStringList owners{"ME", "ME", "NB", "NB", "TWR"};
        for (int i = 0; i < owners.size(); ++i) {
            AircraftState a = aircraftNamed(QStringLiteral("AAL%1").arg(i + 1));
            a.ownerSectorId = owners[i];
            a.type = QStringLiteral("A321");
            list.append(a);
            // An empty selected matches no callsign, so chosen stays nullopt and the turn runs
            // without a selection.
            if (a.callsign == selected)
                chosen = a;
        }
        t.session->setAircraft(list);
        t.env.core.answer(CoreCall::spokenCallsigns, QStringLiteral(R"(["american one"])"));
        // The core says ok and names the addressed aircraft whatever was heard, so a refusal can
        // only come from the session's own frequency check.
        t.env.core.answer(CoreCall::parseVoice,
                          QStringLiteral(R"({"ok":true,"commands":[{"kind":"altitude","callsign":"%1","feet":5000}]})").arg(addressed));
        t.ptt->heard = QStringLiteral("american one descend and maintain five thousand");
        t.turn(chosen);

        QCOMPARE(arrayOfTexts(seat::arg(t.env.core, CoreCall::spokenCallsigns, 0, 0)), listened);
        QCOMPARE(t.ptt->begun.first(),
                 QStringList{"american one"} + VoiceContext::fixedPhrases() + VoiceContext::seatPhrases(seat == "TWR"));
        // For AAL3 nothing goes out and the line counts as not ok, although the core read it
        // without an error.
        QCOMPARE(seat::commands(t.env.core).size(), sent ? 1 : 0);
        QCOMPARE(t.session->lastHeard()->ok, sent);
        if (!sent)
            QCOMPARE(t.session->lastHeard()->result, SpokenCheck::sayAgain(addressed + QStringLiteral(" isn't on your frequency.")));
    }

    // The runways of the player's fields go to the recognizer after the phrases, so a runway
    // is heard as one the field has; without a map none go.
    void listensForTheFieldsRunways_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QStringList>("runways");
        // The rows differ only in the seat: the map holds runways of both fields and of KLAS,
        // whose 26L must show up in neither list.
        QTest::newRow("tower at San Diego") << "TWR" << QStringList{"runway 09", "runway 27"};
        QTest::newRow("approach at Los Angeles") << "ME" << QStringList{"runway 06L", "runway 24R"};
    }
    void listensForTheFieldsRunways()
    {
        QFETCH(QString, seat);
        QFETCH(QStringList, runways);
        Talk t(seat);
        MapData data;
        // KLAX 24R is in the map twice but expected once. The first entry is spelled std::pair to
        // give the list its element type, which bare braces can't do.
        for (const auto &[icao, ident] : {std::pair{"KLAX", "06L"}, {"KLAX", "24R"}, {"KSAN", "09"}, {"KSAN", "27"},
                                          {"KLAS", "26L"}, {"KLAX", "24R"}}) {
            MapData::Runway r;
            r.icao = QString::fromLatin1(icao);
            r.ident = QString::fromLatin1(ident);
            // All runways share one threshold, as only the field and the runway's name show in the
            // expected phrases.
            r.threshold = {33.9, -118.4};
            data.runways.append(r);
        }
        t.session->setMap(std::make_shared<const MapGeometry>(data));
        t.aircraft(1);
        t.env.core.answer(CoreCall::spokenCallsigns, QStringLiteral(R"(["american one"])"));
        t.ptt->heard = QStringLiteral("american one descend and maintain five thousand");
        t.turn();
        // The runways close the list, after the seat's phrases, each in the form "runway 06L".
        QCOMPARE(t.ptt->begun.first(),
                 QStringList{"american one"} + VoiceContext::fixedPhrases() + VoiceContext::seatPhrases(seat == "TWR") + runways);
        // They are no callsigns.
        for (const QString &r : std::as_const(runways))
            QVERIFY(VoiceContext::isPhrase(r));
    }

    void recognizerContext_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("spoken forms") << true << R"(["american one","united two"])" << QStringList{"american one", "united two"};
        QTest::newRow("no answer") << false << "" << QStringList{};
        QTest::newRow("not an array") << true << R"({"a":1})" << QStringList{};
        // One element that is no text discards the whole answer: "a" is not kept on its own.
        QTest::newRow("not all texts") << true << R"(["a",2])" << QStringList{};
        QTest::newRow("not JSON") << true << "american" << QStringList{};
    }

    void recognizerContext()
    {
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(QStringList, spoken);
        // Called directly, without a session. Whatever the answer, the fixed phrases remain, so a
        // failed core call still leaves the recognizer some context.
        QCOMPARE(VoiceContext::recognizerContext(answered ? CoreAnswer(answer) : std::nullopt),
                 spoken + VoiceContext::fixedPhrases());
    }

    // How a turn ends, by what was heard and what the core made of it.
    void outcomes_data()
    {
        QTest::addColumn<bool>("heardSomething");
        QTest::addColumn<bool>("coreAnswers");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("sentJson"); // "-" when nothing was sent
        QTest::addColumn<QString>("logResult");

        // The core has no part in this row: with nothing heard the parser is not called at all,
        // which the call count in outcomes() confirms.
        QTest::newRow("nothing heard") << false << true << "" << kNothingHeard << false << "-" << "nothing heard";
        // An empty list is still a valid reading: "[]" is sent and the turn counts as ok.
        QTest::newRow("empty commands are sent") << true << true << R"({"ok":true,"commands":[]})" << "Sent" << true << "[]"
                                                 << "sent";
        QTest::newRow("commands as the core wrote them")
            << true << true << R"({"ok":true,"commands":[{"kind":"altitude","callsign":"AAL1","feet":5000}]})" << "Sent"
            << true << R"([{"callsign":"AAL1","feet":5000,"kind":"altitude"}])" << "sent";
        QTest::newRow("commands that are no list go as []") << true << true << R"({"ok":true,"commands":7})" << "Sent"
                                                            << true << "[]" << "sent";
        QTest::newRow("not ok, no error") << true << true << R"({"ok":false})" << "Couldn't read that." << false << "-"
                                          << "Couldn't read that.";
        QTest::newRow("the core's error unchanged") << true << true << R"({"ok":false,"error":"Which runway?"})"
                                                    << "Which runway?" << false << "-" << "Which runway?";
        // ok alone isn't enough. Without a commands key the answer is treated as a failure and its
        // error text is shown.
        QTest::newRow("ok without commands gives the error") << true << true << R"({"ok":true,"error":"Say again"})"
                                                             << "Say again" << false << "-" << "Say again";
        QTest::newRow("no answer") << true << false << "" << "Couldn't read that." << false << "-" << "Couldn't read that.";
        QTest::newRow("not an object") << true << true << "[1]" << "Couldn't read that." << false << "-"
                                       << "Couldn't read that.";
    }

    void outcomes()
    {
        QFETCH(bool, heardSomething);
        QFETCH(bool, coreAnswers);
        QFETCH(QString, answer);
        QFETCH(QString, result);
        QFETCH(bool, ok);
        QFETCH(QString, sentJson);
        QFETCH(QString, logResult);

        Talk t;
        t.aircraft(2);
        if (coreAnswers)
            t.env.core.answer(CoreCall::parseVoice, answer);
        t.ptt->heard = heardSomething ? std::optional<QString>("american one descend") : std::nullopt;
        // Attached after the aircraft are set and just before the turn, so the single signal
        // expected below belongs to the turn.
        QSignalSpy heardChanged(t.session.get(), &EngineSession::lastHeardChanged);
        t.turn();

        QVERIFY(t.session->lastHeard());
        QCOMPARE(t.session->lastHeard()->text, heardSomething ? QStringLiteral("american one descend") : QString());
        QCOMPARE(t.session->lastHeard()->result, result);
        QCOMPARE(t.session->lastHeard()->ok, ok);
        QCOMPARE(heardChanged.count(), 1);
        QCOMPARE(t.session->heardCount(), 1);
        QCOMPARE(t.env.core.count(CoreCall::parseVoice), heardSomething ? 1 : 0);

        const auto commands = seat::commands(t.env.core);
        if (sentJson == "-") {
            QVERIFY(commands.isEmpty());
        } else {
            QCOMPARE(commands.size(), 1);
            // Compared as parsed documents, so the order of keys within a command doesn't matter.
            QCOMPARE(QJsonDocument::fromJson(commands.first().second.toUtf8()),
                     QJsonDocument::fromJson(sentJson.toUtf8()));
        }

        QCOMPARE(t.voiceLog.size(), 1);
        // The log entry is closed with the capture's id in every row, also when nothing was heard.
        QCOMPARE(t.voiceLog.first().logId, std::optional<QString>("log-1"));
        QCOMPARE(t.voiceLog.first().result, logResult);
        QCOMPARE(t.voiceLog.first().sent, ok);
        // The answer is logged as received even when it is unusable: for "[1]" the log holds "[1]"
        // beside the result "Couldn't read that."
        QCOMPARE(t.voiceLog.first().parsed, heardSomething && coreAnswers ? std::optional(answer) : std::nullopt);

        // The radio was held back for the turn and goes on after it.
        QCOMPARE(t.voice->keyedCalls, QList<bool>{true});
        QVERIFY(!t.voice->keyed());
        QVERIFY(t.voice->pumps >= 1);
        QVERIFY(!t.ptt->keyed());
    }

    void consecutiveTurnsTakeConsecutiveNumbers()
    {
        Talk t;
        t.aircraft(1);
        t.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":true,"commands":[]})"));
        t.ptt->heard = QStringLiteral("one");
        // Looking at the next number doesn't use it up: the first command sent carries this very
        // number.
        const qint64 first = t.session->nextSeq();
        t.turn();
        t.turn();
        const auto commands = seat::commands(t.env.core);
        // Both turns send an empty list, and each still takes a number of its own.
        QCOMPARE(commands.size(), 2);
        QCOMPARE(commands.at(0).first, first);
        QCOMPARE(commands.at(1).first, first + 1);
        QCOMPARE(t.session->heardCount(), 2);
    }

    void cancelLeavesTheCount()
    {
        Talk t;
        // No settle() before the cancel: both keyed states change at once, while the capture still
        // waits for the core's callsigns.
        t.session->beginTalking(std::nullopt);
        QVERIFY(t.ptt->keyed());
        QVERIFY(t.voice->keyed());
        t.session->cancelTalking();
        // Gives the late callsign answer the chance to arrive, so the empty begun list below means
        // that it was ignored.
        settle();
        QVERIFY(!t.ptt->keyed());
        QVERIFY(!t.voice->keyed());
        QCOMPARE(t.ptt->cancels, 1);
        QCOMPARE(t.session->heardCount(), 0);
        QVERIFY(!t.session->lastHeard());
        // Cancelled before the core named the callsigns: no capture is started afterwards.
        QVERIFY(t.ptt->begun.isEmpty());
    }

    void remoteKey()
    {
        Talk t;
        t.aircraft(3);
        t.session->remoteTalkKey(false, QStringLiteral("AAL2")); // up without down
        settle();
        QVERIFY(t.ptt->finished.isEmpty());

        t.session->remoteTalkKey(true, QStringLiteral("AAL2"));
        settle();
        QCOMPARE(t.ptt->begun.size(), 1);
        t.session->remoteTalkKey(true, QStringLiteral("AAL2")); // already held
        settle();
        QCOMPARE(t.ptt->begun.size(), 1);
        // The aircraft named by the remote key is treated like a selection: AAL2 comes before
        // AAL1.
        QCOMPARE(arrayOfTexts(seat::arg(t.env.core, CoreCall::spokenCallsigns, 0, 0)).first(), QStringLiteral("AAL2"));

        t.session->remoteTalkKey(false, QStringLiteral("AAL2"));
        settle();
        QCOMPARE(t.ptt->finished.size(), 1);
        QCOMPARE(t.session->heardCount(), 1);

        // The notices of one press or release can arrive twice before the first is handled.
        t.session->remoteTalkKey(true, QStringLiteral("AAL2"));
        // No settle() in between, so the second press arrives while the first still waits for the
        // core. begun grows from 1 to 2, not to 3.
        t.session->remoteTalkKey(true, QStringLiteral("AAL2"));
        settle();
        QCOMPARE(t.ptt->begun.size(), 2);
        t.session->remoteTalkKey(false, QStringLiteral("AAL2"));
        // The same for a doubled release: one more finish and one more heard turn, not two.
        t.session->remoteTalkKey(false, QStringLiteral("AAL2"));
        settle();
        QCOMPARE(t.ptt->finished.size(), 2);
        QCOMPARE(t.session->heardCount(), 2);
    }

    void voiceContext_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("seatField");
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("position");

        // Without a seat the field falls back to KLAX and the seat to radar, but AAL1 is not
        // marked as an arrival there.
        QTest::newRow("no seat, no selection") << "" << false << "KLAX" << "KLAX" << "radar" << "";
        QTest::newRow("radar seat") << "ME" << false << "KLAX" << "KLAX" << "radar" << "SoCal Approach Coast";
        // For a radar seat both fields follow the selected aircraft: AAL2 is bound for KSFO, so
        // neither stays at KLAX.
        QTest::newRow("selection's destination") << "ME" << true << "KSFO" << "KSFO" << "radar" << "SoCal Approach Coast";
        QTest::newRow("tower seat") << "TWR" << false << "KSAN" << "KSAN" << "tower" << "San Diego Tower";
        // A ground seat stays tied to its own airport: field follows the selection to KSFO while
        // seatField remains KSAN.
        QTest::newRow("ground seat, selection elsewhere") << "GND" << true << "KSFO" << "KSAN" << "ground"
                                                          << "San Diego Ground";
    }

    void voiceContext()
    {
        QFETCH(QString, mine);
        QFETCH(bool, selected);
        QFETCH(QString, field);
        QFETCH(QString, seatField);
        QFETCH(QString, seat);
        QFETCH(QString, position);

        Talk t(mine);
        t.aircraft(2);
        // Index 1 is AAL2, the one bound for KSFO.
        const std::optional<AircraftState> sel = selected ? std::optional(t.session->aircraft().at(1)) : std::nullopt;
        t.session->parseSpoken(QStringLiteral("anything"), sel, {});
        settle();
        const QJsonObject context = jsonObject(seat::arg(t.env.core, CoreCall::parseVoice, 0, 1));
        QCOMPARE(context.value("field").toString(), field);
        QCOMPARE(context.value("seatField").toString(), seatField);
        QCOMPARE(context.value("seat").toString(), seat);
        QCOMPARE(context.value("position").toString(), position);
        // Without a selection the key must be present and null. A missing key would read as
        // undefined, which doesn't equal null.
        QCOMPARE(context.value("selectedCallsign"), selected ? QJsonValue("AAL2") : QJsonValue(QJsonValue::Null));
        const QJsonArray candidates = context.value("candidates").toArray();
        QCOMPARE(candidates.size(), 2);
        // The selected aircraft moves to the front, so AAL2 is at 0 when selected and otherwise at
        // 1, with AAL1 in the other place.
        QCOMPARE(candidates.at(selected ? 0 : 1).toObject().value("callsign").toString(), QStringLiteral("AAL2"));
        // KLAX is the radar seat's airfield: AAL1 lands there.
        QCOMPARE(candidates.at(selected ? 1 : 0).toObject().value("isArrival").toBool(), mine == "ME");
        QCOMPARE(candidates.at(0).toObject().value("type").toString(), QStringLiteral("A321"));
    }

    void parseSpokenResults()
    {
        Talk t;
        t.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":false,"error":"Unknown aircraft"})"));
        // Starts with a text no answer gives, so a callback that never ran would show.
        std::optional<QString> result = QStringLiteral("unset");
        t.session->parseSpoken(QStringLiteral("xyz"), std::nullopt, [&](std::optional<QString> r) { result = r; });
        settle();
        QCOMPARE(result, std::optional<QString>("Unknown aircraft"));

        t.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":true,"commands":[{"kind":"ident"}]})"));
        t.session->parseSpoken(QStringLiteral("xyz"), std::nullopt, [&](std::optional<QString> r) { result = r; });
        settle();
        // nullopt means success. result held "Unknown aircraft" until now, so this also shows that
        // the callback ran again.
        QCOMPARE(result, std::nullopt);
        QCOMPARE(seat::commands(t.env.core).size(), 1);
        // Text given straight to parseSpoken() is no spoken turn: it sends its command but leaves
        // lastHeard and the count alone.
        QVERIFY(!t.session->lastHeard());
        QCOMPARE(t.session->heardCount(), 0);

        // Read for a position the player has since left: nothing goes out.
        t.session->parseSpoken(QStringLiteral("xyz"), std::nullopt, [&](std::optional<QString> r) { result = r; });
        // The seat changes before settle(), so the core's ok answer arrives when ME is no longer
        // the player's.
        t.session->setMySectorIds({QStringLiteral("NB")});
        settle();
        // The caller is told with a message, and the command count stays at the 1 from the
        // successful call above.
        QVERIFY(result && !result->isEmpty());
        QCOMPARE(seat::commands(t.env.core).size(), 1);
    }

    void ownerName_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("owner");
        // Cutting the prefix here would leave an empty name, so the label is kept whole, blank
        // included.
        QTest::newRow("prefix alone stays") << "SoCal Approach " << "SoCal Approach ";
        QTest::newRow("las vegas") << "Las Vegas Final" << "Final";
        QTest::newRow("socal departure") << "SoCal Departure West" << "West";
        QTest::newRow("no prefix") << "Coast" << "Coast";
        // The prefix counts only with its trailing blank, so "San DiegoTower" is left as it is.
        QTest::newRow("prefix without its blank") << "San DiegoTower" << "San DiegoTower";
    }

    void ownerName()
    {
        QFETCH(QString, label);
        QFETCH(QString, owner);
        Talk t;
        QList<OpenPosition> positions = t.session->positions();
        // The position is X but its sector is XS, and it is the sector id that ownerName() is
        // asked for.
        positions.append(seat::position("X", label, {"XS"}));
        t.session->setPositions(positions);
        QCOMPARE(t.session->ownerName("XS"), owner);
        // An id that belongs to no position comes back unchanged, and an empty one stays empty.
        QCOMPARE(t.session->ownerName("nowhere"), QStringLiteral("nowhere"));
        QCOMPARE(t.session->ownerName(QString()), QString());
    }

    void voiceFieldFallback()
    {
        SessionEnv env;
        auto session = env.makeSession();
        QCOMPARE(session->voiceField(std::nullopt), QStringLiteral("KLAX"));
        AircraftState a = aircraftNamed("AAL1");
        // An aircraft as aircraftNamed() leaves it gives the same fallback as no aircraft; once a
        // destination is set, that is used instead.
        QCOMPARE(session->voiceField(a), QStringLiteral("KLAX"));
        a.destination = "KLAS";
        QCOMPARE(session->voiceField(a), QStringLiteral("KLAS"));
    }
};

// Runs the tests with an event loop but no GUI application. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSpoken)
#include "tst_spoken.moc"
