#pragma once

#include <QAbstractButton>

// "Send feedback" in the lobby's sidebar: asks AppSheets for the feedback sheet.
class FeedbackButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FeedbackButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
