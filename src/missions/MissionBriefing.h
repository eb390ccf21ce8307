#pragma once

#include <QWidget>

#include <functional>

class QPushButton;
struct Mission;

// The card before a mission is flown: what it is, where, how long, how many steps, what is
// graded; "Start mission" (the Return key) or "Free play instead".
class MissionBriefing : public QWidget
{
    Q_OBJECT
public:
    MissionBriefing(const Mission &mission, std::function<void()> onBegin, std::function<void()> onLeave,
                    QWidget *parent = nullptr);

    QPushButton *defaultButton() const { return m_start; }
    QSize sizeHint() const override;

private:
    QPushButton *m_start = nullptr;
};
