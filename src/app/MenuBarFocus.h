#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QMenuBar;

// Keeps the keyboard where the player works when a menu of the bar closes. Qt leaves the bar
// in its keyboard mode after Escape closes a menu, so the next letters typed would open menus
// (and Return choose their items) instead of reaching the command line or the lobby: once the
// last menu is gone the bar gives the focus back to the widget that had it. The bar still
// takes letters after Alt.
class MenuBarFocus : public QObject
{
    Q_OBJECT
public:
    // Watches every menu of `bar`, also those added later; owned by the bar.
    static MenuBarFocus *install(QMenuBar *bar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MenuBarFocus(QMenuBar *bar);
    void watch(QMenu *menu);
    void menuClosed();

    QPointer<QMenuBar> m_bar;
    // The widget that had the focus when the bar took it.
    QPointer<QWidget> m_before;
};
