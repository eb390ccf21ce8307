#pragma once

#include "account/AuthAPI.h"

#include <QDialog>
#include <QPointer>

class Account;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The sheet that signs an account in: a six-digit code by e-mail, or a name and password.
// A request started here finishes even after the sheet closed: a late success still signs the
// account in, and nothing of the sheet is touched once it is gone.
class SignInSheet : public QDialog
{
    Q_OBJECT
public:
    enum class Step { email, code, password };

    SignInSheet(Account &account, AuthAPI api, QWidget *parent = nullptr);
    // With the account's own client.
    explicit SignInSheet(Account &account, QWidget *parent = nullptr);

    // The account's open sheet, or a new one over `window` (deleted when it closes): however
    // many views ask for it, an account shows one sheet.
    static SignInSheet *present(Account &account, QWidget *window);
    static SignInSheet *openFor(const Account &account);

    Step step() const { return m_step; }
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }

    QLineEdit *emailField() const { return m_email; }
    QLineEdit *codeField() const { return m_code; }
    QLineEdit *identifierField() const { return m_identifier; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *noticeBanner() const { return m_notice; }
    QLabel *errorBanner() const { return m_errorBanner; }
    // "Sign in with a password instead", "Send a new code", "Use a different email",
    // "Email me a code instead".
    QPushButton *link(const QString &text) const;

    void sendCode();
    void verifyCode();
    void signInWithPassword();
    void showStep(Step step);

    // Escape and the title bar's close do nothing while a request runs.
    void reject() override;

    static QString subtitle(Step step, bool premium, const QString &email);

private:
    void codeEdited();
    void setBusy(bool busy);
    void restoreFocus();
    // A sign-in's answer: signs the account in even when the sheet closed meanwhile; a failure shows on a
    // sheet still open, after `onFailure` (may be null).
    static void settle(const QPointer<SignInSheet> &self, const QPointer<Account> &account,
                       const std::expected<AuthAPI::Session, AuthAPI::Failure> &result, void (*onFailure)(SignInSheet &));
    void setError(const std::optional<QString> &error);
    void sync();
    bool stepReady() const;

    QPointer<Account> m_account;
    AuthAPI m_api;
    Step m_step = Step::email;
    bool m_busy = false;
    std::optional<QString> m_error;
    // The field that had the focus when a request started: the fields are disabled while it
    // runs, which moves the focus away; a failure gives it back.
    QPointer<QWidget> m_focusBefore;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_errorBanner = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_primary = nullptr;
    QWidget *m_emailForm = nullptr;
    QWidget *m_codeForm = nullptr;
    QWidget *m_passwordForm = nullptr;
    QWidget *m_emailLinks = nullptr;
    QWidget *m_codeLinks = nullptr;
    QWidget *m_passwordLinks = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_identifier = nullptr;
    QLineEdit *m_password = nullptr;
    QList<QPushButton *> m_links;
};
