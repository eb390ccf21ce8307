#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

// The one store of the player's feedback reports: one JSON file per report in
// "<support dir>/feedback". Reports stay on this computer; the mail link hands one to the
// player's mail program. Main thread only; the folder is read on a worker thread.
class FeedbackDesk : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Bug, Idea, Love, Flag, Debrief, Leaving };
    static QList<Kind> allKinds();
    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(const QString &text);
    static QString title(Kind kind);

    using Context = QMap<QString, QString>;

    struct Report {
        QString id;
        QDateTime created; // UTC, whole seconds
        Kind kind = Kind::Bug;
        std::optional<int> rating;
        QString message;
        QStringList reasons;
        Context context;
        QString app;
        bool sent = false;

        bool operator==(const Report &) const = default;

        // Pretty-printed, keys sorted, "rating" left out when there is none.
        QByteArray toJson() const;
        // Strict: every key but "rating" required and of its type, a known kind, an
        // ISO-8601 date with seconds and a zone.
        static std::expected<Report, QString> fromJson(const QByteArray &json);
    };

    // What the context of a report is made from; filled from the session by its caller.
    struct SessionFacts {
        enum class Engine { OnDevice, ThisComputer, Online };
        struct RadioLine {
            QString speaker;
            QString callsign;
            QString text;
        };
        struct Mission {
            QString missionId;
            QString state; // "briefing", "running", "passed" or "failed"
            int stepIndex = 0;
            double elapsedSec = 0;
            int stars = 0;
        };
        struct Aircraft {
            QString callsign;
            double altFt = 0;
            double hdgDeg = 0;
            double iasKts = 0;
        };
        QStringList mySectorIds;
        QString positionLabel;
        Engine engine = Engine::ThisComputer;
        QString simClockText = QStringLiteral("--:--");
        double worldTimeSec = 0;
        qsizetype aircraftCount = 0;
        QString trafficLevel = QStringLiteral("real");
        QList<RadioLine> myRadio; // oldest first
        std::optional<Mission> mission;
        std::optional<Aircraft> selected;
    };

    static constexpr qsizetype maxMessageLength = 4000; // user-perceived characters
    static constexpr qint64 maxReportFileBytes = 256 * 1024;

    // A store over `folder`; the folder is made if missing and read in the background.
    explicit FeedbackDesk(const QString &folder, QObject *parent = nullptr);
    // The app's store over AppPaths::supportDir() + "/feedback", made on first use.
    static FeedbackDesk &shared();
    static QString defaultFolder();

    const QList<Report> &saved() const { return m_saved; }
    const std::optional<QString> &problem() const { return m_problem; }
    QString folder() const { return m_folder; }
    QString fileFor(const Report &report) const;
    bool isLoading() const { return m_loading; }

    // Rereads the folder on a worker thread; `loaded` follows on this thread.
    void loadSaved();
    // Reads the reports of a folder, newest first; unreadable, oversized or invalid files and
    // any name not ending exactly in ".json" are skipped.
    static QList<Report> readFolder(const QString &folder);

    // Writes a new report; on failure `problem` says why and nothing is returned.
    std::optional<Report> save(Kind kind, std::optional<int> rating, const QString &message, const QStringList &reasons,
                               const Context &context);

    QString supportAddress() const { return m_supportAddress; }
    void setSupportAddress(const QString &address) { m_supportAddress = address; }
    // The "mailto" link that prepares a message for the report; none without a valid address.
    std::optional<QUrl> mailURL(const Report &report) const;
    static QString mailSubject(const Report &report);
    static QString mailBody(const Report &report);

    // "<version> (<build>) Linux", "?" for a missing part.
    static QString appVersion();
    static QString appVersion(const QString &version, const QString &build);

    static Context sessionContext(const SessionFacts &facts);
    // The message as stored: trimmed, at most maxMessageLength characters.
    static QString storedMessage(const QString &message);

signals:
    void savedChanged();
    void problemChanged();
    void loaded();

private:
    void setProblem(std::optional<QString> problem);

    QString m_folder;
    QList<Report> m_saved;
    QList<Report> m_savedThisRun; // newest first; kept in front of whatever a load brings
    std::optional<QString> m_problem;
    QString m_supportAddress = QStringLiteral("feedback@quillfield.app");
    quint64 m_loadGeneration = 0;
    bool m_loading = false;
};
