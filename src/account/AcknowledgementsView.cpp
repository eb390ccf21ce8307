#include "account/AcknowledgementsView.h"

#include "theme/Theme.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int itemRole = Qt::UserRole + 1;
}

AcknowledgementsView::AcknowledgementsView(QWidget *parent)
    : AcknowledgementsView(Acknowledgements::shipped(), parent)
{
}

AcknowledgementsView::AcknowledgementsView(const std::optional<Acknowledgements> &acknowledgements, QWidget *parent)
    : QDialog(parent)
    , m_acknowledgements(acknowledgements)
{
    setWindowTitle(QStringLiteral("Acknowledgements"));
    Theme::dressDialog(this);
    Theme::fill(this, Theme::background);
    setMinimumSize(560, 480);
    resize(720, 640);

    auto *column = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("‹ Acknowledgements"), this);
    m_back->setAutoDefault(false);
    m_title = Theme::label(QStringLiteral("Acknowledgements"), Theme::font(17, QFont::DemiBold), Theme::text, this);
    m_title->setWordWrap(false);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    // Return on a row of the list opens the row; Escape or Done closes the sheet.
    done->setAutoDefault(false);
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1, Qt::AlignCenter);
    bar->addWidget(done);
    column->addLayout(bar);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_back, &QPushButton::clicked, this, &AcknowledgementsView::showList);

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    if (!m_acknowledgements) {
        m_missing = Theme::label(QString::fromLatin1(Acknowledgements::missingText), Theme::font(15), Theme::textDim, this);
        m_missing->setAlignment(Qt::AlignCenter);
        m_pages->addWidget(m_missing);
    } else {
        m_list = new QListWidget(this);
        m_list->setWordWrap(true);
        m_list->setSpacing(4);
        m_list->setFont(Theme::font(14));
        auto *intro = new QListWidgetItem(m_acknowledgements->intro, m_list);
        intro->setFlags(Qt::ItemIsEnabled);
        intro->setForeground(Theme::textDim);
        for (const Acknowledgements::Section &section : std::as_const(m_acknowledgements->sections)) {
            auto *header = new QListWidgetItem(section.title.toUpper(), m_list);
            header->setFlags(Qt::ItemIsEnabled);
            header->setFont(Theme::font(12, QFont::DemiBold));
            header->setForeground(Theme::textMuted);
            for (const Acknowledgements::Item &item : section.items) {
                auto *row = new QListWidgetItem(item.heading() + QLatin1Char('\n') + item.licence, m_list);
                row->setData(itemRole, item.id);
                row->setData(Qt::UserRole + 2, section.title);
            }
        }
        connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *row) {
            const QString id = row->data(itemRole).toString();
            const QString title = row->data(Qt::UserRole + 2).toString();
            for (const Acknowledgements::Section &section : std::as_const(m_acknowledgements->sections))
                if (section.title == title)
                    for (const Acknowledgements::Item &item : section.items)
                        if (item.id == id)
                            return showItem(item);
        });
        connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
        m_pages->addWidget(m_list);
    }
    m_detail = new QScrollArea(this);
    m_detail->setWidgetResizable(true);
    m_pages->addWidget(m_detail);
    showList();
}

void AcknowledgementsView::showList()
{
    m_pages->setCurrentIndex(0);
    m_back->setVisible(false);
    m_title->setText(QStringLiteral("Acknowledgements"));
    if (m_list)
        m_list->setFocus();
}

bool AcknowledgementsView::showsDetail() const
{
    return m_pages->currentWidget() == m_detail;
}

void AcknowledgementsView::showItem(const Acknowledgements::Item &item)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *facts = new QVBoxLayout;
    facts->setSpacing(4);
    facts->addWidget(Theme::label(item.heading(), Theme::font(20, QFont::DemiBold), Theme::text));
    facts->addWidget(Theme::label(item.use, Theme::font(15), Theme::text));
    if (item.copyright)
        facts->addWidget(Theme::label(*item.copyright, Theme::font(15), Theme::textDim));
    facts->addWidget(Theme::label(QStringLiteral("Licence: ") + item.licence + QStringLiteral(" · ") + item.platforms,
                                  Theme::font(15), Theme::textDim));
    const QUrl url(item.url, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        auto *link = new QPushButton(item.url);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; padding: 0; }")
                                .arg(Theme::css(Theme::accent)));
        connect(link, &QPushButton::clicked, link, [url] { QDesktopServices::openUrl(url); });
        facts->addWidget(link, 0, Qt::AlignLeft);
    }
    if (item.note)
        facts->addWidget(Theme::label(*item.note, Theme::font(15), Theme::textDim));
    column->addLayout(facts);
    m_paragraphs = Acknowledgements::paragraphs(Acknowledgements::texts(item, &Acknowledgements::readResource));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    for (const QString &paragraph : std::as_const(m_paragraphs)) {
        QLabel *text = Theme::label(paragraph, mono, Theme::text);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
    }
    column->addStretch();
    Theme::fill(page, Theme::background);
    m_detail->setWidget(page);
    m_pages->setCurrentWidget(m_detail);
    m_back->setVisible(true);
    m_title->setText(item.name);
    m_detail->setFocus(); // the keys scroll the texts
}
