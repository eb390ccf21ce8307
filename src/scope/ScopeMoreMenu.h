#pragma once

#include "scope/FaceButton.h"

#include <functional>

class QAction;
class QMenu;
class ScopeScreen;

// The toolbar's last control: "More" (the ellipsis when compact) opening the scope's less
// frequent settings: the tag density, the predicted track line, the range rings, the display
// style panel, the radio voices when the toolbar is tight, and "Give back the position". The
// marks follow the settings and the radio voice, so an open menu stays right through snapshots.
class ScopeMoreMenu : public FaceButton
{
    Q_OBJECT
public:
    // `giveBack` asks to give the position back (the toolbar's confirmation).
    ScopeMoreMenu(ScopeScreen &screen, bool compact, bool tight, std::function<void()> giveBack,
                  QWidget *parent = nullptr);

    bool compact() const { return m_compact; }
    bool tight() const { return m_tight; }
    QMenu *items() const { return m_menu; }
    // The entry with that object name, in the menu or its submenu.
    QAction *item(const QString &objectName) const;

private:
    void refresh();

    ScopeScreen &m_screen;
    bool m_compact;
    bool m_tight;
    QMenu *m_menu = nullptr;
};
