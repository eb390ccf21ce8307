#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class CoreRuntime;

// Charts and overlays of the side panel. The panels subsystem supplies the real model; this
// base holds nothing.
class ChartsModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Clears charts, switched-on charts, overlays, the airfields key and the runway looked at.
    virtual void reset() {}
    // Asks the core again when the inputs or the world second changed and no request runs.
    virtual void update(CoreRuntime &core, const QStringList &fields, const QString &surfaceRunway, qint64 second)
    {
        Q_UNUSED(core);
        Q_UNUSED(fields);
        Q_UNUSED(surfaceRunway);
        Q_UNUSED(second);
    }
};
