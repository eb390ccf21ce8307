#pragma once

#include "engine/Messages.h"
#include "engine/QuickMessage.h"
#include "instructions/LineReadings.h"
#include "protocol/AircraftState.h"
#include "theme/PanelBackground.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

class EngineSession;
class PointerHold;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ScrollFollow;

// The landline to the neighbouring positions: choose whom to talk to, read the exchange, answer
// what neighbours ask, send ready-made messages about the selected aircraft, or type a line.
// Everything it lists lives in the session's Messages log; everything it sends goes out
// through the session.
class MessagesPanel : public PanelBackground
{
    Q_OBJECT
public:
    static constexpr int minimumExchangeHeight = 170;

    MessagesPanel(EngineSession &session, std::optional<AircraftState> selected, std::function<void()> onClose,
                  QWidget *parent = nullptr);

    // The caption under a target's name ("computer", "Kestrel", "controller", "stand-in").
    static QString workerLabel(const QString &workedBy);
    // The unread badge: the count below 10, else "9+"; empty for none.
    static QString badgeText(qsizetype unread);
    // Spaces and tabs trimmed, line breaks kept.
    static QString trimmed(const QString &text) { return LineReadings::trim(text); }

    // The host's selection moved, or the selected aircraft changed in a snapshot.
    void setSelected(const std::optional<AircraftState> &selected);

    QList<Messages::Target> targets() const;
    std::optional<Messages::Target> currentTarget() const;
    // Waiting requests of the log, whatever their target, oldest first.
    QList<Messages::Entry> pendingAsks() const;
    // The current target's entries without its waiting requests.
    QList<Messages::Entry> targetLog() const;
    qsizetype unread(const Messages::Target &target) const;
    bool hasWaitingRequest(const Messages::Target &target) const;

    const QList<QuickMessage> &quick() const { return m_quick; }
    const std::optional<QString> &error() const { return m_error; }
    QLineEdit *field() const { return m_field; }
    QPushButton *sendButton() const { return m_send; }
    QString placeholder() const;

    // The actions, as the buttons run them.
    void answer(const Messages::Entry &entry, bool approve);
    void useQuickMessage(const QuickMessage &message);
    void sendTyped();

    // The chip of a target in the row, none when it has none.
    QWidget *chipFor(const QString &targetId) const;
    QToolButton *moreTargetsButton() const { return m_moreChips; }
    QScrollArea *chipScroll() const { return m_chipScroll; }

signals:
    // The quick messages of the current key arrived.
    void quickLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshChipOverflow();
    void showTargetMenu();
    void refresh();
    void rebuildChips();
    void rebuildExchange();
    void rebuildQuick();
    void reloadQuick();
    void logChanged();
    void setError(const std::optional<QString> &error);
    void refreshSend();
    void scrollTo(QWidget *row, bool top);

    EngineSession &m_session;
    std::optional<AircraftState> m_selected;
    std::optional<QString> m_error;
    QList<QuickMessage> m_quick;
    QString m_quickKey;
    quint64 m_quickTicket = 0;
    LineReadings m_readings;
    std::optional<QString> m_currentId;
    std::optional<QUuid> m_newestId;
    std::optional<QUuid> m_lastRowId;
    qsizetype m_waitingCount = 0;
    QString m_chipsKey;
    QString m_asksKey;

    QWidget *m_chips = nullptr;
    QScrollArea *m_chipScroll = nullptr;
    QHBoxLayout *m_chipRow = nullptr;
    QToolButton *m_moreChips = nullptr;
    QLabel *m_noTargets = nullptr;
    QScrollArea *m_exchange = nullptr;
    ScrollFollow *m_follow = nullptr;
    PointerHold *m_hold = nullptr;
    QWidget *m_asks = nullptr;
    QVBoxLayout *m_asksLayout = nullptr;
    QVBoxLayout *m_logLayout = nullptr;
    QWidget *m_emptyLog = nullptr;
    QLabel *m_emptyFirst = nullptr;
    QHash<QUuid, QWidget *> m_rows;
    QWidget *m_quickBox = nullptr;
    QLabel *m_quickCallsign = nullptr;
    QLabel *m_quickCaption = nullptr;
    QScrollArea *m_quickScroll = nullptr;
    QHBoxLayout *m_quickRow = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_send = nullptr;
    QLabel *m_errorLabel = nullptr;
};
