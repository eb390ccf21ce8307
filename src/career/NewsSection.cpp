#include "career/NewsSection.h"

#include "career/NewsCard.h"
#include "lobby/LobbyStyle.h"
#include "theme/Theme.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

NewsSection::NewsSection(NewsCenter &news, std::function<void(const QUrl &)> openURL, WebTransport::Send images,
                         QWidget *parent)
    : QWidget(parent)
    , m_news(news)
    , m_openURL(openURL ? std::move(openURL) : [](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_images(std::move(images))
{
    setObjectName(QStringLiteral("newsSection"));
    Theme::fill(this, Theme::background);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);
    auto *page = new QWidget;
    Theme::fill(page, Theme::background);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto *stack = new QWidget(page);
    stack->setMaximumWidth(maxWidth);
    row->addWidget(stack, 1);
    row->addStretch(); // the stack keeps to the leading edge of a wide pane
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(20);
    QFont mono = Theme::systemMono(13, QFont::DemiBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    column->addWidget(Theme::label(QStringLiteral("NEWS"), mono, Theme::accent, stack));
    m_empty = Theme::label(QStringLiteral("Nothing new right now. New sectors, 3D airports and deals show up here."),
                           Theme::systemFont(17), Theme::textDim, stack);
    column->addWidget(m_empty);
    m_gridHost = new QWidget(stack);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(spacing);
    m_grid->setVerticalSpacing(spacing);
    column->addWidget(m_gridHost);
    column->addStretch();
    m_scroll->setWidget(page);
    connect(&m_news, &NewsCenter::itemsChanged, this, &NewsSection::rebuild);
    rebuild();
}

int NewsSection::columnsFor(int width)
{
    const int room = std::min(width, maxWidth) - 2 * padding;
    return room >= 2 * minColumn + spacing ? 2 : 1;
}

void NewsSection::rebuild()
{
    m_cards.clear();
    Theme::clearLayout(m_grid); // the cells and their cards
    QList<NewsCenter::Item> items = m_news.items();
    // Newest first; equal start times keep the feed's order.
    std::stable_sort(items.begin(), items.end(),
                     [](const NewsCenter::Item &a, const NewsCenter::Item &b) { return a.startsAtMs > b.startsAtMs; });
    m_columns = columnsFor(width());
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto *cell = new QWidget(m_gridHost);
        cell->setObjectName(QStringLiteral("newsCell"));
        cell->setAttribute(Qt::WA_StyledBackground);
        cell->setStyleSheet(QStringLiteral("#newsCell { background: %1; border-radius: 14px; }").arg(Theme::css(Theme::card)));
        auto *inside = new QVBoxLayout(cell);
        inside->setContentsMargins(20, 20, 20, 20);
        auto *card = new NewsCard(items[i], m_openURL, {}, m_images, cell);
        inside->addWidget(card);
        inside->addStretch();
        m_cards.append(card);
        m_grid->addWidget(cell, int(i / m_columns), int(i % m_columns), Qt::AlignTop);
    }
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
    m_empty->setVisible(items.isEmpty());
    m_gridHost->setVisible(!items.isEmpty());
}

void NewsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What is listed here never pops up later.
    m_news.markAllSeen();
    m_news.fetch();
}

void NewsSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (columnsFor(width()) != m_columns)
        rebuild();
}
