/*
 * Creates a window's scope menus once and afterwards only updates their actions. Each action
 * carries its command and argument as dynamic properties: `refresh` turns them into title, enabled
 * state and mark, and `choose` turns them into a command to run. `refresh` also hands the current
 * session and settings to `watch`, which moves the signal connections when either object was
 * replaced, so later changes lead back to `refresh`. The menus have to be built before the first
 * refresh, since it works through the list of actions that building fills.
 */
#include "scope/ScopeMenuBar.h"

#include "engine/EngineSession.h"
#include "radar/ScopeSettings.h"
#include "radar/ScopeShared.h"
#include "theme/Theme.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

namespace {

using Item = ScopeCommands::Item;
using Menu = ScopeCommands::Menu;

const char *const kItemCommand = "scopeCommand";
const char *const kItemArg = "scopeCommandArg";

// A property that was never set reads as 0, so both must be set on an action before it joins
// `m_actions`.
Item itemOf(const QAction *action)
{
    return {ScopeCommands::Command(action->property(kItemCommand).toInt()), action->property(kItemArg).toLongLong()};
}

} // namespace

ScopeMenuBar *ScopeMenuBar::install(QMenuBar *bar, SessionSource session, ScopeSource scope)
{
    // The menu bar becomes the parent and deletes this object along with itself.
    auto *menus = new ScopeMenuBar(bar, std::move(session), std::move(scope));
    menus->build();
    menus->refresh();
    return menus;
}

// The commands get a forwarding function that reads `m_confirm` only when a question is asked, so
// a replacement set through `setConfirmGiveBack` takes effect. `session` is copied because both
// this object and the commands keep it.
ScopeMenuBar::ScopeMenuBar(QMenuBar *bar, SessionSource session, ScopeSource scope)
    : QObject(bar)
    , m_bar(bar)
    , m_sessionOf(session)
    , m_commands(session, std::move(scope),
                 [guard = QPointer<ScopeMenuBar>(this)](const QString &title, std::function<void()> proceed) {
                     if (guard && guard->m_confirm)
                         guard->m_confirm(title, std::move(proceed));
                 })
{
    setObjectName(QStringLiteral("scopeMenuBar"));
    m_confirm = [guard = QPointer<ScopeMenuBar>(this)](const QString &title, std::function<void()> proceed) {
        if (guard && guard->m_bar)
            askGiveBack(guard->m_bar->window(), title, std::move(proceed));
    };
    connect(&ScopeShared::shared(), &ScopeShared::selectedIdChanged, this, &ScopeMenuBar::refresh);
    // Installed on the application, the filter sees events for every window, which is why
    // `eventFilter` compares windows.
    qApp->installEventFilter(this);
}

void ScopeMenuBar::build()
{
    // In front of the Help menu, so the bar reads Session, View, Aircraft, Window, …, Help.
    QAction *before = nullptr;
    if (auto *help = m_bar->findChild<QMenu *>(QStringLiteral("helpMenu"), Qt::FindDirectChildrenOnly))
        before = help->menuAction();

    for (Menu which : {Menu::session, Menu::view, Menu::aircraft, Menu::window}) {
        auto *menu = new QMenu(QLatin1Char('&') + ScopeCommands::menuTitle(which), m_bar);
        menu->setObjectName(ScopeCommands::menuTitle(which).toLower() + QStringLiteral("Menu"));
        const QList<QList<Item>> groups = ScopeCommands::groups(which);
        for (qsizetype g = 0; g < groups.size(); ++g) {
            if (g > 0)
                menu->addSeparator();
            for (const Item &item : groups.at(g)) {
                // An item with the `submenu` argument becomes the head of a submenu, filled from
                // `entries`; its title stays empty until `refresh` sets it.
                if (item.arg != ScopeCommands::submenu) {
                    addItem(menu, item);
                    continue;
                }
                auto *sub = menu->addMenu(QString());
                sub->setObjectName(ScopeCommands::objectName(item) + QStringLiteral("Menu"));
                QAction *head = sub->menuAction();
                head->setObjectName(ScopeCommands::objectName(item));
                head->setProperty(kItemCommand, int(item.command));
                head->setProperty(kItemArg, item.arg);
                // Heads join the list so that `refresh` updates them too, but they are not
                // connected to `choose`.
                m_actions.append(head);
                for (const Item &entry : ScopeCommands::entries(item.command))
                    addItem(sub, entry);
                connect(sub, &QMenu::aboutToShow, this, &ScopeMenuBar::refresh);
            }
        }
        // QMenu collapses separators by default, so this one stays hidden while nothing follows
        // it.
        if (which == Menu::view || which == Menu::window)
            menu->addSeparator();
        connect(menu, &QMenu::aboutToShow, this, &ScopeMenuBar::refresh);
        // Each menu goes directly in front of Help, after those inserted earlier, so the loop
        // order is the bar order. A null `before` appends.
        m_bar->insertMenu(before, menu);
        m_menus.insert(which, menu);
    }
}

QAction *ScopeMenuBar::addItem(QMenu *menu, const Item &item)
{
    QAction *action = menu->addAction(QString());
    action->setObjectName(ScopeCommands::objectName(item));
    action->setProperty(kItemCommand, int(item.command));
    action->setProperty(kItemArg, item.arg);
    // Keeps Qt on macOS from moving an action into the application menu because of its wording.
    action->setMenuRole(QAction::NoRole);
    action->setCheckable(ScopeCommands::checkable(item.command));
    // Shortcuts are looked up by command alone, so entries sharing a command would claim the same
    // keys, which Qt treats as ambiguous.
    const bool entry = item.command == ScopeCommands::Command::restartAt || item.command == ScopeCommands::Command::trackLine;
    if (!entry)
        action->setShortcut(ScopeCommands::shortcut(item.command));
    connect(action, &QAction::triggered, this, [this, action] { choose(action); });
    m_actions.append(action);
    return action;
}

QAction *ScopeMenuBar::action(const Item &item) const
{
    for (QAction *a : m_actions)
        if (itemOf(a) == item)
            return a;
    return nullptr;
}

void ScopeMenuBar::choose(QAction *action)
{
    const Item item = itemOf(action);
    // Stays unset for other commands. For the two hand-off answers it carries the id the title was
    // last refreshed for, or a null string when there was no offer, so the command knows which
    // aircraft the player was shown.
    std::optional<QString> shown;
    if (item.command == ScopeCommands::Command::acceptHandoff || item.command == ScopeCommands::Command::rejectHandoff) {
        const QVariant named = action->data();
        shown = named.isValid() ? named.toString() : QString();
    }
    m_commands.run(item, shown);
    // A toggle chosen again keeps its mark (Qt flipped it); the session may not have notified.
    refresh();
}

void ScopeMenuBar::refresh()
{
    if (!m_bar)
        return;
    // One snapshot serves all the actions, so their states agree with each other.
    const std::optional<ScopeMenu> scope = m_commands.scopeNow();
    watch(m_sessionOf ? m_sessionOf() : nullptr, scope ? scope->settings.data() : nullptr);

    for (QAction *action : m_actions) {
        const Item item = itemOf(action);
        const ScopeCommands::State s = m_commands.state(item, scope);
        action->setText(Theme::plainTitle(s.title)); // may carry names from the engine
        action->setEnabled(s.enabled);
        action->setVisible(s.visible);
        // Setting the mark emits `toggled`, not `triggered`, so it doesn't lead back into
        // `choose`.
        if (action->isCheckable())
            action->setChecked(s.checked);
        // Stored in the same pass as the title, so the id and the title describe the same offer.
        if (item.command == ScopeCommands::Command::acceptHandoff || item.command == ScopeCommands::Command::rejectHandoff)
            action->setData(scope && scope->acceptId ? QVariant(*scope->acceptId) : QVariant());
    }
}

void ScopeMenuBar::watch(EngineSession *session, ScopeSettings *settings)
{
    // Runs on every refresh, so it connects only when the session changed. Otherwise connections
    // would pile up and one change would refresh many times.
    if (session != m_watchedSession) {
        for (const QMetaObject::Connection &c : m_sessionConnections)
            disconnect(c);
        m_sessionConnections.clear();
        m_watchedSession = session;
        if (session) {
            // The list deduces a single type, so a signal added here needs the same signature as
            // the others.
            for (auto signal : {&EngineSession::simSpeedChanged, &EngineSession::endpointChanged,
                                &EngineSession::mySectorIdsChanged, &EngineSession::aircraftChanged,
                                &EngineSession::positionsChanged, &EngineSession::sectorsChanged,
                                &EngineSession::worldTimeSecChanged, &EngineSession::reliefUntilSecChanged,
                                &EngineSession::vfrTrafficChanged})
                m_sessionConnections.append(connect(session, signal, this, &ScopeMenuBar::refresh));
        }
    }
    if (settings != m_watchedSettings) {
        disconnect(m_settingsConnection);
        m_watchedSettings = settings;
        if (settings)
            m_settingsConnection = connect(settings, &ScopeSettings::changed, this, &ScopeMenuBar::refresh);
    }
}

bool ScopeMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // Shortcuts are matched against the enabled states as they stand: bring them up to date
    // for a key with Ctrl or Alt meant for this window.
    if (event->type() == QEvent::ShortcutOverride && m_bar && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Dialogs are windows of their own, so keys pressed in them don't refresh this bar.
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            && static_cast<QWidget *>(watched)->window() == m_bar->window())
            refresh();
    }
    // The base version returns false, so the key still reaches its target.
    return QObject::eventFilter(watched, event);
}

QWidget *ScopeMenuBar::askGiveBack(QWidget *parent, const QString &title, std::function<void()> proceed)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("giveBackConfirmation"));
    Theme::dressDialog(box);
    // The box deletes itself when closed, so a caller must not keep the returned pointer beyond
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    // The title names a position, so it is shown literally and not interpreted as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(QStringLiteral("The computer takes it over and you're back in the lobby."));
    QPushButton *giveBack = box->addButton(QStringLiteral("Give it back"), QMessageBox::DestructiveRole);
    giveBack->setObjectName(QStringLiteral("giveItBack"));
    box->addButton(QMessageBox::Cancel);
    // Enter cancels by default, so giving the position back takes a deliberate choice.
    box->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [giveBack, proceed = std::move(proceed)](QAbstractButton *b) {
        if (b == giveBack && proceed)
            proceed();
    });
    // Returns at once without waiting for an answer; `proceed` runs later from the event loop.
    box->open();
    return box;
}
