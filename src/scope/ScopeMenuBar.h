#pragma once

#include "scope/ScopeCommands.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class EngineSession;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class ScopeSettings;

// The scope commands on one main window's own menu bar: "Session", "View", "Aircraft" and
// "Window" menus, acting on that window's scope. Titles, check marks and enabled states are
// kept current from the session, the shared selection and the scope's settings, refreshed
// whenever a menu opens and just before a shortcut is matched; call `refresh` when the
// window's scope changes otherwise (another screen, its side panel, its traffic list).
class ScopeMenuBar : public QObject
{
    Q_OBJECT
public:
    using SessionSource = std::function<EngineSession *()>;
    using ScopeSource = std::function<std::optional<ScopeMenu>()>;

    // Adds the four menus in front of the bar's Help menu (at the end when it has none).
    // `session` is none until the App made it; `scope` none while the window shows no scope.
    static ScopeMenuBar *install(QMenuBar *bar, SessionSource session, ScopeSource scope);

    void refresh();

    QMenu *menu(ScopeCommands::Menu menu) const { return m_menus.value(menu); }
    QAction *action(const ScopeCommands::Item &item) const;
    QList<QAction *> actions() const { return m_actions; }
    ScopeCommands &commands() { return m_commands; }

    // How "Give Back the Position" asks; by default the window-modal question below.
    void setConfirmGiveBack(ScopeCommands::Confirm confirm) { m_confirm = std::move(confirm); }
    // "Give back <position>?" with one destructive button, "Give it back", and Cancel;
    // `proceed` runs when the player chose "Give it back".
    static QWidget *askGiveBack(QWidget *parent, const QString &title, std::function<void()> proceed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScopeMenuBar(QMenuBar *bar, SessionSource session, ScopeSource scope);
    void build();
    QAction *addItem(QMenu *menu, const ScopeCommands::Item &item);
    void choose(QAction *action);
    void watch(EngineSession *session, ScopeSettings *settings);

    QPointer<QMenuBar> m_bar;
    SessionSource m_sessionOf;
    ScopeCommands m_commands;
    ScopeCommands::Confirm m_confirm;
    QHash<ScopeCommands::Menu, QMenu *> m_menus;
    QList<QAction *> m_actions;
    QPointer<EngineSession> m_watchedSession;
    QPointer<ScopeSettings> m_watchedSettings;
    QList<QMetaObject::Connection> m_sessionConnections;
    QMetaObject::Connection m_settingsConnection;
};
