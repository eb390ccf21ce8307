#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SettingsStore;

// A record of Hold to Talk calls for people to read: per call a copy of the clip and a JSON
// file (what each recognizer heard, what was used, what the core made of it). Keeps the newest
// 50 calls. Only the log's own files are ever deleted. Main thread.
class VoiceLog final : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype limit = 50;

    struct Heard
    {
        QString engine;
        std::optional<QString> text;
        qint64 ms = 0;
    };

    struct Entry
    {
        QString id;
        QDateTime at;
        QString position;
        qint64 durationMs = 0;
        QStringList callsigns;
        QStringList contextualStrings;
        QString prompt;
        QList<Heard> engines;
        QString appleLive;
        std::optional<QString> used;
        std::optional<QString> usedEngine;
        std::optional<QString> parsed;
        std::optional<QString> result;
        bool sent = false;

        // Pretty-printed, keys sorted, optional fields left out when none.
        QByteArray json() const;
    };

    using Clock = std::function<QDateTime()>;

    VoiceLog(SettingsStore &store, QString folder, Clock now = {}, QObject *parent = nullptr);
    // Over the process-wide store, in AppPaths::supportDir() + "/VoiceLog".
    static VoiceLog &shared();

    bool enabled() const { return m_enabled; }
    // Stored on every assignment; off clears the log.
    void setEnabled(bool on);
    qsizetype count() const { return m_count; }
    QString folder() const { return m_folder; }

    // A fresh call id from the local time ("yyyy-MM-ddTHH-mm-ss-SSS"), a millisecond later
    // than any id already taken.
    QString newId() const;
    // Opens a call: the clip is copied beside it; the entry waits for close().
    void openCall(const Entry &entry, const QString &clipPath);
    bool isOpen(const QString &id) const { return m_open.contains(id); }
    // Edits an open entry; nothing once it was closed or cleared.
    void edit(const QString &id, const std::function<void(Entry &)> &change);
    void close(const std::optional<QString> &id, const std::optional<QString> &parsed, const QString &result, bool sent);
    // A call closed as sent that the world then refused: its record says so, with the world's
    // reason. Nothing for a call still open or not on disk.
    void refused(const QString &id, const QString &reason);
    // Forgets open calls and deletes the log's own files.
    void clear();
    void prune();
    // The log's own calls on disk (its .m4a and .json files named by a call id), oldest first.
    QStringList callIds() const;

signals:
    void enabledChanged();
    void countChanged();

private:
    void setCount(qsizetype n);

    SettingsStore &m_store;
    QString m_folder;
    Clock m_now;
    bool m_enabled = true;
    qsizetype m_count = 0;
    QHash<QString, Entry> m_open;
};
