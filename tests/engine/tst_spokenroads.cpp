// Spoken lines decided as the game decides them: the session's own voice context and seat, the
// real core's reading of every reading the recognizer made, and the world's answer. Only the
// microphone is scripted: the recognizer's readings are given.

#include "SessionRoadKit.h"

#include "common/CoreAsk.h"
#include "engine/PushToTalk.h"
#include "engine/SpokenCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

// Hears what the test says, read the ways the test says.
class ReadingsTalk : public PushToTalk
{
public:
    QString heard;
    QStringList readings;
    int calls = 0;

    void finish(const QString &, const QString &, const QStringList &,
                std::function<void(std::optional<QString>)> done) override
    {
        // Each call has a voice-log entry of its own.
        setLastLogId(QStringLiteral("call-%1").arg(++calls));
        setLastConfidence(1.0);
        setLastReadings(readings);
        if (done)
            done(heard);
    }
};

// The aircraft a row talks to (chosen, so on the frequency): one of the player's, one bound for
// KLAX, any in the air, one of another sector, one known by its registration.
enum class Whom { mine, mineToKlax, any, another, registration };

} // namespace

Q_DECLARE_METATYPE(SeatKind)
Q_DECLARE_METATYPE(Whom)

class TestSpokenRoads : public QObject
{
    Q_OBJECT
    std::unique_ptr<Road> m_road;
    ReadingsTalk *m_talk = nullptr;

    std::optional<AircraftState> pick(Whom whom) const
    {
        const EngineSession &s = *m_road->session;
        std::optional<AircraftState> fallback;
        // A copy: taking one from the relieved controller waits on the world, which replaces the list.
        const QList<AircraftState> traffic = s.aircraft();
        for (const AircraftState &a : traffic) {
            const bool mine = s.isMine(a) && a.inheritedBy.isEmpty();
            switch (whom) {
            case Whom::mine:
                if (mine && flying(a))
                    return a;
                if (mine && !fallback)
                    fallback = a;
                // Still with the relieved controller: taken first.
                if (s.isMine(a) && !fallback) {
                    AircraftState taken = a;
                    if (m_road->takeFromRelieved(taken))
                        fallback = taken;
                }
                break;
            case Whom::any:
                if (flying(a))
                    return a;
                break;
            case Whom::mineToKlax:
                // One of the player's bound for the field, else any that is (chosen, it is on
                // the frequency).
                if (a.destination == QLatin1String("KLAX") && mine)
                    return a;
                if (a.destination == QLatin1String("KLAX") && !fallback)
                    fallback = a;
                break;
            case Whom::another:
                if (!mine && a.inheritedBy.isEmpty() && flying(a) && !a.ownerSectorId.isEmpty())
                    return a;
                break;
            case Whom::registration:
                // In the air, so one the line may name without choosing it first.
                if (a.callsign.startsWith(QLatin1Char('N')) && a.callsign.size() > 1 && a.callsign[1].isDigit()
                    && a.phase.isEmpty())
                    return a;
                break;
            }
        }
        return fallback;
    }

    QString spoken(const QString &callsign) const
    {
        const CoreAnswer answer = askCore(*m_road->core, CoreCall::spokenCallsigns,
                                          {QString::fromUtf8(QJsonDocument(QJsonArray{callsign}).toJson(QJsonDocument::Compact))});
        return QJsonDocument::fromJson(answer.value_or(QString()).toUtf8()).array().at(0).toString();
    }

private slots:
    void initTestCase()
    {
        if (!runtimeBuilt())
            QSKIP("The core and engine are not laid out beside the tests.");
        m_road = std::make_unique<Road>([this](SessionParts &p) { p.pushToTalk = [this] { return m_talk = new ReadingsTalk; }; });
        QVERIFY(m_road->liveInApp());
    }

    void cleanupTestCase() { m_road.reset(); }

    // At every seat kind: what the readings agree on and the seat may give goes out; readings
    // that disagree and a runway the field hasn't are refused as heard ("Say again" where the
    // line wasn't heard well enough). What the seat may not give or the aircraft can't fly goes
    // to the world, which refuses it in the words it gives the same line typed.
    void decidedAsTheGameDecides_data()
    {
        QTest::addColumn<SeatKind>("seat");
        QTest::addColumn<Whom>("whom");
        QTest::addColumn<QString>("said");    // after the callsign
        QTest::addColumn<QString>("otherwise"); // another reading of the same audio, or none
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("result"); // what the bubble says (its start); empty: the world's reason
        QTest::addColumn<QString>("typed");  // the same instruction typed, refused in the same words
        QTest::addColumn<QString>("rule");   // the world's reason matches this

        const auto approach = SeatKind::approach, center = SeatKind::center, tower = SeatKind::tower,
                   ground = SeatKind::ground;
        QTest::newRow("approach: heard one way, sent") << approach << Whom::mine << "turn left heading one eight zero" << ""
                                                       << true << "Sent" << "" << "";
        QTest::newRow("approach: two readings, one meaning") << approach << Whom::mine
                                                             << "climb and maintain one two thousand"
                                                             << "climb and maintain one two thousand" << true << "Sent" << ""
                                                             << "";
        QTest::newRow("approach: readings disagree") << approach << Whom::any << "turn right heading zero five zero"
                                                     << "turn right heading zero niner zero" << false
                                                     << "Say again — heard both" << "" << "";
        QTest::newRow("tower: a runway the field hasn't") << tower << Whom::mineToKlax << "runway two seven cleared to land"
                                                         << "" << false << "No runway 27 at KLAX" << "" << "";
        QTest::newRow("approach: the world refuses another's") << approach << Whom::another
                                                               << "turn left heading one eight zero" << "" << false << ""
                                                               << "l180" << "isn't yours";
        QTest::newRow("approach: flight level 350") << approach << Whom::mine
                                                    << "climb and maintain flight level three five zero" << "" << false << ""
                                                    << "a350" << "^FL350 is above your airspace: you can give \\S+ up to ";
        QTest::newRow("approach: a landing clearance") << approach << Whom::mine << "cleared to land" << "" << false << "" << "ctl"
                                                       << "clears \\S+ to land|isn't landing";
        QTest::newRow("approach: a speed the type can't fly") << approach << Whom::mine << "reduce speed to one zero zero"
                                                              << "" << false << "" << "s100"
                                                              << "can't fly 100 knots|inside 5 miles";
        QTest::newRow("center: a landing clearance") << center << Whom::mine << "cleared to land" << "" << false << "" << "ctl"
                                                     << "clears \\S+ to land|isn't landing";
        QTest::newRow("center: a speed the type can't fly") << center << Whom::mine << "increase speed to three niner zero"
                                                            << "" << false << "" << "s390" << "can't fly 390 knots";
        QTest::newRow("tower: flight level 350") << tower << Whom::mine << "climb and maintain flight level three five zero"
                                                 << "" << false << "" << "a350"
                                                 << "^FL350 is above your airspace|is on the ground";
        QTest::newRow("ground: an altitude") << ground << Whom::mine << "climb and maintain five thousand" << "" << false << ""
                                             << "a50" << "is on the ground";
        QTest::newRow("ground: a take-off clearance") << ground << Whom::mine << "runway two five right cleared for takeoff"
                                                      << "" << false << "" << "cto 25R"
                                                      << "clears \\S+ onto runway|isn't at the runway|is departing runway";
    }
    void decidedAsTheGameDecides()
    {
        QFETCH(SeatKind, seat);
        QFETCH(Whom, whom);
        QFETCH(QString, said);
        QFETCH(QString, otherwise);
        QFETCH(bool, sent);
        QFETCH(QString, result);
        QFETCH(QString, typed);
        QFETCH(QString, rule);
        Road &road = *m_road;
        if (road->catalog() && (!road->myPosition() || road->catalog()->seatKind(*road->myPosition()) != seat))
            QVERIFY2(road.seatedAs(seat), "no seat of that kind");
        const auto aircraft = pick(whom);
        if (!aircraft)
            QSKIP("No such aircraft in the traffic now.");
        const QString callsign = spoken(aircraft->callsign);
        QVERIFY(!callsign.isEmpty());
        m_talk->heard = callsign + QLatin1Char(' ') + said;
        m_talk->readings = otherwise.isEmpty() ? QStringList() : QStringList{m_talk->heard, callsign + QLatin1Char(' ') + otherwise};

        // The voice log's record of the call: how it was closed, and the world's later refusal.
        QStringList closed, refusedLater;
        road->onVoiceLogClose = [&](const std::optional<QString> &id, const std::optional<QString> &, const QString &result,
                                    bool wasSent) {
            closed.append(id.value_or(QString()) + QLatin1Char(' ') + (wasSent ? QStringLiteral("sent") : result));
        };
        road->onVoiceLogRefused = [&](const QString &id, const QString &reason) {
            refusedLater.append(id + QLatin1Char(' ') + reason);
        };
        // Hooks and connections that end with the row, however it ends.
        const auto unhook = qScopeGuard([&road] {
            road->onVoiceLogClose = nullptr;
            road->onVoiceLogRefused = nullptr;
        });
        QObject row;
        QStringList refusedLines;
        const auto refusedConnection = connect(road.session.get(), &EngineSession::spokenLineRefused, &row,
                                               [&](const QString &line) { refusedLines.append(line); });
        qint64 seqBefore = road->nextSeq();
        QList<std::pair<bool, QString>> answers;
        connect(road.session.get(), &EngineSession::commandAnswered, &row,
                                      [&](qint64 seq, bool ok, const QString &reason) {
                                          if (seq >= seqBefore)
                                              answers.append({ok, reason});
                                      });
        const qint64 heardBefore = road->heardCount();
        road->beginTalking(aircraft);
        road->finishTalking(aircraft);
        QVERIFY(waitFor([&] { return road->heardCount() > heardBefore; }));
        const bool wentOut = road->nextSeq() > seqBefore;
        if (wentOut)
            QVERIFY(waitFor([&] { return !answers.isEmpty(); }));
        QTest::qWait(50); // the world's answer has reached the bubble
        disconnect(refusedConnection);
        road->onVoiceLogClose = nullptr;
        road->onVoiceLogRefused = nullptr;

        QVERIFY(road->lastHeard());
        const QString shown = road->lastHeard()->result;
        QVERIFY2(shown.startsWith(result), qPrintable(shown));
        QCOMPARE(road->lastHeard()->ok, sent);
        QCOMPARE(refusedLines, sent ? QStringList() : QStringList{m_talk->heard});
        const QString call = QStringLiteral("call-%1").arg(m_talk->calls);
        QCOMPARE(closed.size(), 1);
        if (!typed.isEmpty()) {
            // Through the checks to the world, which said no: shown as the world said it (no
            // "Say again": it was heard), and the log's record of the call, closed as sent, says
            // refused with the world's reason.
            QVERIFY(wentOut);
            QCOMPARE(answers.first().first, false);
            QCOMPARE(shown, answers.first().second);
            QVERIFY2(QRegularExpression(rule).match(shown).hasMatch(), qPrintable(shown));
            QCOMPARE(closed.first(), call + QStringLiteral(" sent"));
            QCOMPARE(refusedLater, QStringList{call + QLatin1Char(' ') + shown});

            // The same instruction typed for the same aircraft: refused in the same words.
            answers.clear();
            seqBefore = road->nextSeq();
            std::optional<std::optional<QString>> read;
            road->runTypedCommand(typed, *aircraft, [&](std::optional<QString> message) { read = message; });
            QVERIFY(waitFor([&] { return read.has_value(); }));
            QVERIFY2(!*read, qPrintable(read->value_or(QString())));
            QVERIFY(waitFor([&] { return !answers.isEmpty(); }));
            QCOMPARE(answers.first().first, false);
            QCOMPARE(answers.first().second, shown);
        } else {
            QCOMPARE(wentOut, sent);
            QVERIFY2(closed.first().startsWith(call + QLatin1Char(' ')), qPrintable(closed.first()));
            QCOMPARE(closed.first() == call + QStringLiteral(" sent"), sent);
            QCOMPARE(refusedLater, QStringList());
        }
    }

    // An aircraft known by its registration, spoken in the phonetic alphabet and typed in words.
    void registrationsSpokenAndTyped()
    {
        Road &road = *m_road;
        const auto aircraft = pick(Whom::registration);
        if (!aircraft)
            QSKIP("No registered aircraft in the air now.");
        const QString callsign = spoken(aircraft->callsign);
        QVERIFY2(callsign.startsWith(QStringLiteral("november ")), qPrintable(callsign));

        // Spoken: the line goes through the checks (the world may still say it isn't ours).
        m_talk->heard = callsign + QStringLiteral(" turn left heading one eight zero");
        m_talk->readings = {};
        const qint64 seqBefore = road->nextSeq();
        const qint64 heardBefore = road->heardCount();
        road->beginTalking(aircraft);
        road->finishTalking(aircraft);
        QVERIFY(waitFor([&] { return road->heardCount() > heardBefore; }));
        QVERIFY2(road->nextSeq() > seqBefore, qPrintable(road->lastHeard()->result));

        // Typed in words, with nothing selected.
        std::optional<QString> read;
        bool done = false;
        road->parseSpoken(
            callsign + QStringLiteral(" descend and maintain four thousand"), std::nullopt,
            [&](std::optional<QString>) { done = true; },
            [&](const QString &commands) -> std::optional<QString> {
                read = commands;
                return QStringLiteral("held back"); // read, not sent
            });
        QVERIFY(waitFor([&] { return done; }));
        QVERIFY(read);
        const QJsonArray commands = QJsonDocument::fromJson(read->toUtf8()).array();
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0)[QStringLiteral("callsign")].toString(), aircraft->callsign);
        QCOMPARE(commands.at(0)[QStringLiteral("feet")].toInt(), 4000);
    }
};

QTEST_MAIN(TestSpokenRoads)
#include "tst_spokenroads.moc"
