#pragma once

#include "account/AccountAPI.h"
#include "engine/Profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <optional>

class Account;

// Copies the finished shifts of the career to the account, in batches of at most 200, marking
// the accepted ones sent. One upload at a time; a trigger during one is dropped (its shifts go
// with the next). Main thread only.
class CareerUploader : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype batchSize = 200;

    // Listens to `account`: each sign-in starts an upload. Both must outlive the uploader.
    CareerUploader(Account &account, Profile &profile, AccountAPI api, QObject *parent = nullptr);

    // Over the premium account and the shared profile, made on first use: install both first.
    static CareerUploader &shared();

    Account &account() const { return m_account; }
    Profile &profile() const { return m_profile; }
    bool sending() const { return m_sending; }
    std::optional<QDateTime> lastSent() const { return m_lastSent; }

    // Sends what is waiting.
    void upload();

    // One shift as the server takes it.
    static QJsonObject shiftJSON(const Profile::Shift &shift);

signals:
    void sendingChanged();
    void lastSentChanged();

private:
    void sendBatch(const QString &token, const QList<Profile::Shift> &waiting, qsizetype from);
    void setSending(bool sending);

    Account &m_account;
    Profile &m_profile;
    AccountAPI m_api;
    bool m_sending = false;
    std::optional<QDateTime> m_lastSent;
};
