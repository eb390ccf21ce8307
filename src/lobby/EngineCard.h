#pragma once

#include "engine/EngineEndpoint.h"
#include "engine/EngineSession.h"

#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class AccountRow;

// The sidebar's card that says where the traffic is simulated and how far the engine has come;
// while an automatic restart is under way, why the last try failed; on an engine nothing brings
// back by itself, a new start (and the log of a local engine process); on the live network
// the account row.
class EngineCard : public QWidget
{
    Q_OBJECT
public:
    // Where the engine is: "Online", "Engine on this computer", or for an engine at the
    // "engineURL" setting (`engineAt`) "Engine at " its host and port.
    static QString title(EngineEndpoint endpoint, const std::optional<QUrl> &engineAt = std::nullopt);
    static QString statusText(const EngineSession::Phase &phase, EngineEndpoint endpoint, qsizetype aircraft,
                              const QString &clock);
    static QColor statusColor(const EngineSession::Phase &phase);
    // The local engine's log file.
    static QString logPath(const EngineSession &session);

    explicit EngineCard(EngineSession &session, QWidget *parent = nullptr);

    // Opens a file for the player; the default hands it to the desktop.
    std::function<void(const QString &path)> openFile;
    // Opens the engine's log.
    void revealLog();

    QLabel *titleLabel() const { return m_title; }
    QLabel *statusLabel() const { return m_status; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *logButton() const { return m_log; }
    QPushButton *againButton() const { return m_again; }
    QLabel *noteLabel() const { return m_note; }
    AccountRow *accountRow() const { return m_account; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    EngineSession &m_session;
    QWidget *m_dot = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_log = nullptr;
    QPushButton *m_again = nullptr;
    QLabel *m_note = nullptr;
    AccountRow *m_account = nullptr;
};
