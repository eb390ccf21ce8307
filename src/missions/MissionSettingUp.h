#pragma once

#include <QWidget>

#include <functional>

struct Mission;

// The card while the engine prepares a mission: a busy bar, what is being set up, and "Cancel",
// which leaves at once.
class MissionSettingUp : public QWidget
{
    Q_OBJECT
public:
    MissionSettingUp(const Mission &mission, std::function<void()> onCancel, QWidget *parent = nullptr);
};
