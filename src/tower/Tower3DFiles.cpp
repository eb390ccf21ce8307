#include "tower/Tower3DFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#ifdef QF_WITH_WEBENGINE
#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#endif

void Tower3DFiles::registerScheme()
{
#ifdef QF_WITH_WEBENGINE
    if (QWebEngineUrlScheme::schemeByName(kScheme).name() == kScheme)
        return;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
#endif
}

Tower3DFiles::Tower3DFiles(std::optional<QString> folder, QObject *parent)
    : Tower3DFilesBase(parent), m_folder(std::move(folder)), m_worker(new QThreadPool(this))
{
    // One worker: files are read one at a time, in the order they were asked for.
    m_worker->setMaxThreadCount(1);
}

Tower3DFiles::~Tower3DFiles()
{
    m_worker->waitForDone();
}

QByteArray Tower3DFiles::mimeType(const QString &extension)
{
    const QString ext = extension.toLower();
    if (ext == u"html")
        return "text/html; charset=utf-8";
    if (ext == u"js" || ext == u"mjs")
        return "text/javascript; charset=utf-8";
    if (ext == u"css")
        return "text/css; charset=utf-8";
    if (ext == u"json")
        return "application/json";
    if (ext == u"jpg" || ext == u"jpeg")
        return "image/jpeg";
    if (ext == u"png")
        return "image/png";
    if (ext == u"glb")
        return "model/gltf-binary";
    if (ext == u"wasm")
        return "application/wasm";
    if (ext == u"md")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

std::optional<QString> Tower3DFiles::resolve(const QString &folder, const QString &urlPath)
{
    const QString name = urlPath.isEmpty() || urlPath == u"/" ? QStringLiteral("tower3d.html") : urlPath.mid(1);
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || name.isEmpty() || name.contains(QChar(0)))
        return std::nullopt;
    // Canonical on both sides: ".." and symlinks are resolved before the comparison, so
    // neither can lead out of the folder, nor can a sibling whose name begins with the folder's.
    const QFileInfo file(QDir::cleanPath(root + QLatin1Char('/') + name));
    const QString path = file.canonicalFilePath();
    if (path.isEmpty() || !path.startsWith(root + QLatin1Char('/')) || !QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

std::optional<Tower3DFiles::File> Tower3DFiles::read(const QString &folder, const QString &urlPath)
{
    const std::optional<QString> path = resolve(folder, urlPath);
    if (!path)
        return std::nullopt;
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    File file{mimeType(QFileInfo(*path).suffix()), f.readAll()};
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return file;
}

#ifdef QF_WITH_WEBENGINE
void Tower3DFiles::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (!m_folder) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The request may be given up while the file is read: the job then goes away with it,
    // and the pointer, not its address, says so.
    QPointer<QWebEngineUrlRequestJob> waiting(job);
    QtConcurrent::run(m_worker, [reader = m_reader, folder = *m_folder, path = job->requestUrl().path()] {
        return reader(folder, path);
    }).then(this, [waiting](std::optional<File> file) {
        if (!waiting)
            return;
        if (!file) {
            waiting->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *buffer = new QBuffer;
        buffer->setData(file->data);
        buffer->open(QIODevice::ReadOnly);
        // The engine reads the buffer until the job ends; it goes with the job.
        QObject::connect(waiting.data(), &QObject::destroyed, buffer, &QObject::deleteLater);
        waiting->reply(file->mime, buffer);
    });
}
#endif
