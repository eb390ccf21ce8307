// The radio voice end to end over the real core script and the local engine: at the busiest
// position with the relief over, a typed heading for one of the player's aircraft brings the
// pilot's readback, spoken by the system synthesizer, out of the radio chain in the radio
// band; giving the position back silences the radio.
#include "RadioRoad.h"
#include "VoiceTestKit.h"

#include "engine/SessionRoadKit.h"
#include "voice/Biquad.h"
#include "voice/EspeakSynth.h"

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
        RadioRoad radio;
        Road road([&](SessionParts &p) { radio.install(p); });
        QVERIFY(radio.voice);
        radio.startDevice();

        const std::optional<OpenPosition> position = road.seatedAtTheBusiest();
        QVERIFY(position);
        // One of the player's flying aircraft, taken from the relieved controller.
        std::optional<AircraftState> target;
        QVERIFY(waitFor([&] {
            target = road.oneOfMine();
            return target && target->iasKts > 60;
        }));
        QVERIFY(road.takeFromRelieved(*target));
        const QString heard = target->callsign + QStringLiteral(": ");
        const qsizetype before = radio.noting->voiced.size();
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
            for (qsizetype i = before; i < radio.noting->voiced.size(); ++i)
                if (radio.noting->voiced[i].startsWith(heard))
                    return true;
            return false;
        }, 60000);
        if (!voiced) {
            for (const Transmission &t : road->myRadio())
                qWarning() << "heard on frequency:" << t.speaker << t.callsign << t.text;
            qWarning() << "messages:" << road.messages;
            qWarning() << "voiced:" << radio.noting->voiced << "speaking" << radio.voice->speaking() << radio.voice->queuedTexts();
        }
        QVERIFY(voiced);
        const std::vector<float> &rendered = radio.output->rendered;
        const size_t from = rendered.size();
        QVERIFY(waitFor([&] { return rendered.size() > from + 44100; }));
        QVERIFY(energy(rendered.data() + from, 44100) > 1.0);
        // Its energy lies in the radio band: little below 250 Hz or above 4 kHz.
        QVERIFY(bandShare(rendered, from, Biquad::lowPass(250, AudioBuffer::radioRate)) < 0.1);
        QVERIFY(bandShare(rendered, from, Biquad::highPass(4000, AudioBuffer::radioRate)) < 0.1);

        // Giving the position back: the radio falls silent and stays so.
        road->send(ClientMessage::release(position->id));
        QVERIFY(waitFor([&] { return road->mySectorIds().isEmpty(); }));
        QVERIFY(!radio.voice->speaking());
        QTest::qWait(300);
        const size_t after = rendered.size();
        QTest::qWait(2500);
        QVERIFY(rendered.size() > after + 44100);
        QVERIFY(energy(rendered.data() + after, qsizetype(rendered.size() - after)) < 1e-6);
        QVERIFY(!radio.audio.mixer().hissOn());
    }
};

QTEST_MAIN(TestRadioVoiceStandIn)
#include "tst_radiovoice_standin.moc"
