#pragma once

#include <QLabel>

// A one-line plain-text label that ends in "…" when its text is wider than the room it is
// given, instead of being cut mid-letter. Its natural width is the whole text; it may shrink
// to nothing. Given a smallest scale, a text too wide is first drawn smaller, down to that
// share of the font's size, and only then cut.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;
    // The font it is drawn in: the label's own, or a smaller one down to `minimumScale` of it.
    QFont shownFont() const;
    // 1 (the default) never draws smaller.
    void setMinimumScale(double scale);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_minimumScale = 1;
};
