#pragma once

#include "career/NewsCenter.h"

#include <QWidget>

#include <functional>

class NewsCard;
class QGridLayout;
class QLabel;
class QScrollArea;

// The lobby's news pane: every item as a card, newest first, in one or two columns of at least
// 340. Each time it comes on screen everything listed counts as seen and the feed is fetched.
class NewsSection : public QWidget
{
    Q_OBJECT
public:
    NewsSection(NewsCenter &news, std::function<void(const QUrl &)> openURL = {}, WebTransport::Send images = {},
                QWidget *parent = nullptr);

    static constexpr int minColumn = 340;
    static constexpr int spacing = 16;
    static constexpr int padding = 32;
    static constexpr int maxWidth = 1100;
    // How many columns a pane `width` wide shows: one or two.
    static int columnsFor(int width);

    int columns() const { return m_columns; }
    QList<NewsCard *> cards() const { return m_cards; }
    QLabel *emptyLabel() const { return m_empty; }

    // The lobby lays a section out at its size hint: the pane's width up to the stack's, and
    // more height than a window has (the scroll area takes what it gets).
    QSize sizeHint() const override { return {maxWidth, 4096}; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    NewsCenter &m_news;
    std::function<void(const QUrl &)> m_openURL;
    WebTransport::Send m_images;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_gridHost = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_empty = nullptr;
    QList<NewsCard *> m_cards;
    int m_columns = 1;
};
