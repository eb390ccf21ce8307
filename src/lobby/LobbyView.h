#pragma once

#include "lobby/LobbySection.h"
#include "protocol/OpenPosition.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class EngineCard;
class EngineSession;
class LobbyModel;
class PlayPane;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;

// What the main window shows while the player holds no position: the sidebar (wordmark,
// sections, feedback, engine card) and the Play section's seat chooser or another section.
class LobbyView : public QWidget
{
    Q_OBJECT
public:
    // The views other subsystems build for the lobby's sections, and the shell's pieces.
    // A section left out shows a quiet "Nothing here yet.".
    struct Parts
    {
        QHash<LobbySection, std::function<QWidget *(EngineSession &)>> sections;
        std::function<QWidget *()> feedbackButton;
        // Opens a file for the player (the engine's log); default: the desktop's handler.
        std::function<void(const QString &path)> openFile;
    };

    LobbyView(EngineSession &session, LobbyModel &model, std::function<void(const OpenPosition &)> onBrief,
              Parts parts = {}, QWidget *parent = nullptr);

    LobbyModel &model() const { return m_model; }
    // The lobby model of the lobby shown in `window`, if any (the "Go" menu acts on it).
    static LobbyModel *focusedModel(QWidget *window);

    QListWidget *sidebarList() const { return m_list; }
    EngineCard *engineCard() const { return m_card; }
    PlayPane *playPane() const { return m_play; }
    // The widget the detail column shows now.
    QWidget *detail() const;

private:
    void showSection();
    // Marks the shown section in the sidebar list.
    void markSection();
    QWidget *sectionPane(LobbySection section);

    EngineSession &m_session;
    LobbyModel &m_model;
    std::function<void(const OpenPosition &)> m_onBrief;
    Parts m_parts;
    QListWidget *m_list = nullptr;
    EngineCard *m_card = nullptr;
    QStackedWidget *m_detail = nullptr;
    PlayPane *m_play = nullptr;
    QHash<LobbySection, QPointer<QWidget>> m_panes;
};
