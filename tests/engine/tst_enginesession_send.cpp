/*
 * Drives an EngineSession against a fake core and fake sockets and checks what leaves it: which
 * route a message takes, which sequence number it carries, and what state is left behind. A
 * message goes straight to the core on the in-process endpoint, or is encoded by the core and
 * written to the socket on the others, so most tests call the session, run settle() and then read
 * either the core's recorded calls or the socket's frames. Typed commands add a step, since the
 * core must parse the line before anything is sent.
 */
#include "SessionTestKit.h"

#include "engine/MissionController.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using Phase = EngineSession::Phase;
using Kind = EngineSession::Phase::Kind;

namespace {

// A library whose active schedule the test chooses.
class TestLibrary : public ScheduleLibrary
{
public:
    using ScheduleLibrary::setActiveId;
};

// Gives schedules that differ only in id, with 24 hourly values of 10 each. Because the result
// depends on nothing else, a test can build the same schedule a second time and compare its json()
// with what was sent.
CustomSchedule schedule(const QString &id)
{
    CustomSchedule s;
    s.id = id;
    s.name = QStringLiteral("Busy morning");
    s.airport = QStringLiteral("KLAX");
    s.hourly = QList<qint64>(24, 10);
    return s;
}

// The command's "json" member is a string that itself holds a JSON array, so it has to be parsed a
// second time. Where a level is absent or the text is not an array, the result is an empty array,
// which then fails the comparison in the caller.
QJsonArray commandList(const QJsonObject &message)
{
    return QJsonDocument::fromJson(message.value("command").toObject().value("json").toString().toUtf8()).array();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. Each test builds its own SessionEnv, so sequence numbers, stored settings
// and recorded calls don't carry over from one test or row to the next.
class TestEngineSessionSend : public QObject
{
    Q_OBJECT
private slots:
    void routing_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<bool>("withSocket");
        QTest::addColumn<bool>("helloSent");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("route");

        // The table columns are plain ints, so the enumerators are turned into ints here and cast
        // back in routing().
        const int onDevice = EngineEndpoint::onDevice, thisMac = EngineEndpoint::thisMac, online = EngineEndpoint::online;
        const int idle = int(Kind::idle), starting = int(Kind::startingEngine), connecting = int(Kind::connecting),
                  live = int(Kind::live);
        QTest::newRow("in-process") << onDevice << false << false << live << false << "local";
        QTest::newRow("in-process ignores the socket") << onDevice << true << false << live << false << "local";
        QTest::newRow("socket after hello") << thisMac << true << true << live << false << "frame";
        QTest::newRow("socket before hello") << thisMac << true << false << connecting << false << "queued";
        // Differs from the row above only in force, which lets a message past the wait for the
        // hello. Without that the hello would sit in the very queue that waits for it.
        QTest::newRow("hello itself, forced") << thisMac << true << false << connecting << true << "frame";
        QTest::newRow("engine still starting") << thisMac << false << false << starting << false << "queued";
        // With no socket the phase decides: while an engine is starting the message is kept for
        // later, but when idle there is nothing to wait for and it is let go.
        QTest::newRow("no engine") << thisMac << false << false << idle << false << "dropped";
        QTest::newRow("online without socket") << online << false << false << idle << false << "dropped";
        QTest::newRow("online after hello") << online << true << true << live << false << "frame";
    }

    void routing()
    {
        QFETCH(int, endpoint);
        QFETCH(bool, withSocket);
        QFETCH(bool, helloSent);
        QFETCH(int, phase);
        QFETCH(bool, force);
        QFETCH(QString, route);

        SessionEnv env;
        auto session = env.makeSession();
        session->setEndpoint(EngineEndpoint::Value(endpoint));
        Phase p;
        p.kind = Kind(phase);
        session->setPhase(p);
        auto *socket = withSocket ? new FakeSocket : nullptr;
        session->setSocket(socket);
        session->setHelloSent(helloSent);

        const QString claim = ClientMessage::claim(QStringLiteral("LAX_TWR")).jsonString();
        session->send(claim, force);
        // Socket frames pass through the core's encodeClient call, so the frame is looked for only
        // after pending work has run.
        settle();

        // The three outcomes are compared separately, so a message that took two routes fails as
        // well. "dropped" matches none of them and therefore requires all three to be false.
        const bool local = !(env.core.count(CoreCall::sendLocal) == 0);
        const bool framed = socket && !socket->sent.isEmpty();
        const bool queued = !session->beforeHello().isEmpty();
        QCOMPARE(local, route == QLatin1String("local"));
        QCOMPARE(framed, route == QLatin1String("frame"));
        QCOMPARE(queued, route == QLatin1String("queued"));
        if (framed)
            QCOMPARE(socket->sent.first(), claim.toUtf8());
        // The queue holds the message text itself, not an encoded frame, and holds it once.
        if (queued)
            QCOMPARE(session->beforeHello(), QStringList{claim});
    }

    // Frames go to the socket that was current when the message was sent; a bad frame or a
    // socket gone meanwhile loses only that message.
    void framesKeepTheirSocket()
    {
        SessionEnv env;
        auto session = env.makeSession();
        auto *first = new FakeSocket;
        session->setSocket(first);
        session->setHelloSent(true);
        session->send(QStringLiteral("{\"a\":1}"));
        // The socket is replaced after send() but before settle(), while the first message may
        // still be waiting for its encoding. The message must still arrive at the first socket and
        // not at its successor.
        auto *second = new FakeSocket;
        session->setSocket(second);
        settle();
        QCOMPARE(first->sent.size(), 1);
        QVERIFY(second->sent.isEmpty());

        // Encoding can fail in two ways: the core answers with text that isn't base64, or it
        // doesn't answer at all. Neither may put anything on the current socket.
        env.core.answer(CoreCall::encodeClient, QStringLiteral("not base64 !"));
        session->send(QStringLiteral("{\"b\":1}"));
        env.core.answerNothing(CoreCall::encodeClient);
        session->send(QStringLiteral("{\"c\":1}"));
        settle();
        QVERIFY(second->sent.isEmpty());
    }

    // A hello that never comes must not let the queue grow without bound.
    void queueBeforeHelloIsBounded()
    {
        SessionEnv env;
        auto session = env.makeSession();
        session->setSocket(new FakeSocket);
        // One ignoreMessage() call covers one warning, and Qt Test fails the test if an expected
        // warning doesn't come. Five calls thus demand a warning for each of the five messages
        // over the limit.
        for (int i = 0; i < 5; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("messages queued; message dropped"));
        // The hello is never marked as sent, so every message is a candidate for the queue.
        // Numbers 0 to beforeHelloLimit - 1 fill it, and the next five find it full.
        for (int i = 0; i < EngineSession::beforeHelloLimit + 5; ++i)
            session->send(QStringLiteral("{\"n\":%1}").arg(i));
        QCOMPARE(session->beforeHello().size(), EngineSession::beforeHelloLimit);
        // The oldest (a claim is usually first) are kept.
        QCOMPARE(session->beforeHello().first(), QStringLiteral("{\"n\":0}"));
    }

    void sequenceNumbers()
    {
        SessionEnv env;
        auto session = env.makeSession();
        session->setEndpoint(EngineEndpoint::onDevice);
        const AircraftState a = aircraftNamed(QStringLiteral("AAL1960"));
        // Carries a callsign that isn't the aircraft's, to show below that sendInstruction()
        // overwrites it and doesn't merely add one where none is present.
        const QJsonObject left{{"kind", "heading"}, {"deg", 180}, {"callsign", "WRONG1"}};

        session->sendInstruction({left}, a);
        session->sendInstruction({}, a); // consumes nothing
        // The first instruction took 1. Had the empty list taken a number too, this would be 3 and
        // the numbers sent would have a gap.
        QCOMPARE(session->nextSeq(), 2);
        session->handOff(a);
        session->sendCoordinate(QJsonObject{{"acceptHandoff", "AAL1960"}});
        session->setVFRTraffic(false);

        // Five calls were made but four messages are expected, as the empty instruction sends
        // nothing.
        const QList<QJsonObject> sent = sentLocal(env.core);
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[0].value("command").toObject().value("seq").toInteger(), 1);
        QCOMPARE(sent[1].value("command").toObject().value("seq").toInteger(), 2);
        // Commands and coordinate messages draw on a single counter: the instruction and the
        // handoff take 1 and 2, and the two coordinate messages go on with 3 and 4 instead of
        // starting again at 1.
        QCOMPARE(sent[2].value("coordinate").toObject().value("seq").toInteger(), 3);
        QCOMPARE(sent[3].value("coordinate").toObject().value("seq").toInteger(), 4);
        QCOMPARE(session->nextSeq(), 5);

        // The aircraft's callsign replaces one already there.
        QCOMPARE(commandList(sent[0]),
                 (QJsonArray{QJsonObject{{"kind", "heading"}, {"deg", 180}, {"callsign", "AAL1960"}}}));
        // handOff() is sent as an ordinary command with "to" set to "next", and gets its callsign
        // from the aircraft in the same way.
        QCOMPARE(commandList(sent[1]),
                 (QJsonArray{QJsonObject{{"kind", "handoff"}, {"to", "next"}, {"callsign", "AAL1960"}}}));
        QCOMPARE(sent[2].value("coordinate").toObject().value("json").toString(),
                 QStringLiteral("{\"acceptHandoff\":\"AAL1960\"}"));
        QCOMPARE(sent[3].value("coordinate").toObject().value("json").toString(),
                 QStringLiteral("{\"vfrTraffic\":false}"));
        // Switching VFR traffic does more than send a message: the session's own flag changes and
        // the choice is written to the settings store.
        QVERIFY(!session->vfrTraffic());
        QCOMPARE(env.store.value(QStringLiteral("vfrTraffic")), QVariant(false));
    }

    void unwritablePayloadIsLoggedAndSent()
    {
        SessionEnv env;
        auto session = env.makeSession();
        session->setEndpoint(EngineEndpoint::onDevice);
        // JSON has no way to write NaN, so this payload can't go out as given. The session warns,
        // yet the message is still sent and still uses up number 1.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be written as JSON"));
        session->sendCoordinate(QJsonObject{{"answer", QJsonValue(std::nan(""))}});
        const QList<QJsonObject> sent = sentLocal(env.core);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("coordinate").toObject().value("seq").toInteger(), 1);
    }

    // Speed, restart, traffic level and schedules never reach the live network.
    void localControls_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<QStringList>("expected");
        // The names are in the order in which localControls() makes its calls. Two schedules are
        // saved there but setCustomSchedule is listed once, because only the active one is sent to
        // the engine.
        QTest::newRow("in-process") << int(EngineEndpoint::onDevice)
                                    << QStringList{"setSpeed", "setTrafficLevel", "setCustomSchedule", "resetSession"};
        QTest::newRow("online") << int(EngineEndpoint::online) << QStringList{};
    }

    void localControls()
    {
        QFETCH(int, endpoint);
        QFETCH(QStringList, expected);
        SessionEnv env;
        // Declared before the session, which is handed a pointer to it through the parts. Locals
        // are destroyed in reverse order, so the library outlives the session.
        TestLibrary library;
        // S1 is made active before a schedule with that id has been saved, so the later save of S1
        // counts as a change to the active schedule and the save of S2 doesn't.
        library.setActiveId(QStringLiteral("S1"));
        SessionParts parts = env.parts();
        parts.schedules = &library;
        EngineSession session(env.core, parts);
        session.setEndpoint(EngineEndpoint::Value(endpoint));
        session.setHelloSent(true);
        auto *socket = new FakeSocket;
        session.setSocket(socket);

        session.setSimSpeed(4);
        session.setTrafficLevel(QStringLiteral("light"));
        session.saveSchedule(schedule(QStringLiteral("S2"))); // not the active one
        session.saveSchedule(schedule(QStringLiteral("S1")));
        session.restartSession(600, 15);
        settle();

        QStringList kinds;
        // Each endpoint has its own outlet, so the messages are read where that endpoint would put
        // them. The online row has a socket and a sent hello, hence an empty list there means the
        // controls were held back and not that the connection wasn't ready.
        const QList<QJsonObject> sent =
            endpoint == EngineEndpoint::onDevice ? sentLocal(env.core) : socket->sentObjects();
        // A control message is recognised by the first key inside "localControl", for example
        // "setSpeed".
        for (const QJsonObject &m : sent)
            kinds.append(m.value("localControl").toObject().keys().value(0));
        QCOMPARE(kinds, expected);

        // Stored on every endpoint.
        QCOMPARE(env.appSettings.trafficLevel(), QStringLiteral("light"));
        // Both schedules are in the library, the inactive S2 included; being active matters only
        // for sending.
        QCOMPARE(library.schedules().size(), 2);
        if (endpoint == EngineEndpoint::online) {
            // Online, the speed and the restart are refused as a whole: the session doesn't show
            // 4x or a warming phase that the network never heard of. The early return is needed
            // because sent is empty here and is indexed below.
            QCOMPARE(session.simSpeed(), 1.0);
            QCOMPARE(session.phase(), Phase::idle());
            return;
        }
        QCOMPARE(session.simSpeed(), 4.0);
        // The 15 prewarm minutes given to restartSession() become the total of the warming phase,
        // which starts at 0.
        QCOMPARE(session.phase(), Phase::warming(0, 15));
        // Index 2 follows the speed and the traffic level. It must hold S1 although S2 was saved
        // first.
        QCOMPARE(sent[2].value("localControl").toObject().value("setCustomSchedule").toString(),
                 schedule(QStringLiteral("S1")).json());
        QCOMPARE(sent[3].value("localControl").toObject().value("resetSession").toObject(),
                 (QJsonObject{{"startMinuteOfDay", 600}, {"prewarmMinutes", 15}}));
    }

    void restartWarmsByEndpoint()
    {
        SessionEnv env;
        auto session = env.makeSession();
        session->restartSession(9999, 15);
        QVERIFY(session->serverWarming()); // the local engine reports by prewarm messages
        // The same session goes on to a second restart, so the flag raised by the first one must
        // not linger once the engine runs in-process.
        session->setEndpoint(EngineEndpoint::onDevice);
        session->restartSession(9999, 15);
        QVERIFY(!session->serverWarming());
    }

    void missionHooks()
    {
        SessionEnv env;
        auto session = env.makeSession();
        session->setEndpoint(EngineEndpoint::onDevice);
        MissionController &missions = session->missions();
        QVERIFY(missions.canPlay());
        missions.send(QStringLiteral("start"), QStringLiteral("m1"));
        // Without a held position nothing goes out: the engine's world goes on as it is.
        missions.leaveToFreePlay();

        // Holding a position takes both halves: a position in the list that covers LAX_T, and
        // LAX_T among the session's own sector ids. With only one of them there would be no seat
        // to give back.
        OpenPosition tower;
        tower.id = QStringLiteral("LAX_TWR");
        tower.sectorIds = {QStringLiteral("LAX_T")};
        session->setPositions({tower});
        session->setMySectorIds({QStringLiteral("LAX_T")});
        missions.leaveToFreePlay();

        // Free play is the mission's world going on at its own clock: the seat is given back,
        // and no restart sets the clock back or empties the sky.
        const QList<QJsonObject> sent = sentLocal(env.core);
        // One message for the mission start and one for the second leaveToFreePlay(). A third
        // would mean that the first leave sent something or that the second also restarted the
        // session.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].value("localControl").toObject().value("mission").toObject(),
                 (QJsonObject{{"action", "start"}, {"missionId", "m1"}}));
        // The release carries the position's id, LAX_TWR, under "sectorId", not the covered sector
        // LAX_T.
        QCOMPARE(sent[1], (QJsonObject{{"release", QJsonObject{{"sectorId", "LAX_TWR"}}}}));

        // The controller was fetched before the endpoint changed, so canPlay() has to follow the
        // session's current endpoint.
        session->setEndpoint(EngineEndpoint::online);
        QVERIFY(!missions.canPlay());
    }

    // What the core's "parseCommand" answers, and what each typed-command operation makes of it.
    void parseCommandAnswers_data()
    {
        QTest::addColumn<QVariant>("answer"); // a string, or invalid for no answer
        QTest::addColumn<QString>("preview"); // the list's JSON, or "message: ..."
        QTest::addColumn<QString>("run");     // "sent: <json>" or "message: ..."

        // A preview leaves out the callsign, while a run sends the commands with it. QJsonObject
        // writes its keys in sorted order, so the expected text has "deg" before "kind" whatever
        // order the answer used.
        QTest::newRow("ok with commands")
            << QVariant(R"({"ok":true,"commands":[{"kind":"heading","deg":180,"callsign":"AAL1960"}],"callsign":"AAL1960"})")
            << R"([{"deg":180,"kind":"heading"}])"
            << R"(sent: [{"callsign":"AAL1960","deg":180,"kind":"heading"}])";
        // Previewed for one aircraft (the dock's own line), a line naming another is not its instruction.
        QTest::newRow("a line naming another aircraft")
            << QVariant(R"({"ok":true,"commands":[{"kind":"holdPosition","callsign":"DAL1098"}],"callsign":"DAL1098"})")
            << "message: Not sent: that line is for DAL1098, not AAL1960."
            << R"(sent: [{"callsign":"DAL1098","kind":"holdPosition"}])";
        // One line is for one aircraft.
        QTest::newRow("commands for two aircraft")
            << QVariant(R"({"ok":true,"commands":[{"kind":"holdPosition","callsign":"AAL1960"},{"kind":"holdPosition","callsign":"DAL1098"}]})")
            << "message: Couldn't read that."
            << R"(sent: [{"callsign":"AAL1960","kind":"holdPosition"},{"callsign":"DAL1098","kind":"holdPosition"}])";
        // The comparison with AAL1960 ignores case, so the preview is accepted. The run sends the
        // callsign in the letters the core gave.
        QTest::newRow("the same callsign in other letters")
            << QVariant(R"({"ok":true,"commands":[{"kind":"holdPosition","callsign":"aal1960"}],"callsign":"aal1960"})")
            << R"([{"kind":"holdPosition"}])" << R"(sent: [{"callsign":"aal1960","kind":"holdPosition"}])";
        // An empty list is a valid answer here. The run sends "[]" and uses number 1, unlike
        // sendInstruction() with an empty list.
        QTest::newRow("ok with an empty list") << QVariant(R"({"ok":true,"commands":[]})") << "[]" << "sent: []";
        QTest::newRow("ok false with an error")
            << QVariant(R"({"ok":false,"error":"Unknown fix ZZZZZ."})") << "message: Unknown fix ZZZZZ."
            << "message: Unknown fix ZZZZZ.";
        QTest::newRow("ok without commands or error")
            << QVariant(R"({"ok":true})") << "message: Couldn't read that." << "message: Couldn't read that.";
        // The two operations differ in strictness: the preview insists on a list, whereas the run
        // treats the scalar as an empty one.
        QTest::newRow("ok with a scalar for commands")
            << QVariant(R"({"ok":true,"commands":5})") << "message: Couldn't read that." << "sent: []";
        // The preview wants each entry to be an object and shows the answer's own error text even
        // though "ok" is true. The run passes the array on unchanged.
        QTest::newRow("a command that is not an object")
            << QVariant(R"({"ok":true,"commands":["l180"],"error":"x"})") << "message: x" << R"(sent: ["l180"])";
        // Only the boolean true counts as success; the string "true" is read as a failure.
        QTest::newRow("ok as a string") << QVariant(R"({"ok":"true","commands":[]})")
                                        << "message: Couldn't read that." << "message: Couldn't read that.";
        QTest::newRow("no answer") << QVariant() << "message: Couldn't read that." << "message: Couldn't read that.";
        QTest::newRow("garbage") << QVariant("nonsense{") << "message: Couldn't read that."
                                 << "message: Couldn't read that.";
        QTest::newRow("an array") << QVariant("[1,2]") << "message: Couldn't read that."
                                  << "message: Couldn't read that.";
    }

    void parseCommandAnswers()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, preview);
        QFETCH(QString, run);

        SessionEnv env;
        auto session = env.makeSession();
        session->setEndpoint(EngineEndpoint::onDevice);
        if (answer.isValid())
            env.core.answer(CoreCall::parseCommand, answer.toString());
        // The destination is set because the core receives it as the third argument, after the
        // line and the callsign.
        AircraftState a = aircraftNamed(QStringLiteral("AAL1960"));
        a.destination = QStringLiteral("KLAX");

        QString previewed;
        // Folds success and failure into one string, so that a single table column can describe
        // either outcome.
        session->previewCommand(QStringLiteral("l180"), a, [&](EngineSession::Preview result) {
            if (!result) {
                previewed = QStringLiteral("message: ") + result.error();
                return;
            }
            QJsonArray list;
            for (const QJsonObject &o : *result)
                list.append(o);
            previewed = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
        });
        // Starts with a text no row expects. An empty optional means the command was sent, so
        // starting out empty would hide a callback that never ran.
        std::optional<QString> ran = QStringLiteral("(no answer)");
        session->runTypedCommand(QStringLiteral("l180"), a, [&](std::optional<QString> message) { ran = message; });
        settle();

        QCOMPARE(env.core.argsOf(CoreCall::parseCommand).first(), (CoreArgs{QStringLiteral("l180"), QStringLiteral("AAL1960"), QStringLiteral("KLAX")}));
        QCOMPARE(previewed, preview);
        // Previewing and running share this core, so finding one message, or none, also shows that
        // the preview sent nothing.
        const QList<QJsonObject> sent = sentLocal(env.core);
        if (run.startsWith(QLatin1String("sent: "))) {
            QVERIFY(!ran.has_value());
            QCOMPARE(sent.size(), 1);
            const QJsonObject command = sent[0].value("command").toObject();
            QCOMPARE(command.value("seq").toInteger(), 1);
            // mid(6) cuts off "sent: ", and mid(9) in the other branch cuts off "message: ".
            QCOMPARE(command.value("json").toString(), run.mid(6));
        } else {
            QCOMPARE(ran, std::optional<QString>(run.mid(9)));
            QVERIFY(sent.isEmpty());
            QCOMPARE(session->nextSeq(), 1); // a failed parse takes no number
        }
    }

    void typedCommandAfterTheSeatChangedIsDropped()
    {
        SessionEnv env;
        auto session = env.makeSession();
        session->setEndpoint(EngineEndpoint::onDevice);
        session->setMySectorIds({QStringLiteral("ME")});
        // Holds the parse open until release() below, which makes room for the seat to change
        // between the request and its answer.
        env.core.neverAnswer(CoreCall::parseCommand);
        std::optional<QString> ran = QStringLiteral("(no answer)");
        session->runTypedCommand(QStringLiteral("l180"), aircraftNamed(QStringLiteral("AAL1960")),
                                 [&](std::optional<QString> message) { ran = message; });
        session->setMySectorIds({}); // the seat was lost while the core read the line
        // The answer itself is a good one, so the refusal can come only from the changed sector
        // ids. They are compared when the answer arrives, before a number is taken or a message
        // sent.
        env.core.release(CoreCall::parseCommand, QStringLiteral(R"({"ok":true,"commands":[{"kind":"heading"}]})"));
        settle();
        QCOMPARE(ran, std::optional<QString>(QStringLiteral("Your position changed \u2014 nothing was sent.")));
        QVERIFY(sentLocal(env.core).isEmpty());
        QCOMPARE(session->nextSeq(), 1);
    }
};

// Runs without a GUI application. The .moc include is needed because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEngineSessionSend)
#include "tst_enginesession_send.moc"
