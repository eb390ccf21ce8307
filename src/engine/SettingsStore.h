#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>

class QSettings;
class QTemporaryDir;

// The app's one typed preferences store: QSettings over a JSON file, so Booleans, numbers,
// strings, byte arrays, lists and maps come back with the type they were stored with, and a
// getter can tell "stored as another type" from "stored". Keys are the flat names the app
// uses ("vhfEffect", "ptt.microphoneUID"); no groups.
//
// Writes land in memory at once and reach the disk coalesced (one atomic save shortly after
// a burst of changes, e.g. a slider drag), and at quit.
//
// The file: $QF_SETTINGS_FILE when set; under tests (QF_TEST set) a private temporary file;
// otherwise ~/.config/Quillfield/settings.json. Main thread only.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    // Opens (or creates) the store at `filePath`. A file that is not a readable settings
    // file (damaged, not a regular file, or past kFileLimit) is moved aside to
    // "<file>.unreadable" (kept for the user) and the store starts empty. One that can't be
    // moved and mustn't be read keeps the settings for this run only.
    explicit SettingsStore(const QString &filePath, QObject *parent = nullptr);
    ~SettingsStore() override;

    // The process-wide store, created on first use.
    static SettingsStore &instance();
    // Points the process-wide store at another file (tests); the old one is saved first.
    // The store object stays the same, so references to it stay valid.
    static void useFile(const QString &filePath);

    QString filePath() const { return m_path; }

    bool contains(const QString &key) const;
    // The raw stored value, or an invalid QVariant.
    QVariant value(const QString &key) const;

    // Typed reads: a missing key, or a value stored as another type, gives `fallback`.
    bool boolValue(const QString &key, bool fallback) const;
    // Any stored number.
    double doubleValue(const QString &key, double fallback) const;
    // Whole numbers only (2.0 counts, 2.5 does not), within the 64-bit range.
    qint64 intValue(const QString &key, qint64 fallback) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    QByteArray bytesValue(const QString &key, const QByteArray &fallback = {}) const;
    // A list whose every element is a string.
    QStringList stringListValue(const QString &key, const QStringList &fallback = {}) const;

    // Stores bool, integers, double, QString, QByteArray, QStringList, QVariantList and
    // QVariantMap as themselves. An invalid QVariant stores a JSON null.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Writes pending changes now (also done by the coalescing timer and at quit).
    void sync();
    // What went wrong opening or saving the file; empty when all is well.
    QString lastError() const { return m_error; }

    // No settings file of ours comes near this; a larger one would stall every save.
    static constexpr qint64 kFileLimit = 16 * 1024 * 1024;

    // Delay between the first unsaved change and the save.
    static constexpr int kSaveDelayMs = 400;

signals:
    // The key was written or removed (also with an unchanged value), so views showing a
    // shared preference can follow each other.
    void valueChanged(const QString &key);
    // lastError() took a new text after construction (a save failed, for one).
    void problemFound(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open(const QString &filePath);
    // Moves a file that can't be the store out of the way; returns the file to open.
    QString quarantineUnreadableFile();
    void checkStatus();
    void report(const QString &text);

    QString m_path;
    // Where the settings live for this run when the file mustn't be read (declared first: the
    // store is destroyed, and saves a last time, before it goes).
    std::unique_ptr<QTemporaryDir> m_sessionOnly;
    std::unique_ptr<QSettings> m_settings;
    QTimer m_saveTimer;
    QString m_error;
};
