/*
 * Keeps the list of custom schedules and the id of the active one, and passes the active one's
 * text to a local engine. Edits go through the two setters at the end, which signal real changes
 * and then call the storage hooks. The list and the id are held separately, so an id may name no
 * schedule; lookups treat that as none.
 */
#include "engine/ScheduleLibrary.h"

#include "engine/EngineEndpoint.h"
#include "engine/EngineSession.h"
#include "protocol/ClientMessage.h"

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
    // Edits a copy because setSchedules compares it with the current list; changing the member in
    // place would make the two equal and lose the signal.
    QList<CustomSchedule> list = m_schedules;
    const auto it = std::find_if(list.begin(), list.end(), [&](const CustomSchedule &s) { return s.id == schedule.id; });
    if (it != list.end())
        *it = schedule;
    else
        list.append(schedule);
    setSchedules(list);
}

void ScheduleLibrary::remove(const QString &id)
{
    QList<CustomSchedule> list = m_schedules;
    list.removeIf([&](const CustomSchedule &s) { return s.id == id; });
    setSchedules(list);
    // The id is cleared after the list, so observers of the list change may still see the removed
    // id, for which activeSchedule gives none.
    if (m_activeId == id)
        setActiveId(std::nullopt);
}

void ScheduleLibrary::setActive(const std::optional<QString> &id)
{
    const bool known = id && std::any_of(m_schedules.begin(), m_schedules.end(),
                                         [&](const CustomSchedule &s) { return s.id == *id; });
    setActiveId(known ? id : std::nullopt);
}

void ScheduleLibrary::use(const std::optional<QString> &id, EngineSession &session)
{
    setActive(id);
    if (session.endpoint() == EngineEndpoint::online)
        return;
    // Sends the text of the choice just made, so setActive has to come first; an unknown id sends
    // the empty text.
    session.send(ClientMessage::setCustomSchedule(activeScheduleJson()));
}

void ScheduleLibrary::setSchedules(const QList<CustomSchedule> &schedules)
{
    if (m_schedules != schedules) {
        m_schedules = schedules;
        emit schedulesChanged();
    }
    // Outside the comparison, so that an equal list is written as well.
    storeSchedules();
}

void ScheduleLibrary::setActiveId(const std::optional<QString> &id)
{
    if (m_activeId != id) {
        m_activeId = id;
        emit activeIdChanged();
    }
    storeActiveId();
}
