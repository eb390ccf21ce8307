#pragma once

#include "protocol/CustomSchedule.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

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
    virtual void save(const CustomSchedule &schedule);
    // Makes the schedule with this id the active one; an id no schedule has counts as none.
    virtual void setActive(const std::optional<QString> &id);

signals:
    void schedulesChanged();
    void activeIdChanged();

protected:
    void setSchedules(const QList<CustomSchedule> &schedules);
    void setActiveId(const std::optional<QString> &id);
    // Writes the list wherever the library keeps it.
    virtual void store() {}

private:
    QList<CustomSchedule> m_schedules;
    std::optional<QString> m_activeId;
};
