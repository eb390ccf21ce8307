#pragma once

#include "tower/Tower3D.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#ifdef QF_WITH_WEBENGINE
#include <QWebEngineUrlSchemeHandler>
#endif

class QThreadPool;
class QWebEngineUrlRequestJob;

// Serves the 3D tower page's folder under the qf3d scheme. Files are read on one worker thread
// of the handler's own, in request order; the answer goes to a request that still waits for it.
// Nothing outside the folder is ever served.
#ifdef QF_WITH_WEBENGINE
using Tower3DFilesBase = QWebEngineUrlSchemeHandler;
#else
using Tower3DFilesBase = QObject;
#endif
class Tower3DFiles : public Tower3DFilesBase
{
    Q_OBJECT
public:
    static inline const QByteArray kScheme = QByteArrayLiteral("qf3d");

    // The scheme must be known before the application object exists; once per process.
    static void registerScheme();

    struct File
    {
        QByteArray mime;
        QByteArray data;
    };
    // Reads one file of `folder` for a request path; none when the path leaves the folder (also
    // through a symlink), names a folder or a missing or unreadable file. Runs on the worker.
    using Reader = std::function<std::optional<File>(const QString &folder, const QString &urlPath)>;

    // `folder` none: every request fails.
    explicit Tower3DFiles(std::optional<QString> folder = Tower3D::pageFolder(), QObject *parent = nullptr);
    ~Tower3DFiles() override;

    // Content-Type by file extension, compared lower-cased.
    static QByteArray mimeType(const QString &extension);
    // The file a request path names, canonical, when it lies inside `folder`; an empty path or
    // "/" names "tower3d.html".
    static std::optional<QString> resolve(const QString &folder, const QString &urlPath);
    static std::optional<File> read(const QString &folder, const QString &urlPath);

    // Tests slow the reading down with their own reader.
    void setReader(Reader reader) { m_reader = std::move(reader); }

#ifdef QF_WITH_WEBENGINE
    void requestStarted(QWebEngineUrlRequestJob *job) override;
#endif

private:
    std::optional<QString> m_folder;
    QThreadPool *m_worker = nullptr;
    Reader m_reader = &Tower3DFiles::read;
};
