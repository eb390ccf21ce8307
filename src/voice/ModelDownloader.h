#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches a model's files, listed with their sizes and SHA-256 sums, from a base URL into a
// folder: each into "<name>.part", renamed once its size and sum check out. One progress over
// all the bytes. A file that stalls, comes short, fails its sum or isn't there fails the
// whole download and leaves no ".part" behind. Main thread.
class ModelDownloader final : public QObject
{
    Q_OBJECT
public:
    struct File
    {
        QString name; // a plain file name
        qint64 size = 0;
        QByteArray sha256; // hex
    };

    ModelDownloader(QNetworkAccessManager &network, QUrl base, QList<File> files, QString folder,
                    std::chrono::milliseconds stallTimeout = std::chrono::seconds(30), QObject *parent = nullptr);
    ~ModelDownloader() override;

    // The program's one network access for model files, made on first use (main thread).
    static QNetworkAccessManager &network();
    // Fetches the listed files into `folder` with a downloader of its own (deleted when it ends);
    // the returned function cancels it. `done` as for start().
    static std::function<void()> fetch(const QUrl &base, const QList<File> &files, const QString &folder,
                                       std::function<void(double)> progress,
                                       std::function<void(std::expected<QString, QString>)> done);

    // `done` runs once with the folder, or the reason for the player; never after cancel().
    void start(std::function<void(double)> progress, std::function<void(std::expected<QString, QString>)> done);
    void cancel();

private:
    void next();
    void fail(const QString &message);
    void finishFile();
    void dropPart();

    QNetworkAccessManager &m_network;
    QUrl m_base;
    QList<File> m_files;
    QString m_folder;
    std::chrono::milliseconds m_stall;
    std::function<void(double)> m_progress;
    std::function<void(std::expected<QString, QString>)> m_done;
    qsizetype m_index = -1;
    qint64 m_total = 0, m_before = 0, m_got = 0;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_part;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// Where a runtime's model files are served and what they are, when the program fetches them
// itself (each checked by its size and sum) instead of leaving it to the runtime.
struct ModelListing
{
    QUrl base;
    QList<ModelDownloader::File> files;
};
