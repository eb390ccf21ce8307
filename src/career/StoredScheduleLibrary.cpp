#include "career/StoredScheduleLibrary.h"

#include "engine/SettingsStore.h"

StoredScheduleLibrary::StoredScheduleLibrary(SettingsStore &store, QObject *parent)
    : ScheduleLibrary(parent)
    , m_store(store)
{
    const QString listKey = QString::fromLatin1(schedulesKey);
    if (m_store.contains(listKey)) {
        if (auto list = CustomSchedule::decodeList(m_store.bytesValue(listKey)))
            adoptSchedules(*list);
    }
    const QString idKey = QString::fromLatin1(activeKey);
    const QString stored = m_store.stringValue(idKey);
    setActiveId(m_store.contains(idKey) && !stored.isEmpty() ? std::optional<QString>(stored) : std::nullopt);
    if (activeId() && !activeSchedule())
        setActiveId(std::nullopt);
}

void StoredScheduleLibrary::storeSchedules()
{
    const QByteArray list = CustomSchedule::listJson(schedules());
    if (!list.isEmpty()) // a list that can't be written leaves the stored one as it was
        m_store.setValue(QString::fromLatin1(schedulesKey), list);
}

void StoredScheduleLibrary::storeActiveId()
{
    const QString key = QString::fromLatin1(activeKey);
    if (const std::optional<QString> id = activeId())
        m_store.setValue(key, *id);
    else
        m_store.remove(key);
}
