#pragma once

#include <QWidget>

// Three stars in a row, the earned ones filled amber, the rest as dim outlines. Painted paths,
// so they look the same with any font; one accessible element reading "n of 3 stars".
class MissionStars : public QWidget
{
    Q_OBJECT
public:
    explicit MissionStars(qint64 count = 0, qreal size = 16, QWidget *parent = nullptr);

    qint64 count() const { return m_count; }
    // Any value shows 0 to 3 filled stars; the spoken label keeps the value given.
    void setCount(qint64 count);
    qreal starSize() const { return m_size; }
    // The whole row drawn at this opacity (a mission never tried shows its stars at half).
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_count = 0;
    qreal m_size = 16;
    qreal m_opacity = 1;
};
