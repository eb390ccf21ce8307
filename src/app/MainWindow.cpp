#include "app/MainWindow.h"

#include "app/AppSheets.h"
#include "app/FeedbackSheet.h"
#include "app/GameMenuCommands.h"
#include "app/Theme.h"
#include "lobby/LobbyCommands.h"
#include "lobby/LobbyView.h"

#include <QMenuBar>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillfield"));
    setMinimumSize(minimumContentSize);
    resize(defaultSize);
    Theme::fill(this, Theme::background);

    auto *blank = new QWidget(this);
    Theme::fill(blank, Theme::background);
    setCentralWidget(blank);
    m_content = blank;

    // "Go" acts on this window's lobby while it shows one.
    LobbyCommands::install(menuBar(), [this] { return LobbyView::focusedModel(this); });
    GameMenuCommands::install(menuBar());
    connect(&AppSheets::shared(), &AppSheets::shownChanged, this, &MainWindow::syncAppSheets);
    syncAppSheets();
}

void MainWindow::setContent(QWidget *content)
{
    m_content = content;
    setCentralWidget(content);
}

void MainWindow::syncAppSheets()
{
    const bool wanted = AppSheets::shared().shown() == AppSheets::Sheet::Feedback;
    if (wanted && !m_feedback) {
        // A fresh sheet each time it is asked for, with the context of this moment.
        m_feedback = new FeedbackSheet(FeedbackDesk::shared(), feedbackContext ? feedbackContext() : FeedbackDesk::Context(),
                                       this);
        m_feedback->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_feedback, &QDialog::finished, this, [] { AppSheets::shared().setShown(std::nullopt); });
        m_feedback->open();
    } else if (!wanted && m_feedback) {
        m_feedback->reject();
    }
}
