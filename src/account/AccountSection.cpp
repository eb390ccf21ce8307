#include "account/AccountSection.h"

#include "account/SignInSheet.h"
#include "engine/Account.h"
#include "engine/Profile.h"
#include "theme/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef QF_SITE_URL
#define QF_SITE_URL "https://quillfield.app"
#endif

AccountSection::AccountSection(Account &account, Profile &profile, std::function<void(const QUrl &)> openURL,
                               QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_profile(profile)
    , m_openURL(std::move(openURL))
{
    setObjectName(QStringLiteral("accountSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_signedOutRows = new QWidget(this);
    auto *out = new QHBoxLayout(m_signedOutRows);
    out->setContentsMargins(0, 0, 0, 0);
    m_signIn = new QPushButton(QStringLiteral("Sign in or create an account"), m_signedOutRows);
    m_signIn->setAutoDefault(false);
    out->addWidget(m_signIn);
    out->addStretch();
    column->addWidget(m_signedOutRows);

    m_signedInRows = new QWidget(this);
    auto *grid = new QGridLayout(m_signedInRows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    m_whoLabel = Theme::label({}, Theme::font(14), Theme::text, m_signedInRows);
    m_whoValue = Theme::label({}, Theme::font(14), Theme::textDim, m_signedInRows);
    m_whoValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_career = Theme::label({}, Theme::font(14), Theme::textDim, m_signedInRows);
    m_career->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_whoLabel, 0, 0);
    grid->addWidget(m_whoValue, 0, 1);
    grid->addWidget(Theme::label(QStringLiteral("Career"), Theme::font(14), Theme::text, m_signedInRows), 1, 0);
    grid->addWidget(m_career, 1, 1);
    auto *buttons = new QHBoxLayout;
    m_manage = new QPushButton(QStringLiteral("Manage account…"), m_signedInRows);
    m_signOut = new QPushButton(QStringLiteral("Sign out"), m_signedInRows);
    m_manage->setAutoDefault(false);
    m_signOut->setAutoDefault(false);
    m_signOut->setStyleSheet(QStringLiteral("QPushButton { color: rgb(255, 107, 107); }"));
    buttons->addWidget(m_manage);
    buttons->addStretch();
    buttons->addWidget(m_signOut);
    grid->addLayout(buttons, 2, 0, 1, 2);
    column->addWidget(m_signedInRows);

    connect(m_signIn, &QPushButton::clicked, this, [this] {
        m_signingIn = true;
        syncSheet();
    });
    connect(m_manage, &QPushButton::clicked, this, [this] {
        if (const std::optional<QUrl> page = accountPage(siteAddress()); page && m_openURL)
            m_openURL(*page);
    });
    connect(m_signOut, &QPushButton::clicked, this, [this] { m_account.signOut(); });
    for (auto signal : {&Account::tokenChanged, &Account::userChanged, &Account::checkingChanged})
        connect(&m_account, signal, this, &AccountSection::sync);
    connect(&m_account, &Account::sheetShownChanged, this, &AccountSection::syncSheet);
    // A token read from the keyring after the section showed is checked as one read before.
    connect(&m_account, &Account::tokenChanged, this, [this] {
        if (isVisible() && m_account.token() && !m_account.user())
            m_account.refresh();
    }, Qt::QueuedConnection);
    connect(&m_profile, &Profile::changed, this, &AccountSection::sync);
    sync();
}

QString AccountSection::careerLine(qsizetype waiting)
{
    if (waiting == 0)
        return QStringLiteral("Up to date");
    if (waiting == 1)
        return QStringLiteral("1 shift to send");
    return QString::number(waiting) + QStringLiteral(" shifts to send");
}

QString AccountSection::siteAddress()
{
    return QStringLiteral(QF_SITE_URL);
}

std::optional<QUrl> AccountSection::accountPage(const QString &site)
{
    QString address = site;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    const QUrl url(address + QStringLiteral("/account/"), QUrl::StrictMode);
    // Only a web page of the site itself, never a local file or another scheme.
    if (!site.startsWith(QLatin1StringView("https://")) || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void AccountSection::sync()
{
    const bool signedIn = m_account.token().has_value();
    m_signedOutRows->setVisible(!signedIn);
    m_signedInRows->setVisible(signedIn);
    if (const std::optional<Account::User> user = m_account.user()) {
        m_whoLabel->setText(QStringLiteral("Signed in as"));
        m_whoValue->setText(!user->email.isEmpty() ? user->email
                            : !user->displayName.isEmpty() ? user->displayName
                                                           : user->username);
    } else {
        m_whoLabel->setText(QStringLiteral("Signed in"));
        m_whoValue->setText(m_account.checking() ? QStringLiteral("Checking…") : QString());
    }
    m_career->setText(careerLine(m_profile.unsentShifts().size()));
}

void AccountSection::syncSheet()
{
    const bool wanted = m_signingIn || m_account.sheetShown();
    if (!wanted || m_sheet || !isVisible())
        return;
    m_sheet = SignInSheet::present(m_account, window());
    connect(m_sheet, &QDialog::finished, this, [this] {
        m_signingIn = false;
        m_account.setSheetShown(false);
    });
}

void AccountSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_account.token() && !m_account.user())
        m_account.refresh();
    sync();
    // An expiry while the section was hidden opens the sheet now.
    QMetaObject::invokeMethod(this, &AccountSection::syncSheet, Qt::QueuedConnection);
}

SignInSheet *AccountSection::sheet() const
{
    return m_sheet;
}
