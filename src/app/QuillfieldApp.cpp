#include "app/QuillfieldApp.h"
#include "app/QuitSignals.h"

#include "account/CareerUploader.h"
#include "account/SettingsView.h"
#include "app/AppMenuCommands.h"
#include "account/TokenStore.h"
#include "account/WebAccount.h"
#include "career/AppUpdater.h"
#include "career/NewsCenter.h"
#include "career/NewsPopup.h"
#include "career/WebPremiumAI.h"
#include "engine/WebBase.h"

#include "app/FinalRadarWindow.h"
#include "app/GroundRadarWindow.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SessionFeedback.h"
#include "theme/ScopeTheme.h"
#include "app/StripsWindow.h"
#include "theme/Theme.h"
#include "app/WindowGoneFilter.h"
#include "app/WindowListCommands.h"
#include "career/ProfileView.h"
#include "career/StoredProfile.h"
#include "career/StoredScheduleLibrary.h"
#include "engine/MissionController.h"
#include "engine/AppPaths.h"
#include "engine/InstanceLock.h"
#include "engine/SettingsStore.h"
#include "engine/EngineEndpoint.h"
#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "engine/JSCoreHost.h"
#include "radar/ScopeShared.h"
#include "scope/ScopeMenu.h"
#include "voice/HoldToTalk.h"
#include "voice/RadioAudio.h"
#include "voice/RadioVoiceDispatcher.h"
#include "voice/VoiceLog.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWindow>
#include <QLabel>
#include <QMenuBar>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcApp, "quillfield.app")

namespace {

QWidget *emptyWindowContent(const QColor &background)
{
    auto *blank = new QWidget;
    Theme::fill(blank, background);
    return blank;
}

} // namespace

QuillfieldApp::QuillfieldApp(QObject *parent)
    : QuillfieldApp(Setup(), parent)
{
}

QuillfieldApp::QuillfieldApp(Setup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
{
    if (!m_setup.quit) {
        m_setup.quit = [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        };
    }
    m_quit = AppMenuCommands::makeQuit(this, [this] { quit(); });
    if (qApp) {
        // Ctrl+Q from a dialog (a sheet, a question) that the menu's shortcut doesn't reach.
        qApp->installEventFilter(this);
        // A logout or a kill ends the game the same way.
        new QuitSignals([this] { quit(); }, this);
        // And a main window destroyed from outside, as its close would.
        m_windowGone = std::make_unique<WindowGoneFilter>([this](quintptr id) { nativeWindowGone(id); });
        qApp->installNativeEventFilter(m_windowGone.get());
    }
    if (!m_setup.makeHost) {
        m_setup.makeHost = [](QString &problem) -> std::unique_ptr<CoreRuntime> {
            auto host = std::make_unique<JSCoreHost>(AppPaths::resource(QStringLiteral("atc-core.js")));
            problem = host->problem();
            return host;
        };
    }
    if (!m_setup.makeSession) {
        m_setup.makeSession = [](CoreRuntime &core, QObject *parent) {
            // The chain the radio settings drive exists before the session applies them.
            AppSettings::shared().setRadioChain(&RadioAudio::shared());
            SessionParts parts;
            parts.radioVoice = [](CoreRuntime &c) -> RadioVoice * { return RadioVoiceDispatcher::create(c); };
            parts.account = [](const QUrl &server) -> Account * {
                return new WebAccount(server, Account::Purpose::online, TokenStore::shared());
            };
            parts.uploadCareer = [] { CareerUploader::shared().upload(); };
            parts.premium = []() -> PremiumAI * {
                Account &premium = Account::premiumShared();
                return new WebPremiumAI(premium, SettingsStore::instance(), PremiumAPI(WebBase::httpBase(premium.base())));
            };
            parts.pushToTalk = [] { return HoldToTalk::create(); };
            auto *session = new EngineSession(core, std::move(parts), parent);
            session->onVoiceLogClose = [](const std::optional<QString> &id, const std::optional<QString> &parsed,
                                          const QString &result, bool sent) {
                VoiceLog::shared().close(id, parsed, result, sent);
            };
            session->onVoiceLogRefused = [](const QString &id, const QString &reason) { VoiceLog::shared().refused(id, reason); };
            return session;
        };
    }
    if (!m_setup.makeRoot)
        m_setup.makeRoot = [](EngineSession &session) -> QWidget * { return new RootView(session); };

    // Before anything that touches the data folder or starts an engine.
    m_folderLock = std::make_unique<InstanceLock>(m_setup.dataFolder.isEmpty() ? AppPaths::supportDir()
                                                                                : m_setup.dataFolder);
    if (!m_folderLock->tryLock()) {
        if (m_folderLock->problem().isEmpty()) {
            m_alreadyRunning = true;
            qCWarning(lcApp) << "another copy owns" << m_folderLock->path();
            return;
        }
        // No other copy: the folder can't be written. The game runs; what it would keep there
        // lasts for this run.
        m_folderProblem = m_folderLock->problem();
        qCWarning(lcApp).noquote() << m_folderProblem;
    }
    if (qApp) {
        // The game ends through its own quit, which gives the seat back first; closing the
        // last window only asks for it.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    installPremiumAccount();
    // The career and the schedules on file, before the session reads them.
    m_profile = std::make_unique<StoredProfile>(
        (m_setup.dataFolder.isEmpty() ? AppPaths::supportDir() : m_setup.dataFolder) + QStringLiteral("/profile.json"));
    Profile::install(m_profile.get());
    m_scheduleLibrary = std::make_unique<StoredScheduleLibrary>(SettingsStore::instance());
    ScheduleLibrary::install(m_scheduleLibrary.get());

    // The host first: its construction waits until the core has evaluated the script.
    m_host = m_setup.makeHost(m_coreProblem);
    if (!m_coreProblem.isEmpty())
        qCCritical(lcApp) << m_coreProblem;
    if (m_setup.registerFonts)
        Theme::registerFonts();
    // Made at every launch, after the fonts; it checks only when asked.
    AppUpdater::shared();

    m_scenes = {
        {ScopeShared::stripsId, QStringLiteral("Flight Strips"), QSize(380, 760),
         [this](EngineSession &session) -> QWidget * {
             return new StripsWindow(session, ScopeShared::shared(), [this] { closeWindow(ScopeShared::stripsId); });
         }},
        {ScopeShared::groundRadarId, QStringLiteral("Ground Radar"), QSize(1000, 700),
         [](EngineSession &session) -> QWidget * { return new GroundRadarWindow(session, ScopeShared::shared()); }},
        {ScopeShared::finalRadarId, QStringLiteral("Final Approach Radar"), QSize(520, 520),
         [](EngineSession &session) -> QWidget * { return new FinalRadarWindow(session, ScopeShared::shared()); }},
        {settingsId, QStringLiteral("Settings"), SettingsView::windowSize,
         [](EngineSession &session) -> QWidget * { return new SettingsView(session, false); }},
        {careerId, QStringLiteral("Your Career"), QSize(760, 760),
         [this](EngineSession &session) -> QWidget * { return new ProfileView(session, *m_profile, false); }},
    };

    // The platform's open- and close-window actions, for the window list and the scope.
    const QPointer<QuillfieldApp> self(this);
    ScopeShared::shared().setWindowActions(
        [self](const QString &id) {
            if (self)
                self->openWindow(id);
        },
        [self](const QString &id) {
            if (self)
                self->closeWindow(id);
        });

    if (qApp)
        connect(qApp, &QCoreApplication::aboutToQuit, this, &QuillfieldApp::shutdown);
}

void QuillfieldApp::installPremiumAccount()
{
    // One for the process, made before anything asks for it; its token comes from the keyring
    // when the keyring answers.
    static QPointer<WebAccount> premium;
    if (premium)
        return;
    const QString engineURL = SettingsStore::instance().stringValue(QStringLiteral("engineURL"));
    premium = new WebAccount(EngineEndpoint::serverURL(engineURL), Account::Purpose::premium, TokenStore::shared(), {},
                             QCoreApplication::instance());
    Account::installPremium(premium);
}

QuillfieldApp::~QuillfieldApp()
{
    if (m_windowGone && qApp)
        qApp->removeNativeEventFilter(m_windowGone.get());
    if (!m_alreadyRunning) // the actions are the running copy's
        ScopeShared::shared().setWindowActions({}, {});
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
    for (const QPointer<MainWindow> &window : std::as_const(m_mainWindows))
        delete window.data();
    delete m_session;
    shutdown();
    if (m_profile && &Profile::shared() == m_profile.get())
        Profile::install(nullptr);
    if (m_scheduleLibrary && &ScheduleLibrary::shared() == m_scheduleLibrary.get())
        ScheduleLibrary::install(nullptr);
}

MainWindow *QuillfieldApp::newMainWindow()
{
    auto *window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->feedbackContext = [this] { return feedbackContext(); };
    window->installEventFilter(this);
    QList<WindowListCommands::Entry> windowList;
    // Settings and the career come from the app's own menu, not the window list.
    for (const Scene &scene : std::as_const(m_scenes))
        if (scene.id != settingsId && scene.id != careerId)
            windowList.append({scene.id, scene.title});
    WindowListCommands::install(window->menuBar(), ScopeShared::shared(), windowList);
    AppMenuCommands::installSettings(window->menuBar(), [this] { openWindow(settingsId); });
    AppMenuCommands::installCareer(window->menuBar(), [this] { openWindow(careerId); });
    AppMenuCommands::installCheckForUpdates(window->menuBar(), AppUpdater::shared());
    AppMenuCommands::installQuit(window->menuBar(), m_quit);
    m_mainWindows.append(window);
    fillMainWindow(window);
    // The feed's popup lies over the window's whole content.
    new NewsPopup(NewsCenter::shared(), window);
    return window;
}

bool QuillfieldApp::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (qobject_cast<MainWindow *>(watched)) {
            // Once the window is on screen, not inside its show event.
            QMetaObject::invokeMethod(this, &QuillfieldApp::startTask, Qt::QueuedConnection);
            // A main window shown while no window of the game has the keys takes them: without
            // a window manager nobody gives them, and the menus' keys would answer nothing.
            QMetaObject::invokeMethod(this, &QuillfieldApp::giveBackTheKeys, Qt::QueuedConnection);
        }
        break;
    case QEvent::Close:
        if (qobject_cast<MainWindow *>(watched) && !m_closeCheckPending) {
            // Once the close went through (a window may still refuse it; one close may come as
            // two events): with no main window left the game ends, its other windows with it.
            m_closeCheckPending = true;
            QMetaObject::invokeMethod(this, &QuillfieldApp::mainWindowClosed, Qt::QueuedConnection);
        }
        break;
    case QEvent::Hide:
        // A closed dialog or window that had the keyboard hands it back to a main window;
        // without a window manager nothing else would, and the keys would go nowhere. By the
        // time a sheet hides, Qt may count no widget window active while its window still has
        // the keys.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
            && (watched == QApplication::activeWindow()
                || (QGuiApplication::focusWindow() && static_cast<QWidget *>(watched)->windowHandle() == QGuiApplication::focusWindow())))
            QMetaObject::invokeMethod(this, &QuillfieldApp::giveBackTheKeys, Qt::QueuedConnection);
        break;
    case QEvent::KeyPress: {
        // Only what no shortcut took arrives here: Ctrl+Q in a dialog over a main window.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Q && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier
            && !key->isAutoRepeat() && watched->isWidgetType()) {
            event->accept();
            quit();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void QuillfieldApp::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    giveBackThenQuit();
}

void QuillfieldApp::giveBackThenQuit()
{
    // A shift ended by quitting counts as one given back, without a question: the seat goes
    // back and the engine's score of it reaches the career before the engine stops.
    const bool seated = m_session && m_session->myPosition()
                        && m_session->phase().is(EngineSession::Phase::Kind::live);
    if (!seated)
        return landTokensThenQuit();
    auto *waiter = new QObject(this);
    auto onward = [this, waiter, done = std::make_shared<bool>(false)] {
        if (std::exchange(*done, true))
            return;
        waiter->deleteLater();
        landTokensThenQuit();
    };
    connect(m_session, &EngineSession::shiftScored, waiter, onward);
    connect(m_session, &EngineSession::phaseChanged, waiter, [this, onward] {
        if (!m_session->phase().is(EngineSession::Phase::Kind::live))
            onward(); // the engine went away: there is no score to wait for
    });
    QTimer::singleShot(giveBackWaitMs, waiter, onward);
    ScopeMenu::releasePosition(*m_session);
}

void QuillfieldApp::landTokensThenQuit()
{
    // A sign-in or sign-out still on its way to the keyring lands before the game exits.
    QList<QPointer<WebAccount>> storing;
    for (Account *account : {&Account::premiumShared(), m_session ? &m_session->account() : nullptr}) {
        auto *web = qobject_cast<WebAccount *>(account);
        if (web && web->storing())
            storing.append(web);
    }
    if (storing.isEmpty())
        return finishQuit();
    auto *waiter = new QObject(this);
    auto onward = [this, waiter, storing, done = std::make_shared<bool>(false)](bool timedOut) {
        if (*done)
            return;
        if (!timedOut) {
            for (const QPointer<WebAccount> &web : storing)
                if (web && web->storing())
                    return;
        } else {
            qCWarning(lcApp) << "the keyring didn't answer in time; the last sign-in change may not be kept";
        }
        *done = true;
        waiter->deleteLater();
        finishQuit();
    };
    for (const QPointer<WebAccount> &web : storing)
        connect(web, &WebAccount::stored, waiter, [onward] { onward(false); });
    QTimer::singleShot(keyringWaitMs, waiter, [onward] { onward(true); });
}

void QuillfieldApp::finishQuit()
{
    m_setup.quit();
    // A quit the caller turned down (tests count them) leaves the app as it was.
    m_quitting = false;
}

bool QuillfieldApp::isUp(const MainWindow *window) const
{
    return window && window->isVisible() && !m_goneWindows.contains(window);
}

void QuillfieldApp::mainWindowClosed()
{
    m_closeCheckPending = false;
    if (m_quitting)
        return;
    for (const QPointer<MainWindow> &window : std::as_const(m_mainWindows)) {
        if (isUp(window))
            return;
    }
    quit();
}

void QuillfieldApp::nativeWindowGone(quintptr id)
{
    // A window Qt destroyed itself is no main window of the list by now (deleted, or without
    // a native window).
    for (const QPointer<MainWindow> &window : std::as_const(m_mainWindows)) {
        if (!window || quintptr(window->internalWinId()) != id || m_goneWindows.contains(window))
            continue;
        m_goneWindows.append(window);
        QMetaObject::invokeMethod(this, &QuillfieldApp::mainWindowClosed, Qt::QueuedConnection);
    }
}

void QuillfieldApp::giveBackTheKeys()
{
    if (m_quitting)
        return;
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return;
    for (qsizetype i = m_mainWindows.size() - 1; i >= 0; --i) {
        MainWindow *window = m_mainWindows.at(i);
        if (isUp(window)) {
            window->activateWindow();
            return;
        }
    }
}

QWidget *QuillfieldApp::problemView() const
{
    auto *view = emptyWindowContent(Theme::background);
    view->setObjectName(QStringLiteral("coreProblem"));
    auto *layout = new QVBoxLayout(view);
    auto *title = Theme::label(QStringLiteral("The simulation core didn't load"), Theme::font(24, QFont::DemiBold), Theme::text);
    auto *detail = Theme::label(m_coreProblem + QStringLiteral("\nRun the README's setup command, then start Quillfield again."),
                                Theme::font(15), Theme::textDim);
    detail->setObjectName(QStringLiteral("coreProblemText"));
    detail->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(detail, 0, Qt::AlignCenter);
    layout->addStretch();
    return view;
}

void QuillfieldApp::fillMainWindow(MainWindow *window)
{
    if (m_alreadyRunning)
        return;
    if (!m_coreProblem.isEmpty())
        window->setContent(problemView());
    else if (m_session)
        window->setContent(m_setup.makeRoot(*m_session));
}

void QuillfieldApp::startTask()
{
    if (m_session || m_starting || !m_coreProblem.isEmpty() || m_alreadyRunning)
        return;
    m_starting = true;
    m_session = m_setup.makeSession(*m_host, this);
    m_starting = false;

    for (const QPointer<MainWindow> &window : std::as_const(m_mainWindows)) {
        if (window)
            fillMainWindow(window);
    }
    for (const Scene &scene : std::as_const(m_scenes)) {
        if (QWidget *open = m_windows.value(scene.id))
            fillSceneWindow(scene, open);
    }
    emit sessionCreated();
    if (!m_folderProblem.isEmpty())
        tellProblem(QStringLiteral("Quillfield"), m_folderProblem);
    SettingsStore &store = m_session->store();
    if (!store.lastError().isEmpty())
        tellSettingsProblem(store.lastError());
    if (m_scheduleLibrary && !m_scheduleLibrary->problem().isEmpty())
        tellProblem(QStringLiteral("Schedules"), m_scheduleLibrary->problem());
    if (const auto refused = EngineEndpoint::refusedOverrideText(store.stringValue(QStringLiteral("engineURL"))))
        tellSettingsProblem(*refused);
    connect(&store, &SettingsStore::problemFound, this, &QuillfieldApp::tellSettingsProblem);
    // A seat's own windows go with the seat: over the lobby they would show nobody's traffic.
    connect(m_session, &EngineSession::mySectorIdsChanged, this, [this] {
        if (!m_session || !m_session->mySectorIds().isEmpty())
            return;
        for (const QString &id : {ScopeShared::stripsId, ScopeShared::groundRadarId, ScopeShared::finalRadarId})
            closeWindow(id);
    });
    if (m_setup.sessionStarted)
        m_setup.sessionStarted(*m_session);

    // The catalogue and the map only once the engine has started or failed.
    const QPointer<QuillfieldApp> self(this);
    auto loadStatic = [self] {
        if (self)
            self->loadStaticData(0);
    };
    if (m_setup.startEndpoint)
        m_setup.startEndpoint(*m_session, loadStatic);
    else
        loadStatic();
}

void QuillfieldApp::loadStaticData(qsizetype retry)
{
    const QPointer<QuillfieldApp> self(this);
    const QPointer<EngineSession> session(m_session);
    if (!session)
        return;
    session->loadCatalog([self, session, retry] {
        if (!session)
            return;
        session->loadMap([self, session, retry] {
            if (!self || !session)
                return;
            if (retry == 0)
                emit self->startFinished();
            if ((session->catalog() && session->map()) || retry >= self->m_setup.staticRetryMs.size())
                return;
            QTimer::singleShot(self->m_setup.staticRetryMs.at(retry), self, [self, retry] {
                if (self)
                    self->loadStaticData(retry + 1);
            });
        });
    });
}

void QuillfieldApp::startLocalEngine(EngineSession &session, std::function<void()> done)
{
    session.startThisMac();
    const QPointer<EngineSession> guard(&session);
    auto finished = [guard, done] {
        if (guard && done)
            done();
    };
    if (!session.phase().is(EngineSession::Phase::Kind::startingEngine)) {
        QMetaObject::invokeMethod(&session, finished, Qt::QueuedConnection);
        return;
    }
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(&session, &EngineSession::phaseChanged, &session, [&session, watch, finished] {
        if (session.phase().is(EngineSession::Phase::Kind::startingEngine))
            return;
        QObject::disconnect(*watch);
        finished();
    });
}

void QuillfieldApp::setSceneContent(const QString &id, std::function<QWidget *(EngineSession &)> content)
{
    for (Scene &scene : m_scenes) {
        if (scene.id == id) {
            scene.content = std::move(content);
            return;
        }
    }
}

void QuillfieldApp::fillSceneWindow(const Scene &scene, QWidget *window)
{
    auto *layout = static_cast<QVBoxLayout *>(window->layout());
    Theme::clearLayout(layout);
    if (m_session && scene.content)
        layout->addWidget(scene.content(*m_session));
}

QWidget *QuillfieldApp::openWindow(const QString &id)
{
    if (QWidget *open = m_windows.value(id)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    for (const Scene &scene : std::as_const(m_scenes)) {
        if (scene.id != id)
            continue;
        QWidget *window = emptyWindowContent(ScopeTheme::background);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(scene.id);
        window->setWindowTitle(scene.title);
        window->resize(scene.defaultSize);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        fillSceneWindow(scene, window);
        // Ctrl+Q works from every window, not only from one with the menu bar.
        window->addAction(m_quit);
        m_windows.insert(id, window);
        placeBesideMain(window);
        window->show();
        return window;
    }
    qCWarning(lcApp) << "no window" << id;
    return nullptr;
}

// Without a window manager a new window lands at the screen's corner, over the main window's menu
// bar, where it takes the clicks meant for the menus. Open it over the main window instead, below
// its menu bar and a step further on for each window already open, shortened to fit the screen.
void QuillfieldApp::placeBesideMain(QWidget *window) const
{
    const MainWindow *main = nullptr;
    for (const QPointer<MainWindow> &m : m_mainWindows)
        if (m && m->isVisible())
            main = m;
    if (!main)
        return;
    const int step = 32 * int(m_windows.size() - 1);
    const QWidget *menu = main->menuWidget();
    QPoint at(main->geometry().left() + 80 + step,
              main->geometry().top() + (menu && menu->isVisible() ? menu->height() : 0) + 40 + step);
    if (const QScreen *screen = main->screen()) {
        // Room for a title bar the window manager may add, not known before the window is shown.
        const QRect room = screen->availableGeometry().adjusted(0, 0, 0, -40);
        if (window->height() > room.bottom() - at.y())
            window->resize(window->width(), std::max(300, room.bottom() - at.y()));
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - window->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - window->height())));
    }
    window->move(at);
}

void QuillfieldApp::closeWindow(const QString &id)
{
    if (QWidget *open = m_windows.value(id))
        open->close();
}

QWidget *QuillfieldApp::window(const QString &id) const
{
    return m_windows.value(id);
}

FeedbackDesk::Context QuillfieldApp::feedbackContext(const FeedbackDesk::SessionFacts::Aircraft *selected) const
{
    return SessionFeedback::context(m_session, selected);
}

void QuillfieldApp::tellSettingsProblem(const QString &text)
{
    tellProblem(QStringLiteral("Settings"), text);
}

void QuillfieldApp::tellProblem(const QString &title, const QString &text)
{
    if (text.isEmpty() || m_toldProblems.contains(text))
        return;
    m_toldProblems.insert(text);
    m_waitingProblems.append({title, text});
    showNextProblem();
}

void QuillfieldApp::showNextProblem()
{
    // Several can come at start-up (the data folder, the settings, the schedules): each
    // would open at the same place over the one before.
    if (m_problemNote || m_waitingProblems.isEmpty())
        return;
    const auto [title, text] = m_waitingProblems.takeFirst();
    QWidget *over = nullptr;
    for (const QPointer<MainWindow> &window : std::as_const(m_mainWindows)) {
        if (window) {
            over = window;
            break;
        }
    }
    auto *note = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, over);
    note->setObjectName(QStringLiteral("settingsProblem"));
    note->setTextFormat(Qt::PlainText); // paths and settings are shown as typed
    note->setAttribute(Qt::WA_DeleteOnClose);
    Theme::dressDialog(note);
    m_problemNote = note;
    connect(note, &QObject::destroyed, this,
            [this] { QMetaObject::invokeMethod(this, &QuillfieldApp::showNextProblem, Qt::QueuedConnection); });
    note->open();
}

void QuillfieldApp::shutdown()
{
    if (auto *core = dynamic_cast<JSCoreHost *>(m_host.get()))
        core->shutdown();
}
