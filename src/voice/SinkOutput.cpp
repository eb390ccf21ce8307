#include "voice/SinkOutput.h"

#include "voice/AudioBuffer.h"
#include "voice/RadioMixer.h"
#include "voice/RealtimeThreads.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <atomic>

// The device the sink reads: every read is a block of the mix.
class SinkPull final : public QIODevice
{
public:
    explicit SinkPull(RadioMixer &mixer)
        : m_mixer(mixer)
    {
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 * qint64(sizeof(float)) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qsizetype frames = qsizetype(maxSize / qint64(sizeof(float)));
        if (frames <= 0)
            return 0;
        m_mixer.render(reinterpret_cast<float *>(data), frames);
        return frames * qint64(sizeof(float));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    RadioMixer &m_mixer;
};

SinkOutput::SinkOutput(QObject *parent)
    : RadioOutput(parent)
{
}

SinkOutput::~SinkOutput()
{
    stop();
}

std::expected<void, QString> SinkOutput::start(RadioMixer &mixer)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return std::unexpected(QStringLiteral("no audio output device"));
    QAudioFormat format;
    format.setSampleRate(AudioBuffer::radioRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        return std::unexpected(QStringLiteral("the output device doesn't take 44.1 kHz float audio"));

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("radio-out"));
    m_thread->start();
    QString problem;
    QPointer<SinkOutput> self(this);
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            m_pull = new SinkPull(mixer);
            m_pull->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            m_sink = new QAudioSink(device, format);
            // 300 ms of the mix ahead of the card, so a sound server that is a little late asking
            // for more doesn't leave it without. Unbuffered: each read renders only what the sink
            // asks for (about 20 ms); buffered, the device rendered 93 ms ahead on top of the queue,
            // and a line stopped by the talk key played on for that much longer.
            m_sink->setBufferSize(AudioBuffer::radioRate * 30 / 100 * int(sizeof(float)));
            QObject::connect(m_sink, &QAudioSink::stateChanged, m_sink, [self, sink = m_sink](QAudio::State state) {
                if (state != QAudio::StoppedState || sink->error() == QAudio::NoError)
                    return;
                const QString reason = QStringLiteral("audio output error %1").arg(int(sink->error()));
                QMetaObject::invokeMethod(QCoreApplication::instance(), [self, reason] {
                    if (self)
                        emit self->lost(reason);
                });
            });
            m_sink->start(m_pull);
            if (m_sink->error() != QAudio::NoError)
                problem = QStringLiteral("audio output error %1").arg(int(m_sink->error()));
        },
        Qt::BlockingQueuedConnection);
    if (!problem.isEmpty()) {
        stop();
        return std::unexpected(problem);
    }
    // The pulls, and the client library's threads that carry each block to the server, must
    // not wait behind whatever else the machine runs: real-time where the system allows it.
    QMetaObject::invokeMethod(m_context, [self] {
        QStringList failures;
        auto result = RealtimeThreads::promote(RealtimeThreads::currentThread());
        if (!result)
            failures.append(result.error());
        for (pid_t tid : RealtimeThreads::soundServerThreads())
            if (auto io = RealtimeThreads::promote(tid); !io)
                failures.append(io.error());
        static std::atomic<bool> told{false};
        if (told.exchange(true))
            return;
        failures.removeDuplicates();
        const QString text = failures.isEmpty()
            ? QStringLiteral("audio output thread %1").arg(*result)
            : QStringLiteral("audio output threads not real-time (%1); a busy machine may break lines up").arg(failures.join(QStringLiteral("; ")));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, text] {
            if (self)
                emit self->note(text);
        });
    });
    return {};
}

void SinkOutput::drop()
{
    if (!m_context)
        return;
    // A new stream on the same pull: the old one goes with what the sound server still held of
    // it (up to the whole queue), the new one fills from the mix as it is now. Queued ahead of
    // any stop, which deletes the two only after this has run.
    QMetaObject::invokeMethod(m_context, [sink = m_sink, pull = m_pull] {
        if (!sink || sink->state() == QAudio::StoppedState)
            return;
        sink->reset();
        sink->start(pull);
    });
}

void SinkOutput::stop()
{
    if (!m_thread)
        return;
    QAudioSink *sink = std::exchange(m_sink, nullptr);
    SinkPull *pull = std::exchange(m_pull, nullptr);
    QMetaObject::invokeMethod(
        m_context,
        [sink, pull] {
            if (sink)
                sink->stop();
            delete sink;
            delete pull;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete std::exchange(m_context, nullptr);
    delete std::exchange(m_thread, nullptr);
}
