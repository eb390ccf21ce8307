/*
 * Reads four scope preferences from the store once, at construction, and afterwards answers from
 * memory, so a later write to the store by other code does not show here. Each setter writes the
 * store, replaces the member, then emits its own signal and last the general one. Slots on either
 * signal therefore already read the new value from this object.
 */
#include "radar/ScopeSettings.h"

#include "engine/SettingsStore.h"

#include <algorithm>

ScopeSettings::ScopeSettings(QObject *parent)
    : ScopeSettings(SettingsStore::instance(), parent)
{
}

ScopeSettings::ScopeSettings(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    m_focusView = store.boolValue(kFocusKey, true);
    const QString density = store.stringValue(kDensityKey);
    // Any other text, say "dense", ends as Focus and is not written back.
    m_tagDensity = density == QLatin1String("full")   ? TagDensity::Full
                   : density == QLatin1String("calm") ? TagDensity::Calm
                                                      : TagDensity::Focus;
    // A stored length outside 0…5 reads as the nearest end, so the key, the menus and the
    // picture agree; the key itself is left as it is until the player picks a length.
    m_ptlMin = std::clamp<qint64>(store.intValue(kPtlKey, 2), 0, kMaxPtlMin);
    m_rangeRings = store.boolValue(kRingsKey, true);
}

void ScopeSettings::setFocusView(bool on)
{
    m_store.setValue(kFocusKey, on);
    // The exchange hands back the old value, so the member is already new when the two are
    // compared.
    if (std::exchange(m_focusView, on) == on)
        return;
    emit focusViewChanged(on);
    emit changed();
}

void ScopeSettings::setTagDensity(TagDensity density)
{
    m_store.setValue(kDensityKey, TagDensities::rawValue(density));
    if (std::exchange(m_tagDensity, density) == density)
        return;
    emit tagDensityChanged(density);
    emit changed();
}

void ScopeSettings::setPtlMin(qint64 minutes)
{
    // Clamped before storing and comparing: with 5 held, a call with 9 writes 5 and emits nothing.
    minutes = std::clamp<qint64>(minutes, 0, kMaxPtlMin);
    m_store.setValue(kPtlKey, minutes);
    if (std::exchange(m_ptlMin, minutes) == minutes)
        return;
    emit ptlMinChanged(minutes);
    emit changed();
}

void ScopeSettings::setRangeRings(bool on)
{
    m_store.setValue(kRingsKey, on);
    if (std::exchange(m_rangeRings, on) == on)
        return;
    emit rangeRingsChanged(on);
    emit changed();
}
