/*
 * Turns recorded clips into cleaned text with a runtime that is loaded on first need. transcribe()
 * warms the model up, then runs the clip, holds it while a load is under way, or answers with
 * nothing when no model is ready. Blocking downloads, loads and transcriptions go to a single
 * worker thread, and their results are posted to the application's thread before they touch the
 * object again.
 */
#include "voice/WhisperSpeech.h"

#include "voice/OnDeviceRuntimes.h"

#include "engine/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>

WhisperSpeech::WhisperSpeech(MakeRuntime makeRuntime, SettingsStore &store, QString modelsFolder,
                             OnDeviceModel::Clock clock, QObject *parent)
    : QObject(parent)
    , m_makeRuntime(std::move(makeRuntime))
{
    // One thread runs the jobs in order, so no two runtime calls from the pool overlap.
    m_worker.setMaxThreadCount(1);
    m_model = std::make_unique<OnDeviceModel>(
        name(), QStringLiteral("Speech model"), 140,
        [this](const QString &models, OnDeviceModel::Progress progress, OnDeviceModel::FetchDone done) {
            return fetch(models, std::move(progress), std::move(done));
        },
        store, std::move(modelsFolder), std::move(clock));
}

// Blocks until the queued jobs finish, so a running transcription or download delays it.
WhisperSpeech::~WhisperSpeech() { m_worker.waitForDone(); }

WhisperSpeech &WhisperSpeech::shared()
{
    // Without an installed runtime there is nothing to download the model for.
    static WhisperSpeech *speech = new WhisperSpeech(OnDeviceRuntimes::installed().whisper, SettingsStore::instance());
    return *speech;
}

std::function<void()> WhisperSpeech::fetch(const QString &models, OnDeviceModel::Progress progress,
                                           OnDeviceModel::FetchDone done)
{
    const QString folder = models + QStringLiteral("/speech-downloads");
    // A runtime that lists its model's files leaves the fetching to the program's checked
    // downloader.
    if (m_makeRuntime) {
        if (const std::unique_ptr<WhisperRuntime> rt = m_makeRuntime()) {
            if (const auto listing = rt->listing(QString::fromLatin1(variant)))
                return ModelDownloader::fetch(listing->base, listing->files,
                                              folder + QLatin1Char('/') + QString::fromLatin1(variant), progress, done);
        }
    }
    QDir().mkpath(folder);
    // Setting it doesn't stop the download; it only keeps done from being called. It is shared
    // because the returned function and the job both outlive this call.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_worker.start([make = m_makeRuntime, folder, progress, done, cancelled] {
        std::unique_ptr<WhisperRuntime> rt(make ? make() : nullptr);
        std::expected<QString, QString> got = rt ? rt->download(QString::fromLatin1(variant), folder, progress)
                                                 : std::unexpected(NoWhisperRuntime::message());
        QMetaObject::invokeMethod(QCoreApplication::instance(), [got, done, cancelled] {
            if (!cancelled->load())
                done(got);
        }, Qt::QueuedConnection);
    });
    return [cancelled] { cancelled->store(true); };
}

void WhisperSpeech::warmUp()
{
    // No runtime, no download: a talk press must not start one that can only fail.
    if (!m_makeRuntime)
        return;
    m_model->ensure(false);
    // Only a ready model is loaded, and a loaded runtime or a load in progress ends it here.
    if (!m_model->state().is(OnDeviceModel::State::Kind::ready) || m_kit || m_loading || !m_model->folder())
        return;
    m_loading = true;
    const QPointer<WhisperSpeech> self(this);
    m_worker.start([self, folder = *m_model->folder(), make = m_makeRuntime] {
        std::shared_ptr<WhisperRuntime> rt(make ? make() : nullptr);
        WhisperRuntime::Config config;
        config.modelFolder = folder;
        const bool ok = rt && rt->create(config).has_value();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, rt, ok] {
            if (!self)
                return;
            self->m_loading = false;
            // A failed load is tried again at the next warm-up.
            if (ok)
                self->m_kit = rt;
            // The list is taken whole and left empty for the next load. After a failed load each
            // clip is answered with nothing.
            for (auto &[clip, done] : std::exchange(self->m_waiting, {})) {
                if (self->m_kit)
                    self->run(clip, done);
                else
                    QMetaObject::invokeMethod(self, [done] { done(std::nullopt); }, Qt::QueuedConnection);
            }
        }, Qt::QueuedConnection);
    });
}

void WhisperSpeech::transcribe(const SpeechClip &clip, Done done)
{
    warmUp();
    // Answered through the event queue, like the other results, so done isn't called from inside
    // transcribe(). A model still downloading counts as none, and its clip isn't kept.
    if (!longEnough(clip.durationMs) || (!m_kit && !m_loading)) {
        QMetaObject::invokeMethod(this, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    if (!m_kit) {
        m_waiting.append({clip, std::move(done)});
        return;
    }
    run(clip, std::move(done));
}

// The job holds its own reference to the runtime. A missing tokenizer, a failed call and a
// transcript that cleans to nothing all give no text. If the object is gone, done isn't called.
void WhisperSpeech::run(const SpeechClip &clip, Done done)
{
    const QPointer<WhisperSpeech> self(this);
    m_worker.start([self, kit = m_kit, clip, done] {
        std::optional<QString> text;
        if (kit->hasTokenizer()) {
            WhisperRuntime::Options options;
            options.promptTokens = promptTokens(clip.prompt, [&](const QString &t) { return kit->encode(t); },
                                                kit->firstSpecialId());
            if (const auto results = kit->transcribe(clip.file, options)) {
                const QString cleaned = clean(results->join(QLatin1Char(' ')));
                if (!cleaned.isEmpty())
                    text = cleaned;
            }
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, text, done] {
            if (self)
                done(text);
        }, Qt::QueuedConnection);
    });
}

// Order matters: tags and edge spaces go first so the whole-text patterns can match. "[noise]
// Thank you." becomes "Thank you." and then nothing.
QString WhisperSpeech::clean(const QString &transcript)
{
    static const QRegularExpression tags(QStringLiteral("\\[[^\\]]*\\]|\\([^)]*\\)|\\*[^*]*\\*"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression stock(
        QStringLiteral("^(?:thank you\\.?|thanks for watching\\.?|you\\.?|bye\\.?|okay\\.?|no\\.?|yes\\.?|\\.+|"
                       "air traffic control\\b.*|active aircraft:.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches only when the whole text is filler: "Uh, um..." is dropped, but "Uh, Cessna" stays
    // as it is.
    static const QRegularExpression filler(
        QStringLiteral("^(?:(?:m+|h?m+|hmm+|uh+|um+|ha+|ah+|oh+|mhm)[\\s,.!?-]*)+$"),
        QRegularExpression::CaseInsensitiveOption);
    // A separator and then four digits ending in 000 are needed, so "31,000" is left alone.
    static const QRegularExpression thousands(QStringLiteral("\\b(\\d{1,2})\\s?[/,\\-]\\s?(\\d)000\\b"));
    // Matches the empty spot before a capitalised word stuck to a lowercase letter or digit:
    // "N123Alpha" becomes "N123 Alpha".
    static const QRegularExpression spelled(QStringLiteral(
        "(?<=[a-z0-9])(?=(?:Alpha|Bravo|Charlie|Delta|Echo|Foxtrot|Golf|Hotel|India|Juliet|Kilo|Lima|Mike|November|"
        "Oscar|Papa|Quebec|Romeo|Sierra|Tango|Uniform|Victor|Whiskey|X-?ray|Yankee|Zulu)\\b)"));

    QString t = transcript;
    t.replace(tags, QStringLiteral(" "));
    t.replace(spaces, QStringLiteral(" "));
    qsizetype from = 0, to = t.size();
    while (from < to && (t[from] == u' ' || t[from] == u'\t'))
        ++from;
    while (to > from && (t[to - 1] == u' ' || t[to - 1] == u'\t'))
        --to;
    t = t.mid(from, to - from);
    if (stock.match(t).hasMatch() || filler.match(t).hasMatch())
        return {};
    // The groups side by side: "1-3000" is 13000 (a "\1\2000" template would read group 20).
    QString joined;
    qsizetype at = 0;
    for (auto it = thousands.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        joined += t.mid(at, m.capturedStart() - at) + m.captured(1) + m.captured(2) + QStringLiteral("000");
        at = m.capturedEnd();
    }
    joined += t.mid(at);
    joined.replace(spelled, QStringLiteral(" "));
    return joined;
}

// Keeps the first tokens up to the limit and skips special ids without counting them: with
// firstSpecial 100, ids 5, 100, 7 give 5, 7.
QList<int> WhisperSpeech::promptTokens(const QString &prompt, const std::function<QList<int>(const QString &)> &encode,
                                       int firstSpecial)
{
    QList<int> out;
    // The leading space matters to Whisper's tokenizer, which encodes a word differently after a
    // space.
    for (int id : encode(QLatin1Char(' ') + prompt)) {
        if (id < firstSpecial)
            out.append(id);
        if (out.size() == promptTokenLimit)
            break;
    }
    return out;
}
