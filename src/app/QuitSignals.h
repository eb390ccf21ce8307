#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The game ends as its own Quit ends it when the system asks it to stop: SIGTERM (a logout, a
// kill), SIGINT (Ctrl+C in the terminal it runs from), SIGHUP (that terminal closed). The event
// loop ends, so the engine on this computer is stopped and the settings are written; killed
// outright, the engine ran on and its seat carried into the next launch. A second signal while
// the game is ending ends it at once. One at a time.
class QuitSignals final : public QObject
{
    Q_OBJECT
public:
    // `quit` runs on this object's thread; by default QCoreApplication::quit.
    explicit QuitSignals(std::function<void()> quit = {}, QObject *parent = nullptr);
    ~QuitSignals() override;

    // Whether the signals are caught (another instance holds them, or the pipe failed).
    bool installed() const { return m_notifier != nullptr; }

private:
    void arrived();

    std::function<void()> m_quit;
    QSocketNotifier *m_notifier = nullptr;
};
