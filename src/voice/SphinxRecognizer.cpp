#include "voice/SphinxRecognizer.h"

#include "engine/VoiceContext.h"
#include "voice/SampleRing.h"
#include "voice/VoiceLogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <pocketsphinx.h>
#include <soxr.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kDecodeRate = 16000;
const char *kSearch = "ptt";

// Lower-case words; acronyms in capitals are spelled letter by letter ("ILS" → "i l s").
QStringList wordsOf(const QString &phrase)
{
    QStringList out;
    static const QRegularExpression split(QStringLiteral("[^A-Za-z']+"));
    for (const QString &w : phrase.split(split, Qt::SkipEmptyParts)) {
        if (w.size() > 1 && w == w.toUpper()) {
            for (QChar c : w)
                out.append(QString(c.toLower()));
        } else {
            out.append(w.toLower());
        }
    }
    return out;
}

// Alternatives of one rule; a phrase with a word the dictionary lacks goes (pocketsphinx
// refuses a whole grammar over one unknown word).
QStringList usable(const QStringList &phrases, const std::function<bool(const QString &)> &known)
{
    QStringList out;
    for (const QString &p : phrases) {
        const QStringList words = wordsOf(p);
        if (words.isEmpty() || !std::all_of(words.begin(), words.end(), known))
            continue;
        const QString joined = words.join(QLatin1Char(' '));
        if (!out.contains(joined))
            out.append(joined);
    }
    return out;
}

QString alternatives(const QStringList &list)
{
    QStringList wrapped;
    for (const QString &s : list)
        wrapped.append(QLatin1Char('(') + s + QLatin1Char(')'));
    return wrapped.join(QStringLiteral(" | "));
}

// Logged once per run, not once per press.
void logOnce(std::atomic<bool> &flag, const char *what)
{
    if (!flag.exchange(true))
        qCWarning(lcVoice) << what;
}
std::atomic<bool> g_noModel{false};
std::atomic<bool> g_noGrammar{false};

} // namespace

struct SphinxRecognizer::Decoder
{
    QString folder;
    std::mutex mutex; // one utterance at a time
    ps_decoder_t *ps = nullptr;
    bool tried = false;
    QString grammar; // the one set last

    ~Decoder()
    {
        if (ps)
            ps_free(ps);
    }

    // Under `mutex`.
    bool ready()
    {
        if (tried)
            return ps;
        tried = true;
        const QByteArray hmm = (folder + QStringLiteral("/en-us")).toLocal8Bit();
        const QByteArray dict = (folder + QStringLiteral("/cmudict-en-us.dict")).toLocal8Bit();
        if (!QFile::exists(QString::fromLocal8Bit(hmm) + QStringLiteral("/mdef")) || !QFile::exists(QString::fromLocal8Bit(dict)))
            return false;
        cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                       "-samprate", "16000", "-logfn", "/dev/null",
                                       // The model asks for batch normalisation, which over a stream
                                       // depends on how the audio happened to be cut up.
                                       "-cmn", "live",
                                       // This version's spectral noise subtraction makes the same audio
                                       // decode differently from run to run.
                                       "-remove_noise", "no",
                                       // Wider than the defaults: a grammar this small costs little,
                                       // and narrow beams lose the right callsign early.
                                       "-beam", "1e-80", "-pbeam", "1e-80", nullptr);
        if (!config)
            return false;
        ps = ps_init(config);
        cmd_ln_free_r(config);
        return ps;
    }

    bool known(const QString &word)
    {
        char *phones = ps_lookup_word(ps, word.toUtf8().constData());
        const bool ok = phones != nullptr;
        ckd_free(phones);
        return ok;
    }

    // Under `mutex`, with a decoder.
    bool useGrammar(const QStringList &strings)
    {
        const auto g = SphinxRecognizer::grammar(strings, [this](const QString &w) { return known(w); });
        if (!g)
            return false;
        if (*g == grammar)
            return true;
        if (ps_set_jsgf_string(ps, kSearch, g->toUtf8().constData()) < 0 || ps_set_search(ps, kSearch) < 0) {
            grammar.clear();
            return false;
        }
        grammar = *g;
        return true;
    }
};

namespace {

class SphinxRequest final : public LiveRequest
{
public:
    SphinxRequest(std::shared_ptr<SphinxRecognizer::Decoder> decoder, QStringList strings, int rate, QObject *context,
                  LiveRecognizer::Heard heard)
        : m_decoder(std::move(decoder))
        , m_strings(std::move(strings))
        , m_rate(rate)
        , m_ring(qsizetype(rate) * 30) // far more than the decoder ever falls behind
        , m_context(context)
        , m_heard(std::move(heard))
    {
        m_thread = std::thread([this] { run(); });
    }
    // Lets the decoder finish what it was given (cancel first to drop it).
    ~SphinxRequest() override
    {
        endAudio();
        if (m_thread.joinable())
            m_thread.join();
    }

    void append(const float *mono, int frames) override
    {
        if (!m_ended.load(std::memory_order_relaxed))
            m_ring.push(mono, frames);
    }
    void endAudio() override
    {
        m_ended = true;
        m_ring.interrupt();
    }
    void cancel() override
    {
        m_cancelled->store(true);
        m_ended = true;
        m_ring.interrupt();
    }
    bool finished() const override { return m_finished.load(); }

private:
    void post(const QString &text)
    {
        if (text.isEmpty() || m_cancelled->load())
            return;
        // The context is checked on the main thread, where it lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [cancelled = m_cancelled, context = m_context, heard = m_heard, text] {
                if (context && !cancelled->load())
                    heard(text);
            },
            Qt::QueuedConnection);
    }

    void run()
    {
        decodeAll();
        m_finished.store(true);
    }

    void decodeAll()
    {
        std::lock_guard lock(m_decoder->mutex);
        if (m_cancelled->load())
            return;
        if (!m_decoder->ready()) {
            logOnce(g_noModel, "live recognition off: the pocketsphinx English model isn't installed");
            return;
        }
        if (!m_decoder->useGrammar(m_strings)) {
            logOnce(g_noGrammar, "live recognition off: no usable grammar for the expected words");
            return;
        }
        ps_decoder_t *ps = m_decoder->ps;
        soxr_error_t err = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_MQ, 0);
        soxr_t soxr = soxr_create(double(m_rate), kDecodeRate, 1, &err, &io, &q, nullptr);
        if (err || !soxr)
            return;
        if (ps_start_utt(ps) < 0) {
            soxr_delete(soxr);
            return;
        }
        std::vector<float> in(4096);
        std::vector<int16> out(size_t(4096.0 * kDecodeRate / m_rate) + 64);
        QString partial;
        // All of the input goes in, however many rounds the output buffer needs; no input
        // at all drains the resampler.
        const auto feed = [&](const float *samples, size_t n) {
            size_t total = 0;
            for (;;) {
                size_t used = 0, made = 0;
                soxr_process(soxr, samples, n, &used, out.data(), out.size(), &made);
                if (made)
                    ps_process_raw(ps, out.data(), made, FALSE, FALSE);
                total += made;
                if (samples) {
                    samples += used;
                    n -= used;
                }
                if ((samples && n == 0) || (used == 0 && made == 0))
                    return total;
            }
        };
        for (;;) {
            if (m_cancelled->load())
                break;
            const qsizetype n = m_ring.pop(in.data(), qsizetype(in.size()));
            if (n > 0) {
                feed(in.data(), size_t(n));
                const char *hyp = ps_get_hyp(ps, nullptr);
                const QString now = hyp ? QString::fromUtf8(hyp) : QString();
                if (!now.isEmpty() && now != partial) {
                    partial = now;
                    post(partial);
                }
                continue;
            }
            if (m_ended.load() && m_ring.available() == 0)
                break;
            m_ring.waitForData(std::chrono::milliseconds(20));
        }
        if (!m_cancelled->load())
            feed(nullptr, 0);
        ps_end_utt(ps);
        soxr_delete(soxr);
        const char *hyp = ps_get_hyp(ps, nullptr);
        const QString last = hyp ? QString::fromUtf8(hyp) : QString();
        // A final with nothing in it keeps the last partial.
        if (!last.isEmpty() && last != partial)
            post(last);
    }

    std::shared_ptr<SphinxRecognizer::Decoder> m_decoder;
    QStringList m_strings;
    int m_rate;
    SampleRing m_ring;
    QPointer<QObject> m_context;
    LiveRecognizer::Heard m_heard;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace

QString SphinxRecognizer::defaultModelFolder()
{
    const QByteArray env = qgetenv("QF_SPHINX_MODEL");
    return env.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us") : QString::fromLocal8Bit(env);
}

SphinxRecognizer::SphinxRecognizer(QString modelFolder)
    : m_folder(std::move(modelFolder))
    , m_decoder(std::make_shared<Decoder>())
{
    m_decoder->folder = m_folder;
}

SphinxRecognizer::~SphinxRecognizer() = default;

std::shared_ptr<LiveRequest> SphinxRecognizer::request(const QStringList &contextualStrings, int sampleRate,
                                                       QObject *context, Heard heard)
{
    if (sampleRate <= 0)
        return nullptr;
    return std::make_shared<SphinxRequest>(m_decoder, contextualStrings, sampleRate, context, std::move(heard));
}

const QStringList &SphinxRecognizer::instructionWords()
{
    static const QStringList words{
        QStringLiteral("zero"),  QStringLiteral("one"),   QStringLiteral("two"),      QStringLiteral("three"),
        QStringLiteral("four"),  QStringLiteral("five"),  QStringLiteral("six"),      QStringLiteral("seven"),
        QStringLiteral("eight"), QStringLiteral("nine"),  QStringLiteral("niner"),    QStringLiteral("thousand"),
        QStringLiteral("hundred"), QStringLiteral("flight level"), QStringLiteral("left"), QStringLiteral("right"),
        QStringLiteral("center"), QStringLiteral("runway"), QStringLiteral("approach"), QStringLiteral("knots"),
        QStringLiteral("tower"), QStringLiteral("departure"), QStringLiteral("ground"), QStringLiteral("visual"),
        QStringLiteral("ILS"),   QStringLiteral("LOC"),   QStringLiteral("r nav"),
    };
    return words;
}

namespace {

// What may follow each phrase; a phrase not listed takes any of the instruction words.
struct Tail
{
    QString phrase;
    QString tail;
};
const QList<Tail> &tails()
{
    static const QList<Tail> list{
        {QStringLiteral("turn left heading"), QStringLiteral("<digit> <digit> <digit>")},
        {QStringLiteral("turn right heading"), QStringLiteral("<digit> <digit> <digit>")},
        {QStringLiteral("descend and maintain"), QStringLiteral("<altitude>")},
        {QStringLiteral("climb and maintain"), QStringLiteral("<altitude>")},
        {QStringLiteral("reduce speed to"), QStringLiteral("<digit> <digit> <digit> [knots]")},
        {QStringLiteral("increase speed to"), QStringLiteral("<digit> <digit> <digit> [knots]")},
        {QStringLiteral("contact"), QStringLiteral("(tower | departure | approach | center | ground)")},
        {QStringLiteral("cleared"), QStringLiteral("(<kind>) [approach] runway <runway> [approach]")},
    };
    return list;
}

} // namespace

std::optional<QString> SphinxRecognizer::grammar(const QStringList &contextualStrings,
                                                 const std::function<bool(const QString &)> &known)
{
    const QStringList &fixed = VoiceContext::fixedPhrases();
    QStringList callsigns, phrases;
    for (const QString &s : contextualStrings)
        (fixed.contains(s) ? phrases : callsigns).append(s);
    // "cleared ILS" opens every kind of approach clearance.
    for (QString &p : phrases)
        if (p.startsWith(QLatin1String("cleared ")))
            p = QStringLiteral("cleared");
    // Speeds are read as well, whenever instructions are expected at all.
    if (!phrases.isEmpty())
        phrases.append({QStringLiteral("reduce speed to"), QStringLiteral("increase speed to")});
    phrases = usable(phrases, known);
    if (phrases.isEmpty())
        return std::nullopt;
    callsigns = usable(callsigns, known);
    const QStringList words = usable(instructionWords(), known);
    const QStringList digits = usable({QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
                                       QStringLiteral("three"), QStringLiteral("four"), QStringLiteral("five"),
                                       QStringLiteral("six"), QStringLiteral("seven"), QStringLiteral("eight"),
                                       QStringLiteral("nine"), QStringLiteral("niner")},
                                      known);
    const QStringList kinds = usable({QStringLiteral("ILS"), QStringLiteral("LOC"), QStringLiteral("r nav"),
                                      QStringLiteral("visual")},
                                     known);
    const QStringList sides = usable({QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("center")}, known);
    // A tail needs every rule it names.
    const auto fits = [&](const QString &tail) {
        if (tail.contains(QLatin1String("<digit>")) && digits.isEmpty())
            return false;
        if (tail.contains(QLatin1String("<kind>")) && kinds.isEmpty())
            return false;
        static const QRegularExpression plain(QStringLiteral("[a-z]+"));
        for (auto it = plain.globalMatch(QString(tail).remove(QRegularExpression(QStringLiteral("<[a-z]+>"))));
             it.hasNext();) {
            if (!known(it.next().captured()))
                return false;
        }
        return true;
    };

    QString g = QStringLiteral("#JSGF V1.0;\ngrammar ptt;\n");
    if (!digits.isEmpty()) {
        g += QStringLiteral("<digit> = ") + digits.join(QStringLiteral(" | ")) + QStringLiteral(";\n");
        g += QStringLiteral("<altitude> = <digit> [<digit>] thousand [<digit> hundred] | flight level <digit> <digit> <digit>;\n");
        g += QStringLiteral("<runway> = <digit> [<digit>]") + (sides.isEmpty() ? QString() : QStringLiteral(" [") + sides.join(QStringLiteral(" | ")) + QLatin1Char(']'))
            + QStringLiteral(";\n");
    }
    if (!kinds.isEmpty())
        g += QStringLiteral("<kind> = ") + alternatives(kinds) + QStringLiteral(";\n");
    if (!words.isEmpty())
        g += QStringLiteral("<word> = ") + alternatives(words) + QStringLiteral(";\n");
    QStringList instructions;
    for (const QString &p : phrases) {
        QString tail = words.isEmpty() ? QString() : QStringLiteral("<word>*");
        for (const Tail &t : tails())
            if (t.phrase == p)
                tail = fits(t.tail) ? t.tail : QString();
        instructions.append(tail.isEmpty() ? p : p + QLatin1Char(' ') + tail);
    }
    g += QStringLiteral("<instruction> = ") + alternatives(instructions) + QStringLiteral(";\n");
    if (!callsigns.isEmpty()) {
        g += QStringLiteral("<callsign> = ") + alternatives(callsigns) + QStringLiteral(";\n");
        g += QStringLiteral("public <say> = [<callsign>] <instruction>+;\n");
    } else {
        g += QStringLiteral("public <say> = <instruction>+;\n");
    }
    return g;
}

QString SphinxRecognizer::decode(const QStringList &contextualStrings, const std::vector<float> &samples, int sampleRate)
{
    QString text;
    QObject context;
    auto req = request(contextualStrings, sampleRate, &context, [&text](const QString &t) { text = t; });
    if (!req)
        return {};
    for (size_t at = 0; at < samples.size(); at += 1024)
        req->append(samples.data() + at, int(std::min<size_t>(1024, samples.size() - at)));
    req->endAudio();
    // The worker posts its texts to this thread: wait for it to end, then take them.
    req.reset();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    return text;
}
