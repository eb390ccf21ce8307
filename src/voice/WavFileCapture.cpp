/*
 * Feeds a decoded sound file to a sink in blocks from a worker thread. The constructor loads all
 * the samples; start() launches the thread and stop() ends it. After the file runs out the thread
 * stays joinable, so stop() must come before another start().
 */
#include "voice/WavFileCapture.h"

#include <QMetaObject>
#include <QCoreApplication>

#include <sndfile.h>

#include <chrono>

WavFileCapture::WavFileCapture(QString path, bool realTime)
    : m_path(std::move(path))
    , m_realTime(realTime)
{
    SF_INFO info{};
    SNDFILE *f = sf_open(m_path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!f)
        return;
    m_samples.resize(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_float(f, m_samples.data(), info.frames);
    sf_close(f);
    // Keeps only the frames really read, if fewer than the header promised.
    m_samples.resize(size_t(got) * size_t(info.channels));
    m_format = {info.samplerate, info.channels};
}

WavFileCapture::~WavFileCapture() { stop(); }

std::expected<void, QString> WavFileCapture::start(Sink sink, std::function<void()> ended)
{
    if (m_format.sampleRate <= 0)
        return std::unexpected(QStringLiteral("The sound file can't be read."));
    if (m_thread.joinable())
        return std::unexpected(QStringLiteral("Already capturing."));
    m_stop = false;
    m_thread = std::thread([this, sink = std::move(sink), ended = std::move(ended)] {
        const int ch = m_format.channels;
        const size_t frames = m_samples.size() / size_t(ch);
        std::vector<float> block(size_t(blockFrames) * size_t(ch), 0.0f);
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < frames && !m_stop.load(); at += blockFrames) {
            const size_t n = std::min<size_t>(blockFrames, frames - at);
            std::copy_n(m_samples.data() + at * size_t(ch), n * size_t(ch), block.data());
            sink(block.data(), int(n));
            // Timed from t0, so delays don't add up: at 48000 Hz, frame 4800 is due at 100 ms.
            if (m_realTime)
                std::this_thread::sleep_until(t0 + std::chrono::microseconds(qint64((at + n) * 1'000'000.0 / m_format.sampleRate)));
        }
        // Queued to the application's thread, and skipped when stop() ended the run.
        if (!m_stop.load() && ended)
            QMetaObject::invokeMethod(QCoreApplication::instance(), ended, Qt::QueuedConnection);
    });
    return {};
}

void WavFileCapture::stop()
{
    m_stop = true;
    // A sink that calls stop() is on this thread, and joining itself would fail.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
