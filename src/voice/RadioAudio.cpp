#include "voice/RadioAudio.h"

#include "voice/RadioOutput.h"
#include "voice/SinkOutput.h"

#include <QTimer>

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

RadioAudio::RadioAudio(std::unique_ptr<RadioOutput> output, Schedule schedule, QObject *parent)
    : QObject(parent)
    , m_output(std::move(output))
    , m_schedule(std::move(schedule))
{
    if (!m_schedule) {
        m_schedule = [](std::chrono::milliseconds delay, QObject *context, std::function<void()> work) {
            QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(work));
        };
    }
    // The mix loop reports from its own thread; the ending is handled here.
    m_mixer.finished = [this](quint64 token) {
        QMetaObject::invokeMethod(this, [this, token] { lineEnded(token); }, Qt::QueuedConnection);
    };
    connect(m_output.get(), &RadioOutput::lost, this, &RadioAudio::outputLost);
    connect(m_output.get(), &RadioOutput::note, this, [this](const QString &text) {
        if (print)
            print(QStringLiteral("[radio] ") + text);
    });
    print = [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
}

RadioAudio::~RadioAudio()
{
    m_output->stop();
}

RadioAudio &RadioAudio::shared()
{
    static RadioAudio *instance = new RadioAudio(std::make_unique<SinkOutput>());
    return *instance;
}

void RadioAudio::start()
{
    if (m_started)
        return;
    const auto result = m_output->start(m_mixer);
    if (!result) {
        if (std::exchange(m_startProblem, result.error()) != result.error() && print)
            print(QStringLiteral("[radio] audio engine didn't start: ") + result.error());
        return;
    }
    m_startProblem.reset();
    m_started = true;
}

void RadioAudio::playLine(const AudioBuffer &line, std::function<void()> done)
{
    start();
    if (!m_started) {
        if (done)
            done();
        return;
    }
    const quint64 token = m_nextToken++;
    m_pending.insert(token, std::move(done));
    ++m_onAir;
    m_mixer.setHissOn(true);
    m_mixer.play(m_mixer.vhfEffect() ? vhfSaturate(line, 2.4f, RadioMixer::vhfLevel) : line, token);
}

void RadioAudio::stopPlayers()
{
    const bool onAir = m_mixer.hissOn();
    const std::vector<quint64> tokens = m_mixer.stopVoice();
    m_mixer.setHissOn(false);
    // The card still holds what was mixed before the stop; it goes too, or the line plays on.
    if (onAir || !tokens.empty())
        m_output->drop();
    for (quint64 token : tokens)
        lineEnded(token);
}

void RadioAudio::lineEnded(quint64 token)
{
    auto it = m_pending.find(token);
    if (it == m_pending.end())
        return;
    std::function<void()> done = std::move(*it);
    m_pending.erase(it);
    m_schedule(tail, this, [this, done = std::move(done)] {
        if (--m_onAir <= 0) {
            m_onAir = 0;
            m_mixer.setHissOn(false);
        }
        if (done)
            done();
    });
}

void RadioAudio::outputLost(const QString &reason)
{
    // The next line starts a new output; the one that was playing is over.
    if (print)
        print(QStringLiteral("[radio] audio output stopped: ") + reason);
    m_output->stop();
    m_started = false;
    stopPlayers();
}

// ---- Conversions ------------------------------------------------------------------------

AudioBuffer RadioAudio::makeNoise(double seconds)
{
    const qsizetype frames = qsizetype(std::trunc(AudioBuffer::radioRate * std::max(0.0, seconds)));
    AudioBuffer b(AudioBuffer::radioRate, 1, frames);
    float *out = b.data();
    std::uint32_t x = 0x9e3779b9u;
    for (qsizetype i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = float(x >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    }
    b.setFrames(frames);
    return b;
}

AudioBuffer RadioAudio::vhfSaturate(const AudioBuffer &buffer, float drive, float level)
{
    if (buffer.isNull())
        return buffer;
    AudioBuffer out(buffer.sampleRate(), buffer.channels(), buffer.frames());
    const float norm = std::tanh(drive) / level;
    const float *in = buffer.data();
    float *o = out.data();
    const qsizetype n = buffer.frames() * buffer.channels();
    for (qsizetype i = 0; i < n; ++i)
        o[i] = std::tanh(in[i] * drive) / norm;
    out.setFrames(buffer.frames());
    return out;
}

std::optional<AudioBuffer> RadioAudio::convert(const AudioBuffer &buffer)
{
    if (buffer.isRadioFormat())
        return buffer;
    if (buffer.isNull() || buffer.sampleRate() <= 0)
        return std::nullopt;
    // One channel first: the radio is mono.
    AudioBuffer mono = buffer;
    if (buffer.channels() > 1) {
        const int ch = buffer.channels();
        mono = AudioBuffer(buffer.sampleRate(), 1, buffer.frames());
        for (qsizetype i = 0; i < buffer.frames(); ++i) {
            float sum = 0;
            for (int c = 0; c < ch; ++c)
                sum += buffer.data()[i * ch + c];
            mono.data()[i] = sum / float(ch);
        }
        mono.setFrames(buffer.frames());
    }
    const double ratio = double(AudioBuffer::radioRate) / buffer.sampleRate();
    const qsizetype capacity = qsizetype(std::trunc(double(buffer.frames()) * ratio)) + 1024;
    AudioBuffer out(AudioBuffer::radioRate, 1, capacity);
    if (mono.sampleRate() == AudioBuffer::radioRate) {
        std::memcpy(out.data(), mono.data(), size_t(mono.frames()) * sizeof(float));
        out.setFrames(mono.frames());
        return out;
    }
    size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    const soxr_error_t error = soxr_oneshot(buffer.sampleRate(), AudioBuffer::radioRate, 1, mono.data(),
                                            size_t(mono.frames()), nullptr, out.data(), size_t(capacity), &done,
                                            &io, &quality, nullptr);
    if (error)
        return std::nullopt;
    out.setFrames(qsizetype(done));
    return out;
}

namespace {
// libsndfile reading from memory.
struct MemoryFile
{
    const QByteArray &bytes;
    sf_count_t at = 0;
};

sf_count_t memLength(void *user) { return static_cast<MemoryFile *>(user)->bytes.size(); }
sf_count_t memSeek(sf_count_t offset, int whence, void *user)
{
    auto *f = static_cast<MemoryFile *>(user);
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->at + offset : f->bytes.size() + offset;
    f->at = std::clamp<sf_count_t>(to, 0, f->bytes.size());
    return f->at;
}
sf_count_t memRead(void *ptr, sf_count_t count, void *user)
{
    auto *f = static_cast<MemoryFile *>(user);
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, f->bytes.size() - f->at);
    std::memcpy(ptr, f->bytes.constData() + f->at, size_t(n));
    f->at += n;
    return n;
}
sf_count_t memWrite(const void *, sf_count_t, void *) { return 0; }
sf_count_t memTell(void *user) { return static_cast<MemoryFile *>(user)->at; }
} // namespace

std::expected<AudioBuffer, QString> RadioAudio::bufferFromFile(const QByteArray &bytes, const QString &extension)
{
    Q_UNUSED(extension); // libsndfile tells the container from its header
    MemoryFile file{bytes};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE *sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf)
        return std::unexpected(QString::fromUtf8(sf_strerror(nullptr)));
    // A header may claim anything; never more frames than the bytes could hold.
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames < 0
        || info.frames > bytes.size()) {
        sf_close(sf);
        return std::unexpected(QStringLiteral("not a usable audio file"));
    }
    AudioBuffer buffer(info.samplerate, info.channels, qsizetype(info.frames));
    const sf_count_t read = sf_readf_float(sf, buffer.data(), info.frames);
    sf_close(sf);
    buffer.setFrames(qsizetype(std::max<sf_count_t>(0, read)));
    auto converted = convert(buffer);
    if (!converted)
        return std::unexpected(QStringLiteral("the audio can't be converted"));
    return *converted;
}

std::optional<AudioBuffer> RadioAudio::join(const QList<AudioBuffer> &buffers)
{
    qsizetype total = 0;
    for (const AudioBuffer &b : buffers)
        total += b.frames();
    if (buffers.isEmpty() || total == 0)
        return std::nullopt;
    AudioBuffer out(AudioBuffer::radioRate, 1, total);
    qsizetype at = 0;
    for (const AudioBuffer &b : buffers) {
        if (b.isNull())
            continue;
        std::memcpy(out.data() + at, b.data(), size_t(b.frames()) * sizeof(float));
        at += b.frames();
    }
    out.setFrames(at);
    return out;
}
