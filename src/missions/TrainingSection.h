#pragma once

#include <QList>
#include <QWidget>

class AdaptiveGrid;
class EngineSession;
class MissionCard;
class MissionController;
class QLabel;

// The lobby's Missions page: the career's star total and one card per mission of the
// catalogue. A card starts its mission only while the sky is live on an engine of the player's
// own and no other mission is starting.
class TrainingSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minColumn = 300;
    static constexpr int spacing = 12;
    static constexpr int maxWidth = 1100;
    static constexpr int padding = 32;

    explicit TrainingSection(EngineSession &session, QWidget *parent = nullptr);

    // The section in the lobby's vertical scroll area: padded, at most maxWidth wide, leading.
    static QWidget *page(EngineSession &session);

    const QList<MissionCard *> &cards() const { return m_cards; }
    bool playable() const;

private:
    void rebuild();
    void refresh();

    EngineSession &m_session;
    MissionController &m_missions;
    QLabel *m_total = nullptr;
    QWidget *m_totalBox = nullptr;
    QLabel *m_waiting = nullptr;
    QWidget *m_gridBox = nullptr;
    AdaptiveGrid *m_grid = nullptr;
    QList<MissionCard *> m_cards;
    QStringList m_cardIds;
};
