/*
 * Keeps the selection and three window flags in memory and announces their changes, while opening
 * and closing go to two callbacks set from outside. Window ids are mapped to flags by plain
 * comparison, and writes by id pass through the same setters as direct ones, so both emit the same
 * signals. Opening or closing a window here does not itself touch its flag.
 */
#include "radar/ScopeShared.h"

ScopeShared::ScopeShared(QObject *parent)
    : QObject(parent)
{
}

ScopeShared &ScopeShared::shared()
{
    // Never deleted: windows and the scope may still read it while the app winds down.
    static ScopeShared *const instance = new ScopeShared;
    return *instance;
}

void ScopeShared::setSelectedId(const std::optional<QString> &id)
{
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    emit selectedIdChanged();
}

// Shared body of the three flag setters. The field is written before the signal goes out, so a
// slot that sets the same value again returns at the comparison.
void ScopeShared::assign(bool &field, bool value, void (ScopeShared::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void ScopeShared::setStrips(bool onScreen)
{
    assign(m_strips, onScreen, &ScopeShared::stripsChanged);
}

void ScopeShared::setGroundRadar(bool onScreen)
{
    assign(m_groundRadar, onScreen, &ScopeShared::groundRadarChanged);
}

void ScopeShared::setFinalRadar(bool onScreen)
{
    assign(m_finalRadar, onScreen, &ScopeShared::finalRadarChanged);
}

bool ScopeShared::onScreen(const QString &windowId) const
{
    if (windowId == stripsId)
        return m_strips;
    if (windowId == groundRadarId)
        return m_groundRadar;
    if (windowId == finalRadarId)
        return m_finalRadar;
    return false;
}

void ScopeShared::setOnScreen(const QString &windowId, bool onScreen)
{
    if (windowId == stripsId)
        setStrips(onScreen);
    else if (windowId == groundRadarId)
        setGroundRadar(onScreen);
    else if (windowId == finalRadarId)
        setFinalRadar(onScreen);
}

// Replaces both actions together; an empty function clears one.
void ScopeShared::setWindowActions(WindowAction open, WindowAction close)
{
    m_open = std::move(open);
    m_close = std::move(close);
}

void ScopeShared::openWindow(const QString &windowId) const
{
    if (m_open)
        m_open(windowId);
}

void ScopeShared::closeWindow(const QString &windowId) const
{
    if (m_close)
        m_close(windowId);
}

// Only reads the flag: unless a setter runs in between, a second toggle calls the same action
// again.
void ScopeShared::toggleWindow(const QString &windowId) const
{
    if (onScreen(windowId))
        closeWindow(windowId);
    else
        openWindow(windowId);
}
