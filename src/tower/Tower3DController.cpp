#include "tower/Tower3DController.h"

#include "engine/SettingsStore.h"

Tower3DController::Tower3DController(const QString &icao, SettingsStore &store, QObject *parent)
    : QObject(parent), m_icao(icao), m_store(store)
{
    m_view = Tower3D::fromRaw(store.stringValue(kViewKey)).value_or(Tower3D::View::tower);
}

void Tower3DController::setView(Tower3D::View view)
{
    const bool changed = view != m_view;
    m_view = view;
    m_store.setValue(kViewKey, Tower3D::rawValue(view));
    if (changed)
        emit viewChanged();
    if (m_ready)
        sendView(view);
}
