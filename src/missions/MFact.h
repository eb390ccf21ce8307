#pragma once

#include <QLabel>

// One short fact in a faint pill ("8 min", "4 steps").
class MFact : public QLabel
{
    Q_OBJECT
public:
    explicit MFact(const QString &text = QString(), QWidget *parent = nullptr);
};
