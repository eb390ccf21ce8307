#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CoreRuntime;

// Training missions. The missions subsystem supplies the real controller; this base has no
// catalogue and no mission. Main thread only.
class MissionController : public QObject
{
    Q_OBJECT
public:
    explicit MissionController(CoreRuntime &core, QObject *parent = nullptr)
        : QObject(parent), m_core(core) {}

    // Hooks the session installs at its creation (each holding the session weakly).
    std::function<void(const QString &action, const QString &missionId)> send;
    std::function<bool()> canPlay;
    std::function<void()> leaveToFreePlay;

    // Loads the mission catalogue from the core when there is none yet; `done` runs after.
    virtual void loadCatalog(std::function<void()> done)
    {
        if (done)
            done();
    }
    // The text of a "mission" notice.
    virtual void applyStatus(const QString &text) { Q_UNUSED(text); }
    // The mission a finished shift is filed under: the pending shift mission (cleared), else
    // the active one.
    virtual std::optional<QString> takeShiftMissionId() { return m_activeId; }
    // Drops the mission status (a "mission_error" notice).
    virtual void clearStatus() {}

    bool starting() const { return m_starting; }
    void setStarting(bool starting)
    {
        if (m_starting == starting)
            return;
        m_starting = starting;
        emit startingChanged();
    }
    std::optional<QString> activeId() const { return m_activeId; }
    void setActiveId(const std::optional<QString> &id)
    {
        if (m_activeId == id)
            return;
        m_activeId = id;
        emit activeIdChanged();
    }

signals:
    void startingChanged();
    void activeIdChanged();

protected:
    CoreRuntime &core() const { return m_core; }

private:
    CoreRuntime &m_core;
    bool m_starting = false;
    std::optional<QString> m_activeId;
};
