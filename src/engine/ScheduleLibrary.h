#pragma once

#include "protocol/CustomSchedule.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class EngineSession;

// The player's custom traffic schedules and the one the engine should fly. The career
// subsystem installs the real library (stored in the settings); until then the shared
// instance keeps its list in memory.
class ScheduleLibrary : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The installed library, or an in-memory one.
    static ScheduleLibrary &shared();
    // Makes `library` the shared one (not owned; it must outlive its use).
    static void install(ScheduleLibrary *library);

    QList<CustomSchedule> schedules() const { return m_schedules; }
    std::optional<QString> activeId() const { return m_activeId; }

    // The first schedule whose id is the active id; none without one.
    std::optional<CustomSchedule> activeSchedule() const;
    // The engine's text of the active schedule, or "" for the real day.
    QString activeScheduleJson() const;

    // Replaces the schedule with the same id or appends it, and stores the list.
    void save(const CustomSchedule &schedule);
    // Removes every schedule with this id and stores the list (also when none had it); the
    // real day is in use again when it was the active one.
    void remove(const QString &id);
    // Makes the schedule with this id the active one; an id no schedule has counts as none.
    void setActive(const std::optional<QString> &id);
    // Chooses the schedule in use and tells the player's own engine; the live network always
    // flies the real day, so it hears nothing (the choice is kept for the next local start).
    void use(const std::optional<QString> &id, EngineSession &session);

    // Stores the list; an equal list is stored without a change signal.
    void setSchedules(const QList<CustomSchedule> &schedules);
    // Stores the active id as given (unchecked); an equal id is stored without a change signal.
    void setActiveId(const std::optional<QString> &id);

signals:
    void schedulesChanged();
    void activeIdChanged();

protected:
    // Where the library keeps its two values; this in-memory base keeps them nowhere else.
    virtual void storeSchedules() {}
    virtual void storeActiveId() {}
    // Takes a loaded list without storing it back.
    void adoptSchedules(const QList<CustomSchedule> &schedules) { m_schedules = schedules; }

private:
    QList<CustomSchedule> m_schedules;
    std::optional<QString> m_activeId;
};
