// The radio voice end to end over the real core script and the local engine: at the busiest
// position with the relief over, a typed heading for one of the player's aircraft brings the
// pilot's readback, spoken by the system synthesizer, out of the radio chain in the radio
// band; giving the position back silences the radio.
#include "NotingVoice.h"
#include "VoiceTestKit.h"

#include "engine/SessionRoadKit.h"
#include "voice/AppleVoice.h"
#include "voice/Biquad.h"
#include "voice/EspeakSynth.h"
#include "voice/HostedVoice.h"
#include "voice/OfflineOutput.h"
#include "voice/RadioVoiceDispatcher.h"

#include <QTimer>

using namespace voicekit;

namespace {

double bandShare(const std::vector<float> &x, size_t from, Biquad filter)
{
    double all = 0, kept = 0;
    for (size_t i = from; i < x.size(); ++i) {
        const float y = filter.process(x[i]);
        all += double(x[i]) * x[i];
        kept += double(y) * y;
    }
    return all > 0 ? kept / all : 0;
}
} // namespace

class TestRadioVoiceStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!runtimeBuilt())
            QSKIP("The core script and local engine are not built.");
        if (EspeakSynth::instance().voices().isEmpty())
            QSKIP("The speech synthesizer's data is not installed.");
    }

    void readbackIsHeardAndGivingBackSilences()
    {
        auto *output = new OfflineOutput;
        RadioAudio audio{std::unique_ptr<RadioOutput>(output)};
        NotingVoice *noting = nullptr;
        RadioVoiceDispatcher *voice = nullptr;
        Road road([&](SessionParts &p) {
            AppSettings *settings = p.appSettings;
            p.radioVoice = [&, settings](CoreRuntime &core) -> RadioVoice * {
                RadioVoiceDispatcher::Engines e;
                e.hosted = std::make_unique<HostedVoice>();
                auto n = std::make_unique<NotingVoice>();
                noting = n.get();
                e.apple = std::move(n);
                voice = new RadioVoiceDispatcher(core, audio, *settings, std::move(e));
                return voice;
            };
        });
        QVERIFY(voice);
        // The "device": pulls the mix in real time.
        QTimer device;
        device.setTimerType(Qt::PreciseTimer);
        connect(&device, &QTimer::timeout, &device, [&] { output->render(882); });
        device.start(20);

        road->loadCatalog();
        road->startThisMac();
        QVERIFY(road.live(60000));
        const std::optional<OpenPosition> position = road.busiestPosition();
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));
        // One of the player's flying aircraft, taken from the relieved controller.
        std::optional<AircraftState> target;
        QVERIFY(waitFor([&] {
            target = road.oneOfMine();
            return target && target->iasKts > 60;
        }));
        road->sendCoordinate(QJsonObject{{QStringLiteral("takeAircraft"), target->callsign}});
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft())
                if (a.id == target->id && a.inheritedBy.isEmpty() && road->mySectorIds().contains(a.ownerSectorId)) {
                    target = a;
                    return true;
                }
            return false;
        }));
        const QString heard = target->callsign + QStringLiteral(": ");
        const qsizetype before = noting->voiced.size();
        std::optional<QString> problem = QStringLiteral("no answer");
        bool answered = false;
        road->runTypedCommand(target->callsign + QStringLiteral(" l180"), *target, [&](std::optional<QString> p) {
            problem = p;
            answered = true;
        });
        QVERIFY(waitFor([&] { return answered; }));
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));

        // The readback is voiced and played out.
        const bool voiced = waitFor([&] {
            for (qsizetype i = before; i < noting->voiced.size(); ++i)
                if (noting->voiced[i].startsWith(heard))
                    return true;
            return false;
        }, 60000);
        if (!voiced) {
            for (const Transmission &t : road->myRadio())
                qWarning() << "heard on frequency:" << t.speaker << t.callsign << t.text;
            qWarning() << "messages:" << road.messages;
            qWarning() << "voiced:" << noting->voiced << "speaking" << voice->speaking() << voice->queuedTexts();
        }
        QVERIFY(voiced);
        const size_t from = output->rendered.size();
        QVERIFY(waitFor([&] { return output->rendered.size() > from + 44100; }));
        QVERIFY(energy(output->rendered.data() + from, 44100) > 1.0);
        // Its energy lies in the radio band: little below 250 Hz or above 4 kHz.
        QVERIFY(bandShare(output->rendered, from, Biquad::lowPass(250, AudioBuffer::radioRate)) < 0.1);
        QVERIFY(bandShare(output->rendered, from, Biquad::highPass(4000, AudioBuffer::radioRate)) < 0.1);

        // Giving the position back: the radio falls silent and stays so.
        road->send(ClientMessage::release(position->id));
        QVERIFY(waitFor([&] { return road->mySectorIds().isEmpty(); }));
        QVERIFY(!voice->speaking());
        QTest::qWait(300);
        const size_t after = output->rendered.size();
        QTest::qWait(2500);
        QVERIFY(output->rendered.size() > after + 44100);
        QVERIFY(energy(output->rendered.data() + after, qsizetype(output->rendered.size() - after)) < 1e-6);
        QVERIFY(!audio.mixer().hissOn());
    }
};

QTEST_MAIN(TestRadioVoiceStandIn)
#include "tst_radiovoice_standin.moc"
