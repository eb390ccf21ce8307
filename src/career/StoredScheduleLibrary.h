#pragma once

#include "engine/ScheduleLibrary.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

class SettingsStore;

// The schedule library kept in the settings: the list as bytes under "customSchedules" and the
// schedule in use under "activeScheduleId" (removed for the real day).
//
// The list is the player's work: a damaged entry costs only itself. Every entry that reads is
// kept; before anything can overwrite the stored list, its text is copied beside the settings
// file ("customSchedules.unreadable-<seconds>.json"), and `problem` says so. Where no copy can
// be written, the unreadable entries are stored back with every change instead.
class StoredScheduleLibrary : public ScheduleLibrary
{
    Q_OBJECT
public:
    // Reads both keys once. An active id is removed only when no stored entry, readable or
    // not, has it.
    explicit StoredScheduleLibrary(SettingsStore &store, QObject *parent = nullptr);

    static constexpr const char *schedulesKey = "customSchedules";
    static constexpr const char *activeKey = "activeScheduleId";

    // What the player should hear about the stored list; empty when it read whole.
    QString problem() const { return m_problem; }
    // The copy of the stored text, when one was made.
    QString copyPath() const { return m_copyPath; }

protected:
    void storeSchedules() override;
    void storeActiveId() override;

private:
    // Takes the readable entries of the stored value; returns the ids of entries that didn't read.
    QStringList load(const QVariant &stored);

    SettingsStore &m_store;
    QString m_problem;
    QString m_copyPath;
    // Unreadable entries written back with the list, when no copy of them could be made.
    QJsonArray m_carried;
    // The stored value didn't read at all and couldn't be copied: it is left as it is.
    bool m_leaveStored = false;
};
