/*
 * Holds the setters of the shared input state. All but the menu's go through one helper that
 * compares, stores and then signals, so a slot reads the new value.
 */
#include "radar/ScopeInput.h"

namespace {

// Because the field is stored before the emit, a slot that sets the same value again stops at the
// comparison instead of looping.
template<typename T, typename Owner>
void assign(Owner *owner, T &field, const T &value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(owner->*changed)();
}

} // namespace

void ScopeInput::setTyped(const QString &text)
{
    assign(this, m_typed, text, &ScopeInput::typedChanged);
}

void ScopeInput::setFocusTick(qint64 tick)
{
    assign(this, m_focusTick, tick, &ScopeInput::focusTickChanged);
}

void ScopeInput::setClearTick(qint64 tick)
{
    assign(this, m_clearTick, tick, &ScopeInput::clearTickChanged);
}

void ScopeInput::setHoveredId(const std::optional<QString> &id)
{
    assign(this, m_hoveredId, id, &ScopeInput::hoveredIdChanged);
}

void ScopeInput::setMenuId(const std::optional<QString> &id)
{
    assign(this, m_menuId, id, &ScopeInput::menuIdChanged);
}

void ScopeInput::setMenu(std::shared_ptr<const AircraftMenu> menu)
{
    // There is no comparison, so setting the same pointer again still signals.
    m_menu = std::move(menu);
    emit menuChanged();
}
