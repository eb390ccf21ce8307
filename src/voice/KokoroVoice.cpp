/*
 * Speaks radio lines with an on-device voice model, choosing voice and speed from a hash of the
 * line's seed. The model object calls fetch() to get the files, and prepareIn() or warmUp() loads
 * a runtime over them. Blocking runtime work goes to a single worker thread, which posts its
 * results back to the application's thread, where m_tts and m_loading change. Until m_tts is set,
 * voice() answers with nothing.
 */
#include "voice/KokoroVoice.h"

#include "voice/RadioAudio.h"
#include "voice/VoiceLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QPointer>

#include <algorithm>

namespace {
qint64 bytesUnder(const QString &folder)
{
    // Counts hidden files and subfolders too; a folder that doesn't exist gives 0.
    qint64 sum = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sum += std::max<qint64>(0, it.fileInfo().size());
    }
    return sum;
}
} // namespace

// pickVoice() indexes these lists by hash, so adding, removing or reordering entries gives
// existing seeds other voices.
const QStringList &KokoroVoice::controllerVoiceIds()
{
    static const QStringList l{"af_heart", "am_michael", "af_bella", "am_adam"};
    return l;
}
const QStringList &KokoroVoice::pilotVoiceIds()
{
    static const QStringList l{"am_fenrir", "am_puck", "af_sarah", "am_liam", "am_eric", "am_onyx",
                               "am_echo",   "af_aoede", "af_kore", "af_jessica", "af_nova"};
    return l;
}
const QStringList &KokoroVoice::britishPilotVoiceIds()
{
    static const QStringList l{"bm_george", "bf_emma", "bm_daniel", "bm_lewis", "bf_isabella", "bm_fable"};
    return l;
}
const QStringList &KokoroVoice::britishPrefixes()
{
    static const QStringList l{"BAW", "VIR", "EZY", "EIN", "SHT", "TOM", "EXS"};
    return l;
}
// Passed to prepare(), so it has to cover each list pickVoice() can draw from.
QStringList KokoroVoice::allVoiceIds()
{
    return controllerVoiceIds() + pilotVoiceIds() + britishPilotVoiceIds();
}

KokoroVoice::KokoroVoice(MakeRuntime makeRuntime, SettingsStore &store, QString modelsFolder,
                         OnDeviceModel::Clock clock, QObject *parent)
    : QObject(parent)
    , m_makeRuntime(std::move(makeRuntime))
{
    m_worker.setMaxThreadCount(1); // the runtime is used by one thread at a time
    m_model = std::make_unique<OnDeviceModel>(
        QStringLiteral("kokoro-82m"), QStringLiteral("Radio voices"), 100,
        [this](const QString &models, OnDeviceModel::Progress progress, OnDeviceModel::FetchDone done) {
            return fetch(models, std::move(progress), std::move(done));
        },
        store, std::move(modelsFolder), std::move(clock));
}

KokoroVoice::~KokoroVoice()
{
    // Lets queued and running jobs end before the members go.
    m_worker.waitForDone();
}

// The same seed and speaker give the same voice. A pilot whose seed starts with a listed prefix,
// such as "BAW123", draws from the British list. A hash of 23 gives index 1 of the 11 other pilot
// voices, "am_puck", or index 3 of the 4 controller voices, "am_adam".
QString KokoroVoice::pickVoice(const QString &seed, const QString &speaker)
{
    const std::uint32_t h = stableSeedHash(seed);
    const QStringList *list = &controllerVoiceIds();
    if (speaker == QLatin1String("pilot"))
        list = britishPrefixes().contains(seed.left(3)) ? &britishPilotVoiceIds() : &pilotVoiceIds();
    return list->at(qsizetype(h % std::uint32_t(list->size())));
}

float KokoroVoice::speed(double pace, std::uint32_t hash)
{
    // k runs from 0 to 5, so the factor lies between about 1.075 and 1.187. A hash of 100 gives k
    // = 3 and 1.02 * 1.12 = 1.1424; hashes 96 to 127 share that value.
    const float k = float((hash / 32) % 6);
    const float factor = (k * 0.02f + 0.96f) * 1.12f;
    return float(VoiceLine::usablePace(pace)) * factor;
}

double KokoroVoice::fetchFraction(qint64 bytes)
{
    // 49,000,000 bytes give 0.5; a full 98,000,000 would give 1 and is held at 0.97.
    return std::min(double(bytes) / expectedBytes, 0.97);
}

// Returns the function that cancels the work. If the folder can't be made, done has already been
// called and the returned function is empty.
std::function<void()> KokoroVoice::fetch(const QString &models, OnDeviceModel::Progress progress,
                                         OnDeviceModel::FetchDone done)
{
    const QString folder = models + QStringLiteral("/kokoro");
    if (!QDir().mkpath(folder)) {
        done(std::unexpected(tr("The Models folder can't be written.")));
        return {};
    }
    // A runtime that lists its files has the program's checked downloader fetch them; it then
    // only loads them.
    std::optional<ModelListing> listing;
    if (m_makeRuntime) {
        // This runtime is only asked for its listing and then dropped; prepareIn() makes its own
        // on the worker.
        if (const std::unique_ptr<KokoroRuntime> rt = m_makeRuntime())
            listing = rt->listing();
    }
    if (!listing)
        return prepareIn(folder, std::move(progress), std::move(done));
    auto then = std::make_shared<std::function<void()>>(); // cancels the load once it runs
    const QPointer<KokoroVoice> self(this);
    const std::function<void()> download = ModelDownloader::fetch(
        listing->base, listing->files, folder, [progress](double f) { progress(std::min(f, 0.97)); },
        [self, folder, progress, done, then](std::expected<QString, QString> got) {
            if (!self)
                return;
            // A failed download answers done here; otherwise done passes to prepareIn(), which
            // answers after the load.
            if (!got)
                return done(got);
            *then = self->prepareIn(folder, progress, done);
        });
    // While the download runs, then is still empty and only the download is cancelled; later the
    // load is cancelled through it as well.
    return [download, then] {
        download();
        if (*then)
            (*then)();
    };
}

std::function<void()> KokoroVoice::prepareIn(const QString &folder, OnDeviceModel::Progress progress,
                                             OnDeviceModel::FetchDone done)
{
    // What has arrived on disk, every 0.4 s, until the runtime is done.
    auto *watch = new QTimer(this);
    watch->setInterval(400);
    // The timer is its own context, so deleting it also ends the progress reports.
    connect(watch, &QTimer::timeout, watch, [folder, progress] { progress(fetchFraction(bytesUnder(folder))); });
    watch->start();
    progress(fetchFraction(bytesUnder(folder)));
    const QPointer<KokoroVoice> self(this);
    // The timer may be deleted by the cancel function, by the finished load or with its parent;
    // the guard turns null, so a second delete does nothing.
    const QPointer<QTimer> watchGuard(watch);
    // Set on the caller's thread and read on the worker. It can skip prepare(), but doesn't
    // interrupt one already running.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_worker.start([self, folder, make = m_makeRuntime, done, watchGuard, cancelled] {
        std::shared_ptr<KokoroRuntime> rt(make ? make() : nullptr);
        std::expected<void, QString> ok = rt ? rt->create(folder) : std::unexpected(QStringLiteral("No voice runtime."));
        if (ok && !cancelled->load())
            ok = rt->prepare(allVoiceIds());
        // Posted to the application object rather than to this one, so done is still answered if
        // the voice object has gone.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, rt, ok, folder, done, watchGuard, cancelled] {
            delete watchGuard.data();
            // A cancelled or deleted download's runtime stays unused: the model says missing.
            if (self && ok && !cancelled->load())
                self->m_tts = rt; // speaks from the next line on, no separate load
            done(ok ? std::expected<QString, QString>(folder) : std::unexpected(ok.error()));
        }, Qt::QueuedConnection);
    });
    return [watchGuard, cancelled] {
        cancelled->store(true);
        delete watchGuard.data();
    };
}

void KokoroVoice::warmUp()
{
    m_model->ensure(false);
    // voice() comes through here for each line, so this lets one load run at a time and none once
    // a runtime is in place.
    if (!m_model->state().is(OnDeviceModel::State::Kind::ready) || m_loading || m_tts || !m_model->folder())
        return;
    m_loading = true;
    const QPointer<KokoroVoice> self(this);
    const QString folder = *m_model->folder();
    m_worker.start([self, folder, make = m_makeRuntime] {
        std::shared_ptr<KokoroRuntime> rt(make ? make() : nullptr);
        std::expected<void, QString> ok = rt ? rt->create(folder) : std::unexpected(QStringLiteral("No voice runtime."));
        if (ok)
            ok = rt->prepare(allVoiceIds());
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, rt, ok, folder] {
            if (!self)
                return;
            // Cleared before the folder check, or a load that turned out stale would block later
            // ones.
            self->m_loading = false;
            // Deleted (or replaced) while loading: this runtime is of a model that is gone.
            if (self->m_model->folder() != folder)
                return;
            if (ok) {
                self->m_tts = rt;
                return;
            }
            // Deleting and downloading again at once would loop for ever on a lasting fault.
            qCWarning(lcVoice) << "radio voice model didn't load:" << ok.error();
            self->m_model->markUnusable(ok.error());
        }, Qt::QueuedConnection);
    });
}

void KokoroVoice::voice(const VoiceLine &line, Done done)
{
    // Loading only starts here, so a line that finds no runtime is answered with nothing at once
    // instead of waiting.
    warmUp();
    if (!m_tts)
        return done(std::nullopt);
    const QString id = pickVoice(line.seed, line.speaker);
    // Voice and speed come from the same seed, so a speaker keeps both from line to line as long
    // as the pace is the same.
    const float s = speed(line.pace, stableSeedHash(line.seed));
    const QPointer<KokoroVoice> self(this);
    // The job holds its own reference to the runtime, so replacing m_tts can't free it in the
    // middle of a line.
    m_worker.start([self, tts = m_tts, text = line.spoken, id, s, done = std::move(done)] {
        auto wav = tts->synthesize(text, id, s);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, wav, done] {
            if (!self)
                return;
            if (!wav)
                return done(std::nullopt);
            auto buffer = RadioAudio::bufferFromFile(*wav, QStringLiteral("wav"));
            // Unreadable audio is logged once per program run, not for each line; done still gets
            // nothing each time.
            static bool told = false;
            if (!buffer && !std::exchange(told, true))
                qCWarning(lcVoice) << "radio voice gave unreadable audio:" << buffer.error();
            done(buffer ? std::optional<AudioBuffer>(*buffer) : std::nullopt);
        }, Qt::QueuedConnection);
    });
}
