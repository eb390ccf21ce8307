/*
 * Checks the radio's sound processing without a sound card: first the pure buffer functions
 * (noise, saturation, conversion, joining, decoding), then whole lines played through a
 * RadioAudio. In the chain tests playLine starts a line, the test pulls the mix with render and
 * reads the samples from rendered, and delayed work waits in a held schedule until runAll. So a
 * test decides when samples flow and when a line's tail ends, with no real time passing. The later
 * tests run RadioRender over whole lines and measure peaks, flat tops and silent gaps.
 */
#include "VoiceTestKit.h"

#include "voice/AppleVoice.h"
#include "voice/EspeakSynth.h"
#include "voice/HearBench.h"
#include "voice/OfflineOutput.h"
#include "voice/WavFileCapture.h"
#include "voice/RadioAudio.h"
#include "voice/RadioMixer.h"
#include "voice/RadioRender.h"

#include <atomic>
#include <thread>

#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

using namespace voicekit;

namespace {
// A WAV file in memory, mono int16.
QByteArray wavBytes(const AudioBuffer &b)
{
    // Builds the 44-byte header and then the samples. The integers are copied in the host's byte
    // order, which is what WAV wants on a little-endian machine.
    QByteArray out;
    auto u32 = [&](quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    // Two bytes for each mono frame: 2205 frames give 4410 bytes of data.
    const quint32 data = quint32(b.frames() * 2);
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make the 36.
    u32(36 + data);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(b.sampleRate()));
    u32(quint32(b.sampleRate() * 2));
    u16(2);
    u16(16);
    out.append("data");
    u32(data);
    // Samples must lie within -1 to 1, since the cast to 16 bits doesn't clamp. 0.5 becomes
    // 16383.5 and is rounded to 16384.
    for (qsizetype i = 0; i < b.frames(); ++i)
        u16(quint16(qint16(std::lround(b.data()[i] * 32767))));
    return out;
}

// A RadioAudio wired to an output and a schedule that the test drives by hand. The order of the
// members matters: audio is built from the two above it, and is destroyed before the schedule
// whose function it was given.
struct Chain
{
    HeldSchedule schedule;
    // Handed to audio's unique_ptr below, so it is not deleted here. The raw pointer is kept to
    // let tests render, fail or refuse.
    OfflineOutput *output = new OfflineOutput;
    RadioAudio audio{std::unique_ptr<RadioOutput>(output), schedule.function()};
};
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a chain build a new one for every row, so no volume,
// pending tail or output state carries over.
class TestRadioAudio : public QObject
{
    Q_OBJECT
private slots:
    void noise()
    {
        // The noise must be repeatable: two calls give the same samples, and the first one is
        // pinned to a value, so a change of generator or seed shows up here. One second is 44100
        // frames, zero seconds an empty buffer, and the range includes -1 but not 1.
        const AudioBuffer a = RadioAudio::makeNoise(1.0);
        const AudioBuffer b = RadioAudio::makeNoise(1.0);
        QCOMPARE(a.frames(), 44100);
        QCOMPARE(a.data()[0], -0.4780017f);
        QVERIFY(std::equal(a.data(), a.data() + a.frames(), b.data()));
        QCOMPARE(RadioAudio::makeNoise(0.0).frames(), 0);
        for (qsizetype i = 0; i < a.frames(); ++i)
            QVERIFY(a.data()[i] >= -1.0f && a.data()[i] < 1.0f);
    }

    void saturate_data()
    {
        // The rows pin the ends and the middle of the curve: full scale comes out at the level
        // passed as the last argument, 0.7, with its sign kept, and silence stays silence.
        QTest::addColumn<float>("in");
        QTest::addColumn<float>("out");
        QTest::newRow("full scale") << 1.0f << 0.7f;
        QTest::newRow("negative full scale") << -1.0f << -0.7f;
        QTest::newRow("silence") << 0.0f << 0.0f;
    }
    void saturate()
    {
        QFETCH(float, in);
        QFETCH(float, out);
        const AudioBuffer b = AudioBuffer::fromFloat(&in, 1, AudioBuffer::radioRate);
        const AudioBuffer s = RadioAudio::vhfSaturate(b, 2.4f, 0.7f);
        // The result needs storage of its own. Were it shared, shaping the samples would also
        // change the caller's line, which the last check looks for.
        QVERIFY(!s.sharesWith(b));
        QVERIFY(std::abs(s.data()[0] - out) < 1e-6f);
        QCOMPARE(b.data()[0], in); // the synthesized line is left as it was
    }
    void saturateEmpty()
    {
        // Empty is not the same as null: a line of no frames gives a valid buffer of no frames,
        // still separate from the input.
        const AudioBuffer empty(AudioBuffer::radioRate, 1, 0);
        const AudioBuffer s = RadioAudio::vhfSaturate(empty, 2.4f, 0.7f);
        QCOMPARE(s.frames(), 0);
        QVERIFY(!s.isNull());
        QVERIFY(!s.sharesWith(empty));
    }

    void convert_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("framesOut");
        // The capacity is the converted length plus 1024 frames of room. 1000 frames at 22050 Hz
        // become 2000, so 3024; 4800 frames at 48000 Hz become 4800 * 44100 / 48000 = 4410, so
        // 5434. Channels don't count, as the lengths are in frames.
        QTest::newRow("speech synth rate") << 22050 << 1 << 1000 << 3024 << 2000;
        QTest::newRow("stereo at the radio rate") << 44100 << 2 << 500 << 1524 << 500;
        QTest::newRow("wide band") << 48000 << 1 << 4800 << 5434 << 4410;
    }
    void convert()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(int, capacity);
        QFETCH(int, framesOut);
        AudioBuffer in(rate, channels, frames);
        // The constructor's third argument only reserves room; the buffer holds no frames until
        // this call.
        in.setFrames(frames);
        const auto out = RadioAudio::convert(in);
        QVERIFY(out);
        QVERIFY(out->isRadioFormat());
        QCOMPARE(out->capacity(), capacity);
        // The capacity is exact, but a resampler may round or hold back a frame at the ends, so
        // the length may be off by two.
        QVERIFY2(std::abs(out->frames() - framesOut) <= 2, qPrintable(QString::number(out->frames())));
    }
    void convertKeepsRadioFormatAndRefusesNothing()
    {
        const AudioBuffer radio = sine(440, 0.01);
        const auto same = RadioAudio::convert(radio);
        // A line already in the radio's format is passed through with the same storage, not
        // copied. A null buffer or a rate of 0 gives no result.
        QVERIFY(same && same->sharesWith(radio));
        QVERIFY(!RadioAudio::convert(AudioBuffer()));
        QVERIFY(!RadioAudio::convert(AudioBuffer(0, 1, 10)));
    }

    void join()
    {
        QVERIFY(!RadioAudio::join({}));
        // Room for 5 frames is not 5 frames: neither buffer has had its length set, so there is
        // nothing to join and the result is empty, as for an empty list.
        QVERIFY(!RadioAudio::join({AudioBuffer(AudioBuffer::radioRate, 1, 0), AudioBuffer(AudioBuffer::radioRate, 1, 5)}));
        const float a[] = {1, 2}, b[] = {3};
        // The null buffer in the middle is skipped and doesn't spoil the join: 2 + 0 + 1 gives 3
        // frames, and the sample at index 2 is the first of the last buffer.
        const auto j = RadioAudio::join({AudioBuffer::fromFloat(a, 2, 44100), AudioBuffer(), AudioBuffer::fromFloat(b, 1, 44100)});
        QVERIFY(j);
        QCOMPARE(j->frames(), 3);
        QCOMPARE(j->data()[2], 3.0f);
    }

    void fromFile()
    {
        // 0.1 s at 22050 Hz is 2205 frames, which the conversion to the radio rate doubles to
        // 4410. The level is taken over frames 500 to 3500, clear of the resampler's edges, and
        // must still be the 0.5 that was written.
        const auto ok = RadioAudio::bufferFromFile(wavBytes(sine(500, 0.1, 0.5f, 22050)), QStringLiteral("wav"));
        QVERIFY(ok);
        QVERIFY(ok->isRadioFormat());
        QVERIFY(std::abs(ok->frames() - 4410) <= 2);
        QVERIFY(std::abs(levelAt(ok->data() + 500, 3000, 500) - 0.5) < 0.02);

        // The length is given because the text holds zero bytes, at which a plain C string would
        // end.
        const QByteArray junk("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24);
        QVERIFY(!RadioAudio::bufferFromFile(junk, QStringLiteral("wav")));
        QVERIFY(!RadioAudio::bufferFromFile(QByteArray(), QStringLiteral("wav")));
        QByteArray cut = wavBytes(sine(500, 0.1, 0.5f, 22050));
        cut.truncate(60); // header promises more than is there
        const auto shortFile = RadioAudio::bufferFromFile(cut, QStringLiteral("wav"));
        // 60 bytes are the 44 of the header and 8 whole samples, about 16 frames after conversion.
        // Refusing the file and returning what is there are both accepted; a buffer of the
        // promised length is not.
        QVERIFY(!shortFile || shortFile->frames() < 40);
    }

    void hissRule()
    {
        Chain c;
        c.audio.setVolume(0.5f);
        // The hiss follows the volume at a twentieth: 0.5 * 0.05 = 0.025. It is zero while the
        // effect is off, and comes back with the effect without the volume being set again.
        QCOMPARE(c.audio.hissVolume(), 0.025f);
        c.audio.setVhfEffect(false);
        QCOMPARE(c.audio.hissVolume(), 0.0f);
        c.audio.setVhfEffect(true);
        QCOMPARE(c.audio.hissVolume(), 0.025f);
    }

    // The voice filter measured on sines played through the whole chain.
    void voiceBand_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<bool>("vhf");
        QTest::addColumn<double>("lowDb");
        QTest::addColumn<double>("highDb");
        // The limits are the gain from the filter's input to the output, in dB. 4 to 5 dB is a
        // factor of about 1.58 to 1.78; a lower limit of -99 leaves that side open in practice.
        QTest::newRow("presence lift") << 1800.0 << true << 4.0 << 5.0;
        QTest::newRow("hum below the band") << 100.0 << true << -99.0 << -15.0;
        QTest::newRow("hiss above the band") << 8000.0 << true << -99.0 << -15.0;
        QTest::newRow("1800 Hz flat without the effect") << 1800.0 << false << -0.1 << 0.1;
        QTest::newRow("100 Hz flat without the effect") << 100.0 << false << -0.1 << 0.1;
    }
    void voiceBand()
    {
        QFETCH(double, hz);
        QFETCH(bool, vhf);
        QFETCH(double, lowDb);
        QFETCH(double, highDb);
        Chain c;
        c.audio.setVhfEffect(vhf);
        const AudioBuffer line = sine(hz, 0.5, 0.1f);
        bool done = false;
        c.audio.playLine(line, [&] { done = true; });
        c.output->render(line.frames());
        // The level that went into the filter: the saturated line with the effect, else the line
        // at its plain level.
        const AudioBuffer in = vhf ? RadioAudio::vhfSaturate(line, 2.4f, RadioMixer::vhfLevel) : line;
        // 4410 frames are 0.1 s of the 0.5 s line, which leaves 17640 to measure.
        const qsizetype skip = 4410; // let the filters settle
        const qsizetype n = line.frames() - skip;
        // Output level over input level at the tested frequency. Without the effect the line is
        // scaled by plainLevel on its way in, so that factor is divided out; with it, the level is
        // already in the saturated copy.
        const double gain = levelAt(c.output->rendered.data() + skip, n, hz)
            / (levelAt(in.data() + skip, n, hz) * (vhf ? 1.0 : RadioMixer::plainLevel));
        QVERIFY2(db(gain) >= lowDb && db(gain) <= highDb, qPrintable(QString::number(db(gain))));
        // The callback goes through the held schedule, which is not run here, so it can't have
        // been called.
        QVERIFY(!done);
    }

    void doneAfterTheTail()
    {
        Chain c;
        int done = 0;
        c.audio.playLine(sine(440, 0.1), [&] { ++done; });
        QVERIFY(c.audio.mixer().hissOn());
        // 256 frames past the line's 4410, so that the mix runs beyond its end.
        c.output->render(4410 + 256);
        // QTRY keeps the event loop turning, so the end of the line may be reported through a
        // queued call.
        QTRY_COMPARE(c.schedule.items.size(), 1);
        QCOMPARE(c.schedule.items.first().delay, std::chrono::milliseconds(120));
        QCOMPARE(done, 0);
        QVERIFY(c.audio.mixer().hissOn()); // the hiss outlasts the voice
        c.schedule.runAll();
        QCOMPARE(done, 1);
        QVERIFY(!c.audio.mixer().hissOn());
    }

    // Without an output every line tries again and ends at once; the reason is told once, not
    // on every line, and again only when it changes or the output was up in between.
    void doneAtOnceWithoutOutput()
    {
        Chain c;
        QStringList printed;
        c.audio.print = [&](const QString &line) { printed.append(line); };
        c.output->refuseWith = QStringLiteral("no device");
        int done = 0;
        c.audio.playLine(sine(440, 0.1), [&] { ++done; });
        // The callback has run by the time playLine returns, with no runAll: a caller that waits
        // for one line before the next never hangs on a missing device.
        QCOMPARE(done, 1);
        QVERIFY(!c.audio.started());
        c.audio.playLine(sine(440, 0.1), [&] { ++done; });
        c.audio.playLine(sine(440, 0.1), [&] { ++done; });
        QCOMPARE(c.output->starts, 3); // every line tries again
        QCOMPARE(done, 3);
        QCOMPARE(printed, QStringList{QStringLiteral("[radio] audio engine didn't start: no device")});

        c.output->refuseWith = QStringLiteral("device busy");
        c.audio.playLine(sine(440, 0.1), [&] { ++done; });
        QCOMPARE(printed.size(), 2);
        QCOMPARE(printed.last(), QStringLiteral("[radio] audio engine didn't start: device busy"));

        // A successful start makes the remembered reason stale. That is why "device busy" is
        // printed again below, though it was also the last refusal told.
        c.output->refuseWith.reset();
        c.audio.playLine(sine(440, 0.1), [&] { ++done; });
        QVERIFY(c.audio.started());
        c.output->fail(QStringLiteral("device unplugged"));
        c.output->refuseWith = QStringLiteral("device busy");
        c.audio.playLine(sine(440, 0.1), [&] { ++done; });
        QCOMPARE(printed.mid(2), (QStringList{QStringLiteral("[radio] audio output stopped: device unplugged"),
                                              QStringLiteral("[radio] audio engine didn't start: device busy")}));
    }

    // An output that stops on its own is started again by the next line.
    void outputLostThenNextLinePlays()
    {
        Chain c;
        int first = 0, second = 0;
        c.audio.playLine(sine(440, 1.0), [&] { ++first; });
        c.output->render(1024);
        c.output->fail(QStringLiteral("device unplugged"));
        QVERIFY(!c.audio.started());
        // The failure cuts the line after 1024 of its 44100 frames, yet its callback still comes,
        // once, through the schedule.
        c.schedule.runAll();
        QCOMPARE(first, 1);
        c.output->rendered.clear();
        c.audio.playLine(sine(440, 0.1), [&] { ++second; });
        // One start for each line; the second is the restart after the loss.
        QCOMPARE(c.output->starts, 2);
        c.output->render(2048);
        QVERIFY(energy(c.output->rendered.data(), 2048) > 1.0);
    }

    void stopPlayersEndsLineAndHiss()
    {
        Chain c;
        int done = 0;
        c.audio.playLine(sine(440, 1.0), [&] { ++done; });
        c.output->render(512);
        c.audio.stopPlayers();
        QVERIFY(!c.audio.mixer().hissOn());
        c.output->rendered.clear();
        // The filters still ring for a moment after the voice is gone, so the first 2048 frames
        // are left out and the silence is measured on the rest.
        c.output->render(4096); // past the filters' ringing
        QVERIFY(energy(c.output->rendered.data() + 2048, 2048) < 1e-6);
        QCOMPARE(done, 0);
        c.schedule.runAll();
        QCOMPARE(done, 1); // still told, after the tail
    }

    // A loud line never reaches full scale: the presence lift after the saturation is held
    // under the ceiling, a little below -1 dBFS.
    void loudLineStaysUnderTheCeiling_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("vhf");
        QTest::addColumn<float>("volume");
        QTest::newRow("system voice at full scale") << "voice" << true << 1.0f;
        QTest::newRow("full-scale square in the presence band") << "square" << true << 1.0f;
        QTest::newRow("full-scale square without the effect") << "square" << false << 1.0f;
        QTest::newRow("system voice, volume past full") << "voice" << true << 1.5f;
    }
    void loudLineStaysUnderTheCeiling()
    {
        QFETCH(QString, what);
        QFETCH(bool, vhf);
        QFETCH(float, volume);
        AudioBuffer line;
        if (what == QLatin1String("voice")) {
            const auto spoken = RadioRender::speak(QStringLiteral("american twelve thirty four, descend and maintain five thousand"));
            if (!spoken)
                QSKIP("The speech synthesizer is not available.");
            line = *spoken;
            // Scales the speech so that its loudest sample is exactly 1. The check for a peak
            // above 0 must come first, as it guards the division.
            float peak = 0;
            for (qsizetype i = 0; i < line.frames(); ++i)
                peak = std::max(peak, std::abs(line.data()[i]));
            QVERIFY(peak > 0);
            for (qsizetype i = 0; i < line.frames(); ++i)
                line.data()[i] /= peak;
        } else {
            line = sine(1800, 0.5, 1.0f);
            // Keeps just the sign of the sine. A sample of exactly 0 counts as positive, so every
            // sample is at full scale.
            for (qsizetype i = 0; i < line.frames(); ++i)
                line.data()[i] = line.data()[i] >= 0 ? 1.0f : -1.0f;
        }
        RadioRender::Options o;
        o.vhf = vhf;
        o.volume = volume;
        const std::vector<float> out = RadioRender::render(line, o);
        float peak = 0;
        qsizetype fullScale = 0;
        for (float x : out) {
            peak = std::max(peak, std::abs(x));
            fullScale += std::abs(x) >= 0.9999f;
        }
        // -1 dBFS is a peak of about 0.891. A silent output would pass here, since the logarithm
        // of 0 is minus infinity; the last check is there to catch it.
        QVERIFY2(20 * std::log10(peak) < -1.0, qPrintable(QString::number(20 * std::log10(peak))));
        QCOMPARE(fullScale, 0);
        QVERIFY(peak > 0.5f); // held down, not silenced
    }

    // Ordinary lines in the voices the radio speaks with, at the default settings: the chain's
    // gains leave them under the limiter (no flattened tops) and under -1 dBFS.
    void ordinaryLinesKeepTheirHeadroom_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("seed");
        QTest::newRow("controller") << "American twelve thirty four, descend and maintain five thousand" << "controller" << "a";
        QTest::newRow("pilot, low voice") << "Descend and maintain five thousand, American twelve thirty four" << "pilot" << "b";
        QTest::newRow("pilot, high voice") << "Runway two four right, cleared to land, Southwest five twenty two" << "pilot"
                                           << "SWA522";
        QTest::newRow("pilot, fast") << "Turn left heading one eight zero, reduce speed to two one zero, Delta eighty eight"
                                     << "pilot" << "DAL88";
        QTest::newRow("controller, numbers") << "United nineteen sixty, contact SoCal Approach one two four point three"
                                             << "controller" << "UAL1960";
        QTest::newRow("pilot, short") << "Wilco" << "pilot" << "N422KA";
    }
    void ordinaryLinesKeepTheirHeadroom()
    {
        QFETCH(QString, text);
        QFETCH(QString, speaker);
        QFETCH(QString, seed);
        if (EspeakSynth::instance().voices().isEmpty())
            QSKIP("The speech synthesizer is not available.");
        AppleVoice voice;
        std::optional<AudioBuffer> line;
        // Kept apart from the line because an answer may also be an empty one. The wait then ends
        // at once and the check after it fails, rather than running into the 30 s limit.
        bool answered = false;
        voice.voice(VoiceLine{text, text, speaker, seed, 1.0}, [&](std::optional<AudioBuffer> b) {
            line = std::move(b);
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QVERIFY(line && line->frames() > 0);
        const std::vector<float> out = RadioRender::render(*line);
        float peak = 0;
        // Counts neighbours of exactly equal size above 0.5. Speech hardly ever gives two such
        // samples in a row, while a clamp gives runs of them.
        qsizetype flat = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const float a = std::abs(out[i]);
            peak = std::max(peak, a);
            // A top held flat: neighbours at one level, high up (the limiter's doing).
            if (i > 0 && a > 0.5f && a == std::abs(out[i - 1]))
                ++flat;
        }
        QVERIFY2(20 * std::log10(peak) < -1.0, qPrintable(QString::number(20 * std::log10(peak))));
        QVERIFY2(peak < RadioMixer::ceiling, qPrintable(QString::number(peak)));
        QCOMPARE(flat, 0);
        QVERIFY(peak > 0.2f); // still a line worth hearing
    }

    // A talk cuts a line short (the key goes down), a capture runs and stops, and the next line
    // plays while the cut line's tail is still pending, or after it ran: its speech, pauses
    // between words included, comes out without a silent stretch.
    void lineAfterATalkHasNoGaps_data()
    {
        QTest::addColumn<bool>("tailFirst");
        QTest::newRow("the cut line's tail runs before") << true;
        QTest::newRow("the cut line's tail runs during") << false;
    }
    void lineAfterATalkHasNoGaps()
    {
        QFETCH(bool, tailFirst);
        const auto spoken = RadioRender::speak(QStringLiteral("descend and maintain five thousand, american twelve thirty four"));
        if (!spoken)
            QSKIP("The speech synthesizer is not available.");
        Chain c;
        c.audio.playLine(*spoken, {});
        c.output->render(8192);
        c.audio.stopPlayers(); // the talk key goes down
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("said.wav"));
        QVERIFY(HearBench::writeWav(clip, std::vector<float>(size_t(AudioBuffer::radioRate / 2), 0.01f), AudioBuffer::radioRate));
        WavFileCapture capture(clip, false);
        // Atomic because the capture may deliver its frames from another thread while the test
        // waits on the count.
        std::atomic<qint64> heard{0};
        QVERIFY(capture.start([&](const float *, int frames) { heard += frames; }, {}).has_value());
        QTRY_VERIFY(heard.load() > 0);
        capture.stop();
        // The cut line's tail is still held in the schedule. Run here, it ends before the next
        // line starts; run after the first 2048 frames below, it must not stop the new line or its
        // hiss.
        if (tailFirst)
            c.schedule.runAll();
        c.output->rendered.clear();
        c.audio.playLine(*spoken, {});
        c.output->render(2048);
        if (!tailFirst)
            c.schedule.runAll();
        while (qsizetype(c.output->rendered.size()) < spoken->frames())
            c.output->render(512);
        // The effect is on by default, so hiss fills the pauses between words and a silent run
        // means a hole in the mix. The limit of 5 ms is 44100 * 5 / 1000 = 220 frames.
        const qsizetype gap = RadioRender::longestGap(c.output->rendered, 64, spoken->frames() - 64);
        QVERIFY2(gap <= AudioBuffer::radioRate * 5 / 1000, qPrintable(QString::number(gap)));
    }

    // The mix pulled as a sound card pulls it, from a thread of its own, while every core is
    // kept busy and the main thread keeps changing the chain's settings: the line comes out
    // whole, without a silent gap.
    void renderUnderLoadHasNoGaps()
    {
        std::atomic<bool> stop{false};
        std::vector<std::thread> burners;
        // hardware_concurrency may return 0 when the count isn't known, so at least two threads
        // are started.
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            burners.emplace_back([&] {
                // volatile keeps the compiler from dropping a loop whose result is never used.
                volatile double x = 1;
                while (!stop.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
        const AudioBuffer line = sine(440, 2.0, 0.5f);
        std::vector<float> out;
        std::atomic<bool> rendered{false};
        RadioRender::Options o;
        o.vhf = false; // no hiss: a gap in the voice shows as silence
        // Gives up the processor between pulls, which lets the busy threads in at the points where
        // a late pull would hurt.
        o.betweenPulls = [] { std::this_thread::yield(); };
        std::thread device([&] {
            out = RadioRender::render(line, o);
            rendered = true;
        });
        // Meanwhile the main thread works the shared settings and the mixer's lock.
        RadioMixer other;
        while (!rendered.load()) {
            other.play(line, 1);
            other.stopVoice();
            QCoreApplication::processEvents();
        }
        // The join makes the samples in out ready to read here. The busy threads are stopped only
        // afterwards, so the load lasts for the whole render. The check comes last because a
        // failed one returns from the test, and destroying a thread that isn't joined ends the
        // program.
        device.join();
        stop = true;
        for (std::thread &t : burners)
            t.join();
        // Skip the filter's first moments and the ends of the sine (its zero crossings are
        // single samples, far under 5 ms).
        const qsizetype gap = RadioRender::longestGap(out, 64, line.frames() - 64);
        QVERIFY2(gap <= AudioBuffer::radioRate * 5 / 1000, qPrintable(QString::number(gap)));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed but the event loop that the
// QTRY checks rely on is there.
QTEST_GUILESS_MAIN(TestRadioAudio)
#include "tst_radioaudio.moc"
