#pragma once

#include <QString>

#include <functional>

class QHBoxLayout;
class QWidget;

// The title row of a side panel: its title, a muted subtitle on the same baseline, and the close
// button at the end.
struct PanelHeader
{
    static QHBoxLayout *make(QWidget *panel, const QString &title, const QString &subtitle, const QString &closeToolTip,
                             std::function<void()> onClose);
};
