#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// A column of small coloured chips, one per item in order; they never wrap into rows.
class MChips : public QWidget
{
    Q_OBJECT
public:
    explicit MChips(const QStringList &items = {}, const QColor &color = {}, QWidget *parent = nullptr);

    const QStringList &items() const { return m_items; }
    QColor color() const { return m_color; }
    // Remakes the chips only when the items or the colour differ.
    void setItems(const QStringList &items, const QColor &color);

private:
    QStringList m_items;
    QColor m_color;
    QVBoxLayout *m_column = nullptr;
};
