#pragma once

#include "app/FeedbackDesk.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class CoreRuntime;
class EngineSession;
class InstanceLock;
class StoredProfile;
class StoredScheduleLibrary;
class MainWindow;
class WindowGoneFilter;
class QWidget;

// The program's life: the one core host, the one session made the first time a main window
// comes on screen, and the windows. Main thread only.
class QAction;

class QuillfieldApp : public QObject
{
    Q_OBJECT
public:
    // How the App gets what it builds; tests give fakes. Empty members take the real thing.
    struct Setup
    {
        // The core host, from the core script beside the binary. Returns the host and, when the
        // core couldn't load, the message the player sees in place of the game.
        std::function<std::unique_ptr<CoreRuntime>(QString &problem)> makeHost;
        std::function<EngineSession *(CoreRuntime &, QObject *parent)> makeSession;
        // Starts the endpoint used at launch (the local engine); `done` runs once it started or
        // failed. Without one the start task goes straight on.
        std::function<void(EngineSession &, std::function<void()> done)> startEndpoint;
        // Runs right after the session is stored (news refresh, career upload).
        std::function<void(EngineSession &)> sessionStarted;
        // The main window's content once the session exists.
        std::function<QWidget *(EngineSession &)> makeRoot;
        bool registerFonts = true;
        // A catalogue or map that didn't load is asked for again after each of these pauses
        // (a busy or slow core answers nothing), so the lobby and the scope don't stay empty.
        QList<int> staticRetryMs{2'000, 5'000, 15'000, 30'000};
        // The user data folder this copy must own; default AppPaths::supportDir().
        QString dataFolder;
        // "Quit Quillfield": by default every window closes and the app ends.
        std::function<void()> quit;
    };

    // A window of the App besides the main one.
    struct Scene
    {
        QString id;
        QString title;
        QSize defaultSize;
        std::function<QWidget *(EngineSession &)> content; // none yet: an empty window
    };

    // The Settings window's scene.
    static constexpr const char *settingsId = "settings";
    // The career screen on its own.
    static constexpr const char *careerId = "career";

    explicit QuillfieldApp(QObject *parent = nullptr);
    explicit QuillfieldApp(Setup setup, QObject *parent = nullptr);
    ~QuillfieldApp() override;

    CoreRuntime &host() const { return *m_host; }
    // Empty when the core loaded.
    QString coreProblem() const { return m_coreProblem; }
    // Another running copy owns the data folder: this one starts nothing (no core, no
    // session, no engine) and touches none of the folder's files.
    bool alreadyRunning() const { return m_alreadyRunning; }
    EngineSession *session() const { return m_session; }

    // A new main window; its first showing runs the start task.
    MainWindow *newMainWindow();
    const QList<QPointer<MainWindow>> &mainWindows() const { return m_mainWindows; }

    // Registers or replaces the content of a scene ("strips", "ground-radar", "final-radar").
    void setSceneContent(const QString &id, std::function<QWidget *(EngineSession &)> content);
    const QList<Scene> &scenes() const { return m_scenes; }
    // Opens (or raises) the scene's window; empty until the session exists.
    QWidget *openWindow(const QString &id);
    void closeWindow(const QString &id);
    QWidget *window(const QString &id) const;

    // Idempotent: the first run makes the session, later runs return at once.
    void startTask();

    // The launch endpoint: starts the local engine on this computer; `done` runs (from the
    // event loop) once the engine runs or failed to start.
    static void startLocalEngine(EngineSession &session, std::function<void()> done);

    // The feedback context of the session as it is now.
    FeedbackDesk::Context feedbackContext(const FeedbackDesk::SessionFacts::Aircraft *selected = nullptr) const;

    // Stops the core thread; the session's local engine stops itself at quit.
    void shutdown();

    // Tells the player about a problem with the settings (a damaged or unwritable file, a
    // refused "engineURL"), once per run and text, in a note over the main window.
    void tellSettingsProblem(const QString &text);
    // The data folder this copy can't write to, or empty; said once the main window is up.
    QString folderProblem() const { return m_folderProblem; }

    // How long the way out waits for the engine's score of a seat given back, and then for
    // sign-in changes to reach the keyring.
    static constexpr int giveBackWaitMs = 3000;
    static constexpr int keyringWaitMs = 3000;

signals:
    void sessionCreated();
    // The start task has asked for the catalogue and then the map.
    void startFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void installPremiumAccount();
    // "Quit Quillfield" once, however many ways it was asked for at the same time.
    void quit();
    // The way out, in order: the seat given back as the toolbar gives it back (its shift
    // scored), the keyring's pending writes, then the quit itself. Each waits a bounded time.
    void giveBackThenQuit();
    void landTokensThenQuit();
    void finishQuit();
    void tellProblem(const QString &title, const QString &text);
    void showNextProblem();
    void mainWindowClosed();
    // The X window of a main window was destroyed by another client: it counts as closed.
    void nativeWindowGone(quintptr id);
    bool isUp(const MainWindow *window) const;
    void giveBackTheKeys();
    void fillMainWindow(MainWindow *window);
    void placeBesideMain(QWidget *window) const;
    void fillSceneWindow(const Scene &scene, QWidget *window);
    QWidget *problemView() const;
    // The catalogue, then the map; `retry` counts the rounds already made.
    void loadStaticData(qsizetype retry);

    Setup m_setup;
    std::unique_ptr<InstanceLock> m_folderLock;
    // The career and the schedules on file, installed as the shared ones for this run.
    std::unique_ptr<StoredProfile> m_profile;
    std::unique_ptr<StoredScheduleLibrary> m_scheduleLibrary;
    bool m_alreadyRunning = false;
    std::unique_ptr<CoreRuntime> m_host;
    QString m_coreProblem;
    EngineSession *m_session = nullptr;
    QList<QPointer<MainWindow>> m_mainWindows;
    QList<QPointer<MainWindow>> m_goneWindows;
    std::unique_ptr<WindowGoneFilter> m_windowGone;
    QList<Scene> m_scenes;
    QHash<QString, QPointer<QWidget>> m_windows;
    QAction *m_quit = nullptr;
    bool m_starting = false;
    bool m_quitting = false;
    bool m_closeCheckPending = false;
    QSet<QString> m_toldProblems;
    // Problem notes wait their turn: one is shown at a time, the next when it is closed.
    QList<std::pair<QString, QString>> m_waitingProblems;
    QPointer<QWidget> m_problemNote;
    QString m_folderProblem;
};
