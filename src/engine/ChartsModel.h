#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class CoreRuntime;

// Charts and overlays of the side panel. The panels subsystem supplies the real model; this
// base holds only the approach looked at, which the dock previews.
class ChartsModel : public QObject
{
    Q_OBJECT
public:
    // An approach by its runway and type.
    struct Approach
    {
        QString runway;
        QString type;
        friend bool operator==(const Approach &, const Approach &) = default;
    };

    using QObject::QObject;

    // The approach the charts show as looked at; none shows none.
    const std::optional<Approach> &lookingAt() const { return m_lookingAt; }
    void setLookingAt(const std::optional<Approach> &approach)
    {
        if (m_lookingAt == approach)
            return;
        m_lookingAt = approach;
        emit lookingAtChanged();
    }

    // Clears charts, switched-on charts, overlays, the airfields key and the runway looked at.
    virtual void reset() { setLookingAt(std::nullopt); }
    // Asks the core again when the inputs or the world second changed and no request runs.
    virtual void update(CoreRuntime &core, const QStringList &fields, const QString &surfaceRunway, qint64 second)
    {
        Q_UNUSED(core);
        Q_UNUSED(fields);
        Q_UNUSED(surfaceRunway);
        Q_UNUSED(second);
    }

signals:
    void lookingAtChanged();

private:
    std::optional<Approach> m_lookingAt;
};
