// The radio voice end to end over the real core script and the local engine: at the busiest
// position with the relief over, a typed heading for one of the player's aircraft brings the
// pilot's readback, spoken by the system synthesizer, out of the radio chain in the radio
// band; giving the position back silences the radio.
#include "RadioRoad.h"
#include "VoiceTestKit.h"

#include "engine/SessionRoadKit.h"
#include "voice/EspeakSynth.h"

using namespace voicekit;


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
            return target && flying(*target);
        }));
        QVERIFY(road.takeFromRelieved(*target));
        const QString heard = target->callsign + QStringLiteral(": ");
        const qsizetype playedBefore = radio.played.size();
        std::optional<QString> problem = QStringLiteral("no answer");
        bool answered = false;
        road->runTypedCommand(target->callsign + QStringLiteral(" l180"), *target, [&](std::optional<QString> p) {
            problem = p;
            answered = true;
        });
        QVERIFY(waitFor([&] { return answered; }));
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));

        // The readback is voiced and played out.
        std::optional<RadioRoad::Played> readback;
        const bool voiced = waitFor([&] {
            for (qsizetype i = playedBefore; i < radio.played.size(); ++i)
                if (radio.played[i].noted.startsWith(heard))
                    readback = radio.played[i];
            return readback.has_value();
        }, 60000);
        if (!voiced) {
            for (const Transmission &t : road->myRadio())
                qWarning() << "heard on frequency:" << t.speaker << t.callsign << t.text;
            qWarning() << "messages:" << road.messages;
            qWarning() << "voiced:" << radio.noting->voiced << "speaking" << radio.voice->speaking() << radio.voice->queuedTexts();
        }
        QVERIFY(voiced);
        // The whole line, from its first sample.
        const size_t from = readback->start, count = readback->frames;
        QVERIFY2(count > size_t(AudioBuffer::radioRate / 2), "a readback lasts longer than half a second");
        const std::vector<float> &rendered = radio.output->rendered;
        QVERIFY(waitFor([&] { return rendered.size() >= from + count; }, 30000));
        QVERIFY(energy(rendered.data() + from, qsizetype(count)) > 1.0);
        // Its energy lies in the radio band: little below 250 Hz or above 4 kHz, and the chain
        // took out most of what the synthesized voice had below the band.
        const float *line = rendered.data() + from;
        const double low = spectralShare(line, qsizetype(count), 0, 250);
        const double high = spectralShare(line, qsizetype(count), 4000, AudioBuffer::radioRate);
        const double voiceLow = spectralShare(readback->audio.data(), readback->audio.frames(), 0, 250);
        QVERIFY2(low < 0.1, qPrintable(QStringLiteral("%1 of the energy below 250 Hz").arg(low)));
        QVERIFY2(high < 0.1, qPrintable(QStringLiteral("%1 of the energy above 4 kHz").arg(high)));
        QVERIFY2(low < voiceLow / 2, qPrintable(QStringLiteral("%1 below 250 Hz, the voice had %2").arg(low).arg(voiceLow)));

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
