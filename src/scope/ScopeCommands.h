#pragma once

#include "scope/ScopeMenu.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class EngineSession;

// The menu-bar commands of one main window: the "Session", "View", "Aircraft" and "Window"
// items, their titles, check marks and enabled states, and what choosing each does. Keeps no
// state: everything is read from the session and the window's scope at the moment it is asked
// (`ScopeMenuBar` puts it on screen).
class ScopeCommands
{
public:
    enum class Command {
        // Session
        pause, realTime, speed2, speed4, speed8, restartAt, haveIt, giveBack,
        // View
        focusedView, wideView, zoomIn, zoomOut, frameAirspace, tagsFocus, tagsCalm, tagsFull, trackLine,
        longerTrackLine, shorterTrackLine, rangeRings,
        // Aircraft
        nextTraffic, previousTraffic, closeDock, acceptHandoff, rejectHandoff, handOff, take,
        // Window
        flights, radio, messages,
    };

    enum class Menu { session, view, aircraft, window };

    // One menu item. The entries of "Restart at" and "Predicted Track Line" carry their minute
    // (of the day, of track line) in `arg`; the submenus themselves have `arg` -1.
    struct Item
    {
        Command command;
        qint64 arg = 0;
        friend bool operator==(const Item &, const Item &) = default;
    };

    struct State
    {
        QString title;
        bool enabled = false;
        bool checked = false;
        bool visible = true;
        friend bool operator==(const State &, const State &) = default;
    };

    struct Restart
    {
        qint64 minute;
        QString label;
    };
    // Minute 9999 restarts at the live time of day.
    static const QList<Restart> &restartEntries();
    static constexpr qint64 warmUpMinutes = 15;
    static constexpr qint64 maxTrackLine = 5;
    static constexpr double zoomStep = 1.35;

    static constexpr qint64 submenu = -1;

    // A menu's items in order, in groups that dividers separate (a submenu's entries follow
    // right after it). The View and Window groups end with a divider of their own.
    static QList<QList<Item>> groups(Menu menu);
    static QString menuTitle(Menu menu);
    static QList<Item> entries(Command submenuCommand);

    static QString objectName(const Item &item);
    static QKeySequence shortcut(Command command);
    static bool checkable(Command command);

    // Asks before the position is given back; `proceed` runs only when the player agrees.
    using Confirm = std::function<void(const QString &title, std::function<void()> proceed)>;

    ScopeCommands(std::function<EngineSession *()> session, std::function<std::optional<ScopeMenu>()> scope,
                  Confirm confirmGiveBack);

    State state(const Item &item) const { return state(item, scopeNow()); }
    // The same with the scope's menu state already at hand.
    State state(const Item &item, const std::optional<ScopeMenu> &scope) const;
    std::optional<ScopeMenu> scopeNow() const { return m_scope ? m_scope() : std::nullopt; }
    // Does what choosing the item does, reading the session and the scope as they are now.
    // `shownAcceptId`: the aircraft the accept and reject titles named when they were last
    // shown; they then act only while that is still the aircraft they answer for.
    void run(const Item &item, const std::optional<QString> &shownAcceptId = std::nullopt);

    // "Give back <position>?", or "Give back the position?" when none is held.
    static QString giveBackTitle(const EngineSession *session);

private:
    static bool sessionControls(const EngineSession *session);
    static bool canGiveBack(const EngineSession *session, const std::optional<ScopeMenu> &scope);

    std::function<EngineSession *()> m_session;
    std::function<std::optional<ScopeMenu>()> m_scope;
    Confirm m_confirmGiveBack;
};
