#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class Account;
class Profile;
class QLabel;
class QPushButton;
class SignInSheet;

// The Settings account rows: who is signed in to the premium account, how many shifts wait to
// be sent, sign in, the account page and sign-out. Presents the sign-in sheet while the player
// asked for it or the account wants it, and only while the section is on screen.
class AccountSection : public QWidget
{
    Q_OBJECT
public:
    AccountSection(Account &account, Profile &profile, std::function<void(const QUrl &)> openURL,
                   QWidget *parent = nullptr);

    static QString careerLine(qsizetype waiting);
    // What follows the account, as the sign-in sheet and Settings both say it.
    static QString scoreFollows()
    {
        return QStringLiteral("Each shift's score is copied to your account, so your rating follows you to the web "
                              "game; the games themselves stay on this computer.");
    }
    // The site's account page: the site's address and "/account/"; none unless https.
    static std::optional<QUrl> accountPage(const QString &siteAddress);
    static QString siteAddress();

    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *manageButton() const { return m_manage; }
    QPushButton *signOutButton() const { return m_signOut; }
    QLabel *whoLabel() const { return m_whoLabel; }
    QLabel *whoValue() const { return m_whoValue; }
    QLabel *careerValue() const { return m_career; }
    SignInSheet *sheet() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void syncSheet();

    Account &m_account;
    Profile &m_profile;
    std::function<void(const QUrl &)> m_openURL;
    bool m_signingIn = false;
    QPointer<SignInSheet> m_sheet;
    QWidget *m_signedOutRows = nullptr;
    QWidget *m_signedInRows = nullptr;
    QPushButton *m_signIn = nullptr;
    QPushButton *m_manage = nullptr;
    QPushButton *m_signOut = nullptr;
    QLabel *m_whoLabel = nullptr;
    QLabel *m_whoValue = nullptr;
    QLabel *m_career = nullptr;
};
