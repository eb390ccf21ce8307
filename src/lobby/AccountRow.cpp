/*
 * Shows the sign-in state as a line of text over one flat button that signs in or out. The row
 * stores no sign-in state itself: a click acts on Account, and Account's change signals run
 * refresh, which reads the token, user and checking flag again.
 */
#include "lobby/AccountRow.h"

#include "theme/Theme.h"
#include "engine/Account.h"
#include "lobby/LobbyStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString AccountRow::title(bool hasToken, const std::optional<User> &user, bool checking)
{
    // The token is tested first, so a user is not named without one. `checking` shows only while a
    // token exists and its user is still unknown.
    if (!hasToken)
        return QStringLiteral("Watching the live network");
    if (user)
        return QStringLiteral("Signed in as ") + (user->displayName.isEmpty() ? user->username : user->displayName);
    if (checking)
        return QStringLiteral("Checking your sign-in…");
    return QStringLiteral("Signed in");
}

AccountRow::AccountRow(Account &account, QWidget *parent)
    : QWidget(parent)
    , m_account(account)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_title = Theme::label({}, Theme::systemFont(12, QFont::DemiBold), Theme::text, this);
    m_button = new QPushButton(this);
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_title);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Read at the moment of the click, so the one connection serves both labels.
        if (m_account.token()) {
            m_account.signOut();
            return;
        }
        // Cleared before the sheet is shown, so it doesn't open with an earlier notice.
        m_account.setNotice(std::nullopt);
        m_account.setSheetShown(true);
    });
    connect(&m_account, &Account::tokenChanged, this, &AccountRow::refresh);
    connect(&m_account, &Account::userChanged, this, &AccountRow::refresh);
    connect(&m_account, &Account::checkingChanged, this, &AccountRow::refresh);
    // The signals report only later changes, so the first texts are set here.
    refresh();
}

void AccountRow::refresh()
{
    const bool signedIn = m_account.token().has_value();
    const std::optional<Account::User> user = m_account.user();
    m_title->setText(title(signedIn, user ? std::optional<User>(User{user->username, user->displayName}) : std::nullopt,
                           m_account.checking()));
    m_button->setText(signedIn ? QStringLiteral("Sign out") : QStringLiteral("Sign in"));
    m_button->setFont(signedIn ? Theme::systemFont(12, QFont::Medium) : Theme::systemFont(13, QFont::DemiBold));
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                                .arg(Theme::css(signedIn ? Theme::textDim : Theme::accent)));
}
