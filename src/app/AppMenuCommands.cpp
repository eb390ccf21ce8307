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

namespace {

QAction *addCommand(QMenuBar *bar, const QString &text, const QString &name, std::function<void()> run)
{
    QAction *action = appMenu(bar)->addAction(text);
    action->setObjectName(name);
    action->setMenuRole(QAction::NoRole);
    QObject::connect(action, &QAction::triggered, action, [run] {
        if (run)
            run();
    });
    return action;
}

} // namespace

QAction *installSettings(QMenuBar *bar, std::function<void()> openSettings)
{
    QAction *action = addCommand(bar, QStringLiteral("Settings…"), QStringLiteral("settings"), std::move(openSettings));
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    return action;
}

QAction *installCareer(QMenuBar *bar, std::function<void()> openCareer)
{
    return addCommand(bar, QStringLiteral("Your Career…"), QStringLiteral("career"), std::move(openCareer));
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

void installQuit(QMenuBar *bar, QAction *quit)
{
    QMenu *menu = appMenu(bar);
    menu->addSeparator();
    menu->addAction(quit);
}

QAction *makeQuit(QObject *parent, std::function<void()> quit)
{
    auto *action = new QAction(QStringLiteral("Quit Quillfield"), parent);
    action->setObjectName(QStringLiteral("quit"));
    action->setMenuRole(QAction::NoRole);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(action, &QAction::triggered, action, [quit] {
        if (quit)
            quit();
    });
    return action;
}

} // namespace AppMenuCommands
