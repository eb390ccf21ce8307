#pragma once

#include "panels/ReliefData.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <optional>

class EngineSession;
class QLabel;
class QTimer;
class QVBoxLayout;

// The relief briefing in the scope's right-hand column while the player takes a position over:
// the frequency, the countdown until the position is theirs, who still works it, and the core's
// briefing (counts, runways, what needs attention, cleared and coming traffic), asked again two
// seconds after each answer. "I have the position" ends the relief at once.
class ReliefPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshPause{2000};
    static constexpr int maxItems = 10;
    static constexpr int maxCallsigns = 6;

    explicit ReliefPanel(EngineSession &session, QWidget *parent = nullptr);

    // The pause between an answer and the next question (tests shorten it).
    void setRefreshPause(std::chrono::milliseconds pause) { m_pause = pause; }
    const std::optional<ReliefData> &relief() const { return m_relief; }
    // Questions asked so far, and whether one waits for its answer.
    qint64 asked() const { return m_asked; }
    bool asking() const { return m_asking; }

    // "1:30" for the wall-clock seconds left, raised to the next whole second; bounded.
    static QString countdownText(double secondsLeft);
    // Whoever still works the held position: "Kestrel", "Kestrel's stand-in" or "the computer".
    static QString relievedName(const EngineSession &session);
    // The paragraph on what the relieved controller finishes after the hand-over (markup).
    static QString takeOverText(const QString &who, qint64 onFrequency);
    // Up to six callsigns in bold, then " and N more" (markup).
    static QString callsignList(const QStringList &callsigns);
    // An item's text as the panel's markup: <b> runs bold, character references decoded once.
    static QString markup(const QString &itemText);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ask();
    void answered(quint64 generation, std::optional<ReliefData> data);
    void positionMaybeChanged();
    void refreshCountdown();
    void refreshHeader();
    void rebuildDetails();

    EngineSession &m_session;
    std::optional<ReliefData> m_relief;
    std::chrono::milliseconds m_pause = refreshPause;
    std::optional<QString> m_positionId;
    quint64 m_generation = 0;
    bool m_started = false;
    bool m_asking = false;
    qint64 m_asked = 0;

    QLabel *m_freq = nullptr;
    QLabel *m_countdown = nullptr;
    QLabel *m_sentence = nullptr;
    QLabel *m_takeOver = nullptr;
    QWidget *m_details = nullptr;
    QVBoxLayout *m_column = nullptr;
    QTimer *m_tick = nullptr;
};
