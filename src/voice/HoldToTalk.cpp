/*
 * Records speech while a key is held and turns it into one text, or none, on release. begin()
 * fills an Attempt and starts a capture whose sink feeds the live request and the clip. finish()
 * stops the capture and sends the closed clip through runChain(), falling back on the live text by
 * way of waitForLive(), and both routes end in conclude(). The asynchronous steps carry their own
 * Attempt and compare it with m_current before touching the object's state, so a cancelled attempt
 * can run out while the next one is going.
 */
#include "voice/HoldToTalk.h"

#include "voice/HostedSpeech.h"
#include "voice/LiveRecognizer.h"
#include "voice/MicrophoneCapture.h"
#include "voice/Microphones.h"
#include "voice/RadioAudio.h"
#include "voice/SphinxRecognizer.h"
#include "voice/SpeechEngine.h"
#include "voice/VoiceLog.h"
#include "voice/WhisperSpeech.h"
#include "voice/VoiceLogging.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <atomic>
#include <vector>

// All that one press owns. The capture's sink holds a bare pointer to it, so the capture has to be
// stopped before the last shared_ptr goes.
struct HoldToTalk::Attempt
{
    quint64 serial = 0;
    std::unique_ptr<AudioCapture> capture;
    std::shared_ptr<LiveRequest> request;
    std::shared_ptr<ClipWriter> clip;
    QStringList contextualStrings;
    QString prompt;
    // On the clockMs scale, not wall time; only the difference from a later reading means
    // anything.
    qint64 startedAt = 0;
    qint64 durationMs = 0;
    int channels = 1;
    std::vector<float> mono; // channel 0 of one block, made before the capture starts
    // The capture thread writes these three and the main thread reads them, hence the atomics.
    std::atomic<float> level{0};
    std::atomic<float> peak{0};
    std::atomic<qint64> frames{0}; // captured so far
    int sampleRate = 0;
    QString live;
    // Empty when the log is off or nothing was recorded; runChain() and conclude() then leave the
    // log alone.
    std::optional<QString> logId;
    // Set by tearDown() and not cleared again, so callbacks that arrive late know to drop what
    // they bring.
    bool torn = false;
};

namespace {
const std::optional<QString> kNothing;

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Spaces and tabs only; a line break stays.
QString trimmedLive(const QString &s)
{
    // For two spaces, "hi" and a tab, from stops at 2 and to at 4, which leaves "hi". With blanks
    // alone the two meet and the result is empty.
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}
} // namespace

QString HoldToTalk::quietProblem(const QString &microphone)
{
    return QStringLiteral("Couldn't hear you on “") + microphone
        + QStringLiteral("”. Pick your microphone in Settings › Radio, and check its level there.");
}

HoldToTalk::HoldToTalk(Parts parts, QObject *parent)
    : PushToTalk(parent)
    , m_parts(std::move(parts))
{
    if (!m_parts.clockMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_parts.clockMs = [timer] { return timer->elapsed(); };
    }
    // With a context object the timer drops the callback if that object is destroyed first.
    if (!m_parts.wait)
        m_parts.wait = [](int ms, QObject *context, std::function<void()> then) { QTimer::singleShot(ms, context, then); };
    if (!m_parts.engines)
        m_parts.engines = [] { return QList<SpeechEngine *>(); };
    if (!m_parts.microphoneName)
        m_parts.microphoneName = [] { return QStringLiteral("the system's default microphone"); };
    if (m_parts.tempFolder.isEmpty())
        m_parts.tempFolder = QDir::tempPath();
    // The meter follows the capture at the scope's frame rate; the capture thread only stores.
    m_meter.setInterval(33);
    connect(&m_meter, &QTimer::timeout, this, &HoldToTalk::publishLevels);
}

HoldToTalk *HoldToTalk::create(QObject *parent)
{
    // Parts keeps plain pointers to the engines, so these are static to outlast the object that
    // uses them.
    static SphinxRecognizer live;
    static HostedSpeech hosted;
    Parts p;
    p.capture = [] { return std::make_unique<MicrophoneCapture>(Microphones::shared().selectedDevice()); };
    p.live = &live;
    p.engines = [] { return QList<SpeechEngine *>{&hosted, &WhisperSpeech::shared()}; };
    p.log = &VoiceLog::shared();
    p.microphoneName = [] { return Microphones::shared().selectedName(); };
    p.warmUp = [] {
        WhisperSpeech::shared().warmUp();
        RadioAudio::shared().start();
    };
    return new HoldToTalk(std::move(p), parent);
}

HoldToTalk::~HoldToTalk()
{
    // Stops a running capture before its sink loses the Attempt it writes to.
    if (m_current)
        tearDown(*m_current);
}

QString HoldToTalk::clipPath() const
{
    return m_current && m_current->clip ? m_current->clip->path() : QString();
}

void HoldToTalk::publishLevels()
{
    if (!m_current || state() != State::listening)
        return;
    setLevel(m_current->level.load());
    // The level follows the latest block, but the peak only rises during a press, since conclude()
    // judges from it whether anything was heard.
    setPeakLevel(std::max(peakLevel(), m_current->peak.load()));
}

// Each path calls done before returning. A failed start shows only in the problem text and in a
// state that is still idle.
void HoldToTalk::begin(const QStringList &contextualStrings, std::function<void()> done)
{
    const auto finished = [&done] {
        if (done)
            done();
    };
    if (state() != State::idle || !authorize() || !keyed()) {
        finished();
        return;
    }
    // One capture at a time, whatever ran before this point.
    if (state() != State::idle || m_current) {
        finished();
        return;
    }
    setProblem(std::nullopt);
    setLiveText(QString());
    m_contextualStrings = contextualStrings;
    if (m_parts.warmUp)
        m_parts.warmUp();

    auto a = std::make_shared<Attempt>();
    a->serial = ++m_serial;
    a->contextualStrings = contextualStrings;
    a->capture = m_parts.capture ? m_parts.capture() : nullptr;
    setPeakLevel(0);
    const AudioCapture::Format format = a->capture ? a->capture->format() : AudioCapture::Format{};
    // The mono buffer, the live request and the clip are all built from this format, so it must be
    // usable first. Returning here leaves m_current unset and the state idle.
    if (format.sampleRate <= 0 || format.channels <= 0) {
        setProblem(QStringLiteral("No microphone available."));
        finished();
        return;
    }
    a->channels = format.channels;
    a->sampleRate = format.sampleRate;
    a->mono.assign(AudioCapture::blockFrames, 0.0f);

    if (m_parts.live) {
        // The attempt owns the request, so a strong pointer in the request's callback could keep
        // both alive for ever.
        const std::weak_ptr<Attempt> weak = a;
        a->request = m_parts.live->request(contextualStrings, format.sampleRate, this, [this, weak](const QString &text) {
            const auto attempt = weak.lock();
            if (!attempt || attempt->torn)
                return;
            // Each text replaces the one before. A cancelled attempt may still store it for its
            // own conclusion, but no longer shows it.
            attempt->live = text;
            if (attempt == m_current)
                setLiveText(text);
        });
    }

    const QString path = QDir(m_parts.tempFolder)
                             .filePath(QStringLiteral("ptt-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                       + QStringLiteral(".m4a"));
    a->clip = ClipWriter::open(path, format.sampleRate, format.channels, m_parts.refuseClip);
    // A press without a clip still goes on: finish() then relies on the live text alone.
    if (!a->clip)
        qCWarning(lcVoice, "Hold to Talk clip not recorded: %u ch at %ld Hz", unsigned(format.channels),
                  long(format.sampleRate));

    // Capture thread: measure and pass on, nothing else.
    Attempt *raw = a.get();
    AudioCapture::Sink sink = [raw](const float *x, int frames) {
        // mono holds blockFrames samples, so a longer block must not write past its end.
        frames = std::min(frames, AudioCapture::blockFrames);
        float *mono = raw->mono.data();
        const int ch = raw->channels;
        // Samples are interleaved: in stereo, frame 3 of channel 0 is x[6]. The recognizer and the
        // meter get this one channel, while the clip gets them all.
        for (int i = 0; i < frames; ++i)
            mono[i] = x[i * ch];
        if (raw->request)
            raw->request->append(mono, frames);
        if (raw->clip)
            raw->clip->append(x, frames);
        raw->frames.fetch_add(frames, std::memory_order_relaxed);
        const float level = Microphones::inputLevel(mono, frames);
        raw->level.store(level);
        // Raises the peak without a lock. A failed exchange reloads peak, and the loop ends once
        // the stored value is at least this level.
        float peak = raw->peak.load();
        while (peak < level && !raw->peak.compare_exchange_weak(peak, level)) {
        }
    };
    const QPointer<HoldToTalk> self(this);
    const std::weak_ptr<Attempt> weak = a;
    const auto started = a->capture->start(std::move(sink), [self, weak] {
        // The input went away (unplugged, end of file): the release handles what was heard.
        if (const auto attempt = weak.lock(); self && attempt && !attempt->torn) {
            qCInfo(lcVoice) << "Hold to Talk input ended while held";
            emit self->inputEnded();
        }
    });
    if (!started) {
        // m_current isn't set yet, so this attempt has to be torn down by hand; that also discards
        // the clip just opened.
        setProblem(QStringLiteral("The microphone didn't start: ") + started.error());
        tearDown(*a);
        finished();
        return;
    }
    // Read after the start has succeeded, so the time the device takes to open doesn't count as
    // speech.
    a->startedAt = m_parts.clockMs();
    m_current = a;
    setState(State::listening);
    m_meter.start();
    finished();
}

// done gets the text, or nothing, once the chain or the live wait is over. It is called for an
// attempt cancelled while transcribing too, but not if this object is destroyed first.
void HoldToTalk::finish(const QString &prompt, const QString &positionLabel, const QStringList &callsigns,
                        std::function<void(std::optional<QString>)> done)
{
    if (state() != State::listening || !m_current) {
        if (done)
            done(std::nullopt);
        return;
    }
    const std::shared_ptr<Attempt> a = m_current;
    a->durationMs = std::max<qint64>(0, m_parts.clockMs() - a->startedAt);
    a->prompt = prompt;
    // The order matters: the capture stops before endAudio(), so no block follows the end of the
    // audio, and the levels are read while still listening, because publishLevels() ignores other
    // states.
    a->capture->stop();
    publishLevels();
    m_meter.stop();
    if (a->request)
        a->request->endAudio();
    setState(State::transcribing);
    setLevel(0);
    setLastLogId(std::nullopt);

    const QPointer<HoldToTalk> self(this);
    auto afterLive = [self, a, done](const std::optional<QString> &chosen, const QString &engine) {
        if (self)
            self->conclude(a, chosen, engine, done);
    };
    // A tap of the key holds no speech: nothing goes to the log or the recognizers. What
    // counts is the audio that came in, not how long the key was down.
    const qint64 heardMs = a->sampleRate > 0 ? a->frames.load() * 1000 / a->sampleRate : 0;
    // At 48000 Hz, 9600 frames make 200 ms and are dropped, while 12000 make 250 ms and are kept.
    // Resetting the pointer sends a tap down the same path as a clip that never opened.
    if (a->clip && heardMs < shortestSpeechMs) {
        a->clip->discard();
        a->clip.reset();
    }
    if (!a->clip) {
        waitForLive(a, [afterLive] { afterLive(kNothing, QString()); });
        return;
    }
    // The clip must be complete on disk before it is copied or handed on.
    a->clip->finish(this, [this, a, prompt, positionLabel, callsigns, afterLive](bool) {
        if (a->torn)
            return;
        // The callback's flag is ignored; the size of the file decides whether there is something
        // to transcribe.
        const QString file = a->clip->path();
        // The writer keeps no file without a sample in it.
        if (QFileInfo(file).size() <= 0) {
            waitForLive(a, [afterLive] { afterLive(kNothing, QString()); });
            return;
        }
        // The entry is opened before the chain runs, so that each engine's answer can be added to
        // it.
        if (m_parts.log && m_parts.log->enabled()) {
            VoiceLog::Entry e;
            e.id = m_parts.log->newId();
            e.at = QDateTime::currentDateTimeUtc();
            e.position = positionLabel;
            e.durationMs = a->durationMs;
            e.callsigns = callsigns;
            e.contextualStrings = a->contextualStrings;
            e.prompt = prompt;
            m_parts.log->openCall(e, file);
            a->logId = e.id;
            // The press may have been cancelled while the clip was closing; it is still logged,
            // but a newer attempt's id isn't overwritten.
            if (a == m_current)
                setLastLogId(e.id);
        }
        runChain(a, m_parts.engines(), 0, [this, a, afterLive](std::optional<QString> text, QString engine) {
            if (text) {
                afterLive(text, engine);
                return;
            }
            // The live text is waited for only after the engines have all failed, so a hit in the
            // chain isn't delayed by it.
            waitForLive(a, [afterLive] { afterLive(kNothing, QString()); });
        });
    });
}

void HoldToTalk::waitForLive(const std::shared_ptr<Attempt> &a, std::function<void()> then)
{
    // The fixed wait for the final text, then on while the decoder still works through audio
    // it fell behind on (a busy machine), up to a limit.
    const qint64 until = m_parts.clockMs() + liveWaitMs + m_parts.liveCatchUpMs;
    m_parts.wait(liveWaitMs, this, [this, a, then, until] { awaitFinal(a, then, until); });
}

void HoldToTalk::awaitFinal(const std::shared_ptr<Attempt> &a, std::function<void()> then, qint64 until)
{
    // Looks again every 25 ms until the request is finished, is missing or the time is up.
    if (!a->request || a->request->finished() || m_parts.clockMs() >= until) {
        // Its last text was posted before it said so: one more hop delivers it first.
        QMetaObject::invokeMethod(this, then, Qt::QueuedConnection);
        return;
    }
    m_parts.wait(25, this, [this, a, then, until] { awaitFinal(a, then, until); });
}

// Asks engine i and moves to i + 1 from its callback, so one engine runs at a time. The list is
// passed by value, which fixes the order for the whole attempt.
void HoldToTalk::runChain(const std::shared_ptr<Attempt> &a, QList<SpeechEngine *> engines, qsizetype i,
                          std::function<void(std::optional<QString>, QString)> chosen)
{
    if (i >= engines.size()) {
        chosen(std::nullopt, QString());
        return;
    }
    SpeechEngine *engine = engines[i];
    const qint64 t0 = m_parts.clockMs();
    const SpeechClip clip{a->clip->path(), a->durationMs, a->prompt, a->contextualStrings};
    const QPointer<HoldToTalk> self(this);
    engine->transcribe(clip, [self, a, engines, i, t0, chosen, name = engine->name()](std::optional<QString> text) {
        if (!self)
            return;
        const qint64 ms = self->m_parts.clockMs() - t0;
        // Failed and empty answers are logged as well, each with the time that engine took.
        if (a->logId && self->m_parts.log)
            self->m_parts.log->edit(*a->logId, [&](VoiceLog::Entry &e) { e.engines.append({name, text, ms}); });
        // An empty string counts as no answer and the next engine is asked.
        if (text && !text->isEmpty()) {
            self->setLastEngine(name);
            chosen(text, name);
            return;
        }
        self->runChain(a, engines, i + 1, chosen);
    });
}

void HoldToTalk::conclude(const std::shared_ptr<Attempt> &a, std::optional<QString> chosen, QString engine,
                          std::function<void(std::optional<QString>)> done)
{
    // Taken before tearDown(), which cancels and releases the request they come from.
    const QString live = trimmedLive(a->live);
    const std::optional<double> liveConfidence = a->request ? a->request->confidence() : std::nullopt;
    const QStringList liveReadings = a->request ? a->request->readings() : QStringList();
    tearDown(*a);
    std::optional<double> confidence;
    QStringList readings;
    // Confidence and readings describe the live text, so they stay empty when an engine's text was
    // chosen.
    if (!chosen && !live.isEmpty()) {
        chosen = live;
        engine = QStringLiteral("apple");
        setLastEngine(engine);
        confidence = liveConfidence;
        readings = liveReadings;
    }
    if (a->logId && m_parts.log)
        m_parts.log->edit(*a->logId, [&](VoiceLog::Entry &e) {
            e.used = chosen;
            e.usedEngine = chosen ? std::optional<QString>(engine) : std::nullopt;
            e.appleLive = live;
        });
    // A cancelled attempt's chain still answers, but the state belongs to whatever came next.
    if (a == m_current) {
        setLastConfidence(confidence);
        setLastReadings(readings);
        // No text from a 2000 ms hold with a peak of 0.05 blames the microphone; a 500 ms hold
        // does not, however quiet.
        if (!chosen && a->durationMs > quietAfterMs && peakLevel() < quietBelow)
            setProblem(quietProblem(m_parts.microphoneName()));
        // Cleared before done runs, since begin() refuses to start while an attempt is set or the
        // state isn't idle.
        m_current.reset();
        setState(State::idle);
    }
    if (done)
        done(chosen);
}

void HoldToTalk::tearDown(Attempt &a)
{
    // Set first, so that callbacks set off by the calls below are ignored. The capture stops
    // before the request is released, because the sink still uses it. After finish() this stops
    // the capture a second time.
    a.torn = true;
    if (a.capture)
        a.capture->stop();
    if (a.request) {
        a.request->cancel();
        a.request.reset();
    }
    if (a.clip)
        a.clip->discard();
}

void HoldToTalk::cancel()
{
    // The local pointer keeps the attempt alive for tearDown(). Clearing m_current first makes its
    // later answers fail the comparison with the current attempt.
    const std::shared_ptr<Attempt> a = m_current;
    m_current.reset();
    m_meter.stop();
    if (a && state() == State::listening)
        tearDown(*a);
    // While transcribing the chain still reads the clip: its own end deletes it.
    setState(State::idle);
    setLevel(0);
}
