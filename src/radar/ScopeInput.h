#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

struct AircraftMenu;

// The input state of one scope screen, shared by the screen, its command line and dock, its
// aircraft menus and its key handlers. Observed fields notify only on a real change (`menu`
// on every assignment); `dockStaged`, `spaceTalking` and `size` are plain values that nobody
// observes. Main thread only.
class ScopeInput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The command line's text.
    const QString &typed() const { return m_typed; }
    void setTyped(const QString &text);
    // Each increment asks the command line to take the keyboard focus.
    qint64 focusTick() const { return m_focusTick; }
    void setFocusTick(qint64 tick);
    void bumpFocus() { setFocusTick(m_focusTick + 1); }
    // Each increment asks the open dock to drop its staged moves.
    qint64 clearTick() const { return m_clearTick; }
    void setClearTick(qint64 tick);
    void bumpClear() { setClearTick(m_clearTick + 1); }
    // The aircraft under the pointer.
    const std::optional<QString> &hoveredId() const { return m_hoveredId; }
    void setHoveredId(const std::optional<QString> &id);
    // The aircraft `menu` was last built for.
    const std::optional<QString> &menuId() const { return m_menuId; }
    void setMenuId(const std::optional<QString> &id);
    // The right-click menu of `menuId`; none without one.
    const std::shared_ptr<const AircraftMenu> &menu() const { return m_menu; }
    void setMenu(std::shared_ptr<const AircraftMenu> menu);

    // Plain values.
    bool dockStaged = false;   // the open dock holds moves not yet sent
    bool spaceTalking = false; // the space bar is held as this scope's Hold to Talk key
    QString refusedLine;       // a refused spoken line as it was put in the command line
    QSizeF size;               // the drawing area in points

signals:
    void typedChanged();
    void focusTickChanged();
    void clearTickChanged();
    void hoveredIdChanged();
    void menuIdChanged();
    void menuChanged();

private:
    QString m_typed;
    qint64 m_focusTick = 0;
    qint64 m_clearTick = 0;
    std::optional<QString> m_hoveredId;
    std::optional<QString> m_menuId;
    std::shared_ptr<const AircraftMenu> m_menu;
};
