#pragma once

#include "protocol/AircraftState.h"
#include "protocol/TowerCabSnapshot.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class EngineSession;
class FlowLayout;
class QLabel;
class QPushButton;

// The crossing-departure strip of a tower whose runways cross the partner tower's: who holds the
// crossing gap, a countdown, and the answers that fit (go ahead, take the gap, hold, resume,
// cancel). It follows each new snapshot in place, so the refusal of the last action stays.
class TowerCabStrip : public QWidget
{
    Q_OBJECT
public:
    struct Action
    {
        QString label;
        QString help;
        QColor tint;
        QJsonObject action; // the payload for EngineSession::sendTowerCab
    };
    struct State
    {
        QString line; // "**" marks the bold runs
        std::optional<qint64> seconds;
        QColor tint;
        QList<Action> actions;
    };

    // Hidden while `cab` is none.
    TowerCabStrip(EngineSession &session, const std::optional<TowerCabSnapshot> &cab,
                  const std::optional<AircraftState> &selected, QWidget *parent = nullptr);

    void setCab(const std::optional<TowerCabSnapshot> &cab);
    void setSelected(const std::optional<AircraftState> &selected);
    const std::optional<TowerCabSnapshot> &cab() const { return m_cab; }

    static State state(const EngineSession &session, const TowerCabSnapshot &cab, const std::optional<AircraftState> &selected);
    // The player's next crossing departure: "CS (RWY)", else the first runway, else "mine".
    static QString myNextLabel(const TowerCabSnapshot &cab);
    static QString partnerNextLine(const TowerCabSnapshot &cab);
    // The partner's runways joined with "/", or "—".
    static QString partnerRunways(const TowerCabSnapshot &cab);
    // {"action":"claim"}, with the selected aircraft's callsign and runway when it is one of
    // the player's departures from this airport.
    static QJsonObject claimAction(const EngineSession &session, const TowerCabSnapshot &cab,
                                   const std::optional<AircraftState> &selected);
    // The line as rich text: each piece HTML-escaped, the "**" runs bold.
    static QString richLine(const QString &line);

    // Sends the action's payload; the refusal, if any, stays under the buttons until the next.
    void perform(const Action &action);
    const std::optional<QString> &error() const { return m_error; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    EngineSession &m_session;
    std::optional<TowerCabSnapshot> m_cab;
    std::optional<AircraftState> m_selected;
    std::optional<QString> m_error;
    State m_state;

    QWidget *m_dot = nullptr;
    QLabel *m_partner = nullptr;
    QLabel *m_line = nullptr;
    QLabel *m_seconds = nullptr;
    QWidget *m_actionsRow = nullptr;
    FlowLayout *m_flow = nullptr;
    QLabel *m_errorLabel = nullptr;
    QHash<QString, QPushButton *> m_buttons; // by label
};
