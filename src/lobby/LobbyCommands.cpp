/*
 * Builds a menu whose actions hold no model: each handler calls `focused` when it fires, so it
 * acts on the window in front at that moment and does nothing when there is none. Opening the menu
 * greys out what cannot run, and closing it enables everything again.
 */
#include "lobby/LobbyCommands.h"

#include "lobby/LobbyModel.h"
#include "theme/Theme.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace LobbyCommands {

QMenu *install(QMenuBar *bar, std::function<LobbyModel *()> focused)
{
    auto *menu = new QMenu(QStringLiteral("Go"), bar);
    menu->setObjectName(QStringLiteral("goMenu"));
    QList<QAction *> needModel;

    const QList<LobbySection> sections{LobbySection::play, LobbySection::missions, LobbySection::profile};
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const LobbySection section = sections.at(i);
        QAction *action = menu->addAction(Theme::plainTitle(lobbySectionTitle(section)));
        // Alt+digit, as tabbed Linux apps do: Ctrl+Alt+digit belongs to the sim speeds.
        action->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + int(i))));
        QObject::connect(action, &QAction::triggered, menu, [focused, section] {
            if (LobbyModel *model = focused())
                model->setSection(section);
        });
        needModel.append(action);
    }
    menu->addSeparator();
    for (SeatKind kind : allSeatKinds) {
        QAction *action = menu->addAction(Theme::plainTitle(seatKindLabel(kind)));
        QObject::connect(action, &QAction::triggered, menu, [focused, kind] {
            if (LobbyModel *model = focused()) {
                // Picking a seat kind also brings the play section forward, whichever section was
                // showing.
                model->setSection(LobbySection::play);
                model->setKind(kind);
            }
        });
        needModel.append(action);
    }
    menu->addSeparator();
    QAction *relief = menu->addAction(QStringLiteral("Start the Relief"));
    relief->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Ready means a focused model, a hook that is set and the play section in view. The handler
    // and the opening menu share this test, so they cannot disagree.
    const auto reliefReady = [focused] {
        LobbyModel *model = focused();
        return model && model->startRelief() && model->section() == LobbySection::play;
    };
    QObject::connect(relief, &QAction::triggered, menu, [focused, reliefReady] {
        if (!reliefReady())
            return;
        // A copy: the hook may be replaced while it runs.
        const std::function<void()> hook = focused()->startRelief();
        hook();
    });
    QObject::connect(menu, &QMenu::aboutToShow, menu, [focused, needModel, relief, reliefReady] {
        const bool any = focused() != nullptr;
        for (QAction *action : needModel)
            action->setEnabled(any);
        relief->setEnabled(reliefReady());
    });
    // Shortcuts work with the menu closed: the handlers check for themselves.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [needModel, relief] {
        for (QAction *action : needModel)
            action->setEnabled(true);
        // Qt ignores the shortcut of a disabled action, so without this Ctrl+Return would stay
        // dead after the menu was opened at a moment when no relief could start.
        relief->setEnabled(true);
    });
    bar->addMenu(menu);
    return menu;
}

} // namespace LobbyCommands
