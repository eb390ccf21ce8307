#pragma once

#include "career/NewsCenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class NewsCard;
class QPushButton;

// The feed's popup item over the whole content of a main window, shown only while the feed has
// one: a dark backdrop (a click closes), the card on a panel at most 520 wide, a close button
// and Escape. While it shows, the window's keys are its own: the scope hears none of them.
class NewsPopup : public QWidget
{
    Q_OBJECT
public:
    // `over` is the window whose content it covers; `openURL` opens the card's link.
    NewsPopup(NewsCenter &news, QWidget *over, std::function<void(const QUrl &)> openURL = {},
              WebTransport::Send images = {});

    QWidget *panel() const { return m_panel; }
    QPushButton *closeButton() const { return m_close; }
    NewsCard *card() const { return m_card; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void sync();
    void place();
    void dropCard();

    NewsCenter &m_news;
    QPointer<QWidget> m_over;
    std::function<void(const QUrl &)> m_openURL;
    WebTransport::Send m_images;
    QWidget *m_panel = nullptr;
    QPushButton *m_close = nullptr;
    NewsCard *m_card = nullptr;
    std::optional<QString> m_shownId;
    QPointer<QWidget> m_returnFocus; // had the keys before the popup took them
};
