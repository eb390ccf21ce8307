#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

// Hands the tower view of an airfield over to X-Plane 12 and reports how far it got. One
// shared launcher serves the toolbar and the briefing, so both show the same hand-off.
// This base hands off nothing: a launcher that can is installed over it.
class XPlaneTowerLauncher : public QObject
{
    Q_OBJECT
public:
    struct Phase
    {
        enum class Kind { idle, working, opened, failed };
        Kind kind = Kind::idle;
        QString text; // working: progress; opened: the cab's name; failed: the message

        static Phase idle() { return {}; }
        static Phase working(const QString &text) { return {Kind::working, text}; }
        static Phase opened(const QString &text) { return {Kind::opened, text}; }
        static Phase failed(const QString &text) { return {Kind::failed, text}; }
        friend bool operator==(const Phase &, const Phase &) = default;
    };

    using QObject::QObject;

    // The installed launcher, else a base one made on first use.
    static XPlaneTowerLauncher &shared();
    // Puts `launcher` in place of the shared one (not owned; null goes back to the base).
    static void install(XPlaneTowerLauncher *launcher);

    // Whether this launcher can really hand a view over; the toolbar offers X-Plane only then.
    virtual bool canHandOff() const { return false; }

    const Phase &phase() const { return m_phase; }
    // Observers hear only of a different phase.
    void setPhase(const Phase &phase);

    // Starts a hand-off of `icao`'s tower, for `sectorId`, to the engine at `engineURL`;
    // ignored while one is working. `requester` is the control the player used.
    void start(const QString &icao, const std::optional<QString> &sectorId, const std::optional<QUrl> &engineURL,
               const QObject *requester = nullptr);
    // The control that started the latest hand-off (none once it is gone): a failure is told
    // there, in answer to the player's own request, and nowhere else.
    const QObject *requester() const { return m_requester; }

signals:
    void phaseChanged();

protected:
    // The hand-off itself, which reports through the phase; the base does nothing.
    virtual void handOff(const QString &icao, const std::optional<QString> &sectorId,
                         const std::optional<QUrl> &engineURL);

private:
    Phase m_phase;
    QPointer<const QObject> m_requester;
};
