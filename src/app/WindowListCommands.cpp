/*
 * Adds a checkable item per extra window to the Window menu and keeps each check mark equal to
 * what ScopeShared reports.
 */
#include "app/WindowListCommands.h"

#include "radar/ScopeShared.h"
#include "theme/Theme.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace WindowListCommands {

namespace {

QMenu *windowMenu(QMenuBar *bar)
{
    if (auto *menu = bar->findChild<QMenu *>(QStringLiteral("windowMenu"), Qt::FindDirectChildrenOnly))
        return menu;
    auto *menu = new QMenu(QStringLiteral("&Window"), bar);
    menu->setObjectName(QStringLiteral("windowMenu"));
    QAction *before = nullptr;
    // Without a Help menu, before stays null and insertMenu appends the new menu at the end.
    if (auto *help = bar->findChild<QMenu *>(QStringLiteral("helpMenu"), Qt::FindDirectChildrenOnly))
        before = help->menuAction();
    bar->insertMenu(before, menu);
    return menu;
}

} // namespace

QList<QAction *> install(QMenuBar *bar, ScopeShared &shared, const QList<Entry> &windows)
{
    QMenu *menu = windowMenu(bar);
    QList<QAction *> actions;
    for (const Entry &entry : windows) {
        QAction *action = menu->addAction(Theme::plainTitle(entry.title));
        action->setObjectName(QStringLiteral("window-") + entry.windowId);
        action->setCheckable(true);
        action->setMenuRole(QAction::NoRole);
        const QString id = entry.windowId;
        // Reads the real state instead of keeping one. Each of the three signals refreshes every
        // item, whichever window changed; the connections end with the action.
        auto follow = [action, &shared, id] { action->setChecked(shared.onScreen(id)); };
        follow();
        for (auto changed : {&ScopeShared::stripsChanged, &ScopeShared::groundRadarChanged, &ScopeShared::finalRadarChanged})
            QObject::connect(&shared, changed, action, follow);
        // The check mark follows the window, not the click.
        QObject::connect(action, &QAction::triggered, action, [follow, &shared, id] {
            // Qt has already flipped the check mark when triggered arrives, so follow() sets it
            // back if the toggle left the window as it was.
            shared.toggleWindow(id);
            follow();
        });
        actions.append(action);
    }
    return actions;
}

} // namespace WindowListCommands
