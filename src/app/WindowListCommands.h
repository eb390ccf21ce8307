#pragma once

#include <QList>
#include <QString>

class QAction;
class QMenuBar;
class ScopeShared;

// The extra windows at the end of the menu bar's Window menu (the window list): one check item
// per window that shows whether it is on screen and opens or closes it through the shared
// scope state's window actions. No shortcuts: the scope's commands own the keys.
namespace WindowListCommands {

struct Entry
{
    QString windowId;
    QString title;
};

// Adds the items to the bar's "windowMenu", made (before the Help menu) when the bar has none.
QList<QAction *> install(QMenuBar *bar, ScopeShared &shared, const QList<Entry> &windows);

} // namespace WindowListCommands
