#pragma once

#include <QLabel>

// The cyan upper-case line over a group on the mission screens ("WHAT'S GRADED").
class MKicker : public QLabel
{
    Q_OBJECT
public:
    explicit MKicker(const QString &text = QString(), QWidget *parent = nullptr);

    void setKickerText(const QString &text);
};
