#include "engine/ScheduleLibrary.h"

#include <algorithm>

namespace {
ScheduleLibrary *&installed()
{
    static ScheduleLibrary *library = nullptr;
    return library;
}
} // namespace

ScheduleLibrary &ScheduleLibrary::shared()
{
    static ScheduleLibrary fallback;
    ScheduleLibrary *p = installed();
    return p ? *p : fallback;
}

void ScheduleLibrary::install(ScheduleLibrary *library)
{
    installed() = library;
}

std::optional<CustomSchedule> ScheduleLibrary::activeSchedule() const
{
    if (!m_activeId)
        return std::nullopt;
    const auto it = std::find_if(m_schedules.begin(), m_schedules.end(),
                                 [&](const CustomSchedule &s) { return s.id == *m_activeId; });
    if (it == m_schedules.end())
        return std::nullopt;
    return *it;
}

QString ScheduleLibrary::activeScheduleJson() const
{
    const auto active = activeSchedule();
    return active ? active->json() : QString();
}

void ScheduleLibrary::save(const CustomSchedule &schedule)
{
    QList<CustomSchedule> list = m_schedules;
    const auto it = std::find_if(list.begin(), list.end(), [&](const CustomSchedule &s) { return s.id == schedule.id; });
    if (it != list.end())
        *it = schedule;
    else
        list.append(schedule);
    setSchedules(list);
    store();
}

void ScheduleLibrary::setActive(const std::optional<QString> &id)
{
    const bool known = id && std::any_of(m_schedules.begin(), m_schedules.end(),
                                         [&](const CustomSchedule &s) { return s.id == *id; });
    setActiveId(known ? id : std::nullopt);
}

void ScheduleLibrary::setSchedules(const QList<CustomSchedule> &schedules)
{
    m_schedules = schedules;
    emit schedulesChanged();
}

void ScheduleLibrary::setActiveId(const std::optional<QString> &id)
{
    if (m_activeId == id)
        return;
    m_activeId = id;
    emit activeIdChanged();
}
