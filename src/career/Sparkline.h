#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

// A small bar chart of a schedule's hours, one amber bar per value.
class Sparkline : public QWidget
{
    Q_OBJECT
public:
    explicit Sparkline(const QList<qint64> &values = {}, QWidget *parent = nullptr);

    void setValues(const QList<qint64> &values);
    QList<qint64> values() const { return m_values; }

    // The bars in a chart of `size`: equal slots, a 1-point gap, a zero hour still 1 point high.
    static QList<QRectF> bars(const QList<qint64> &values, QSizeF size);

    QSize sizeHint() const override { return {96, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<qint64> m_values;
};
