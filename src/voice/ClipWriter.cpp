/*
 * Records captured audio into an AAC file on a thread of its own. open() tries settings until the
 * encoder takes one, then starts run(), which pulls the samples append() left in the ring, fills
 * AAC frames and encodes them. finish() lets the thread write out the rest and report through the
 * application's event loop, while discard() waits for the thread and removes the file. The flags
 * m_ending and m_discarded carry these decisions to the thread.
 */
#include "voice/ClipWriter.h"

#include "voice/SampleRing.h"
#include "voice/VoiceLogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <utility>
#include <vector>

namespace {
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
} // namespace

// Owns the FFmpeg objects of one clip. The order is open(), any number of encode() calls, then
// close() once. Pointers start null and FFmpeg's free functions accept that, so the destructor can
// clean up after open() failed at any step.
struct ClipEncoder
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool headerWritten = false;
    qint64 pts = 0;

    ~ClipEncoder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // close() leaves this null, so the file is closed here only if the clip was not
            // finished.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Opens the file with these settings; the reason when the encoder or muxer refuses.
    std::optional<QString> open(const QString &path, const ClipWriter::Settings &s)
    {
        const QByteArray file = path.toLocal8Bit();
        // "ipod" is FFmpeg's name for its M4A flavour of MP4.
        int rc = avformat_alloc_output_context2(&format, nullptr, "ipod", file.constData());
        if (rc < 0 || !format)
            return avError(rc);
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return QStringLiteral("no AAC encoder");
        codec = avcodec_alloc_context3(aac);
        // Planar float: one plane per channel, which is why run() has to split the interleaved
        // input.
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = s.sampleRate;
        av_channel_layout_default(&codec->ch_layout, s.channels);
        if (s.bitRate)
            codec->bit_rate = *s.bitRate;
        // One tick per sample, so `pts` is simply a count of frames.
        codec->time_base = AVRational{1, s.sampleRate};
        // Has to be set before the codec is opened: such containers keep the codec's setup in
        // their header, not in the packets.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(codec, aac, nullptr)) < 0)
            return avError(rc);
        stream = avformat_new_stream(format, nullptr);
        if (!stream)
            return QStringLiteral("no stream");
        // Only a wish: writing the header may change it, so drainPackets() converts the
        // timestamps.
        stream->time_base = codec->time_base;
        if ((rc = avcodec_parameters_from_context(stream->codecpar, codec)) < 0)
            return avError(rc);
        if ((rc = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
            return avError(rc);
        if ((rc = avformat_write_header(format, nullptr)) < 0)
            return avError(rc);
        headerWritten = true;
        frame = av_frame_alloc();
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        // A frame_size of 0 means the encoder takes any length.
        frame->nb_samples = codec->frame_size > 0 ? codec->frame_size : 1024;
        if ((rc = av_frame_get_buffer(frame, 0)) < 0)
            return avError(rc);
        packet = av_packet_alloc();
        return std::nullopt;
    }

    bool drainPackets()
    {
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet);
            // Neither is an error: the encoder wants more input, or it has given its last packet.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank for the next round.
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }

    // `frames` planar samples already in `frame`.
    bool encode(int frames)
    {
        frame->nb_samples = frames;
        frame->pts = pts;
        // Full frames of 1024 start at 0, 1024, 2048 and so on; a short last frame moves the count
        // by its own length.
        pts += frames;
        if (avcodec_send_frame(codec, frame) < 0)
            return false;
        return drainPackets();
    }

    bool close()
    {
        // A null frame tells the encoder that the input is over, and it then gives up the packets
        // it still holds, which must go in before the trailer.
        bool ok = avcodec_send_frame(codec, nullptr) >= 0 && drainPackets();
        // `ok` stands last so that the trailer is written even after an earlier failure.
        ok = av_write_trailer(format) >= 0 && ok;
        avio_closep(&format->pb);
        return ok;
    }
};

QList<ClipWriter::Settings> ClipWriter::candidates(int sampleRate, int channels)
{
    // Mono tries 32 kbit/s first, then the encoder's own default rate.
    if (channels == 1)
        return {{sampleRate, 1, 32000}, {sampleRate, 1, std::nullopt}};
    return {{sampleRate, channels, std::nullopt}};
}

std::shared_ptr<ClipWriter> ClipWriter::open(const QString &path, int sampleRate, int channels,
                                             const std::function<bool(const Settings &)> &refuse)
{
    // The encoder's chatter (statistics on close) stays out of the program's output.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    for (const Settings &s : candidates(sampleRate, channels)) {
        auto encoder = std::make_unique<ClipEncoder>();
        std::optional<QString> why = refuse && refuse(s) ? std::optional<QString>(QStringLiteral("refused")) : encoder->open(path, s);
        if (why) {
            qCWarning(lcVoice).noquote() << "Hold to Talk clip settings refused:" << *why;
            // Destroyed first, so that the file is closed before it is removed and the next
            // settings start afresh.
            encoder.reset();
            QFile::remove(path);
            continue;
        }
        std::shared_ptr<ClipWriter> w(new ClipWriter);
        w->m_path = path;
        w->m_settings = s;
        w->m_encoder = std::move(encoder);
        // Room for several seconds of falling behind; the encoder is far quicker than that.
        w->m_ring = std::make_unique<SampleRing>(qsizetype(sampleRate) * channels * 10);
        // Started last, since run() uses the encoder, settings and ring at once. The thread holds
        // a plain pointer and so does not keep the writer alive; the destructor joins it instead.
        w->m_thread = std::thread([raw = w.get()] { raw->run(); });
        return w;
    }
    return nullptr;
}

ClipWriter::~ClipWriter()
{
    // A writer dropped without finish() leaves no file; after finish(), the join below waits until
    // the clip is written.
    if (!m_ending.load())
        discard();
    if (m_thread.joinable())
        m_thread.join();
}

void ClipWriter::append(const float *interleaved, int frames)
{
    // Samples arriving once the clip is ending are dropped. The ring counts single samples, hence
    // the multiplication.
    if (!m_ending.load(std::memory_order_relaxed))
        m_ring->push(interleaved, qsizetype(frames) * m_settings.channels);
}

void ClipWriter::finish(QObject *context, std::function<void(bool ok)> done)
{
    // Only the first ending counts: a second call returns without storing or calling its callback.
    if (m_ending.load())
        return;
    // Set before the writer is told to end: it reads the callback once it sees the end.
    // Checked on the main thread, where the context lives.
    m_done = [context = QPointer<QObject>(context), done = std::move(done)](bool ok) {
        if (context)
            done(ok);
    };
    m_ending = true;
    m_ring->interrupt();
}

void ClipWriter::discard()
{
    // Set before m_ending: run() checks it right after seeing the end, and in the other order
    // could go on to complete the clip.
    m_discarded = true;
    m_ending = true;
    m_ring->interrupt();
    // Joined before the file and the callback are touched, as run() uses both.
    if (m_thread.joinable())
        m_thread.join();
    QFile::remove(m_path);
    // The callback may hold whoever owns this writer; dropped last, as nothing is touched after it.
    auto dropped = std::move(m_done);
    m_done = nullptr;
}

void ClipWriter::run()
{
    ClipEncoder &e = *m_encoder;
    const int ch = m_settings.channels;
    // Read once, before encode() overwrites nb_samples with the length of each frame it sends.
    const int size = e.frame->nb_samples;
    std::vector<float> in(size_t(size) * size_t(ch));
    int filled = 0; // frames in the current AAC frame
    qint64 written = 0;
    bool ok = true;
    // Whatever has arrived goes into the current AAC frame; a full one is encoded.
    const auto take = [&] {
        for (;;) {
            // Whole frames only: with 7 stereo samples waiting, 6 are taken. Half a frame would
            // swap the channels from there on.
            const qsizetype whole = (m_ring->available() / ch) * ch;
            const qsizetype got = m_ring->pop(in.data(), std::min(whole, qsizetype(size - filled) * ch));
            if (got <= 0)
                return;
            const int frames = int(got / ch);
            // The encoder may still refer to the last buffer; this moves the frame to one of its
            // own, keeping the samples already filled in.
            if (av_frame_make_writable(e.frame) < 0) {
                ok = false;
                return;
            }
            // Stereo input L0 R0 L1 R1 becomes L0 L1 in plane 0 and R0 R1 in plane 1, placed after
            // the `filled` frames already there.
            for (int c = 0; c < ch; ++c) {
                auto *plane = reinterpret_cast<float *>(e.frame->extended_data[c]);
                for (int i = 0; i < frames; ++i)
                    plane[filled + i] = in[size_t(i * ch + c)];
            }
            filled += frames;
            written += frames;
            if (filled == size) {
                // encode() comes first so that one failed frame does not stop later ones, while
                // `ok` stays false.
                ok = e.encode(size) && ok;
                filled = 0;
            }
        }
    };
    while (!m_ending.load()) {
        take();
        m_ring->waitForData(std::chrono::milliseconds(20));
    }
    // No trailer and no callback: discard() removes the file and drops the callback after the
    // join.
    if (m_discarded.load())
        return;
    // Picks up what arrived between the last round and the end flag.
    take();
    // The remainder goes out as a short frame, which is allowed only as the last one.
    if (filled > 0)
        ok = e.encode(filled) && ok;
    ok = e.close() && ok;
    // A clip without a single sample is no clip: nothing is left on disk for anyone to copy.
    if (written == 0) {
        QFile::remove(m_path);
        ok = false;
    }
    // Handed over, not copied: the callback usually holds the owner of this writer, and a copy
    // kept here would keep both alive for good.
    if (auto done = std::exchange(m_done, nullptr))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done = std::move(done), ok] { done(ok); },
                                  Qt::QueuedConnection);
}
