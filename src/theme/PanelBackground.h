#pragma once

#include <QWidget>

class QPainter;

// The look of the floating panels over and beside the scope: a translucent rounded card with a
// hairline outline. Use it as a container widget, or paint it onto a canvas.
class PanelBackground : public QWidget
{
    Q_OBJECT
public:
    explicit PanelBackground(QWidget *parent = nullptr);

    static constexpr qreal cornerRadius = 14.0;
    static void paint(QPainter &painter, const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;
};
