// The radio through the sound card as the program plays it: a line that starts the moment a
// microphone capture stops (the talk key let go) comes out of the card whole. The card is a
// sound server's: the one the session has, else a private one with a silent output and a
// microphone, when the server is installed. What the card played is read back from the
// output's monitor.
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

#include <cstring>
#include <vector>

class TestRadioSink : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_server;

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
                                    "load-module module-null-sink sink_name=radio\n"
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
};

QTEST_MAIN(TestRadioSink)
#include "tst_radiosink.moc"
