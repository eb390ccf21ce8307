/*
 * Downloads a list of files one after another and accepts each only when its size and hash match.
 * start() checks the names and the folder, then next() opens a part file and a request; arriving
 * data is counted, hashed and written, and finishFile() verifies and renames before calling next()
 * again. An error at any step goes through fail(), which drops the reply and the part file and
 * reports once. Files already completed stay in the folder when a later one fails.
 */
#include "voice/ModelDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

ModelDownloader::ModelDownloader(QNetworkAccessManager &network, QUrl base, QList<File> files, QString folder,
                                 std::chrono::milliseconds stallTimeout, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_base(std::move(base))
    , m_files(std::move(files))
    , m_folder(std::move(folder))
    , m_stall(stallTimeout)
{
    for (const File &f : m_files)
        m_total += std::max<qint64>(0, f.size);
}

QNetworkAccessManager &ModelDownloader::network()
{
    // Owned by the application, so it goes before the event loop's objects do.
    static QPointer<QNetworkAccessManager> manager;
    // The pointer turns null when the application deletes the manager, so a later call makes a new
    // one.
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

std::function<void()> ModelDownloader::fetch(const QUrl &base, const QList<File> &files, const QString &folder,
                                             std::function<void(double)> progress,
                                             std::function<void(std::expected<QString, QString>)> done)
{
    auto *d = new ModelDownloader(network(), base, files, folder);
    const QPointer<ModelDownloader> guard(d);
    d->start(std::move(progress), [guard, done = std::move(done)](std::expected<QString, QString> r) {
        // Deleted later, not now: this callback runs from inside the downloader's own methods.
        if (guard)
            guard->deleteLater();
        done(std::move(r));
    });
    // Can be called after the end too: once the downloader is deleted the guard is null and
    // nothing happens.
    return [guard] {
        if (guard) {
            guard->cancel();
            guard->deleteLater();
        }
    };
}

ModelDownloader::~ModelDownloader()
{
    cancel();
}

void ModelDownloader::start(std::function<void(double)> progress, std::function<void(std::expected<QString, QString>)> done)
{
    // Set before the checks, so a bad list is reported through `done` as well, even before start()
    // returns.
    m_progress = std::move(progress);
    m_done = std::move(done);
    // A name from the list never leads out of the folder.
    for (const File &f : std::as_const(m_files)) {
        if (f.name.isEmpty() || f.name.contains(QLatin1Char('/')) || f.name.contains(QLatin1Char('\\'))
            || f.name.startsWith(QLatin1Char('.'))) {
            return fail(tr("The model's file list is not valid."));
        }
    }
    if (!QDir().mkpath(m_folder))
        return fail(tr("The Models folder can't be written."));
    next();
}

void ModelDownloader::cancel()
{
    // Cleared first, so nothing below can report to the caller.
    m_done = {};
    m_progress = {};
    if (m_reply) {
        // abort() emits finished at once; still connected, that would run finishFile().
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    dropPart();
}

void ModelDownloader::dropPart()
{
    if (m_part) {
        m_part->close();
        m_part->remove();
        m_part.reset();
    }
}

void ModelDownloader::fail(const QString &message)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    dropPart();
    // Emptied before the call, so `done` can't run twice, even if it calls back into this object.
    if (auto done = std::exchange(m_done, {}))
        done(std::unexpected(message));
}

void ModelDownloader::next()
{
    // Starts from -1, so the first call takes file 0. Reaching the end means every file passed; an
    // empty list gets there directly and succeeds.
    ++m_index;
    if (m_index >= m_files.size()) {
        if (m_progress)
            m_progress(1.0);
        if (auto done = std::exchange(m_done, {}))
            done(m_folder);
        return;
    }
    const File &f = m_files.at(m_index);
    m_got = 0;
    m_hash.reset();
    m_part = std::make_unique<QFile>(QDir(m_folder).filePath(f.name + QStringLiteral(".part")));
    if (!m_part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_part.reset();
        return fail(tr("The Models folder can't be written."));
    }
    QUrl url = m_base;
    // A base path of "/m" or "/m/" gives "/m/a.bin" either way.
    url.setPath(m_base.path().endsWith(QLatin1Char('/')) ? m_base.path() + f.name : m_base.path() + QLatin1Char('/') + f.name);
    QNetworkRequest request(url);
    // Limits the time without any data, not the whole transfer. When it runs out the reply ends as
    // cancelled, which finishFile() reports as a stall.
    request.setTransferTimeout(int(m_stall.count()));
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        const QByteArray chunk = m_reply->readAll();
        const File &file = m_files.at(m_index);
        // Checked before writing, so the part file can't outgrow the listed size: with 90 of 100
        // bytes in, a chunk of 20 fails.
        if (m_got + chunk.size() > file.size)
            return fail(tr("The download was larger than expected."));
        m_got += chunk.size();
        m_hash.addData(chunk);
        if (m_part->write(chunk) != chunk.size())
            return fail(tr("The Models folder can't be written."));
        // Finished files count in full: with files of 30 and 70 bytes, 35 bytes into the second
        // gives 65/100, or 0.65.
        if (m_progress && m_total > 0)
            m_progress(double(m_before + m_got) / double(m_total));
    });
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownloader::finishFile);
}

void ModelDownloader::finishFile()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        const QString why = reply->error() == QNetworkReply::OperationCanceledError
            ? tr("The download stalled.")
            : reply->errorString();
        return fail(why);
    }
    // Takes bytes still buffered when the reply finished; without them the size and hash would
    // come out wrong.
    const QByteArray rest = reply->readAll();
    const File &f = m_files.at(m_index);
    if (!rest.isEmpty()) {
        if (m_got + rest.size() > f.size)
            return fail(tr("The download was larger than expected."));
        m_got += rest.size();
        m_hash.addData(rest);
        m_part->write(rest);
    }
    reply->deleteLater();
    // Cleared before the checks, so fail() doesn't abort a reply that has already ended.
    m_reply = nullptr;
    if (m_got != f.size || m_hash.result().toHex() != f.sha256.toLower())
        return fail(tr("The download was damaged."));
    m_part->close();
    const QString final = QDir(m_folder).filePath(f.name);
    // QFile won't rename over an existing file. The old copy goes only now, after the new one has
    // been verified, so a damaged download leaves it in place.
    QFile::remove(final);
    if (!m_part->rename(final))
        return fail(tr("The Models folder can't be written."));
    m_part.reset();
    m_before += f.size;
    next();
}
