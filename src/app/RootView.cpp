/*
 * Keeps one screen in a stacked layout and swaps it when the session's held sectors go from none
 * to some or back. The constructor fills every empty screen factory with a real one, then routes
 * once for the starting state. A briefing's buttons only record a choice and close the sheet;
 * briefingClosed then acts on it, by sending a claim or by asking for the sign-in sheet. The
 * position waits in a field during sign-in, and signInClosed briefs it again once the account has
 * a token.
 */
#include "app/RootView.h"

#include "account/SettingsView.h"
#include "account/SignInSheet.h"
#include "career/NewsCenter.h"
#include "career/NewsSection.h"
#include "app/DesktopActions.h"
#include "app/FeedbackButton.h"
#include "app/SessionFeedback.h"
#include "career/ProfileView.h"
#include "career/SchedulesPane.h"
#include "career/StoredProfile.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/Account.h"
#include "engine/EngineSession.h"
#include "lobby/BriefingView.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyView.h"
#include "missions/MissionOverlay.h"
#include "missions/TrainingSection.h"
#include "protocol/ClientMessage.h"
#include "scope/ScopeScreen.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>


RootView::RootView(EngineSession &session, QWidget *parent)
    : RootView(session, Screens(), parent)
{
}

RootView::RootView(EngineSession &session, Screens screens, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_screens(std::move(screens))
{
    // The factories are filled one by one, so a caller can replace a single screen and keep the
    // rest. The lobby model is made only when the default lobby is used, and its parent is this
    // view, so it outlives each lobby widget that refers to it.
    if (!m_screens.lobby) {
        // One lobby model for the life of the root view: the lobby keeps its choices between visits.
        auto *lobbyModel = new LobbyModel(this);
        // The lobby's start time is the day's, also when the scope's menu restarted it.
        connect(&session, &EngineSession::restarted, lobbyModel, &LobbyModel::setStartMinute);
        m_screens.lobby = [lobbyModel](EngineSession &session, std::function<void(const OpenPosition &)> onBrief) {
            LobbyView::Parts parts;
            parts.feedbackButton = [] { return new FeedbackButton; };
            parts.openFile = [](const QString &path) { DesktopActions::showInFolder(path); };
            parts.sections.insert(LobbySection::news, [](EngineSession &) -> QWidget * {
                return new NewsSection(NewsCenter::shared());
            });
            parts.sections.insert(LobbySection::settings, [](EngineSession &session) -> QWidget * {
                return new SettingsView(session, true);
            });
            // Gives no page when the shared profile is not a StoredProfile, since ProfileView
            // needs that type.
            parts.sections.insert(LobbySection::profile, [](EngineSession &session) -> QWidget * {
                auto *profile = qobject_cast<StoredProfile *>(&Profile::shared());
                return profile ? new ProfileView(session, *profile, true) : nullptr;
            });
            parts.sections.insert(LobbySection::missions,
                                  [](EngineSession &session) -> QWidget * { return TrainingSection::page(session); });
            parts.sections.insert(LobbySection::schedules,
                                  [](EngineSession &session) -> QWidget * { return new SchedulesPane(session); });
            return static_cast<QWidget *>(new LobbyView(session, *lobbyModel, std::move(onBrief), std::move(parts)));
        };
    }
    if (!m_screens.scope)
        m_screens.scope = [](EngineSession &session) -> QWidget * { return new ScopeScreen(session); };
    if (!m_screens.briefing) {
        m_screens.briefing = [](EngineSession &session, const OpenPosition &position, std::function<void()> onStart,
                                std::function<void()> onSignIn, std::function<void()> onCancel) -> QWidget * {
            return new BriefingView(session, position, std::move(onStart), std::move(onSignIn), std::move(onCancel), false);
        };
    }
    if (!m_screens.signIn) {
        m_screens.signIn = [](EngineSession &session, QWidget *window) -> QDialog * {
            return SignInSheet::present(session.account(), window);
        };
    }

    Theme::fill(this, Theme::background);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    FeedbackDesk *desk = m_screens.feedbackDesk;
    std::function<FeedbackDesk::Context()> context = m_screens.feedbackContext;
    if (!context)
        context = [this] { return SessionFeedback::context(&m_session); };
    MissionReports reports;
    // The desk is looked up when a report is saved, not here, so the shared desk is not touched
    // until it is needed. The context is also taken at that moment and so describes the session at
    // the time of the report.
    reports.save = [desk, context](MissionReports::Kind kind, std::optional<int> rating, const QString &message,
                                   const QStringList &reasons) {
        FeedbackDesk &to = desk ? *desk : FeedbackDesk::shared();
        const FeedbackDesk::Kind as = kind == MissionReports::Kind::debrief ? FeedbackDesk::Kind::Debrief
                                                                            : FeedbackDesk::Kind::Leaving;
        return to.save(as, rating, message, reasons, context()).has_value();
    };
    reports.problem = [desk] { return (desk ? *desk : FeedbackDesk::shared()).problem(); };
    // Over the stack, raised again after every swap.
    m_overlay = new MissionOverlay(session, std::move(reports), this);

    // Both connections are made before the first direct calls, which bring the view in line with a
    // session that already holds sectors or an account that already wants its sheet.
    connect(&m_session, &EngineSession::mySectorIdsChanged, this, &RootView::route);
    connect(&m_session.account(), &Account::sheetShownChanged, this, &RootView::syncSignInSheet);
    route();
    syncSignInSheet();
}

// Compares the wanted screen with the shown one and returns early when they match. Going from one
// held sector to three keeps the scope; going from three to none builds a new lobby.
void RootView::route()
{
    // Only the change between "no sectors" and "some sectors" swaps screens; the scope stays
    // while the held sectors change.
    const bool scope = !m_session.mySectorIds().isEmpty();
    if (m_routed && scope == m_showsScope)
        return;
    // m_showsScope starts out false, which equals the wanted value for a player without sectors.
    // Without m_routed the first call would return early and no lobby would be made.
    m_routed = true;
    m_showsScope = scope;
    QWidget *next = scope ? m_screens.scope(m_session)
                          : m_screens.lobby(m_session, [this](const OpenPosition &position) { brief(position); });
    QWidget *previous = m_screen;
    // The new screen is added and made current before the old one leaves, so the stack is not
    // empty in between.
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    m_screen = next;
    if (previous) {
        m_stack->removeWidget(previous);
        // Deletion waits for the event loop, because the swap may have been set off from code of
        // the old screen that has yet to return.
        previous->deleteLater();
    }
    m_overlay->raise();
    // Cross-fade in over 0.3 s.
    auto *fade = new QGraphicsOpacityEffect(next);
    fade->setOpacity(0);
    next->setGraphicsEffect(fade);
    // The effect and the animation both belong to the new screen, so a swap in the middle of a
    // fade deletes them along with it.
    auto *animation = new QPropertyAnimation(fade, "opacity", next);
    animation->setDuration(300);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Dropping the effect also deletes it, and the screen then paints directly again instead of
    // through an offscreen image.
    connect(animation, &QPropertyAnimation::finished, next, [next] { next->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Wraps content in a window-modal dialog that takes ownership of it and deletes itself on closing.
// Callers therefore keep the dialog in a QPointer, which turns null by itself.
QDialog *RootView::sheet(QWidget *content, const QString &title)
{
    auto *dialog = new QDialog(window());
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Theme::dressDialog(dialog);
    Theme::fill(dialog, ScopeTheme::background);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->addWidget(content);
    return dialog;
}

void RootView::brief(const OpenPosition &position)
{
    m_briefingFor = position;
    presentBriefing();
}

void RootView::presentBriefing()
{
    // Closing the old sheet emits finished at once. Were it still connected, briefingClosed would
    // empty m_briefingFor, which is read just below and already holds the new position.
    if (m_briefingSheet) {
        // Another position: its own sheet, without running the close handler in between.
        disconnect(m_briefingSheet, nullptr, this, nullptr);
        m_briefingSheet->reject();
    }
    QWidget *content = m_screens.briefing(m_session, *m_briefingFor, [this] { briefingStart(); },
                                          [this] { briefingSignIn(); }, [this] { briefingCancel(); });
    m_briefingSheet = sheet(content, m_briefingFor->label);
    connect(m_briefingSheet, &QDialog::finished, this, &RootView::briefingClosed);
    m_briefingSheet->open();
}

// Records the claim before closing the sheet, because reject() runs briefingClosed before it
// returns. The dialog's result code says nothing about the choice; the pending fields do. Emptying
// m_briefingFor makes a second press do nothing.
void RootView::briefingStart()
{
    if (!m_briefingFor)
        return;
    m_claimAfterBriefing = m_briefingFor->id;
    m_briefingFor.reset();
    if (m_briefingSheet)
        m_briefingSheet->reject();
}

void RootView::briefingSignIn()
{
    if (!m_briefingFor)
        return;
    // Copied before the reset, as the whole position is needed to show the briefing again after
    // sign-in.
    m_signInFor = m_briefingFor;
    m_briefingFor.reset();
    if (m_briefingSheet)
        m_briefingSheet->reject();
}

void RootView::briefingCancel()
{
    // No pending field is set, so briefingClosed finds nothing to claim and nothing to sign in
    // for.
    m_briefingFor.reset();
    if (m_briefingSheet)
        m_briefingSheet->reject();
}

// A position that is no longer in the list counts as not taken, so its claim is still sent.
bool RootView::takenByAnother(const QString &id) const
{
    // Another player may have taken the seat while its briefing was read.
    const QList<OpenPosition> &positions = m_session.positions();
    return std::any_of(positions.cbegin(), positions.cend(),
                       [&id](const OpenPosition &p) { return p.id == id && p.workedBy == QLatin1String("human"); });
}

// Runs for the buttons as well as for Escape or the window's close button. The exchange empties
// each pending field as it is read, so one choice cannot be acted on twice; with both fields empty
// nothing is sent.
void RootView::briefingClosed()
{
    // However the sheet went away.
    m_briefingFor.reset();
    if (const std::optional<QString> id = std::exchange(m_claimAfterBriefing, std::nullopt); id && !takenByAnother(*id)) {
        m_session.setLastClaim(*id);
        m_session.send(ClientMessage::claim(*id));
    }
    if (const std::optional<OpenPosition> position = std::exchange(m_signInFor, std::nullopt)) {
        // Stored before the sheet is asked for, so signInClosed finds the position however soon
        // the sheet closes.
        m_briefAfterSignIn = position;
        m_session.account().setNotice(std::nullopt);
        m_session.account().setSheetShown(true);
    }
}

// Brings the sheet in line with the account's sheetShown flag. It acts only when the two differ:
// wanted without a sheet opens one, unwanted with a sheet closes it. Calling it again in a settled
// state changes nothing.
void RootView::syncSignInSheet()
{
    const bool wanted = m_session.account().sheetShown();
    if (wanted && !m_signInSheet) {
        m_signInSheet = m_screens.signIn(m_session, window());
        connect(m_signInSheet, &QDialog::finished, this, [this] {
            m_session.account().setSheetShown(false);
            signInClosed();
        });
        // A factory may return a sheet that it has already opened.
        if (!m_signInSheet->isVisible())
            m_signInSheet->open();
    } else if (!wanted && m_signInSheet) {
        // Also while a request runs: the account asked for the sheet to go.
        m_signInSheet->done(QDialog::Rejected);
    }
}

// The waiting position is taken out whether or not sign-in succeeded, so giving up on the sheet
// drops it and a later, unrelated sign-in does not bring up an old briefing.
void RootView::signInClosed()
{
    const std::optional<OpenPosition> position = std::exchange(m_briefAfterSignIn, std::nullopt);
    if (position && m_session.account().token())
        brief(*position);
}
