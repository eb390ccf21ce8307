#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class Account;
class QLabel;
class QPushButton;

// The engine card's account line on the live network: who is signed in, and sign in or out.
class AccountRow : public QWidget
{
    Q_OBJECT
public:
    // What is known of the signed-in user.
    struct User
    {
        QString username;
        QString displayName;
    };
    static QString title(bool hasToken, const std::optional<User> &user, bool checking);

    explicit AccountRow(Account &account, QWidget *parent = nullptr);

    void refresh();
    QLabel *titleLabel() const { return m_title; }
    QPushButton *button() const { return m_button; }

private:
    Account &m_account;
    QLabel *m_title = nullptr;
    QPushButton *m_button = nullptr;
};
