// The radio through the sound card as the program plays it: a line that starts the moment a
// microphone capture stops (the talk key let go) comes out of the card whole. The card is a
// sound server's: the one the session has, else a private one with a silent output and a
// microphone, when the server is installed. What the card played is read back from the
// output's monitor. A line cut by the talk key goes quiet at once, not after the card's queue.
#include "voice/AudioBuffer.h"
#include "voice/MicrophoneCapture.h"
#include "voice/RadioAudio.h"
#include "voice/RadioRender.h"
#include "voice/SinkOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

class TestRadioSink : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_ownServer = false;

private slots:
    void initTestCase()
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (qEnvironmentVariableIsSet("PULSE_SERVER") || server.isEmpty())
            return;
        // Before anything asks for a sound device.
        const QString runtime = m_dir.filePath(QStringLiteral("rt"));
        QDir().mkpath(runtime);
        QFile config(m_dir.filePath(QStringLiteral("radio.pa")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n"
                                    "load-module module-null-sink sink_name=radio format=float32le rate=44100 channels=2 channel_map=left,right\n"
                                    "load-module module-null-sink sink_name=mic\n"
                                    "load-module module-remap-source source_name=vmic master=mic.monitor\n"
                                    "set-default-sink radio\nset-default-source vmic\n")
                         .arg(runtime)
                         .toUtf8());
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
        m_server.setProcessEnvironment(env);
        m_server.start(server, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                QStringLiteral("--system=false"), QStringLiteral("-n"), QStringLiteral("-F"), config.fileName()});
        if (!m_server.waitForStarted() || !QTest::qWaitFor([&] { return QFileInfo::exists(runtime + QStringLiteral("/native")); }, 5000))
            return;
        qputenv("PULSE_SERVER", ("unix:" + runtime + QStringLiteral("/native")).toUtf8());
        qputenv("PULSE_RUNTIME_PATH", runtime.toUtf8());
        m_ownServer = true;
    }

    void cleanupTestCase()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
        }
    }

    void lineAfterACaptureStopsIsWhole()
    {
        const QAudioDevice out = QMediaDevices::defaultAudioOutput();
        const QAudioDevice mic = QMediaDevices::defaultAudioInput();
        const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (out.isNull() || mic.isNull() || parec.isEmpty())
            QSKIP("No sound server with an output and a microphone, or no parec to read the output back.");
        const auto line = RadioRender::speak(QStringLiteral("descend and maintain five thousand, american twelve thirty four"));
        if (!line)
            QSKIP("The speech synthesizer is not available.");

        RadioAudio audio(std::make_unique<SinkOutput>());
        audio.start();
        QProcess recorder;
        recorder.start(parec, {QStringLiteral("--device=") + QString::fromUtf8(out.id()) + QStringLiteral(".monitor"),
                               QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"),
                               QStringLiteral("--rate=%1").arg(AudioBuffer::radioRate), QStringLiteral("--raw"),
                               QStringLiteral("--latency-msec=20")});
        QVERIFY(recorder.waitForStarted());
        QTest::qWait(300);
        // Talk, let go, and the next line plays at once; six times over.
        for (int round = 0; round < 6; ++round) {
            MicrophoneCapture talk(mic);
            QVERIFY(talk.start([](const float *, int) {}, {}).has_value());
            QTest::qWait(700);
            talk.stop();
            bool done = false;
            audio.playLine(*line, [&] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        }
        QTest::qWait(500);
        const QByteArray raw = recorder.readAllStandardOutput();
        recorder.kill();
        recorder.waitForFinished();
        std::vector<float> played(size_t(raw.size()) / sizeof(float));
        std::memcpy(played.data(), raw.constData(), played.size() * sizeof(float));
        QVERIFY(played.size() > size_t(6 * line->frames()));

        // The hiss runs under every line and its tail, so a stretch of exact zeros with sound on
        // both sides is a pull the card didn't get in time. Between lines (the talks) the mix is
        // silent far longer.
        const qsizetype shortest = 32, longest = AudioBuffer::radioRate * 300 / 1000;
        QStringList dropouts;
        qsizetype i = 0;
        while (i < qsizetype(played.size()) && played[size_t(i)] == 0.0f)
            ++i;
        while (i < qsizetype(played.size())) {
            if (played[size_t(i)] != 0.0f) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < qsizetype(played.size()) && played[size_t(end)] == 0.0f)
                ++end;
            if (end < qsizetype(played.size()) && end - i >= shortest && end - i < longest)
                dropouts.append(QStringLiteral("%1 ms at %2 s").arg((end - i) * 1000 / AudioBuffer::radioRate).arg(double(i) / AudioBuffer::radioRate, 0, 'f', 2));
            i = end;
        }
        QVERIFY2(dropouts.isEmpty(), qPrintable(dropouts.join(QStringLiteral(", "))));
    }

    void talkKeyCutsTheLineAtTheCard()
    {
        const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        const QString pacat = QStandardPaths::findExecutable(QStringLiteral("pacat"));
        if (!m_ownServer || parec.isEmpty() || pacat.isEmpty())
            QSKIP("Needs the private sound server (its stereo float output) and parec/pacat.");
        const auto line = RadioRender::speak(QStringLiteral("descend and maintain five thousand, american twelve thirty four, "
                                                            "expect the visual approach runway two five left"));
        if (!line)
            QSKIP("The speech synthesizer is not available.");
        const QAudioDevice out = QMediaDevices::defaultAudioOutput();
        QVERIFY(!out.isNull());

        // The radio is mono, so it comes out alike on both sides; the mark of the stop goes to
        // the right side only, through a stream of its own with a short queue. What the left side
        // still plays after the mark is what the card played on after the stop.
        const QStringList stereo{QStringLiteral("--format=float32le"), QStringLiteral("--channels=2"),
                                 QStringLiteral("--rate=%1").arg(AudioBuffer::radioRate), QStringLiteral("--raw")};
        QProcess recorder, marker;
        recorder.start(parec, QStringList{QStringLiteral("--device=") + QString::fromUtf8(out.id()) + QStringLiteral(".monitor"),
                                          QStringLiteral("--latency-msec=20")} + stereo);
        marker.start(pacat, QStringList{QStringLiteral("--playback"), QStringLiteral("--device=") + QString::fromUtf8(out.id()),
                                        QStringLiteral("--latency-msec=10")} + stereo);
        QVERIFY(recorder.waitForStarted());
        QVERIFY(marker.waitForStarted());
        RadioAudio audio(std::make_unique<SinkOutput>());
        audio.start();
        // The recording is under way before the line starts.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.bytesAvailable() > 0, 5000);
        bool done = false;
        audio.playLine(*line, [&] { done = true; });
        QTest::qWait(1500);
        QVERIFY(!done);
        std::vector<float> mark(size_t(AudioBuffer::radioRate / 10) * 2, 0.0f);
        for (size_t i = 1; i < mark.size(); i += 2)
            mark[i] = 0.5f;
        marker.write(reinterpret_cast<const char *>(mark.data()), qint64(mark.size() * sizeof(float)));
        QVERIFY(marker.waitForBytesWritten());
        audio.stopPlayers(); // the talk key goes down
        QTRY_VERIFY(done);
        QTest::qWait(1500);

        // The next line after the cut is heard from its start.
        const auto next = RadioRender::speak(QStringLiteral("roger"));
        QVERIFY(next.has_value());
        done = false;
        audio.playLine(*next, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QTest::qWait(500);
        marker.closeWriteChannel();
        marker.waitForFinished(3000);
        const QByteArray raw = recorder.readAllStandardOutput();
        recorder.kill();
        recorder.waitForFinished();
        std::vector<float> played(size_t(raw.size()) / sizeof(float) / 2 * 2);
        std::memcpy(played.data(), raw.constData(), played.size() * sizeof(float));
        const qsizetype frames = qsizetype(played.size() / 2);
        const auto left = [&](qsizetype f) { return played[size_t(f) * 2]; };
        const auto right = [&](qsizetype f) { return played[size_t(f) * 2 + 1]; };
        // The filters' tails die away in the mix far under hearing, not at exact zero; and a
        // sample passing zero isn't a pause: quiet is a run of them.
        const auto heard = [&](qsizetype f) {
            for (qsizetype g = f; g < std::min(frames, f + 32); ++g)
                if (std::abs(left(g)) > 1e-5f)
                    return true;
            return false;
        };

        qsizetype markAt = 0;
        while (markAt < frames && right(markAt) - left(markAt) < 0.25f)
            ++markAt;
        QVERIFY2(markAt > 0 && markAt < frames, qPrintable(QStringLiteral("the mark of the stop isn't in the recording (%1 of %2)").arg(markAt).arg(frames)));
        qsizetype quietAt = markAt;
        for (qsizetype f = markAt; f < frames && f < markAt + AudioBuffer::radioRate; ++f)
            if (heard(f))
                quietAt = f + 1;
        const qsizetype after = quietAt - markAt;
        // At most the block the card was reading when the stop came (20 ms), and a margin; the
        // queue the card keeps for steady playing is far longer.
        QVERIFY2(after <= AudioBuffer::radioRate * 60 / 1000,
                 qPrintable(QStringLiteral("the line played on for %1 ms after the stop").arg(after * 1000 / AudioBuffer::radioRate)));

        // The next line comes out whole: a late pull may pause it, but none of it is lost.
        qsizetype start = markAt + AudioBuffer::radioRate;
        while (start < frames && heard(start))
            ++start;
        while (start < frames && !heard(start))
            ++start;
        QVERIFY2(start < frames, "the next line was not heard");
        qsizetype sounding = 0;
        for (qsizetype f = start, quiet = 0; f < frames && quiet < AudioBuffer::radioRate * 3 / 10; ++f) {
            const bool on = heard(f);
            sounding += on;
            quiet = on ? 0 : quiet + 1;
        }
        QVERIFY2(sounding >= next->frames(),
                 qPrintable(QStringLiteral("the next line was heard for %1 of its %2 frames").arg(sounding).arg(next->frames())));
    }
};

QTEST_MAIN(TestRadioSink)
#include "tst_radiosink.moc"
