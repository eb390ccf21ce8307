#pragma once

#include "protocol/Transmission.h"

#include <QObject>

class CoreRuntime;
class SettingsStore;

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

    // Whether transmissions are spoken. Every assignment is stored under "radioVoice" and, when
    // off, drops what waits and stops what plays; observers hear only of real changes.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    // The session hands over its store once: the switch starts from "radioVoice" (on unless a
    // Boolean there says otherwise) and later choices go there.
    void useStore(SettingsStore &store);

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

signals:
    void enabledChanged();

protected:
    CoreRuntime &core() const { return m_core; }

private:
    CoreRuntime &m_core;
    SettingsStore *m_store = nullptr;
    bool m_enabled = true;
    bool m_keyed = false;
};
