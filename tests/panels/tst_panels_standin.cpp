// The side panels end to end over the real core script, simulating in the app: at a KLAX
// approach seat the strip board and the field's frequencies fill; a neighbour's point-out shows
// as an ask card, approving it sends the answer and the card goes when the engine answers; the
// radio log marks the player's own lines "YOU".
#include "PanelPicture.h"
#include "common/TestPaths.h"
#include "engine/SessionRoadKit.h"
#include "instructions/InstructionRules.h"
#include "panels/FrequencyList.h"
#include "panels/MessagesPanel.h"
#include "panels/RadioLog.h"
#include "panels/TrafficPanel.h"
#include "panels/TrafficStrip.h"

#include <QLabel>
#include <QPushButton>


class TestPanelsStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(coreScript))
            QSKIP(qPrintable(QStringLiteral("The core script is not in ") + qfBinDir() + QStringLiteral(" (build the runtime resources).")));
    }

    void approachSeatAtKlax()
    {
        Road road;
        QVERIFY(road.liveInApp());

        const std::optional<OpenPosition> position = road.seatedAt(SeatKind::approach, QStringLiteral("KLAX"));
        QVERIFY2(position, "an approach position at KLAX, taken with its relief over");

        // The board fills with the player's traffic; the frequencies list KLAX's other positions.
        TrafficPanel board(*road.session, {}, {});
        QVERIFY(waitFor([&] { return !board.strips().isEmpty(); }));
        QVERIFY(!board.frequencyList()->rows().isEmpty());
        QVERIFY(board.frequencyList()->isVisibleTo(&board));
        QVERIFY(grabTo(board, QStringLiteral("standin-traffic-panel"), QSize(360, 760)));

        // One of the player's aircraft is told to climb: the controller's line reads "YOU".
        RadioLog radio(*road.session);
        // An airborne one of the player's; one the relieved controller still finishes is taken
        // first (on a loaded machine those may all be gone by the time the board has filled).
        std::optional<AircraftState> mine;
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft()) {
                if (road->isMine(a) && a.phase.isEmpty()
                    && (!a.inheritedBy.isEmpty() || InstructionRules::canInstruct(*road.session, a))) {
                    mine = a;
                    return true;
                }
            }
            return false;
        }));
        if (!mine->inheritedBy.isEmpty())
            road->sendCoordinate(QJsonObject{{QStringLiteral("takeAircraft"), mine->callsign}});
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft()) {
                if (a.id == mine->id && InstructionRules::canInstruct(*road.session, a)) {
                    mine = a;
                    return true;
                }
            }
            return false;
        }));
        road->sendInstruction({QJsonObject{{QStringLiteral("kind"), QStringLiteral("altitude")},
                                           {QStringLiteral("feet"), mine->altFt > 9000 ? 7000 : 11000}}},
                              *mine);
        const auto youRows = [&radio] {
            int n = 0;
            for (QWidget *row : radio.rows())
                n += row->findChild<QLabel *>(QStringLiteral("radioSpeaker"))->text() == u"YOU" ? 1 : 0;
            return n;
        };
        QString heard;
        QObject::connect(road.session.get(), &EngineSession::commandAnswered, road.session.get(),
                         [&heard](qint64, bool ok, const QString &reason) { heard = ok ? QStringLiteral("ok") : reason; });
        const bool you = waitFor([&] { return youRows() > 0; });
        if (!you) {
            QStringList lines;
            for (const Transmission &t : road->myRadio())
                lines.append(t.speaker + QLatin1Char(' ') + t.sectorId + QLatin1Char(' ') + QString::number(t.worldTimeSec));
            qWarning() << heard << road->mineSinceSec().value_or(-1) << road->mySectorIds() << lines;
        }
        QVERIFY(you);
        for (QWidget *row : radio.rows()) {
            const QString who = row->findChild<QLabel *>(QStringLiteral("radioSpeaker"))->text();
            QVERIFY2(who == u"YOU" || !who.isEmpty(), "every line says who spoke");
        }
        QVERIFY(grabTo(radio, QStringLiteral("standin-radio-log"), QSize(360, 640)));

        // A neighbour points an aircraft out: the card shows; approving it answers the engine.
        MessagesPanel messages(*road.session, std::nullopt, {});
        road->setSimSpeed(8);
        QVERIFY(waitFor([&] { return !messages.pendingAsks().isEmpty(); }, 90000));
        road->setSimSpeed(1);
        QCOMPARE(messages.findChildren<QWidget *>(QStringLiteral("askCard")).size(), 1);
        QVERIFY(grabTo(messages, QStringLiteral("standin-messages-panel"), QSize(380, 720)));
        const qint64 asked = *messages.pendingAsks().first().requestId;
        messages.findChild<QWidget *>(QStringLiteral("askCard"))->findChild<QPushButton *>(QStringLiteral("approve"))->click();
        QVERIFY(waitFor([&] { return messages.pendingAsks().isEmpty(); }));
        QVERIFY(messages.findChildren<QWidget *>(QStringLiteral("askCard")).isEmpty());
        bool answered = false;
        for (const Messages::Entry &e : road->messages().log())
            answered = answered || (e.requestId == asked && e.outcome == u"answered");
        QVERIFY(answered);
    }
};

QTEST_MAIN(TestPanelsStandIn)
#include "tst_panels_standin.moc"
