#include "app/AppMenuCommands.h"

#include "career/AppUpdater.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace AppMenuCommands {

QMenu *appMenu(QMenuBar *bar)
{
    if (auto *menu = bar->findChild<QMenu *>(QStringLiteral("appMenu"), Qt::FindDirectChildrenOnly))
        return menu;
    auto *menu = new QMenu(QStringLiteral("&Quillfield"), bar);
    menu->setObjectName(QStringLiteral("appMenu"));
    const QList<QAction *> actions = bar->actions();
    bar->insertMenu(actions.isEmpty() ? nullptr : actions.first(), menu);
    return menu;
}

QAction *installSettings(QMenuBar *bar, std::function<void()> openSettings)
{
    QMenu *menu = appMenu(bar);
    QAction *action = menu->addAction(QStringLiteral("Settings…"));
    action->setObjectName(QStringLiteral("settings"));
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    action->setMenuRole(QAction::NoRole);
    QObject::connect(action, &QAction::triggered, action, [openSettings] {
        if (openSettings)
            openSettings();
    });
    return action;
}

QAction *installCheckForUpdates(QMenuBar *bar, AppUpdater &updater)
{
    QMenu *menu = appMenu(bar);
    QAction *action = menu->addAction(QStringLiteral("Check for Updates…"));
    action->setObjectName(QStringLiteral("checkForUpdates"));
    action->setMenuRole(QAction::NoRole);
    action->setEnabled(updater.canCheck());
    QObject::connect(&updater, &AppUpdater::canCheckChanged, action, &QAction::setEnabled);
    QObject::connect(action, &QAction::triggered, &updater, &AppUpdater::checkForUpdates);
    return action;
}

} // namespace AppMenuCommands
