#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

class SettingsStore;

// One downloadable on-device model: missing, downloading, ready in its folder, or failed
// (automatic requests then wait a minute). The folder is remembered relative to the Models
// folder and only ever a folder strictly inside it is used or deleted. Main thread.
class OnDeviceModel final : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        enum class Kind { missing, downloading, ready, failed };
        Kind kind = Kind::missing;
        double fraction = 0; // downloading
        QString message;     // failed
        bool operator==(const State &) const = default;
        static State missing() { return {}; }
        static State downloading(double f) { return {Kind::downloading, f, {}}; }
        static State ready() { return {Kind::ready, 0, {}}; }
        static State failed(const QString &m) { return {Kind::failed, 0, m}; }
        bool is(Kind k) const { return kind == k; }
    };

    using Progress = std::function<void(double)>;                          // any thread
    using FetchDone = std::function<void(std::expected<QString, QString>)>; // the filled folder, or why not
    // Starts filling a folder under `modelsFolder`; returns how to stop it.
    using Fetch = std::function<std::function<void()>(const QString &modelsFolder, Progress progress, FetchDone done)>;
    using Clock = std::function<QDateTime()>;

    static constexpr int backOffSeconds = 60;

    OnDeviceModel(QString id, QString title, int approxMB, Fetch fetch, SettingsStore &store,
                  QString modelsFolder = defaultModelsFolder(), Clock clock = {}, QObject *parent = nullptr);
    ~OnDeviceModel() override;

    // AppPaths::supportDir() + "/Models", created.
    static QString defaultModelsFolder();

    QString id() const { return m_id; }
    QString title() const { return m_title; }
    int approxMB() const { return m_approxMB; }
    State state() const { return m_state; }
    std::optional<QString> folder() const { return m_folder; }
    QString settingsKey() const { return QStringLiteral("model.") + m_id + QStringLiteral(".folder"); }

    // Starts a download unless ready or downloading; a failed one waits out the back-off
    // unless forced.
    void ensure(bool force);
    void cancel();
    // Cancels, deletes the folder (only one inside the Models folder) and forgets it.
    void remove();
    // The model couldn't be used: its folder goes, and it waits out the back-off like a
    // failed download.
    void markUnusable(const QString &message);
    // Decimal megabytes the folder holds, truncated; worked out once per folder.
    qint64 sizeOnDiskMB() const;

signals:
    void stateChanged();
    void folderChanged();

private:
    void setState(const State &s);
    void setFolder(std::optional<QString> folder);
    void finished(quint64 download, const std::expected<QString, QString> &result);
    // The canonical folder when it is strictly inside the Models folder.
    std::optional<QString> inside(const QString &path) const;
    void deleteFolder();

    QString m_id, m_title;
    int m_approxMB;
    Fetch m_fetch;
    SettingsStore &m_store;
    QString m_models;
    Clock m_clock;
    State m_state;
    std::optional<QString> m_folder;
    QDateTime m_failedAt;
    std::function<void()> m_stop;
    quint64 m_download = 0; // the current download; any other one's end changes nothing
    mutable std::optional<qint64> m_sizeMB;
};
