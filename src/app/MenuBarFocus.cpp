#include "app/MenuBarFocus.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

MenuBarFocus *MenuBarFocus::install(QMenuBar *bar)
{
    if (auto *existing = bar->findChild<MenuBarFocus *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new MenuBarFocus(bar);
}

MenuBarFocus::MenuBarFocus(QMenuBar *bar)
    : QObject(bar), m_bar(bar)
{
    for (QAction *action : bar->actions())
        if (action->menu())
            watch(action->menu());
    bar->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now && now == m_bar && old && old->window() == m_bar->window())
            m_before = old;
    });
}

void MenuBarFocus::watch(QMenu *menu)
{
    // A unique connection: a menu removed and inserted again is watched once.
    connect(menu, &QMenu::aboutToHide, this, &MenuBarFocus::menuClosed, Qt::UniqueConnection);
}

bool MenuBarFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bar && event->type() == QEvent::ActionAdded) {
        if (QMenu *menu = static_cast<QActionEvent *>(event)->action()->menu())
            watch(menu);
    }
    return QObject::eventFilter(watched, event);
}

void MenuBarFocus::menuClosed()
{
    // After the menu's own key handling: Escape puts the bar into its keyboard mode only once
    // the menu is hidden. Moving on to the next menu of the bar keeps it.
    QTimer::singleShot(0, this, [this] {
        if (!m_bar || QApplication::activePopupWidget() || m_bar->window()->focusWidget() != m_bar)
            return;
        // Losing the focus ends the bar's keyboard mode.
        if (m_before && m_before->isVisible() && m_before->isEnabled())
            m_before->setFocus(Qt::MenuBarFocusReason);
        else
            m_bar->clearFocus();
    });
}
