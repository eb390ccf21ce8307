/*
 * Loads the preferences from the store into fields and passes each later assignment on to field,
 * store and observers, in that order. The VHF switch and the volume also go to the radio chain
 * when one is registered. Observers are signalled last, so they find the field and the store
 * already updated.
 */
#include "engine/AppSettings.h"

#include "engine/RadioChain.h"
#include "engine/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kTrafficLevel = QStringLiteral("trafficLevel");
const QString kVhfEffect = QStringLiteral("vhfEffect");
const QString kVoicePace = QStringLiteral("voicePace");
const QString kRadioVolume = QStringLiteral("radioVolume");
const QString kControllerVoices = QStringLiteral("controllerVoices");
const QString kCoachExpanded = QStringLiteral("coachExpanded");

// Stores the value (always) and reports whether observers should hear of it.
template<typename T>
bool assign(T &field, const T &value)
{
    // Compared before the field is overwritten, or the difference would be lost. NaN never equals
    // itself, so assigning NaN twice reports a change both times.
    const bool changed = !(field == value);
    field = value;
    return changed;
}
} // namespace

AppSettings::AppSettings(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Fields are filled directly rather than through the setters, which would write the defaults
    // back to the store and emit signals.
    m_trafficLevel = store.stringValue(kTrafficLevel, QStringLiteral("real"));
    m_vhfEffect = store.boolValue(kVhfEffect, true);
    m_voicePace = store.doubleValue(kVoicePace, 1.0);
    m_radioVolume = store.doubleValue(kRadioVolume, 1.0);
    m_controllerVoices = store.boolValue(kControllerVoices, true);
    m_coachExpanded = store.boolValue(kCoachExpanded, true);
}

AppSettings &AppSettings::shared()
{
    // Allocated and never deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static AppSettings *instance = new AppSettings(SettingsStore::instance());
    return *instance;
}

void AppSettings::setTrafficLevel(const QString &level)
{
    const bool changed = assign(m_trafficLevel, level);
    m_store.setValue(kTrafficLevel, level);
    if (changed)
        emit trafficLevelChanged();
}

void AppSettings::setVhfEffect(bool on)
{
    const bool changed = assign(m_vhfEffect, on);
    m_store.setValue(kVhfEffect, on);
    // The chain is told even when the value is unchanged, which brings a chain that has drifted
    // back in line.
    if (m_chain)
        m_chain->setVhfEffect(on);
    if (changed)
        emit vhfEffectChanged();
}

void AppSettings::setVoicePace(double pace)
{
    const bool changed = assign(m_voicePace, pace);
    m_store.setValue(kVoicePace, pace);
    if (changed)
        emit voicePaceChanged();
}

void AppSettings::setRadioVolume(double volume)
{
    const bool changed = assign(m_radioVolume, volume);
    m_store.setValue(kRadioVolume, volume);
    // Field and store keep the raw number while the chain gets the limited one: 1.5 is stored as
    // 1.5 and played at 1.0.
    if (m_chain)
        m_chain->setVolume(chainVolume(volume));
    if (changed)
        emit radioVolumeChanged();
}

void AppSettings::setControllerVoices(bool on)
{
    const bool changed = assign(m_controllerVoices, on);
    m_store.setValue(kControllerVoices, on);
    if (changed)
        emit controllerVoicesChanged();
}

void AppSettings::setCoachExpanded(bool on)
{
    const bool changed = assign(m_coachExpanded, on);
    m_store.setValue(kCoachExpanded, on);
    if (changed)
        emit coachExpandedChanged();
}

// Registering a chain only stores the pointer, so a new chain has neither value until this runs or
// a setter is called.
void AppSettings::applyRadio()
{
    if (!m_chain)
        return;
    m_chain->setVhfEffect(m_vhfEffect);
    m_chain->setVolume(chainVolume(m_radioVolume));
}

float AppSettings::chainVolume(double volume)
{
    // Any value is stored as given; the chain only ever plays within its range.
    if (std::isnan(volume))
        return 1.0f;
    // NaN has to be gone by here, as clamp would hand it through; -0.2 becomes 0 and 1.7 becomes
    // 1.
    return float(std::clamp(volume, 0.0, 1.0));
}
