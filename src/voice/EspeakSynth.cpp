#include "voice/EspeakSynth.h"

#include "voice/VoiceLogging.h"

#include <QCoreApplication>
#include <QThread>

#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {
// Only touched on the synthesizer's thread.
bool g_ready = false;
bool g_failed = false;

struct Collect
{
    std::vector<std::int16_t> samples;
    const std::atomic<quint64> *stopped = nullptr;
    quint64 generation = 0;
};

int onSynth(short *wav, int count, espeak_EVENT *events)
{
    auto *c = events ? static_cast<Collect *>(events->user_data) : nullptr;
    if (!c)
        return 0;
    if (c->stopped->load() != c->generation)
        return 1; // abort now, not at the next word
    if (wav && count > 0)
        c->samples.insert(c->samples.end(), wav, wav + count);
    return 0;
}

bool ensureReady()
{
    if (g_ready || g_failed)
        return g_ready;
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        g_failed = true;
        qCWarning(lcVoice) << "speech synthesizer didn't start";
        return false;
    }
    espeak_SetSynthCallback(onSynth);
    g_ready = true;
    return true;
}

QList<SystemVoice> listVoices()
{
    QList<SystemVoice> out;
    if (!ensureReady())
        return out;
    QStringList languages;
    for (const espeak_VOICE **v = espeak_ListVoices(nullptr); v && *v; ++v) {
        const char *p = (*v)->languages;
        // Each entry: a priority byte, a name, a zero; an empty name ends the list.
        while (p && p[0] != 0 && p[1] != 0) {
            const QString lang = QString::fromUtf8(p + 1).toLower();
            if (lang.startsWith(QLatin1String("en")) && !languages.contains(lang))
                languages.append(lang);
            p += 2 + qstrlen(p + 1);
        }
    }
    for (const QString &lang : std::as_const(languages))
        for (const QString &variant : EspeakSynth::humanVariants())
            out.append({lang + QLatin1Char('+') + variant, lang, false, false});
    return out;
}
} // namespace

const QStringList &EspeakSynth::humanVariants()
{
    static const QStringList list{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3"),
                                  QStringLiteral("m4"), QStringLiteral("m5"), QStringLiteral("m6"),
                                  QStringLiteral("m7"), QStringLiteral("f1"), QStringLiteral("f2"),
                                  QStringLiteral("f3"), QStringLiteral("f4")};
    return list;
}

EspeakSynth &EspeakSynth::instance()
{
    static EspeakSynth *synth = new EspeakSynth;
    return *synth;
}

EspeakSynth::EspeakSynth()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("speech-synth"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // Ends with the program's event loop, before the library's statics go.
    if (auto *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, m_worker, [] {
            if (g_ready)
                espeak_Terminate();
            g_ready = false;
            g_failed = true;
        }, Qt::BlockingQueuedConnection);
    }
}

EspeakSynth::~EspeakSynth() = default;

void EspeakSynth::synthesize(const Request &request, QObject *context,
                             std::function<void(std::optional<AudioBuffer>)> done)
{
    const quint64 generation = m_stopped.load();
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(m_worker, [this, request, generation, guard, done = std::move(done)]() mutable {
        std::optional<AudioBuffer> result;
        if (m_stopped.load() == generation && ensureReady()) {
            const QByteArray voice = request.voice.toUtf8();
            if (espeak_SetVoiceByName(voice.constData()) != EE_OK)
                espeak_SetVoiceByName("en-us");
            espeak_SetParameter(espeakRATE, qBound(80, request.wordsPerMinute, 450), 0);
            espeak_SetParameter(espeakPITCH, qBound(0, request.pitch, 100), 0);
            Collect collect;
            collect.stopped = &m_stopped;
            collect.generation = generation;
            const QByteArray text = request.text.toUtf8();
            // Plain text only: no SSML and no phoneme input from the engine's words.
            const espeak_ERROR err = espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0,
                                                  espeakCHARS_UTF8, nullptr, &collect);
            static bool told = false; // once: a broken synthesizer would say it on every line
            if (m_stopped.load() != generation) {
                // stopped on purpose: nothing to play, nothing to report
            } else if (err != EE_OK) {
                if (!std::exchange(told, true))
                    qCWarning(lcVoice) << "speech synthesizer failed on a line";
            } else if (!collect.samples.empty()) {
                result = AudioBuffer::fromInt16(collect.samples.data(), qsizetype(collect.samples.size()), sampleRate);
            }
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, result, done = std::move(done)] {
            if (guard)
                done(result);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

QList<SystemVoice> EspeakSynth::voices() const
{
    QList<SystemVoice> out;
    QMetaObject::invokeMethod(m_worker, [&out] { out = listVoices(); }, Qt::BlockingQueuedConnection);
    return out;
}

std::optional<SystemVoice> EspeakSynth::voiceFor(const QString &language) const
{
    const QString lang = language.toLower();
    for (const SystemVoice &v : voices())
        if (v.language == lang)
            return SystemVoice{lang, lang, false, false};
    return std::nullopt;
}
