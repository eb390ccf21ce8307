/*
 * Describes the scope's menu commands in one table and carries them out. groups() lays out a menu,
 * entries() fills its submenus, and state() gives an item's title, check mark, enabling and
 * visibility. run() does not rely on that state: it fetches the session and scope anew and tests
 * the conditions again, because both can change between showing an item and choosing it. Session
 * commands are dealt with first, as most need no scope; the others stop when there is none. A new
 * command needs a table row, a place in groups(), and its cases in state() and run().
 */
#include "scope/ScopeCommands.h"

#include "engine/EngineSession.h"
#include "radar/ScopeSettings.h"

#include <algorithm>

namespace {

using Command = ScopeCommands::Command;
using Item = ScopeCommands::Item;

// The fixed part of a command. The name becomes the object name, so it must be unique; the title
// is what state() starts from and may replace.
struct Spec
{
    Command command;
    const char *name;
    const char *title;
    QKeySequence shortcut;
    bool checkable;
};

const QList<Spec> &specs()
{
    // Built on the first call and kept, so the references that spec() returns stay valid.
    static const QList<Spec> list{
        {Command::pause, "pause", "Pause", QKeySequence(Qt::CTRL | Qt::Key_P), false},
        {Command::realTime, "speed1", "Real Time (1\u00d7)", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1), true},
        {Command::speed2, "speed2", "2\u00d7", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2), true},
        {Command::speed4, "speed4", "4\u00d7", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_4), true},
        {Command::speed8, "speed8", "8\u00d7", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_8), true},
        {Command::restartAt, "restartAt", "Restart at", QKeySequence(), false},
        {Command::haveIt, "haveIt", "I Have the Position", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), false},
        {Command::giveBack, "giveBack", "Give Back the Position", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), false},
        {Command::focusedView, "focusedView", "Focused View", QKeySequence(Qt::CTRL | Qt::Key_1), false},
        {Command::wideView, "wideView", "Wide View", QKeySequence(Qt::CTRL | Qt::Key_2), false},
        {Command::zoomIn, "zoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_Equal), false},
        {Command::zoomOut, "zoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_Minus), false},
        {Command::frameAirspace, "frameAirspace", "Frame My Airspace", QKeySequence(Qt::CTRL | Qt::Key_0), false},
        {Command::tagsFocus, "tagsFocus", "Tags: Focus", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1), true},
        {Command::tagsCalm, "tagsCalm", "Tags: Calm", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2), true},
        {Command::tagsFull, "tagsFull", "Tags: Full", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_3), true},
        {Command::trackLine, "trackLine", "Predicted Track Line", QKeySequence(), true},
        {Command::longerTrackLine, "longerTrackLine", "Longer Track Line", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), false},
        {Command::shorterTrackLine, "shorterTrackLine", "Shorter Track Line", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), false},
        {Command::rangeRings, "rangeRings", "Range Rings", QKeySequence(Qt::CTRL | Qt::Key_R), true},
        {Command::nextTraffic, "nextTraffic", "Next in My Traffic  (Tab)", QKeySequence(Qt::CTRL | Qt::Key_Down), false},
        {Command::previousTraffic, "previousTraffic", "Previous in My Traffic  (Shift+Tab)", QKeySequence(Qt::CTRL | Qt::Key_Up), false},
        {Command::closeDock, "closeDock", "Close the Dock  (Esc)", QKeySequence(), false},
        {Command::acceptHandoff, "acceptHandoff", "Accept Handoff", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), false},
        {Command::rejectHandoff, "rejectHandoff", "Reject Handoff", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X), false},
        {Command::handOff, "handOff", "Hand Off", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), false},
        {Command::take, "take", "Take This One", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), false},
        {Command::flights, "flights", "Flights", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), true},
        {Command::radio, "radio", "Radio", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), true},
        {Command::messages, "messages", "Messages", QKeySequence(Qt::CTRL | Qt::Key_L), true},
    };
    return list;
}

const Spec &spec(Command command)
{
    const QList<Spec> &list = specs();
    // The result is dereferenced without a test for the end: each Command passed in must have a
    // row in specs().
    return *std::find_if(list.begin(), list.end(), [command](const Spec &s) { return s.command == command; });
}

// A stored track line outside the menu's range steps from the nearest end.
qint64 boundedTrackLine(qint64 minutes) { return std::clamp<qint64>(minutes, 0, ScopeCommands::maxTrackLine); }

// Callers dereference the result, so they may do so only under the four speed cases; any other
// command gives no value.
std::optional<double> speedOf(Command command)
{
    switch (command) {
    case Command::realTime: return 1.0;
    case Command::speed2: return 2.0;
    case Command::speed4: return 4.0;
    case Command::speed8: return 8.0;
    default: return std::nullopt;
    }
}

// The same contract as speedOf(): a value for the three tag commands and nothing for the rest.
std::optional<TagDensity> densityOf(Command command)
{
    switch (command) {
    case Command::tagsFocus: return TagDensity::Focus;
    case Command::tagsCalm: return TagDensity::Calm;
    case Command::tagsFull: return TagDensity::Full;
    default: return std::nullopt;
    }
}

} // namespace

const QList<ScopeCommands::Restart> &ScopeCommands::restartEntries()
{
    // The key is the start as minutes after midnight, 17:30 being 17 * 60 + 30 = 1050, apart from
    // the live entry. It is passed to restartSession() as it stands and also ends the item's
    // object name.
    static const QList<Restart> entries{
        {9999, QStringLiteral("Live (real time)")},
        {420, QStringLiteral("07:00 \u00b7 Morning push")},
        {720, QStringLiteral("12:00 \u00b7 Midday")},
        {1050, QStringLiteral("17:30 \u00b7 Evening push")},
        {1290, QStringLiteral("21:30 \u00b7 Night ops")},
    };
    return entries;
}

// The outer list holds the groups of a menu and the inner ones their items, in order. An item with
// the argument submenu stands for the submenu itself, whose choices come from entries().
QList<QList<Item>> ScopeCommands::groups(Menu menu)
{
    switch (menu) {
    case Menu::session:
        return {{{Command::pause}, {Command::realTime}, {Command::speed2}, {Command::speed4}, {Command::speed8}},
                {{Command::restartAt, submenu}},
                {{Command::haveIt}, {Command::giveBack}}};
    case Menu::view:
        return {{{Command::focusedView}, {Command::wideView}},
                {{Command::zoomIn}, {Command::zoomOut}, {Command::frameAirspace}},
                {{Command::tagsFocus}, {Command::tagsCalm}, {Command::tagsFull}, {Command::trackLine, submenu},
                 {Command::longerTrackLine}, {Command::shorterTrackLine}, {Command::rangeRings}}};
    case Menu::aircraft:
        return {{{Command::nextTraffic}, {Command::previousTraffic}, {Command::closeDock}},
                {{Command::acceptHandoff}, {Command::rejectHandoff}, {Command::handOff}, {Command::take}}};
    case Menu::window:
        return {{{Command::flights}, {Command::radio}, {Command::messages}}};
    }
    return {};
}

QString ScopeCommands::menuTitle(Menu menu)
{
    switch (menu) {
    case Menu::session: return QStringLiteral("Session");
    case Menu::view: return QStringLiteral("View");
    case Menu::aircraft: return QStringLiteral("Aircraft");
    case Menu::window: break;
    }
    return QStringLiteral("Window");
}

// Both kinds of choice repeat the submenu's own command and differ from it just in the argument. A
// command without a submenu gives an empty list.
QList<Item> ScopeCommands::entries(Command submenuCommand)
{
    QList<Item> out;
    if (submenuCommand == Command::restartAt) {
        for (const Restart &r : restartEntries())
            out.append({Command::restartAt, r.minute});
    } else if (submenuCommand == Command::trackLine) {
        // Both ends are included, 0 being the choice that state() titles "Off".
        for (qint64 m = 0; m <= maxTrackLine; ++m)
            out.append({Command::trackLine, m});
    }
    return out;
}

QString ScopeCommands::objectName(const Item &item)
{
    const QString base = QString::fromLatin1(spec(item.command).name);
    // The choices of a submenu share one command, so the argument keeps their names apart:
    // "restartAt.420" for a choice, plain "restartAt" for the submenu.
    if ((item.command == Command::restartAt || item.command == Command::trackLine) && item.arg != submenu)
        return base + QLatin1Char('.') + QString::number(item.arg);
    return base;
}

QKeySequence ScopeCommands::shortcut(Command command) { return spec(command).shortcut; }

bool ScopeCommands::checkable(Command command) { return spec(command).checkable; }

// Takes functions in place of pointers, so each use sees the session and scope of that moment.
// Either function may be empty, which counts as having none.
ScopeCommands::ScopeCommands(std::function<EngineSession *()> session, std::function<std::optional<ScopeMenu>()> scope,
                             Confirm confirmGiveBack)
    : m_session(std::move(session))
    , m_scope(std::move(scope))
    , m_confirmGiveBack(std::move(confirmGiveBack))
{
}

// Pausing, changing speed and restarting need a session that is not online. state() and run() both
// ask here, so an item cannot be enabled by one rule and refused by another.
bool ScopeCommands::sessionControls(const EngineSession *session)
{
    return session && session->endpoint() != EngineEndpoint::online;
}

// Needs a scope to act through, a session, and at least one sector held in it.
bool ScopeCommands::canGiveBack(const EngineSession *session, const std::optional<ScopeMenu> &scope)
{
    return scope && session && !session->mySectorIds().isEmpty();
}

// Falls back to "Give back the position?" when there is no session or it has no position.
QString ScopeCommands::giveBackTitle(const EngineSession *session)
{
    const auto position = session ? session->myPosition() : std::nullopt;
    return QStringLiteral("Give back ") + (position ? position->label : QStringLiteral("the position")) + QLatin1Char('?');
}

// The scope comes from the caller, so a whole menu can be described from one snapshot, while the
// session is fetched here for each item.
ScopeCommands::State ScopeCommands::state(const Item &item, const std::optional<ScopeMenu> &scope) const
{
    const EngineSession *session = m_session ? m_session() : nullptr;
    const ScopeSettings *settings = scope ? scope->settings.data() : nullptr;
    const bool controls = sessionControls(session);

    State s;
    s.title = QString::fromUtf8(spec(item.command).title);
    // The starting rule, which the cases below replace where needed: a command without a case,
    // such as zoomIn, is enabled exactly while there is a scope.
    s.enabled = scope.has_value();

    switch (item.command) {
    case Command::pause:
        if (session && session->simSpeed() == 0)
            s.title = QStringLiteral("Resume");
        // Set from the session alone, so pausing, the speeds and restarting can be enabled without
        // a scope.
        s.enabled = controls;
        break;
    case Command::realTime:
    case Command::speed2:
    case Command::speed4:
    case Command::speed8:
        // An exact comparison: at a speed that none of the four items has, and while paused at 0,
        // none of them is checked.
        s.checked = session && session->simSpeed() == *speedOf(item.command);
        s.enabled = controls;
        break;
    case Command::restartAt:
        if (item.arg != submenu) {
            // A minute that is not in the table keeps the title "Restart at".
            for (const Restart &r : restartEntries())
                if (r.minute == item.arg)
                    s.title = r.label;
        }
        s.enabled = controls;
        break;
    case Command::haveIt: s.enabled = scope && scope->relieving; break;
    case Command::giveBack: s.enabled = canGiveBack(session, scope); break;
    case Command::tagsFocus:
    case Command::tagsCalm:
    case Command::tagsFull:
        s.checked = settings && settings->tagDensity() == *densityOf(item.command);
        break;
    case Command::trackLine:
        // The submenu item keeps its title from the table and gets no check mark; a choice is
        // titled by its minutes. With a stored length outside the listed range, no choice is
        // checked.
        if (item.arg != submenu) {
            s.title = item.arg == 0 ? QStringLiteral("Off") : QStringLiteral("%1 min").arg(item.arg);
            s.checked = settings && settings->ptlMin() == item.arg;
        }
        break;
    case Command::rangeRings: s.checked = settings && settings->rangeRings(); break;
    case Command::closeDock: s.enabled = scope && scope->selected.has_value(); break;
    case Command::acceptHandoff:
    case Command::rejectHandoff:
        // The scope supplies the wording; without one the title from the table stays.
        if (scope)
            s.title = item.command == Command::acceptHandoff ? scope->acceptTitle : scope->rejectTitle;
        s.enabled = scope && scope->canAccept;
        break;
    case Command::handOff:
        if (scope)
            s.title = scope->handOffTitle;
        s.enabled = scope && scope->canHandOff;
        break;
    case Command::take: s.enabled = scope && scope->canTake; break;
    case Command::flights: s.checked = scope && scope->trafficOpen; break;
    case Command::radio: s.checked = scope && scope->side == SidePanel::radio; break;
    case Command::messages: s.checked = scope && scope->side == SidePanel::messages; break;
    default: break;
    }

    // The settings items are left out of the menu without a scope to act on.
    switch (item.command) {
    case Command::tagsFocus:
    case Command::tagsCalm:
    case Command::tagsFull:
    case Command::trackLine:
    case Command::longerTrackLine:
    case Command::shorterTrackLine:
    case Command::rangeRings:
        // A scope can be there while its settings pointer is null, so the pointer is tested, not
        // the scope. Hidden items are disabled too.
        s.visible = settings != nullptr;
        s.enabled = s.enabled && s.visible;
        break;
    default: break;
    }
    return s;
}

// shownAcceptId is the aircraft the accept or reject item named when it was shown; leaving it
// empty skips that comparison. The other commands ignore it.
void ScopeCommands::run(const Item &item, const std::optional<QString> &shownAcceptId)
{
    EngineSession *session = m_session ? m_session() : nullptr;
    const std::optional<ScopeMenu> scope = m_scope ? m_scope() : std::nullopt;
    ScopeSettings *settings = scope ? scope->settings.data() : nullptr;

    switch (item.command) {
    case Command::pause:
        // Resuming goes to speed 1, whatever ran before the pause: 4, then 0, then 1.
        if (sessionControls(session))
            session->setSimSpeed(session->simSpeed() == 0 ? 1.0 : 0.0);
        return;
    case Command::realTime:
    case Command::speed2:
    case Command::speed4:
    case Command::speed8:
        if (sessionControls(session))
            session->setSimSpeed(*speedOf(item.command));
        return;
    case Command::restartAt:
        // The submenu item itself carries no start time and does nothing here.
        if (item.arg != submenu && sessionControls(session))
            session->restartSession(item.arg, warmUpMinutes);
        return;
    case Command::giveBack: {
        if (!canGiveBack(session, scope) || !m_confirmGiveBack)
            return;
        // The answer may come much later: act on the session and scope of that moment, and
        // only while the position the question named is still the one held.
        const auto asked = session->myPosition();
        // The id is copied out now, because the session that was asked about may be gone by the
        // time of the answer.
        const std::optional<QString> named = asked ? std::optional(asked->id) : std::nullopt;
        // The callback captures copies of the two functions and not this object, so it does not
        // depend on the object still existing when the answer comes.
        m_confirmGiveBack(giveBackTitle(session), [sessionOf = m_session, scopeOf = m_scope, named] {
            EngineSession *now = sessionOf ? sessionOf() : nullptr;
            const std::optional<ScopeMenu> scopeNow = scopeOf ? scopeOf() : std::nullopt;
            const auto held = now ? now->myPosition() : std::nullopt;
            // Everything is tested again. With no position at the time of the question, or another
            // one held now, the answer has no effect.
            if (canGiveBack(now, scopeNow) && named && held && held->id == *named)
                scopeNow->giveBack();
        });
        return;
    }
    default: break;
    }

    // From here on each command acts through the scope, so this one test covers them all.
    if (!scope)
        return;
    switch (item.command) {
    case Command::haveIt:
        if (scope->relieving)
            scope->haveIt();
        break;
    case Command::focusedView: scope->setWide(false); break;
    case Command::wideView: scope->setWide(true); break;
    case Command::zoomIn: scope->zoom(zoomStep); break;
    case Command::zoomOut: scope->zoom(1 / zoomStep); break;
    case Command::frameAirspace: scope->reset(); break;
    case Command::tagsFocus:
    case Command::tagsCalm:
    case Command::tagsFull:
        // The settings are tested apart from the scope, as their pointer may be null by itself.
        if (settings)
            settings->setTagDensity(*densityOf(item.command));
        break;
    case Command::trackLine:
        // An argument outside the range is ignored, not clamped; this also covers the bare submenu
        // item if its marker lies outside the range.
        if (settings && item.arg >= 0 && item.arg <= maxTrackLine)
            settings->setPtlMin(item.arg);
        break;
    case Command::longerTrackLine:
        // The stored value is brought into range before the step: -2 counts as 0 and becomes 1,
        // and a value at or above the maximum ends at the maximum.
        if (settings)
            settings->setPtlMin(std::min(boundedTrackLine(settings->ptlMin()) + 1, maxTrackLine));
        break;
    case Command::shorterTrackLine:
        // Stops at 0 without wrapping round, unlike the PTL key: 3 becomes 2, and 0 stays 0.
        if (settings)
            settings->setPtlMin(std::max<qint64>(boundedTrackLine(settings->ptlMin()) - 1, 0));
        break;
    case Command::rangeRings:
        if (settings)
            settings->setRangeRings(!settings->rangeRings());
        break;
    // The argument gives the direction, true meaning backwards.
    case Command::nextTraffic: scope->walk(false); break;
    case Command::previousTraffic: scope->walk(true); break;
    case Command::closeDock:
        // A shortcut can arrive with nothing selected, in which case there is nothing to close.
        if (scope->selected)
            scope->deselect();
        break;
    case Command::acceptHandoff:
    case Command::rejectHandoff:
        // Never an aircraft other than the one the player saw named.
        if (!scope->canAccept || (shownAcceptId && scope->acceptId != shownAcceptId))
            break;
        (item.command == Command::acceptHandoff ? scope->accept : scope->reject)();
        // Leaving the case early above means that neither accept nor reject is called, even if
        // another handoff is waiting.
        break;
    case Command::handOff:
        if (scope->canHandOff)
            scope->handOff();
        break;
    case Command::take:
        if (scope->canTake)
            scope->take();
        break;
    // Flights has a toggle of its own, while radio and messages go through a shared one that is
    // told which side panel is meant.
    case Command::flights: scope->toggleTraffic(); break;
    case Command::radio: scope->toggleSide(SidePanel::radio); break;
    case Command::messages: scope->toggleSide(SidePanel::messages); break;
    default: break;
    }
}
