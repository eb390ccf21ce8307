#pragma once

#include "scope/SidePanel.h"

#include <QString>

class QPushButton;
class QWidget;
class ScopeScreen;

// The scope's own buttons and the panels it hosts: the traffic button, the plain buttons, the
// side panels (scope style, radio log, messages, charts) and the tower seat's column. Each
// works through the screen's public operations only.
struct ScopePanels
{
    // "Traffic" / "Needs you · n" with a bulleted-list mark, 44 pt high.
    static QPushButton *trafficButton(QWidget *parent);
    // A plain scope button (15 pt, panel fill), never taking the keyboard focus.
    static QPushButton *plainButton(const QString &text, QWidget *parent);
    // The button's colours: the text colour, or amber while some of the traffic needs the player.
    static void styleTrafficButton(QPushButton *button, bool needs);
    static QWidget *sidePanel(ScopeScreen &screen, SidePanel panel);
    // A vertical column (spacing 10) for the tower seat's side column.
    static QWidget *column();
    static void addToColumn(QWidget *column, QWidget *child, int stretch);
};
