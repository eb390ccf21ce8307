#pragma once

#include <QObject>
#include <QString>

#include <optional>

class CoreRuntime;

// Final-approach picture and tower-cab snapshot. The panels subsystem supplies the real
// model; this base holds nothing.
class TowerModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Clears the final-approach picture and the cab snapshot; zoom 1, no pan.
    virtual void reset() {}
    // Asks the core again when the inputs or the world second changed and no request runs.
    virtual void update(CoreRuntime &core, const std::optional<QString> &towerSectorId, qint64 second)
    {
        Q_UNUSED(core);
        Q_UNUSED(towerSectorId);
        Q_UNUSED(second);
    }
    // The text of a "tower_cab" notice; an unreadable one clears the cab snapshot.
    virtual void applyCabJson(const QString &text) { Q_UNUSED(text); }
};
