#include "app/MainWindow.h"

#include "app/AppSheets.h"
#include "app/FeedbackSheet.h"
#include "app/GameMenuCommands.h"
#include "app/MenuBarFocus.h"
#include "app/RootView.h"
#include "theme/Theme.h"
#include "lobby/LobbyCommands.h"
#include "lobby/LobbyView.h"
#include "scope/ScopeMenuWindow.h"
#include "scope/ScopeScreen.h"

#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillfield"));
    setMinimumSize(minimumContentSize);
    // Never larger than the screen: without a window manager to shrink it, a 1280x800 screen showed
    // only part of the window.
    QSize size = defaultSize;
    if (const QScreen *s = screen())
        size = size.boundedTo(s->availableGeometry().size()).expandedTo(minimumContentSize);
    resize(size);
    Theme::fill(this, Theme::background);

    auto *blank = new QWidget(this);
    Theme::fill(blank, Theme::background);
    setCentralWidget(blank);
    m_content = blank;

    // The scope commands act on this window's scope screen while it shows one.
    ScopeMenuWindow::install(
        menuBar(),
        [this]() -> EngineSession * {
            auto *root = qobject_cast<RootView *>(m_content.data());
            return root ? &root->session() : nullptr;
        },
        [this]() -> ScopeScreen * {
            auto *root = qobject_cast<RootView *>(m_content.data());
            return root && root->showsScope() ? qobject_cast<ScopeScreen *>(root->currentScreen()) : nullptr;
        });
    // "Go" acts on this window's lobby while it shows one.
    LobbyCommands::install(menuBar(), [this] { return LobbyView::focusedModel(this); });
    GameMenuCommands::install(menuBar());
    MenuBarFocus::install(menuBar());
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

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Without a window manager nothing holds the window to its minimum: a size given from outside
    // is taken as it comes, and the scope's buttons and clock were squeezed to slivers. It goes
    // back to the minimum once the change that shrank it is through.
    const QSize least = minimumSize();
    if (event->size().width() >= least.width() && event->size().height() >= least.height())
        return;
    QTimer::singleShot(0, this, [this] {
        const QSize now = size();
        const QSize wanted = now.expandedTo(minimumSize());
        if (wanted != now)
            resize(wanted);
    });
}
