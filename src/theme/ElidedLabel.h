#pragma once

#include <QLabel>

// A one-line plain-text label that ends in "…" when its text is wider than the room it is
// given, instead of being cut mid-letter. Its natural width is the whole text; it may shrink
// to nothing.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
