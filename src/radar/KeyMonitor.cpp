/*
 * Routes key events to a callback ahead of the widgets and swallows those it accepts. The filter
 * on the scope follows Show and Hide to add or remove the application filter, which passes keys to
 * offer; that judges focus and window, then calls m_take. A Space release after a taken press goes
 * through a timer first, so m_spaceTaken and m_heldRelease together tell a repeat from a real
 * release. Losing activation ends that wait early.
 */
#include "radar/KeyMonitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

const char *const kScopeLine = "quillfield.scopeLine";
const char *const kOwnKeys = "quillfield.ownKeys";

} // namespace

KeyMonitor::KeyMonitor(QWidget *scope, Take take, std::function<void()> resigned)
    : QObject(scope)
    , m_scope(scope)
    , m_take(std::move(take))
    , m_resigned(std::move(resigned))
{
    // This filter stays while the application filter comes and goes; without it a later Show would
    // not install the monitor again.
    scope->installEventFilter(this);
    m_heldRelease = new QTimer(this);
    m_heldRelease->setSingleShot(true);
    m_heldRelease->setInterval(repeatWindowMs);
    connect(m_heldRelease, &QTimer::timeout, this, &KeyMonitor::offerHeldRelease);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            resign();
    });
    // A scope already on screen sends no Show event to start the monitor.
    if (scope->isVisible())
        install();
}

KeyMonitor::~KeyMonitor()
{
    uninstall();
}

void KeyMonitor::markScopeLine(QWidget *line)
{
    line->setProperty(kScopeLine, true);
}

bool KeyMonitor::isForeignTextField(const QWidget *focus)
{
    if (!focus)
        return false;
    bool text = qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QTextEdit *>(focus)
        || qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus);
    if (const auto *combo = qobject_cast<const QComboBox *>(focus))
        text = text || combo->isEditable();
    if (!text)
        return false;
    // The mark may sit on a container, so a line edit deep inside a marked one is found by walking
    // up.
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        if (w->property(kScopeLine).toBool())
            return false;
    }
    return true;
}

void KeyMonitor::markOwnKeys(QWidget *owner, bool owns)
{
    owner->setProperty(kOwnKeys, owns);
}

bool KeyMonitor::insideKeyOwner(const QWidget *focus)
{
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        if (w->property(kOwnKeys).toBool())
            return true;
    }
    return false;
}

void KeyMonitor::install()
{
    if (m_installed)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
    QWidget *window = m_scope ? m_scope->window() : nullptr;
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        // When the scope is its own window it already carries this filter.
        if (m_window && m_window != m_scope)
            m_window->installEventFilter(this);
    }
}

void KeyMonitor::uninstall()
{
    if (!m_installed)
        return;
    // The window's filter and a running timer are left alone, so a held release is still offered
    // after the scope is hidden.
    qApp->removeEventFilter(this);
    m_installed = false;
}

void KeyMonitor::resign()
{
    // A release still waiting for its repeat is a real one now: the key can't come back here.
    if (m_heldRelease->isActive()) {
        // Stopped first, or the timer would offer the same release a second time.
        m_heldRelease->stop();
        offerHeldRelease();
    }
    if (m_installed && m_resigned)
        m_resigned();
}

void KeyMonitor::offerHeldRelease()
{
    // The real event was swallowed when the wait began, so the answer of m_take has no use here.
    m_spaceTaken = false;
    KeyEvent release;
    release.key = KeyEvent::Key::space;
    release.down = false;
    if (m_take)
        m_take(release);
}

bool KeyMonitor::windowReady() const
{
    if (!m_scope)
        return false;
    QWidget *window = m_scope->window();
    if (QApplication::activeWindow() != window)
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // A layer over the window (the news popup) has the keys.
    if (window->property(keysTakenProperty).toBool())
        return false;
    // A scope housed in a dialog, sheet, popup or tool window is offered no presses.
    const Qt::WindowType type = window->windowType();
    return type != Qt::Dialog && type != Qt::Sheet && type != Qt::Popup && type != Qt::Tool;
}

bool KeyMonitor::offer(QObject *receiver, QKeyEvent *event)
{
    if (!m_take || !receiver || !receiver->isWidgetType())
        return false;
    // A key event travels from the focused control up to its parents; judge it once, where
    // it starts.
    QWidget *focus = QApplication::focusWidget();
    auto *widget = static_cast<QWidget *>(receiver);
    // With no focus widget, Qt sends the key to the window itself, so it is judged there.
    if (focus ? widget != focus : !widget->isWindow())
        return false;

    const std::optional<KeyEvent> key = KeyEvent::from(*event);
    if (!key)
        return false;
    if (!key->down && event->isAutoRepeat())
        return false; // X11 sends a release before each repeated press
    const bool space = key->key == KeyEvent::Key::space;
    const bool spaceRelease = space && !key->down;
    // m_spaceTaken stays true during the wait. Press at 0 ms, release at 500, press at 530: the
    // last two become a repeat, and the next release is held again. With no press by about 550,
    // the timer offers the release.
    if (spaceRelease && m_spaceTaken) {
        // Perhaps a repeat's release without the flag: the press that follows at once says so.
        m_heldRelease->start();
        event->accept();
        return true;
    }
    // This has to come before the repeat branch, which would otherwise swallow a Space meant for
    // another window.
    if (space && key->down && m_heldRelease->isActive()
        && (widget->window() != m_scope->window() || !windowReady())) {
        // Pressed where the scope can't hear it (a popup took the keys): the held release was real.
        m_heldRelease->stop();
        offerHeldRelease();
    }
    if (space && key->down && m_heldRelease->isActive()) {
        // The held release and this press are one repeat of a key that never went up.
        m_heldRelease->stop();
        KeyEvent repeat = *key;
        repeat.isRepeat = true;
        if (m_take)
            m_take(repeat);
        event->accept();
        return true;
    }
    if (!spaceRelease) {
        if (widget->window() != m_scope->window() || !windowReady())
            return false;
        if (isForeignTextField(focus) || insideKeyOwner(focus))
            return false;
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
    }
    if (!m_take(*key)) {
        // A refused fresh press leaves nothing to end, so its release will not be held back. A
        // refused repeat keeps the flag, since the key is still down from the press that was
        // taken.
        if (space && key->down && !key->isRepeat)
            m_spaceTaken = false;
        return false;
    }
    if (space)
        m_spaceTaken = key->down;
    event->accept();
    return true;
}

bool KeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Keys can also arrive through the filters on the scope and its window, which outlive
        // uninstall; the flag keeps them out while the scope is hidden.
        if (m_installed)
            return offer(watched, static_cast<QKeyEvent *>(event));
        break;
    case QEvent::ShortcutOverride: {
        // Claims Space, Tab and Escape from plain-key shortcuts while the scope may take them;
        // the press itself is offered when it arrives.
        if (!m_installed || !watched->isWidgetType() || watched != QApplication::focusWidget())
            break;
        auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<KeyEvent::Key> k = KeyEvent::keyFor(key->key());
        const bool routed = k == KeyEvent::Key::space || k == KeyEvent::Key::tab || k == KeyEvent::Key::escape;
        if (routed && m_take && static_cast<QWidget *>(watched)->window() == m_scope->window() && windowReady()
            && !isForeignTextField(QApplication::focusWidget()) && !insideKeyOwner(QApplication::focusWidget())
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Accepting the override makes Qt deliver the key as an ordinary press instead of
            // running a shortcut.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::Show:
        if (watched == m_scope)
            install();
        break;
    case QEvent::Hide:
        if (watched == m_scope)
            uninstall();
        break;
    case QEvent::WindowDeactivate:
        if (watched == m_window)
            resign();
        break;
    default:
        break;
    }
    return false;
}
