#include "voice/SphinxRecognizer.h"

#include "engine/SpokenCheck.h"
#include "engine/VoiceContext.h"
#include "voice/DecodeResampler.h"
#include "voice/SampleRing.h"
#include "voice/SpeechGate.h"
#include "voice/VoiceLogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>
#include <sphinxbase/logmath.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kDecodeRate = 16000;
constexpr qsizetype kBlock = 1024;
// How far down the decoder's list of next-best readings to look for one that means something
// else.
constexpr int kRivalsLooked = 300;
// The opening of a line whose mean the live pass starts from, and the clearness (dB) under
// which it starts from the model's own, fully from the line's at the other.
constexpr double kOpeningSeconds = 1.0;
constexpr double kOpeningNoisyDb = 18.0, kOpeningClearDb = 28.0;
// The word-exit beam of a line whose opening is clear. At the library's own (7e-29) the path
// of "climb and maintain one one thousand" was cut while "fly heading one one zero" lived on,
// and both passes sent a heading. Under noise the narrow one stays: wider, it let more
// noise-made readings through and refused more lines it heard right. A clear line is also
// heard under the narrow beam before it is trusted (see the end of a request).
constexpr double kClearWordBeam = 1e-50;

// The score gap (in the decoder's log units) to the nearest reading that would send something
// else, under which the best one is doubtful (a confidence of 0.5 stands there). Noise narrows
// the gap a misreading wins by, so the noisier the line the wider the gap asked for.
double doubtfulGap(double snrDb)
{
    constexpr double clearGap = 300.0, noisyGap = 600.0, clearDb = 30.0, noisyDb = 10.0;
    const double t = std::clamp((clearDb - snrDb) / (clearDb - noisyDb), 0.0, 1.0);
    return clearGap + t * (noisyGap - clearGap);
}

// Speech over noise in the audio the decoder heard, in dB: the loud frames' power over the
// quiet frames' (20 ms frames, the 90th and 10th percentiles).
double snrOf(const std::vector<std::int16_t> &pcm)
{
    constexpr size_t frame = 320;
    std::vector<double> power;
    for (size_t at = 0; at + frame <= pcm.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i)
            sum += double(pcm[i]) * double(pcm[i]);
        power.push_back(sum / double(frame) + 1.0); // one LSB of floor: digital silence isn't infinitely clear
    }
    if (power.size() < 10)
        return 0.0;
    std::sort(power.begin(), power.end());
    return 10.0 * std::log10(power[power.size() * 9 / 10] / power[power.size() / 10]);
}
// One grammar, searched with either word-exit beam.
const char *kSearch = "ptt";
const char *kClearSearch = "ptt-clear";

// How clear a line's opening is: 0 at kOpeningNoisyDb and under, 1 from kOpeningClearDb.
double clarityOf(const std::vector<std::int16_t> &pcm)
{
    return std::clamp((snrOf(pcm) - kOpeningNoisyDb) / (kOpeningClearDb - kOpeningNoisyDb), 0.0, 1.0);
}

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

// The positions a hand-off names: "contact (Los Angeles) tower".
const QStringList &handoffKinds()
{
    static const QStringList list{QStringLiteral("tower"), QStringLiteral("departure"), QStringLiteral("approach"),
                                  QStringLiteral("center"), QStringLiteral("ground")};
    return list;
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

namespace {

// Whether the word graph takes `text` from its start to its end state.
bool fsgAccepts(fsg_model_t *fsg, const QString &text)
{
    std::vector<char> in(size_t(fsg_model_n_state(fsg)), 0);
    // Adds the states reached from `todo` without a word.
    const auto close = [&](std::vector<int> todo) {
        while (!todo.empty()) {
            const int s = todo.back();
            todo.pop_back();
            for (fsg_arciter_t *it = fsg_model_arcs(fsg, s); it; it = fsg_arciter_next(it)) {
                const fsg_link_t *l = fsg_arciter_get(it);
                if (fsg_link_wid(l) < 0 && !in[size_t(fsg_link_to_state(l))]) {
                    in[size_t(fsg_link_to_state(l))] = 1;
                    todo.push_back(fsg_link_to_state(l));
                }
            }
        }
    };
    in[size_t(fsg_model_start_state(fsg))] = 1;
    close({fsg_model_start_state(fsg)});
    for (const QString &w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int wid = fsg_model_word_id(fsg, w.toUtf8().constData());
        if (wid < 0)
            return false;
        std::vector<char> next(in.size(), 0);
        std::vector<int> reached;
        for (size_t s = 0; s < in.size(); ++s) {
            if (!in[s])
                continue;
            for (fsg_arciter_t *it = fsg_model_arcs(fsg, int32(s)); it; it = fsg_arciter_next(it)) {
                const fsg_link_t *l = fsg_arciter_get(it);
                if (fsg_link_wid(l) == wid && !next[size_t(fsg_link_to_state(l))]) {
                    next[size_t(fsg_link_to_state(l))] = 1;
                    reached.push_back(fsg_link_to_state(l));
                }
            }
        }
        in.swap(next);
        close(reached);
    }
    return in[size_t(fsg_model_final_state(fsg))];
}

} // namespace

struct SphinxRecognizer::Decoder
{
    QString folder;
    std::mutex mutex; // one utterance at a time
    ps_decoder_t *ps = nullptr;
    bool tried = false;
    QString grammar; // the one set last
    std::vector<mfcc_t> startMean;

    fsg_model_t *acceptor = nullptr; // the grammar set last, to check whole sentences against

    ~Decoder()
    {
        if (acceptor)
            fsg_model_free(acceptor);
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
                                       "-beam", "1e-80", "-pbeam", "1e-80",
                                       // The grammar's word weight, well under the default 6.5: a
                                       // grammar this small says little about which phrase comes,
                                       // and at 6.5 it outweighed the sound (a "turn left heading"
                                       // under noise came out as the shorter "fly heading").
                                       "-lw", "2.2", nullptr);
        if (!config)
            return false;
        ps = ps_init(config);
        cmd_ln_free_r(config);
        if (ps) {
            // The live mean as the model starts it: every attempt starts from it again, so
            // one noisy clip does not colour how the next is heard.
            if (feat_t *feat = ps_get_feat(ps); feat && feat->cmn_struct) {
                startMean.resize(size_t(feat->cmn_struct->veclen));
                cmn_live_get(feat->cmn_struct, startMean.data());
            }

        }
        return ps;
    }

    // Under `mutex`, with a decoder: forget what earlier attempts taught the front end.
    void resetState()
    {
        feat_t *feat = ps_get_feat(ps);
        if (feat && feat->cmn_struct && !startMean.empty())
            cmn_live_set(feat->cmn_struct, startMean.data());
    }

    // Under `mutex`, before an utterance: the front end's mean moved toward that of the line's
    // opening (`pcm`, 16 kHz) by `weight`, its clarity. The live mean starts from the model's,
    // made from other voices and microphones, and moves only at the end of a line: heard through
    // it alone, a line said right came out as another instruction, and the two passes' check
    // refused it. Under noise the opening's mean is mostly the noise's, so a noisy line starts
    // from the model's as before.
    void startFrom(const std::vector<std::int16_t> &pcm, double weight)
    {
        fe_t *fe = ps_get_fe(ps);
        feat_t *feat = ps_get_feat(ps);
        const int dims = fe ? fe_get_output_size(fe) : 0;
        if (!fe || !feat || !feat->cmn_struct || pcm.empty() || weight <= 0 || dims != feat->cmn_struct->veclen)
            return;
        // Frames of 10 ms, and room for the tail the front end still holds.
        const int32 rows = int32(pcm.size() / 160 + 2);
        auto **cepstra = static_cast<mfcc_t **>(ckd_calloc_2d(size_t(rows), size_t(dims), sizeof(mfcc_t)));
        const int16 *at = pcm.data();
        size_t left = pcm.size();
        int32 frames = rows - 1;
        fe_start_utt(fe);
        fe_process_frames(fe, &at, &left, cepstra, &frames, nullptr);
        int32 tail = 0;
        fe_end_utt(fe, cepstra[frames], &tail);
        frames += tail;
        if (frames > 0) {
            std::vector<mfcc_t> mean(static_cast<size_t>(dims));
            cmn_live_get(feat->cmn_struct, mean.data());
            for (int d = 0; d < dims; ++d) {
                double sum = 0;
                for (int32 f = 0; f < frames; ++f)
                    sum += double(cepstra[f][d]);
                mean[size_t(d)] += mfcc_t(weight * (sum / frames - double(mean[size_t(d)])));
            }
            cmn_live_set(feat->cmn_struct, mean.data());
        }
        ckd_free_2d(cepstra);
    }

    // Under `mutex`, with a decoder: the front end's running mean.
    std::vector<mfcc_t> mean()
    {
        feat_t *feat = ps_get_feat(ps);
        if (!feat || !feat->cmn_struct)
            return {};
        std::vector<mfcc_t> out(size_t(feat->cmn_struct->veclen));
        cmn_live_get(feat->cmn_struct, out.data());
        return out;
    }

    // Under `mutex`: `pcm` heard as one utterance in blocks, the front end's mean starting at `from`.
    bool hear(const std::vector<std::int16_t> &pcm, const std::vector<mfcc_t> &from)
    {
        feat_t *feat = ps_get_feat(ps);
        if (!feat || !feat->cmn_struct || from.size() != size_t(feat->cmn_struct->veclen))
            return false;
        cmn_live_set(feat->cmn_struct, from.data());
        if (ps_start_utt(ps) < 0)
            return false;
        cmn_live_set(feat->cmn_struct, from.data());
        for (std::size_t at = 0; at < pcm.size(); at += size_t(kBlock))
            ps_process_raw(ps, pcm.data() + at, std::min(size_t(kBlock), pcm.size() - at), FALSE, FALSE);
        return ps_end_utt(ps) >= 0;
    }

    // The dictionary's phones for a word; empty when it lacks it.
    QByteArray phonesOf(const QString &word)
    {
        char *phones = ps_lookup_word(ps, word.toUtf8().constData());
        const QByteArray out = phones ? QByteArray(phones) : QByteArray();
        ckd_free(phones);
        return out;
    }

    // Whether the dictionary has the word, after teaching it a compound it lacks from the two
    // words it is made of ("jetblue" as "jet" and "blue", "skywest", "fedex", "westjet"): an
    // airline's one-word name would otherwise take its callsigns out of the grammar.
    bool known(const QString &word)
    {
        if (!phonesOf(word).isEmpty())
            return true;
        for (qsizetype cut = 2; cut + 2 <= word.size(); ++cut) {
            const QByteArray head = phonesOf(word.left(cut)), tail = phonesOf(word.mid(cut));
            if (head.isEmpty() || tail.isEmpty())
                continue;
            return ps_add_word(ps, word.toUtf8().constData(), (head + ' ' + tail).constData(), FALSE) >= 0;
        }
        return false;
    }

    // Under `mutex`, with a decoder.
    bool useGrammar(const QStringList &strings)
    {
        const auto g = SphinxRecognizer::grammar(strings, [this](const QString &w) { return known(w); });
        if (!g)
            return false;
        if (*g == grammar)
            return true;
        // Parsed once here: the library's own JSGF entry point never frees the grammar it parses,
        // which left ~150 KB behind at every change of the callsigns on frequency.
        cmd_ln_t *config = ps_get_config(ps);
        fsg_model_t *fsg = jsgf_read_string(g->toUtf8().constData(), ps_get_logmath(ps),
                                            float(cmd_ln_float32_r(config, "-lw")));
        if (!fsg) {
            grammar.clear();
            return false;
        }
        // A search takes its beams from the configuration as it is built; each search keeps its
        // own hold on the model.
        const double beam = cmd_ln_float64_r(config, "-wbeam");
        cmd_ln_set_float_r(config, "-wbeam", kClearWordBeam);
        const bool clear = ps_set_fsg(ps, kClearSearch, fsg) >= 0;
        cmd_ln_set_float_r(config, "-wbeam", beam);
        const bool set = clear && ps_set_fsg(ps, kSearch, fsg) >= 0 && ps_set_search(ps, kSearch) >= 0;
        if (acceptor)
            fsg_model_free(acceptor);
        acceptor = set ? fsg_model_retain(fsg) : nullptr;
        fsg_model_free(fsg);
        if (!set) {
            grammar.clear();
            return false;
        }
        grammar = *g;
        return true;
    }

    // Whether the grammar holds this whole sentence. A decoder that never reached the end of
    // one reports the best part it had (the line's end lost in noise).
    bool accepts(const QString &text) const { return acceptor && fsgAccepts(acceptor, text); }


    // Under `mutex`, after the utterance: how sure the decoder is of `best`. Nothing it can
    // say without a grammar; 0 for a sentence it never finished; else by how far behind the
    // first whole reading that means something else comes (1 when none is near).
    std::optional<double> confidence(const QString &best, double gapAsked)
    {
        if (best.isEmpty() || !acceptor)
            return std::nullopt;
        if (!accepts(best))
            return 0.0;
        const QStringList key = meaning(best);
        std::optional<int32> top, rival;
        int looked = 0;
        for (ps_nbest_t *nb = ps_nbest(ps); nb; nb = ps_nbest_next(nb)) {
            int32 score = 0;
            const char *hyp = ps_nbest_hyp(nb, &score);
            if (!top)
                top = score;
            const QString text = hyp ? QString::fromUtf8(hyp) : QString();
            if (!text.isEmpty() && accepts(text) && meaning(text) != key) {
                rival = *top - score;
                qCDebug(lcVoice) << "nearest other reading" << text << *rival;
            }
            if (rival || ++looked >= kRivalsLooked) {
                ps_nbest_free(nb);
                break;
            }
        }
        if (!rival)
            return 1.0;
        return std::clamp(double(*rival) / (2.0 * gapAsked), 0.0, 1.0);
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
    ~SphinxRequest() override { join(); }
    void join()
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
        DecodeResampler resampler(m_rate, kDecodeRate);
        if (!resampler.isValid())
            return;
        m_decoder->resetState();
        // The live pass starts once the line's opening is in (or the line ended sooner).
        bool started = false;
        const size_t openingSamples = size_t(kOpeningSeconds * m_rate);
        bool wide = false;
        const auto start = [&](const std::vector<float> &opening) {
            if (started)
                return true;
            started = true;
            DecodeResampler toOpening(m_rate, kDecodeRate);
            std::vector<std::int16_t> pcm;
            const DecodeResampler::Sink keep = [&pcm](const std::int16_t *s, std::size_t n) {
                pcm.insert(pcm.end(), s, s + n);
            };
            toOpening.feed(opening.data(), std::min(opening.size(), openingSamples), keep);
            toOpening.feed(nullptr, 0, keep);
            const double clarity = clarityOf(pcm);
            m_decoder->startFrom(pcm, clarity);
            // The second pass searches as the first did.
            wide = clarity > 0;
            return ps_set_search(ps, wide ? kClearSearch : kSearch) >= 0 && ps_start_utt(ps) >= 0;
        };
        std::vector<float> in(4096);
        QString partial;
        std::vector<std::int16_t> decoded; // everything the decoder was given, for the second pass
        const DecodeResampler::Sink toDecoder = [ps, &decoded](const std::int16_t *samples, std::size_t n) {
            decoded.insert(decoded.end(), samples, samples + n);
            ps_process_raw(ps, samples, n, FALSE, FALSE);
        };
        const auto feed = [&](const float *samples, size_t n) { return resampler.feed(samples, n, toDecoder); };
        const auto hypothesis = [&] {
            const char *hyp = ps_get_hyp(ps, nullptr);
            const QString now = hyp ? QString::fromUtf8(hyp) : QString();
            if (!now.isEmpty() && now != partial) {
                partial = now;
                post(partial);
            }
        };
        // The front end's running mean moves at block boundaries, so the audio goes in in
        // blocks of one size however it arrived: a decoder that fell behind hears the same.
        const qsizetype block = kBlock;
        SpeechGate gate(m_rate);
        std::vector<float> pending; // let through by the gate, not yet a whole block
        const auto decodeBlocks = [&](bool all) {
            size_t at = 0;
            while (pending.size() - at >= size_t(block) || (all && at < pending.size())) {
                const size_t n = std::min(size_t(block), pending.size() - at);
                feed(pending.data() + at, n);
                at += n;
                hypothesis();
            }
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
        };
        for (;;) {
            if (m_cancelled->load())
                break;
            const bool ended = m_ended.load();
            const qsizetype ready = m_ring.available();
            if (ready >= block || (ended && ready > 0)) {
                const qsizetype n = m_ring.pop(in.data(), std::min(block, ready));
                const std::vector<float> through = gate.push(in.data(), size_t(n));
                pending.insert(pending.end(), through.begin(), through.end());
                if (!started && pending.size() < openingSamples)
                    continue;
                if (!start(pending))
                    return;
                decodeBlocks(false);
                continue;
            }
            if (ended)
                break;
            m_ring.waitForData(std::chrono::milliseconds(20), block);
        }
        if (!m_cancelled->load()) {
            const std::vector<float> rest = gate.finish();
            pending.insert(pending.end(), rest.begin(), rest.end());
            if (!start(pending))
                return;
            decodeBlocks(true);
            feed(nullptr, 0);
        }
        if (!started)
            return;
        ps_end_utt(ps);
        // The live pass's reading, to weigh the second pass against.
        const char *firstHyp = ps_get_hyp(ps, nullptr);
        const QString first = firstHyp ? QString::fromUtf8(firstHyp) : QString();
        const double snr = snrOf(decoded);
        const double gapAsked = doubtfulGap(snr);
        // The same audio once more, the front end's mean now starting where the whole line left
        // it. The live pass began from the model's mean (or the opening's), which over a line of
        // a few seconds moves only once the line is over, so it heard the line through a mean
        // that wasn't the line's yet.
        const std::vector<mfcc_t> lineMean = m_decoder->mean();
        if (!m_cancelled->load() && !decoded.empty())
            m_decoder->hear(decoded, lineMean);
        const char *hyp = ps_get_hyp(ps, nullptr);
        const QString last = hyp ? QString::fromUtf8(hyp) : QString();
        const QString heard = last.isEmpty() ? partial : last;

        // A final with nothing in it keeps the last partial.
        if (!last.isEmpty() && last != partial)
            post(last);
        const auto meaning = &SphinxRecognizer::meaning;
        QString narrowText;
        if (!wide || heard.isEmpty() || m_cancelled->load()) {
            m_confidence = m_decoder->confidence(heard, gapAsked);
        } else {
            m_confidence = 0.0; // unless the narrow pass gets to the end
            // The wide beam carries a line cut short (the key let go mid-word) through to a
            // whole instruction, its last word made up from a sound or two ("zero niner ze…"
            // came out as "zero niner five", no rival near). Such a line doesn't get to the end
            // under the narrow beam, nor does a clear line whose end is lost in a mumble: neither
            // is trusted. How sure a reading is takes the pass's word graph, which under the wide
            // beam costs several times the pass itself: when the narrow pass means the same, its
            // graph serves.
            const char *n = ps_set_search(ps, kSearch) >= 0 && m_decoder->hear(decoded, lineMean) ? ps_get_hyp(ps, nullptr)
                                                                                                   : nullptr;
            const QString narrow = n ? QString::fromUtf8(n) : QString();
            narrowText = narrow;
            if (m_decoder->accepts(narrow)
                && (meaning(narrow) == meaning(heard)
                    || (ps_set_search(ps, kClearSearch) >= 0 && m_decoder->hear(decoded, lineMean))))
                m_confidence = m_decoder->confidence(heard, gapAsked);
        }
        // The line is checked by its whole readings: the final one, and the live pass's when it
        // got to the end of a sentence (short of it, it is no reading of the line). Readings that
        // would send different things are refused where lines are decided, for the game and the
        // benchmark alike. The narrow pass is no reading of its own: it hears the final pass's
        // audio through the same mean with fewer paths kept, so where it ends elsewhere it lost
        // the path the final pass found ("climb and maintain one one thousand" came out as
        // "cleared to land", and the line was refused); it only vouches that the line ends.
        QStringList readings{heard};
        if (!m_cancelled->load() && m_decoder->accepts(first))
            readings.append(first);
        readings.removeDuplicates();
        m_readings = readings;
        qCDebug(lcVoice) << "snr" << snr << "heard" << first << "then" << heard << "narrow" << narrowText
                         << m_confidence.value_or(-1);
    }

public:
    std::optional<double> confidence() const override
    {
        return m_finished.load() ? m_confidence : std::nullopt;
    }
    QStringList readings() const override { return m_finished.load() ? m_readings : QStringList(); }

private:
    std::shared_ptr<SphinxRecognizer::Decoder> m_decoder;
    QStringList m_strings;
    int m_rate;
    SampleRing m_ring;
    QPointer<QObject> m_context;
    LiveRecognizer::Heard m_heard;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_finished{false};
    std::optional<double> m_confidence; // written by the worker before it finishes
    QStringList m_readings;             // likewise
    std::thread m_thread;
};

} // namespace

QStringList SphinxRecognizer::meaning(const QString &text)
{
    QStringList words = SpokenCheck::normalizedWords(text);
    // A hand-off goes to the next sector whatever facility and frequency it names.
    const QStringList &kinds = handoffKinds();
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] != QLatin1String("contact"))
            continue;
        qsizetype kind = i + 1;
        while (kind < words.size() && !kinds.contains(words[kind]))
            ++kind;
        if (kind == words.size())
            continue;
        qsizetype end = kind + 1;
        while (end < words.size() && (words[end] == QLatin1String("point") || number.match(words[end]).hasMatch()))
            ++end;
        words.remove(i + 1, end - i - 1);
    }
    // "Climb and maintain", "descend and maintain" and a bare "maintain" send one altitude.
    for (qsizetype i = 0; i + 2 < words.size(); ++i)
        if ((words[i] == QLatin1String("climb") || words[i] == QLatin1String("descend"))
            && words[i + 1] == QLatin1String("and") && words[i + 2] == QLatin1String("maintain"))
            words.remove(i, 2);
    words.removeAll(QStringLiteral("knots"));
    words.removeAll(QStringLiteral("approach"));
    return words;
}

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
    // Only numbers a controller gives: a heading or a speed in three digits ending in zero or
    // five, an altitude in thousands (one to nineteen) with hundreds, a flight level. A
    // decoder held to these can't land on "eight three thousand" or "heading two two one".
    static const QList<Tail> list{
        {QStringLiteral("turn left heading"), QStringLiteral("<heading>")},
        {QStringLiteral("turn right heading"), QStringLiteral("<heading>")},
        {QStringLiteral("descend and maintain"), QStringLiteral("<altitude>")},
        {QStringLiteral("climb and maintain"), QStringLiteral("<altitude>")},
        {QStringLiteral("reduce speed to"), QStringLiteral("<speed> [knots]")},
        {QStringLiteral("increase speed to"), QStringLiteral("<speed> [knots]")},
        // As the game's own lines say it: "contact Los Angeles Tower one three three point niner".
        {QStringLiteral("contact"),
         QStringLiteral("[<facility>] (") + handoffKinds().join(QStringLiteral(" | ")) + QStringLiteral(") [<frequency>]")},
        {QStringLiteral("cleared"), QStringLiteral("(<kind>) [approach] runway <runway> [approach]")},
        {QStringLiteral("fly heading"), QStringLiteral("<heading>")},
        {QStringLiteral("maintain"), QStringLiteral("<altitude>")},
        {QStringLiteral("cleared to land runway"), QStringLiteral("<runway>")},
        {QStringLiteral("cleared for takeoff runway"), QStringLiteral("<runway>")},
        {QStringLiteral("line up and wait runway"), QStringLiteral("<runway>")},
        {QStringLiteral("fly present heading"), QString()},
        {QStringLiteral("radar contact"), QString()},
        {QStringLiteral("hold position"), QString()},
        {QStringLiteral("resume normal speed"), QString()},
        {QStringLiteral("descend via"), QString()},
        {QStringLiteral("climb via"), QString()},
        {QStringLiteral("resume own navigation"), QString()},
        {QStringLiteral("taxi to runway"), QStringLiteral("<runway> [via <taxiway>+]")},
        {QStringLiteral("cross runway"), QStringLiteral("<runway>")},
        {QStringLiteral("pushback approved"), QString()},
        {QStringLiteral("continue taxi"), QString()},
    };
    return list;
}

// Read at an airfield seat besides its clearances: what ground control says.
const QStringList &airfieldPhrases()
{
    static const QStringList list{
        // One spelling of the push: two that sound alike would leave the decoder unsure of either.
        QStringLiteral("taxi to runway"), QStringLiteral("cross runway"), QStringLiteral("pushback approved"),
        QStringLiteral("continue taxi"),
    };
    return list;
}

// The facilities a hand-off names before its kind.
const QStringList &facilityNames()
{
    static const QStringList list{
        QStringLiteral("los angeles"), QStringLiteral("l a"),       QStringLiteral("socal"),
        QStringLiteral("so cal"),      QStringLiteral("burbank"),   QStringLiteral("las vegas"),
        QStringLiteral("san diego"),
    };
    return list;
}

// Taxiways by their letters, as spoken.
const QStringList &taxiwayLetters()
{
    static const QStringList list{
        QStringLiteral("alpha"),  QStringLiteral("bravo"),   QStringLiteral("charlie"), QStringLiteral("delta"),
        QStringLiteral("echo"),   QStringLiteral("foxtrot"), QStringLiteral("golf"),    QStringLiteral("hotel"),
        QStringLiteral("india"),  QStringLiteral("juliet"),  QStringLiteral("kilo"),    QStringLiteral("lima"),
        QStringLiteral("mike"),   QStringLiteral("november"), QStringLiteral("oscar"),  QStringLiteral("papa"),
        QStringLiteral("quebec"), QStringLiteral("romeo"),   QStringLiteral("sierra"),  QStringLiteral("tango"),
        QStringLiteral("uniform"), QStringLiteral("victor"), QStringLiteral("whiskey"), QStringLiteral("x ray"),
        QStringLiteral("yankee"), QStringLiteral("zulu"),
    };
    return list;
}

// Read whenever instructions are expected at all, besides the context's own phrases (the
// seat's own clearances come with the context).
const QStringList &extraPhrases()
{
    static const QStringList list{
        QStringLiteral("reduce speed to"),     QStringLiteral("increase speed to"),   QStringLiteral("fly heading"),
        QStringLiteral("maintain"),            QStringLiteral("fly present heading"), QStringLiteral("resume normal speed"),
    };
    return list;
}

const QStringList kUnitWords{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                             QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven"),
                             QStringLiteral("eight"), QStringLiteral("nine")};

// Two digits as a controller groups them: "ten", "forty one", "sixty", "zero five".
QString pairWords(QStringView d)
{
    const int a = d[0].digitValue(), b = d[1].digitValue();
    static const QStringList teens{QStringLiteral("ten"), QStringLiteral("eleven"), QStringLiteral("twelve"),
                                   QStringLiteral("thirteen"), QStringLiteral("fourteen"), QStringLiteral("fifteen"),
                                   QStringLiteral("sixteen"), QStringLiteral("seventeen"), QStringLiteral("eighteen"),
                                   QStringLiteral("nineteen")};
    static const QStringList tens{QString(), QString(), QStringLiteral("twenty"), QStringLiteral("thirty"),
                                  QStringLiteral("forty"), QStringLiteral("fifty"), QStringLiteral("sixty"),
                                  QStringLiteral("seventy"), QStringLiteral("eighty"), QStringLiteral("ninety")};
    if (a == 0)
        return kUnitWords[0] + QLatin1Char(' ') + kUnitWords[b];
    if (a == 1)
        return teens[b];
    return b == 0 ? tens[a] : tens[a] + QLatin1Char(' ') + kUnitWords[b];
}

// A runway ident ("24R", "09") as a rule's alternative: its digits one by one, a leading zero
// optional, then its side: "two four right", "[zero] (nine | niner)". None when its side is
// not among the words the decoder knows.
std::optional<QString> runwayWords(const QString &ident, const QStringList &sides)
{
    QStringList words;
    qsizetype i = 0;
    for (; i < ident.size() && ident[i].isDigit(); ++i) {
        const int d = ident[i].digitValue();
        const QString word = d == 9 ? QStringLiteral("(nine | niner)") : kUnitWords[d];
        words.append(i == 0 && d == 0 && ident.size() > 1 && ident[1].isDigit() ? QLatin1Char('[') + word + QLatin1Char(']') : word);
    }
    const QString side = ident.mid(i);
    if (!side.isEmpty()) {
        const QString word = side == u"L" ? QStringLiteral("left") : side == u"R" ? QStringLiteral("right") : QStringLiteral("center");
        if (!sides.contains(word))
            return std::nullopt;
        words.append(word);
    }
    return words.join(QLatin1Char(' '));
}

// A flight number in the ways it is said: digit by digit (with "niner" or "nine") and in
// groups ("nineteen sixty", "three forty one", "two ten").
QStringList numberForms(const QString &digits)
{
    QStringList out;
    QStringList one, niner;
    for (QChar c : digits) {
        one.append(kUnitWords[c.digitValue()]);
        niner.append(c == QLatin1Char('9') ? QStringLiteral("niner") : kUnitWords[c.digitValue()]);
    }
    out.append(niner.join(QLatin1Char(' ')));
    out.append(one.join(QLatin1Char(' ')));
    const QStringView d(digits);
    if (digits.size() == 2 && digits[0] != QLatin1Char('0')) {
        out.append(pairWords(d));
    } else if (digits.size() == 3 && digits[0] != QLatin1Char('0')) {
        out.append(kUnitWords[digits[0].digitValue()] + QLatin1Char(' ')
                   + (d.mid(1) == u"00" ? QStringLiteral("hundred") : pairWords(d.mid(1))));
    } else if (digits.size() == 4 && digits[0] != QLatin1Char('0')) {
        out.append(pairWords(d.left(2)) + QLatin1Char(' ')
                   + (d.mid(2) == u"00" ? QStringLiteral("hundred") : pairWords(d.mid(2))));
    }
    out.removeDuplicates();
    return out;
}

bool isNumberWord(const QString &w) { return SpokenCheck::digitsOf({w}).has_value(); }

} // namespace

QStringList SphinxRecognizer::callsignForms(const QString &spoken)
{
    const QStringList words = spoken.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Only the trailing number has other forms: the name before it is said one way.
    qsizetype from = words.size();
    while (from > 0 && (isNumberWord(words[from - 1]) || words[from - 1] == QLatin1String("hundred")
                        || words[from - 1] == QLatin1String("niner")))
        --from;
    QStringList out{spoken};
    if (from == words.size())
        return out;
    const auto digits = SpokenCheck::digitsOf(words.mid(from));
    if (!digits || digits->isEmpty() || digits->size() > 5)
        return out;
    const QString name = words.mid(0, from).join(QLatin1Char(' '));
    for (const QString &n : numberForms(*digits))
        out.append(name.isEmpty() ? n : name + QLatin1Char(' ') + n);
    out.removeDuplicates();
    return out;
}

std::optional<QString> SphinxRecognizer::grammar(const QStringList &contextualStrings,
                                                 const std::function<bool(const QString &)> &known)
{
    QStringList callsigns, phrases, runways;
    for (const QString &s : contextualStrings) {
        if (const auto ident = VoiceContext::runwayOf(s))
            runways.append(*ident);
        else
            (VoiceContext::isPhrase(s) ? phrases : callsigns).append(s);
    }
    // "cleared ILS" opens every kind of approach clearance.
    for (QString &p : phrases)
        if (p == QLatin1String("cleared ILS"))
            p = QStringLiteral("cleared");
    // An airfield seat's own phrases (not one both sides listen for) bring ground control's.
    const bool airfield = std::any_of(phrases.begin(), phrases.end(), [](const QString &p) {
        return VoiceContext::seatPhrases(true).contains(p) && !VoiceContext::seatPhrases(false).contains(p);
    });
    if (!phrases.isEmpty())
        phrases.append(extraPhrases());
    if (airfield)
        phrases.append(airfieldPhrases());
    phrases = usable(phrases, known);
    if (phrases.isEmpty())
        return std::nullopt;
    QStringList forms;
    for (const QString &c : callsigns)
        forms.append(callsignForms(c));
    callsigns = usable(forms, known);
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
    const QStringList taxiways = airfield ? usable(taxiwayLetters(), known) : QStringList();
    const QStringList facilities = usable(facilityNames(), known);
    const bool frequencies = digits.size() == 11 && known(QStringLiteral("point"));
    // A tail needs every rule it names.
    const auto fits = [&](const QString &tail) {
        if ((tail.contains(QLatin1String("<digit>")) || tail.contains(QLatin1String("<heading>"))
             || tail.contains(QLatin1String("<speed>")) || tail.contains(QLatin1String("<altitude>"))
             || tail.contains(QLatin1String("<runway>")))
            && digits.size() < 11)
            return false;
        if (tail.contains(QLatin1String("<kind>")) && kinds.isEmpty())
            return false;
        if (tail.contains(QLatin1String("<taxiway>")) && taxiways.isEmpty())
            return false;
        if (tail.contains(QLatin1String("<facility>")) && facilities.isEmpty())
            return false;
        if (tail.contains(QLatin1String("<frequency>")) && !frequencies)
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
        const auto any = [&](const QStringList &ws) {
            QStringList have;
            for (const QString &w : ws)
                if (digits.contains(w))
                    have.append(w);
            return QStringLiteral("(") + have.join(QStringLiteral(" | ")) + QLatin1Char(')');
        };
        const QString endsFive = any({QStringLiteral("zero"), QStringLiteral("five")});
        g += QStringLiteral("<heading> = (") + any({QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")})
            + QStringLiteral(" <digit> ") + endsFive + QStringLiteral(") | (three ")
            + any({QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                   QStringLiteral("four"), QStringLiteral("five")})
            + QLatin1Char(' ') + endsFive + QStringLiteral(") | (three six zero);\n");
        g += QStringLiteral("<speed> = ") + any({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
            + QStringLiteral(" <digit> ") + endsFive + QStringLiteral(";\n");
        g += QStringLiteral("<altitude> = ([one] <digit> thousand [<digit> hundred]) | (flight level ")
            + any({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")})
            + QStringLiteral(" <digit> ") + endsFive + QStringLiteral(");\n");
        if (frequencies)
            g += QStringLiteral("<frequency> = <digit> <digit> <digit> point <digit> [<digit>];\n");
        // Any runway is heard as said: one the field hasn't is refused by name ("No runway 27
        // at KLAX"), never made into one it has. The field's own come first.
        QStringList spokenRunways;
        for (const QString &r : std::as_const(runways))
            if (const auto w = runwayWords(r, sides))
                spokenRunways.append(*w);
        const QString anyRunway = QStringLiteral("(<digit> [<digit>]")
            + (sides.isEmpty() ? QString() : QStringLiteral(" [") + sides.join(QStringLiteral(" | ")) + QLatin1Char(']'))
            + QLatin1Char(')');
        g += QStringLiteral("<runway> = ")
            + (spokenRunways.isEmpty() ? anyRunway : alternatives(spokenRunways) + QStringLiteral(" | ") + anyRunway)
            + QStringLiteral(";\n");
    }
    if (!kinds.isEmpty())
        g += QStringLiteral("<kind> = ") + alternatives(kinds) + QStringLiteral(";\n");
    if (!taxiways.isEmpty())
        g += QStringLiteral("<taxiway> = (") + alternatives(taxiways) + QStringLiteral(") [<digit>];\n");
    if (!facilities.isEmpty())
        g += QStringLiteral("<facility> = ") + alternatives(facilities) + QStringLiteral(";\n");
    if (!words.isEmpty())
        g += QStringLiteral("<word> = ") + alternatives(words) + QStringLiteral(";\n");
    QStringList instructions;
    for (const QString &p : phrases) {
        QString tail = words.isEmpty() ? QString() : QStringLiteral("<word>*");
        for (const Tail &t : tails())
            if (t.phrase == p) {
                tail = t.tail;
                // An optional rule the grammar can't have goes (a hand-off without a facility or
                // a frequency is still one).
                if (!frequencies)
                    tail.remove(QLatin1String(" [<frequency>]"));
                if (facilities.isEmpty())
                    tail.remove(QLatin1String("[<facility>] "));
                if (!fits(tail))
                    tail.clear();
            }
        instructions.append(tail.isEmpty() ? p : p + QLatin1Char(' ') + tail);
        // A runway clearance is said runway first too ("runway two four left, cleared for
        // takeoff"), or without it for the runway the aircraft has: held to one order, the
        // decoder made the other into whatever instruction came closest.
        static const QLatin1String runwayWord(" runway");
        if (tail == QLatin1String("<runway>") && p.endsWith(runwayWord) && VoiceContext::seatPhrases(true).contains(p)) {
            const QString clearance = p.chopped(runwayWord.size());
            instructions.append(QStringLiteral("runway <runway> ") + clearance);
            instructions.append(clearance);
        }
    }
    if (airfield && phrases.contains(QLatin1String("taxi to runway")) && fits(QStringLiteral("taxi <runway> via <taxiway>")))
        instructions.append(QStringLiteral("runway <runway> taxi [via <taxiway>+]"));
    g += QStringLiteral("<instruction> = ") + alternatives(instructions) + QStringLiteral(";\n");
    if (!callsigns.isEmpty()) {
        g += QStringLiteral("<callsign> = ") + alternatives(callsigns) + QStringLiteral(";\n");
        g += QStringLiteral("public <say> = [<callsign>] <instruction>+;\n");
    } else {
        g += QStringLiteral("public <say> = <instruction>+;\n");
    }
    return g;
}

bool SphinxRecognizer::holds(const QString &grammar, const QString &text)
{
    logmath_t *math = logmath_init(1.0001, 0, 0);
    fsg_model_t *fsg = math ? jsgf_read_string(grammar.toUtf8().constData(), math, 1.0f) : nullptr;
    const bool ok = fsg && fsgAccepts(fsg, text);
    if (fsg)
        fsg_model_free(fsg);
    if (math)
        logmath_free(math);
    return ok;
}

SphinxRecognizer::Hearing SphinxRecognizer::hear(const QStringList &contextualStrings, const std::vector<float> &samples,
                                               int sampleRate)
{
    Hearing heard;
    QString &text = heard.text;
    QObject context;
    auto req = request(contextualStrings, sampleRate, &context, [&text](const QString &t) { text = t; });
    if (!req)
        return {};
    for (size_t at = 0; at < samples.size(); at += 1024)
        req->append(samples.data() + at, int(std::min<size_t>(1024, samples.size() - at)));
    req->endAudio();
    // The worker posts its texts to this thread: wait for it to end, then take them.
    auto *sphinx = static_cast<SphinxRequest *>(req.get());
    sphinx->join();
    heard.confidence = req->confidence();
    heard.readings = req->readings();
    req.reset();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    return heard;
}
