#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EngineSession;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class Tower3DController;

// The 3D tower in place of the radar: shows the controller's page and pushes the traffic, the
// scope's selection and the hour of the simulated day to it, at most 30 times a second while
// shown.
class Tower3DLayer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 34;

    Tower3DLayer(EngineSession &session, Tower3DController &controller,
                 std::function<std::optional<QString>()> selectedCallsign, QWidget *parent = nullptr);

    // One push, as a tick does.
    void tick();

    static inline const QString kStoppedText = QStringLiteral("The 3D view stopped.");
    static inline const QString kReopenText = QStringLiteral("Open it again");
    // The line shown in place of a page whose render process ended, and its button.
    QWidget *stoppedLine() const { return m_stoppedLine; }
    QPushButton *reopenButton() const { return m_reopen; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    EngineSession &m_session;
    QPointer<Tower3DController> m_controller;
    std::function<std::optional<QString>()> m_selected;
    QTimer *m_timer = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_view = nullptr;
    QWidget *m_stoppedLine = nullptr;
    QPushButton *m_reopen = nullptr;

    void showStopped(bool stopped);
};
