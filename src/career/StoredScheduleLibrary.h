#pragma once

#include "engine/ScheduleLibrary.h"

class SettingsStore;

// The schedule library kept in the settings: the list as bytes under "customSchedules" and the
// schedule in use under "activeScheduleId" (removed for the real day).
class StoredScheduleLibrary : public ScheduleLibrary
{
    Q_OBJECT
public:
    // Reads both keys once. A list that doesn't decode starts empty and stays stored until the
    // list next changes; an active id naming no stored schedule is removed.
    explicit StoredScheduleLibrary(SettingsStore &store, QObject *parent = nullptr);

    static constexpr const char *schedulesKey = "customSchedules";
    static constexpr const char *activeKey = "activeScheduleId";

protected:
    void storeSchedules() override;
    void storeActiveId() override;

private:
    SettingsStore &m_store;
};
