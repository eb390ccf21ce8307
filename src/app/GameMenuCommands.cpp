/*
 * Adds the feedback command to the Help menu; choosing it only sets the requested sheet in
 * AppSheets, and MainWindow::syncAppSheets() opens the dialog.
 */
#include "app/GameMenuCommands.h"

#include "app/AppSheets.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace GameMenuCommands {

QMenu *helpMenu(QMenuBar *bar)
{
    if (auto *menu = bar->findChild<QMenu *>(QStringLiteral("helpMenu"), Qt::FindDirectChildrenOnly))
        return menu;
    QMenu *menu = bar->addMenu(QObject::tr("&Help"));
    // The lookup above finds the menu by this name, so a second call does not add another.
    menu->setObjectName(QStringLiteral("helpMenu"));
    return menu;
}

QAction *install(QMenuBar *bar)
{
    QMenu *menu = helpMenu(bar);
    QAction *action = menu->addAction(QStringLiteral("Send Feedback\u2026"));
    action->setObjectName(QStringLiteral("sendFeedback"));
    // Keeps Qt on macOS from moving the item to the application menu because of its text.
    action->setMenuRole(QAction::NoRole);
    QObject::connect(action, &QAction::triggered, [] { AppSheets::shared().setShown(AppSheets::Sheet::Feedback); });
    return action;
}

} // namespace GameMenuCommands
