#pragma once

#include <QLabel>

// The small upper-case caption above a group of controls.
class Eyebrow : public QLabel
{
    Q_OBJECT
public:
    Eyebrow(const QString &text, const QColor &color, QWidget *parent = nullptr);

    void setEyebrowText(const QString &text);
    void setColor(const QColor &color);
};
