#pragma once

// The private keyring of keyring-session.sh with its default collection locked, and a stand-in
// for the desktop's password prompter on the test's own session bus: it takes every unlock
// prompt and never answers, so a job that needs the keyring open waits as it would for a
// player who hasn't typed the password yet. Never on the user's bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

class LockedKeyring : public QDBusVirtualObject
{
public:
    LockedKeyring()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_ready = bus.registerVirtualObject(QStringLiteral("/org/gnome/keyring/Prompter"), this)
                  && bus.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
        bus.registerService(QStringLiteral("org.gnome.keyring.PrivatePrompter"));
        m_ready = m_ready && lock();
    }
    ~LockedKeyring() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
        bus.unregisterService(QStringLiteral("org.gnome.keyring.PrivatePrompter"));
        bus.unregisterObject(QStringLiteral("/org/gnome/keyring/Prompter"));
    }

    bool ready() const { return m_ready; }
    // The prompts put up so far.
    int prompts() const { return m_prompts; }

    // Locks the default collection (as a screen lock or the player in the keyring's manager).
    static bool lock()
    {
        const QString collection = defaultCollection();
        if (collection.isEmpty())
            return false;
        QDBusMessage call = secrets(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                                    QStringLiteral("Lock"));
        call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)});
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    }
    // Opens it with its password, as the player typing it somewhere else would.
    static bool unlock()
    {
        const QString collection = defaultCollection();
        const QByteArray password = qgetenv("QF_KEYRING_PASSWORD");
        if (collection.isEmpty() || password.isEmpty())
            return false;
        QDBusMessage open = secrets(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                                    QStringLiteral("OpenSession"));
        open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
        const QDBusMessage session = QDBusConnection::sessionBus().call(open);
        if (session.type() != QDBusMessage::ReplyMessage)
            return false;
        QDBusArgument secret;
        secret.beginStructure();
        secret << session.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << password
               << QStringLiteral("text/plain");
        secret.endStructure();
        QDBusMessage unlock = secrets(QStringLiteral("/org/freedesktop/secrets"),
                                      QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                      QStringLiteral("UnlockWithMasterPassword"));
        unlock << QVariant::fromValue(QDBusObjectPath(collection)) << QVariant::fromValue(secret);
        return QDBusConnection::sessionBus().call(unlock).type() == QDBusMessage::ReplyMessage;
    }

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.gnome.keyring.internal.Prompter\">"
                              "<method name=\"BeginPrompting\"><arg type=\"o\" direction=\"in\"/></method>"
                              "<method name=\"PerformPrompt\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
                              "<method name=\"StopPrompting\"><arg type=\"o\" direction=\"in\"/></method>"
                              "</interface>");
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Taken, and never followed by the "ready" call back: the prompt stays up.
        if (message.member() == QLatin1String("BeginPrompting"))
            ++m_prompts;
        connection.send(message.createReply());
        return true;
    }

private:
    static QDBusMessage secrets(const QString &path, const QString &interface, const QString &method)
    {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    }
    static QString defaultCollection()
    {
        QDBusMessage alias = secrets(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                                     QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(alias);
        const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        return reply.type() == QDBusMessage::ReplyMessage && path != QLatin1String("/") ? path : QString();
    }

    bool m_ready = false;
    int m_prompts = 0;
};
