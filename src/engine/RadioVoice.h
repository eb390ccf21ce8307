#pragma once

#include "protocol/Transmission.h"

#include <QObject>

class CoreRuntime;

// Speaks radio transmissions. The session makes one at its creation; the voice subsystem
// supplies the real one. This base keeps the talk-key flag and speaks nothing.
class RadioVoice : public QObject
{
    Q_OBJECT
public:
    explicit RadioVoice(CoreRuntime &core, QObject *parent = nullptr)
        : QObject(parent), m_core(core) {}

    // Queues the line (keeping the 3 newest already waiting) and starts speaking when idle;
    // nothing while voices are off or the text is empty.
    virtual void say(const Transmission &transmission) { Q_UNUSED(transmission); }
    // Drops queued lines and stops playing.
    virtual void flush() {}
    // Starts the oldest queued line when neither speaking nor keyed.
    virtual void pump() {}

    // While set, no queued line starts.
    bool keyed() const { return m_keyed; }
    // The session clears the flag directly at the end of a talk turn, then pumps.
    void setKeyedFlag(bool keyed) { m_keyed = keyed; }
    // True also stops whatever is playing at once; false pumps.
    virtual void setKeyed(bool keyed)
    {
        m_keyed = keyed;
        if (!keyed)
            pump();
    }

protected:
    CoreRuntime &core() const { return m_core; }

private:
    CoreRuntime &m_core;
    bool m_keyed = false;
};
