#pragma once

#include "app/FeedbackDesk.h"
#include "protocol/OpenPosition.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EngineSession;
class MissionOverlay;
class QStackedLayout;

// The main window's content once the session exists: the lobby while the player holds no
// sectors, a fresh scope screen while they hold some; the position briefing and sign-in
// sheets, with a claim sent only after the briefing has closed.
class RootView : public QWidget
{
    Q_OBJECT
public:
    // The screens and sheets shown here; each left empty is the real one (the lobby, the scope
    // screen, the position briefing, the account's sign-in sheet).
    struct Screens
    {
        // `onBrief` opens the briefing of a position.
        std::function<QWidget *(EngineSession &, std::function<void(const OpenPosition &)> onBrief)> lobby;
        std::function<QWidget *(EngineSession &)> scope;
        // The briefing sheet's content; the three actions close it.
        std::function<QWidget *(EngineSession &, const OpenPosition &, std::function<void()> onStart,
                                std::function<void()> onSignIn, std::function<void()> onCancel)>
            briefing;
        // The sign-in sheet of the session's account, over `window`; it closes by setting the
        // account's sheetShown to false. Default: the account subsystem's sheet.
        std::function<QDialog *(EngineSession &, QWidget *window)> signIn;
        // Where the mission screens file their reports (default: the shared desk), and the
        // context each carries (default: the session as it is).
        FeedbackDesk *feedbackDesk = nullptr;
        std::function<FeedbackDesk::Context()> feedbackContext;
    };

    explicit RootView(EngineSession &session, QWidget *parent = nullptr);
    RootView(EngineSession &session, Screens screens, QWidget *parent = nullptr);

    EngineSession &session() const { return m_session; }
    bool showsScope() const { return m_showsScope; }
    QWidget *currentScreen() const { return m_screen; }
    MissionOverlay *missionOverlay() const { return m_overlay; }

    // What the lobby's onBrief does.
    void brief(const OpenPosition &position);
    const std::optional<OpenPosition> &briefingFor() const { return m_briefingFor; }
    QDialog *briefingSheet() const { return m_briefingSheet; }
    QDialog *signInSheet() const { return m_signInSheet; }

    // The briefing's actions.
    void briefingStart();
    void briefingSignIn();
    void briefingCancel();

private:
    void route();
    void presentBriefing();
    void briefingClosed();
    bool takenByAnother(const QString &id) const;
    void syncSignInSheet();
    void signInClosed();
    QDialog *sheet(QWidget *content, const QString &title);

    EngineSession &m_session;
    Screens m_screens;
    QStackedLayout *m_stack = nullptr;
    MissionOverlay *m_overlay = nullptr;
    QPointer<QWidget> m_screen;
    bool m_showsScope = false;
    bool m_routed = false;

    std::optional<OpenPosition> m_briefingFor;
    std::optional<QString> m_claimAfterBriefing;
    std::optional<OpenPosition> m_signInFor;
    std::optional<OpenPosition> m_briefAfterSignIn;
    QPointer<QDialog> m_briefingSheet;
    QPointer<QDialog> m_signInSheet;
};
