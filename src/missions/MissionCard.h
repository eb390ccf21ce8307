#pragma once

#include <QAbstractButton>

class MissionStars;
class QGraphicsOpacityEffect;
struct Mission;

// One mission in the lobby's training grid: its number, title, position and time, and the best
// stars earned on it. Pressing it starts the mission; while it can't start it is dimmed.
class MissionCard : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MissionCard(const Mission &mission, QWidget *parent = nullptr);

    // The best stars (a mission never tried shows them at half strength) and whether it starts.
    void setRecord(qint64 bestStars, qint64 attempts);
    void setPlayable(bool playable, const QString &summary);

    MissionStars *stars() const { return m_stars; }
    // The opacity the card is drawn at: 1, or 0.55 while it can't start.
    qreal drawnOpacity() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MissionStars *m_stars = nullptr;
    QGraphicsOpacityEffect *m_dim = nullptr;
};
