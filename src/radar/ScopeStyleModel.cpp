/*
 * Keeps the current style in memory and passes each change on in a fixed order: member, store,
 * signal. A slot thus finds the new style already in place.
 */
#include "radar/ScopeStyleModel.h"

#include "engine/SettingsStore.h"

ScopeStyleModel &ScopeStyleModel::shared()
{
    static ScopeStyleModel *model = new ScopeStyleModel(SettingsStore::instance());
    return *model;
}

ScopeStyleModel::ScopeStyleModel(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_style(load(store))
{
}

ScopeStyle ScopeStyleModel::load(const SettingsStore &store)
{
    if (!store.contains(kKey))
        return ScopeStyle::standard();
    return ScopeStyle::fromJson(store.bytesValue(kKey)).value_or(ScopeStyle::standard());
}

void ScopeStyleModel::save(SettingsStore &store, const ScopeStyle &style)
{
    // When there is no JSON, the earlier stored style stays and is what the next load returns.
    if (const auto json = style.toJson())
        store.setValue(kKey, *json);
}

void ScopeStyleModel::setStyle(const ScopeStyle &style)
{
    // Compared before the assignment overwrites the old style. A NaN field always counts as
    // different.
    const bool differs = !(style == m_style);
    m_style = style;
    save(m_store, m_style);
    if (differs)
        emit styleChanged(m_style);
}

// The member pointer picks which brightness factor to write; no range is enforced here.
void ScopeStyleModel::setField(double ScopeStyle::*field, double v)
{
    m_style.*field = v;
    save(m_store, m_style);
    emit styleChanged(m_style);
}

void ScopeStyleModel::setPalette(ScopeStyle::Palette p)
{
    m_style.palette = p;
    save(m_store, m_style);
    emit styleChanged(m_style);
}
