#pragma once

#include "radar/KeyEvent.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QKeyEvent;

// Offers the scope the keys it cares about before any control sees them, so Space, Tab and
// Escape work while the command line has the focus. An application event filter, installed
// while the scope widget is shown. A key is offered only when:
//  - the scope's own window is the active window and no modal dialog or popup is up, and no
//    layer over the window has taken the keys (keysTakenProperty),
//  - the focus is not inside a widget marked with markOwnKeys,
//  - the focused control is not a text field of its own (the scope's command line, marked
//    with markScopeLine, counts as the scope's),
//  - no Ctrl, Alt or Meta is held (menu shortcuts keep working),
//  - the key is one of KeyEvent's.
// A release of Space is offered whatever has the focus, so a held talk key never sticks.
// X11 auto-repeat sends a release before every repeated press, flagged as a repeat or not
// (servers differ): after a Space press the scope took, a release is held back for
// `repeatWindowMs`; a Space press within that window makes the pair a repeat, otherwise the
// release is offered then. `resigned` runs when the application or the scope's window stops
// being active, after any release held back has been offered.
class KeyMonitor : public QObject
{
    Q_OBJECT
public:
    using Take = std::function<bool(const KeyEvent &)>;

    KeyMonitor(QWidget *scope, Take take, std::function<void()> resigned);
    ~KeyMonitor() override;

    void setTake(Take take) { m_take = std::move(take); }
    void setResigned(std::function<void()> resigned) { m_resigned = std::move(resigned); }
    bool installed() const { return m_installed; }

    // How long a release of a held Space waits for the press that would make it a repeat.
    static constexpr int repeatWindowMs = 50;

    // Set true on a window while a layer over its content (the news popup) has the keys.
    static constexpr const char *keysTakenProperty = "quillfieldKeysTaken";

    // Marks `line` and everything inside it as the scope's own command line.
    static void markScopeLine(QWidget *line);
    // A control that takes typed text (line edits, text areas, spin boxes, editable combos)
    // and is not inside a marked command line.
    static bool isForeignTextField(const QWidget *focus);
    // Marks `owner` as keeping its keys: while the focus is inside it (a card laid over the
    // scope), nothing is offered to the scope. Unmarked with `owns` false.
    static void markOwnKeys(QWidget *owner, bool owns = true);
    static bool insideKeyOwner(const QWidget *focus);

    // What the monitor does with one key event delivered to `receiver`: true swallows it.
    bool offer(QObject *receiver, QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void install();
    void uninstall();
    void resign();
    bool windowReady() const;
    void offerHeldRelease();

    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_window;
    Take m_take;
    std::function<void()> m_resigned;
    bool m_installed = false;
    bool m_spaceTaken = false; // the scope took the last Space press and has had no release
    QTimer *m_heldRelease = nullptr;
};
