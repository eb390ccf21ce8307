#pragma once

#include <QLayout>
#include <QList>

// Places its items left to right and starts a new row when the next would pass the right
// edge; `spacing` between items and between rows. The first item of a row never wraps.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(qreal spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    qreal flowSpacing() const { return m_spacing; }

    // The size the items need within `width` (infinity: one row).
    QSizeF sizeFor(qreal width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> m_items;
    qreal m_spacing;
};
