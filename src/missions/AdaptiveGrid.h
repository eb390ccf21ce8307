#pragma once

#include <QLayout>
#include <QList>

// As many equal columns as fit, each at least `minColumn` wide, `spacing` between columns and
// rows; every item takes its column's whole width, and a row is as tall as its tallest item.
class AdaptiveGrid : public QLayout
{
public:
    AdaptiveGrid(int minColumn, int spacing, QWidget *parent = nullptr);
    ~AdaptiveGrid() override;

    int minColumn() const { return m_minColumn; }
    int gridSpacing() const { return m_spacing; }
    // How many columns a width holds (at least one).
    int columnsFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (only measures when `apply` is false); returns the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_minColumn;
    int m_spacing;
};
