/*
 * Keeps the voice switch in step with the settings store once one has been handed over; before
 * that, a choice lives only in memory.
 */
#include "engine/RadioVoice.h"

#include "engine/SettingsStore.h"

namespace {
const QString kEnabledKey = QStringLiteral("radioVoice");
}

void RadioVoice::useStore(SettingsStore &store)
{
    m_store = &store;
    const bool on = store.boolValue(kEnabledKey, true);
    if (on != m_enabled) {
        m_enabled = on;
        emit enabledChanged();
    }
}

void RadioVoice::setEnabled(bool on)
{
    const bool changed = on != m_enabled;
    m_enabled = on;
    if (m_store)
        m_store->setValue(kEnabledKey, on);
    // Runs on a repeated "off" too, and before observers are told.
    if (!on)
        flush();
    if (changed)
        emit enabledChanged();
}
