/*
 * Manages one model on disk: whether it is there, its download, its size and its removal. ensure()
 * starts a fetch whose callbacks are queued to the main thread, where finished() records the
 * folder and moves the state to ready or failed. Each attempt has a number, and cancelling raises
 * it, so late callbacks of an old attempt change nothing. A folder is accepted or deleted only if
 * it resolves to a place inside the models folder.
 */
#include "voice/OnDeviceModel.h"

#include "engine/AppPaths.h"
#include "engine/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

OnDeviceModel::OnDeviceModel(QString id, QString title, int approxMB, Fetch fetch, SettingsStore &store,
                             QString modelsFolder, Clock clock, QObject *parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_title(std::move(title))
    , m_approxMB(approxMB)
    , m_fetch(std::move(fetch))
    , m_store(store)
    , m_models(std::move(modelsFolder))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_failedAt(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
{
    QDir().mkpath(m_models);
    const QString rel = m_store.stringValue(settingsKey());
    if (rel.isEmpty())
        return;
    // Only a folder inside Models counts; anything else stays missing and is never deleted.
    if (const auto path = inside(QDir(m_models).filePath(rel))) {
        m_folder = *path;
        m_state = State::ready();
    }
}

OnDeviceModel::~OnDeviceModel()
{
    // Stops a running fetch; callbacks still queued find their QPointer null and do nothing.
    if (m_stop)
        m_stop();
}

QString OnDeviceModel::defaultModelsFolder()
{
    const QString path = AppPaths::supportDir() + QStringLiteral("/Models");
    QDir().mkpath(path);
    return path;
}

std::optional<QString> OnDeviceModel::inside(const QString &path) const
{
    const QString models = QFileInfo(m_models).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath(); // symlinks resolved; empty if absent
    // The added slash keeps "/a/Models2" from passing as part of "/a/Models". It also rules out
    // the models folder itself, so deleting a model can't take the others with it.
    if (models.isEmpty() || canonical.isEmpty() || !canonical.startsWith(models + QLatin1Char('/')))
        return std::nullopt;
    return canonical;
}

void OnDeviceModel::setState(const State &s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged();
}

void OnDeviceModel::setFolder(std::optional<QString> folder)
{
    // Dropped even when the path is unchanged, since a new download may have changed what is in
    // it.
    m_sizeMB.reset();
    if (m_folder == folder)
        return;
    m_folder = std::move(folder);
    emit folderChanged();
}

void OnDeviceModel::ensure(bool force)
{
    if (m_state.is(State::Kind::downloading) || m_state.is(State::Kind::ready))
        return;
    // After a failure, unforced calls do nothing until backOffSeconds have passed. `force` skips
    // only this wait; a download under way or a ready model still ends the call above.
    if (m_state.is(State::Kind::failed) && !force && m_failedAt.msecsTo(m_clock()) < backOffSeconds * 1000)
        return;
    const quint64 download = ++m_download;
    setState(State::downloading(0));
    const QPointer<OnDeviceModel> self(this);
    // May be called from another thread, so it only queues; the model itself is touched on the
    // application's thread.
    Progress progress = [self, download](double f) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, download, f] {
            if (!self || self->m_download != download || !self->m_state.is(State::Kind::downloading))
                return;
            // NaN is handled apart because clamp would let it through.
            self->setState(State::downloading(std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0)));
        }, Qt::QueuedConnection);
    };
    // Queued even if the fetch ends before it returns. Run directly, finished() would clear m_stop
    // first, and the assignment below would then put back a stale one.
    FetchDone done = [self, download](std::expected<QString, QString> result) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, download, result] {
            if (self)
                self->finished(download, result);
        }, Qt::QueuedConnection);
    };
    m_stop = m_fetch(m_models, std::move(progress), std::move(done));
}

void OnDeviceModel::finished(quint64 download, const std::expected<QString, QString> &result)
{
    if (download != m_download)
        return; // cancelled or replaced: a newer state stands
    m_stop = {};
    if (!result) {
        m_failedAt = m_clock();
        setState(State::failed(result.error()));
        return;
    }
    const auto path = inside(*result);
    if (!path) {
        m_failedAt = m_clock();
        setState(State::failed(tr("The model wasn't saved in its folder.")));
        return;
    }
    // The folder and the setting are in place before the state says ready, so those who react to
    // stateChanged find them.
    setFolder(*path);
    const QString models = QFileInfo(m_models).canonicalFilePath();
    m_store.setValue(settingsKey(), QDir(models).relativeFilePath(*path));
    setState(State::ready());
}

void OnDeviceModel::cancel()
{
    // Raised before stopping, so a result already queued, or sent by the stop itself, is ignored
    // by finished().
    ++m_download;
    if (auto stop = std::exchange(m_stop, {}))
        stop();
    // A ready or failed state is left as it is.
    if (m_state.is(State::Kind::downloading))
        setState(State::missing());
}

void OnDeviceModel::deleteFolder()
{
    // Checked again now: the folder may have become a link since it was stored.
    if (m_folder)
        if (const auto path = inside(*m_folder))
            QDir(*path).removeRecursively();
    // The folder and its setting are forgotten even when nothing was deleted, as when the path no
    // longer lies inside Models.
    setFolder(std::nullopt);
    m_store.remove(settingsKey());
}

void OnDeviceModel::remove()
{
    // Comes first, so that a running download can't report the model ready again after its
    // removal.
    cancel();
    deleteFolder();
    setState(State::missing());
}

void OnDeviceModel::markUnusable(const QString &message)
{
    cancel();
    deleteFolder();
    // Starts the back-off, so the next unforced ensure() doesn't fetch the same model again at
    // once.
    m_failedAt = m_clock();
    setState(State::failed(message));
}

qint64 OnDeviceModel::sizeOnDiskMB() const
{
    if (!m_folder)
        return 0;
    // The tree is walked once and the result kept until setFolder() clears it.
    if (!m_sizeMB) {
        qint64 bytes = 0;
        QDirIterator it(*m_folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            bytes += std::max<qint64>(0, it.fileInfo().size());
        }
        // Decimal megabytes, rounded down: 1,999,999 bytes count as 1.
        m_sizeMB = bytes / 1000000;
    }
    return *m_sizeMB;
}
