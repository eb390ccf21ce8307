#pragma once

#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusMessage;
class QDBusVariant;

// The desktop's Secret Service asked over D-Bus directly, for what the keychain library can't
// do: its jobs run one at a time, so a read held at a locked keyring's unlock prompt would
// hold every write behind it. Here a locked item is found and its collection opened with a
// prompt of our own, outside the library's queue, and a change can wait in the session
// collection: the keyring keeps it in memory only, never locked, until the player logs out.
// Main thread only; every call answers through its callback, once.
class SecretService : public QObject
{
    Q_OBJECT
public:
    explicit SecretService(QObject *parent = nullptr);
    // The process's one, for the keyring is the process's.
    static SecretService &shared();

    // Whether the default collection is locked; none when no Secret Service or no default
    // collection answers (the keychain library then does what it can).
    void defaultLocked(std::function<void(std::optional<bool>)> done);
    // The keychain library's items for a keychain service and account when only locked
    // collections hold them; empty when one can be read without a prompt, or there is none;
    // none when the service can't say.
    void lockedItems(const QString &service, const QString &account,
                     std::function<void(std::optional<QList<QDBusObjectPath>>)> done);
    // Opens the collections of `items`, prompting the player; true once they are open. Calls
    // made while the prompt is up wait for the same prompt.
    void unlock(const QList<QDBusObjectPath> &items, std::function<void(bool)> done);

    // The session collection's item for a keychain service and account.
    void sessionRead(const QString &service, const QString &account, std::function<void(std::optional<QString>)> done);
    void sessionWrite(const QString &service, const QString &account, const QString &token, std::function<void(bool)> done);
    void sessionRemove(const QString &service, const QString &account, std::function<void()> done);

private slots:
    void promptCompleted(bool dismissed, const QDBusVariant &result);

private:
    using Answer = std::function<void(const QDBusMessage &reply)>;
    // Sends `call`; `answered` gets the reply, or the error message.
    void send(const QDBusMessage &call, Answer answered);
    // A transfer session for secrets, opened once.
    void withSession(std::function<void(std::optional<QDBusObjectPath>)> done);
    void sessionItems(const QString &service, const QString &account,
                      std::function<void(const QList<QDBusObjectPath> &)> done);
    void unlocked(bool open);

    std::optional<QDBusObjectPath> m_session;
    // The unlock prompt up now, and who waits for it.
    QString m_prompt;
    QList<std::function<void(bool)>> m_unlockWaiters;
};
