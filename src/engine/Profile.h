#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The player's career. The career subsystem installs the real one at start-up; until then
// the shared instance records nothing.
class Profile : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The installed profile, or a do-nothing one.
    static Profile &shared();
    // Makes `profile` the shared one (not owned; it must outlive its use).
    static void install(Profile *profile);

    // One finished shift from the engine's score breakdown.
    virtual void recordShift(const QString &breakdownJson, const std::optional<QString> &missionId, double seconds)
    {
        Q_UNUSED(breakdownJson);
        Q_UNUSED(missionId);
        Q_UNUSED(seconds);
    }
};
