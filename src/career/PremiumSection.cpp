#include "career/PremiumSection.h"

#include "career/WebPremiumAI.h"
#include "engine/Account.h"
#include "theme/Eyebrow.h"
#include "theme/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

PremiumSection::PremiumSection(WebPremiumAI &premium, QWidget *parent)
    : QWidget(parent)
    , m_premium(premium)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new Eyebrow(QStringLiteral("Premium voices"), Theme::textMuted, this));
    QWidget *card = nullptr;
    auto *rows = Theme::groupCard(this, &card);
    m_signedOut = Theme::label(QStringLiteral("Sign in under Account to use AI credits."), Theme::font(14), Theme::textDim, card);
    rows->addWidget(m_signedOut);

    m_rows = new QWidget(card);
    auto *in = new QVBoxLayout(m_rows);
    in->setContentsMargins(0, 0, 0, 0);
    in->setSpacing(10);
    m_enabled = new QCheckBox(QStringLiteral("Premium voices and speech recognition"), m_rows);
    m_enabled->setFont(Theme::font(14));
    in->addWidget(m_enabled);
    m_credits = Theme::label({}, Theme::font(14), Theme::textDim, m_rows);
    m_credits->setWordWrap(false);
    in->addWidget(Theme::labelledRow(QStringLiteral("AI credits"), m_credits));
    m_limit = new QComboBox(m_rows);
    m_limit->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_limit->setMaximumWidth(260);
    m_limitRow = Theme::labelledRow(QStringLiteral("Daily limit"), m_limit);
    in->addWidget(m_limitRow);
    m_spent = Theme::label({}, Theme::font(13), Theme::textDim, m_rows);
    in->addWidget(m_spent);
    m_closed = Theme::label(QStringLiteral("Premium voices aren't switched on yet. Your device's voices are used meanwhile."),
                            Theme::font(13), Theme::textDim, m_rows);
    in->addWidget(m_closed);
    m_notice = Theme::label({}, Theme::font(13), QColor(255, 149, 0), m_rows);
    in->addWidget(m_notice);
    m_packs = Theme::label({}, Theme::font(14), Theme::textDim, m_rows);
    m_packs->setWordWrap(false);
    m_packsRow = Theme::labelledRow(QStringLiteral("Credit packs"), m_packs);
    in->addWidget(m_packsRow);
    rows->addWidget(m_rows);
    column->addWidget(card);
    column->addWidget(Theme::label(
        QStringLiteral("Realistic neural voices and a speech model that knows callsigns, paid for with AI credits. A credit "
                       "is a tenth of a cent; a busy hour of radio is about 1,400 credits. Speech recognition is free while "
                       "you have credits. When credits run out or there's no connection, your device's own voices and "
                       "recognizer carry on."),
        Theme::font(12), Theme::textMuted, this));
    column->addStretch();

    connect(m_enabled, &QCheckBox::toggled, &m_premium, &WebPremiumAI::setEnabled);
    connect(m_limit, &QComboBox::activated, this, [this](int index) {
        m_premium.setDailyCap(m_limit->itemData(index).toLongLong());
        // The picker shows the limit in force: the chosen one once the service has taken it.
        sync();
    });
    connect(&m_premium, &WebPremiumAI::changed, this, &PremiumSection::sync);
    connect(&m_premium.account(), &Account::tokenChanged, this, &PremiumSection::sync);
    sync();
}

QList<qint64> PremiumSection::dailyLimitOptions(const PremiumAPI::Status &status)
{
    const qint64 upper = std::max(status.maxDailyCapCredits, status.dailyCapCredits);
    QList<qint64> options;
    for (qint64 c : {qint64(1000), qint64(3000), qint64(5000), qint64(10000), status.maxDailyCapCredits, status.dailyCapCredits})
        if (c > 0 && c <= upper && !options.contains(c))
            options.append(c);
    std::sort(options.begin(), options.end());
    return options;
}

QString PremiumSection::optionLabel(qint64 credits)
{
    return QStringLiteral("%1 credits ($%2)").arg(credits).arg(double(credits) / 1000.0, 0, 'f', 2);
}

QString PremiumSection::packsText(const QList<PremiumAPI::Pack> &packs)
{
    QStringList parts;
    for (const PremiumAPI::Pack &pack : packs)
        parts.append(QStringLiteral("$%1 → %2").arg(double(pack.priceCents) / 100.0, 0, 'f', 2).arg(pack.credits));
    return parts.join(QStringLiteral(" · "));
}

void PremiumSection::sync()
{
    const bool signedIn = m_premium.account().token().has_value();
    m_signedOut->setVisible(!signedIn);
    m_rows->setVisible(signedIn);
    {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(m_premium.enabled());
    }
    const std::optional<PremiumAPI::Status> &status = m_premium.status();
    m_credits->setText(status ? QString::number(status->credits) : QStringLiteral("…"));
    m_limitRow->setVisible(status.has_value());
    m_spent->setVisible(status.has_value());
    m_closed->setVisible(status && !status->open);
    if (status) {
        const QSignalBlocker blocker(m_limit);
        m_limit->clear();
        for (qint64 option : dailyLimitOptions(*status))
            m_limit->addItem(optionLabel(option), option);
        m_limit->setCurrentIndex(m_limit->findData(status->dailyCapCredits));
        m_spent->setText(QString::number(status->spentTodayCredits) + QStringLiteral(" credits spent today."));
    }
    m_notice->setText(m_premium.notice().value_or(QString()));
    m_notice->setVisible(m_premium.notice().has_value());
    m_packs->setText(packsText(m_premium.packs()));
    m_packsRow->setVisible(!m_premium.packs().isEmpty());
}

void PremiumSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_premium.refresh();
}
