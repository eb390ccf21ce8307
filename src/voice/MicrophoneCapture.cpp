/*
 * Reads a microphone on a thread of its own and passes the samples on as floats. Starting builds a
 * reader, moves it to a new thread and opens the device there, while the caller waits for the
 * outcome. From then on the device's readyRead signal drives the work on that thread: raw bytes
 * are read, converted and pushed into the chunker, which was given the sink. Stopping closes and
 * deletes the reader on that same thread before the thread is ended, so no read can follow it.
 */
#include "voice/MicrophoneCapture.h"

#include "voice/BlockChunker.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Reads the source on its thread; buffers are made once, when it opens.
class MicrophoneReader final : public QObject
{
public:
    MicrophoneReader(QAudioDevice device, QAudioFormat format, AudioCapture::Sink sink, std::function<void()> ended)
        : m_device(std::move(device))
        , m_format(format)
        , m_sink(std::move(sink))
        , m_ended(std::move(ended))
    {
    }

    QString open()
    {
        m_channels = m_format.channelCount();
        m_bytesPerSample = m_format.bytesPerSample();
        // Both buffers hold blockFrames frames, one in the device's format and one as floats. A
        // read never goes past the end of m_raw, so its converted frames fit in m_block.
        m_raw.resize(size_t(AudioCapture::blockFrames) * size_t(m_channels) * size_t(m_bytesPerSample));
        m_block.resize(size_t(AudioCapture::blockFrames) * size_t(m_channels));
        m_chunker = std::make_unique<BlockChunker>(m_channels, m_sink);
        m_source = new QAudioSource(m_device, m_format, this);
        // The size has to be set before start() to have an effect. It asks for room for four
        // reads.
        m_source->setBufferSize(int(m_raw.size()) * 4);
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError)
            return QStringLiteral("the input device refused to open");
        connect(m_io, &QIODevice::readyRead, this, &MicrophoneReader::drain);
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State s) {
            // Unplugged or failing: the capture ends; what was heard stays.
            if (s == QAudio::StoppedState && m_source->error() != QAudio::NoError && !m_closed) {
                // Set before the callback is queued, so `ended` is reported at most once. The
                // callback runs on the application's thread, not on this one.
                m_closed = true;
                if (m_ended)
                    QMetaObject::invokeMethod(QCoreApplication::instance(), m_ended, Qt::QueuedConnection);
            }
        });
        return {};
    }

    void close()
    {
        // Comes before stop(), which can emit stateChanged: the handler must not take a wanted
        // stop for a lost device.
        m_closed = true;
        if (m_source)
            m_source->stop();
        delete m_source;
        m_source = nullptr;
        // The source owned this device and deleted it with itself; null makes a late drain()
        // return at once.
        m_io = nullptr;
    }

private:
    void drain()
    {
        if (!m_io)
            return;
        // Whatever the device hands over, in whole frames, cut into blocks of the same size.
        const qsizetype frameBytes = qsizetype(m_channels) * m_bytesPerSample;
        // Reads until the device has nothing left. A read may end inside a frame: with two
        // channels of Int16 a frame is 4 bytes, so 10 bytes give 2 frames, and the 2 bytes over
        // move to the front, where the next read continues after them.
        for (;;) {
            const qint64 got = m_io->read(m_raw.data() + m_rawFill, qsizetype(m_raw.size()) - m_rawFill);
            if (got <= 0)
                break;
            m_rawFill += got;
            const qsizetype frames = m_rawFill / frameBytes;
            convert(frames);
            m_chunker->push(m_block.data(), frames);
            const qsizetype rest = m_rawFill - frames * frameBytes;
            // After this less than one frame is left, so the next read has room. With no whole
            // frame yet, source and target are the same bytes, which memmove allows.
            std::memmove(m_raw.data(), m_raw.data() + frames * frameBytes, size_t(rest));
            m_rawFill = rest;
        }
    }

    // Turns interleaved samples into floats from -1 to just under 1 for the integer formats: Int16
    // -32768 becomes -1 and 16384 becomes 0.5. The default branch reads unsigned bytes, where 128
    // is silence and 0 is -1. Float samples are copied unscaled.
    void convert(qsizetype frames)
    {
        const qsizetype n = frames * m_channels;
        switch (m_format.sampleFormat()) {
        case QAudioFormat::Float:
            std::memcpy(m_block.data(), m_raw.data(), size_t(n) * sizeof(float));
            break;
        case QAudioFormat::Int16:
            for (qsizetype i = 0; i < n; ++i)
                m_block[size_t(i)] = float(reinterpret_cast<const qint16 *>(m_raw.data())[i]) / 32768.0f;
            break;
        case QAudioFormat::Int32:
            for (qsizetype i = 0; i < n; ++i)
                m_block[size_t(i)] = float(double(reinterpret_cast<const qint32 *>(m_raw.data())[i]) / 2147483648.0);
            break;
        default:
            for (qsizetype i = 0; i < n; ++i)
                m_block[size_t(i)] = (float(quint8(m_raw[size_t(i)])) - 128.0f) / 128.0f;
        }
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    AudioCapture::Sink m_sink;
    std::function<void()> m_ended;
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    std::vector<char> m_raw;
    std::vector<float> m_block;
    std::unique_ptr<BlockChunker> m_chunker;
    // Bytes at the front of m_raw that belong to a frame not yet complete.
    qsizetype m_rawFill = 0;
    int m_channels = 1;
    int m_bytesPerSample = 4;
    bool m_closed = false;
};

MicrophoneCapture::MicrophoneCapture(const QAudioDevice &device)
    : m_device(device)
{
    if (m_device.isNull())
        return;
    QAudioFormat f = m_device.preferredFormat();
    // Keeps the device's preferred rate but at most two channels, so a six-channel input is asked
    // for two. Int16 is the fallback when Float isn't supported.
    f.setChannelCount(std::clamp(f.channelCount(), 1, 2));
    f.setSampleFormat(QAudioFormat::Float);
    if (!m_device.isFormatSupported(f))
        f.setSampleFormat(QAudioFormat::Int16);
    m_format = f;
}

MicrophoneCapture::~MicrophoneCapture() { stop(); }

AudioCapture::Format MicrophoneCapture::format() const
{
    if (m_device.isNull() || !m_format.isValid())
        return {};
    return {m_format.sampleRate(), m_format.channelCount()};
}

std::expected<void, QString> MicrophoneCapture::start(Sink sink, std::function<void()> ended)
{
    if (format().sampleRate <= 0)
        return std::unexpected(QStringLiteral("no input device"));
    // A second start replaces the first; without this the old thread and reader would be lost when
    // their pointers are overwritten.
    stop();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ptt-capture"));
    m_reader = new MicrophoneReader(m_device, m_format, std::move(sink), std::move(ended));
    m_reader->moveToThread(m_thread);
    m_thread->start(QThread::TimeCriticalPriority);
    QString problem;
    // The wait lets the lambda write to the local `problem`. It would deadlock if called from the
    // capture thread itself.
    QMetaObject::invokeMethod(m_reader, [this, &problem] { problem = m_reader->open(); }, Qt::BlockingQueuedConnection);
    if (!problem.isEmpty()) {
        // The thread is already running when the device refuses, so it is taken down here as well.
        stop();
        return std::unexpected(problem);
    }
    return {};
}

void MicrophoneCapture::stop()
{
    if (!m_thread)
        return;
    // The source lives on the capture thread and must be closed and deleted there, while its event
    // loop still runs; hence before quit(). The sink must not call stop(), as it would wait for
    // itself.
    QMetaObject::invokeMethod(m_reader, [r = m_reader] { r->close(); delete r; }, Qt::BlockingQueuedConnection);
    m_reader = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}
