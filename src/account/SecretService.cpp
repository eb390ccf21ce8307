/*
 * Speaks to the desktop's secret service over D-Bus without blocking. An operation is a chain of
 * send() calls, where the callback for one reply makes the next call and the last one answers the
 * caller. Error replies reach the caller as no value, false or an empty list, except in
 * sessionRemove(), which counts them as answered. The chains share three things: the opened
 * session, the callers waiting for an unlock, and the path of the prompt now awaited. The
 * callbacks capture the object itself, which the shared instance allows by living until exit.
 */
#include "account/SecretService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QStringDecoder>

#include <memory>
#include <utility>

namespace {

const QString bus = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString sessionCollection = QStringLiteral("/org/freedesktop/secrets/collection/session");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
// The path the service gives for "nothing" (no prompt needed, no such collection).
const QString none = QStringLiteral("/");

using Attributes = QMap<QString, QString>;

// Our own items, apart from the keychain library's: only this program reads them.
Attributes attributes(const QString &service, const QString &account)
{
    // sessionWrite() stores these attributes and sessionItems() searches by them. If the two
    // differed, a kept token would no longer be found.
    return {{QStringLiteral("xdg:schema"), QStringLiteral("org.quillfield.PendingSignIn")},
            {QStringLiteral("service"), service},
            {QStringLiteral("account"), account}};
}

QDBusMessage method(const QString &path, const QString &interface, const QString &name)
{
    return QDBusMessage::createMethodCall(bus, path, interface, name);
}

bool failed(const QDBusMessage &reply)
{
    // Tests for a proper reply, so an invalid message counts as failed just like an error.
    return reply.type() != QDBusMessage::ReplyMessage;
}

} // namespace

SecretService::SecretService(QObject *parent)
    : QObject(parent)
{
    // Qt can put this map into a message only once its type is registered, so it is done before
    // the first call.
    qDBusRegisterMetaType<Attributes>();
}

SecretService &SecretService::shared()
{
    // Never destroyed: answers may still be on their way at exit.
    static auto *service = new SecretService;
    return *service;
}

void SecretService::send(const QDBusMessage &call, Answer answered)
{
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [watcher, answered = std::move(answered)](QDBusPendingCallWatcher *) {
                // The watcher is still emitting its signal here, so it is deleted later from the
                // event loop.
                watcher->deleteLater();
                answered(watcher->reply());
            });
}

// Takes two calls: the alias gives the path of the default collection, then its Locked property is
// read. Null means the state couldn't be learned, which callers must keep apart from false.
void SecretService::defaultLocked(std::function<void(std::optional<bool>)> done)
{
    QDBusMessage alias = method(servicePath, serviceInterface, QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    send(alias, [this, done = std::move(done)](const QDBusMessage &reply) {
        // value(0) on a reply without arguments gives an invalid variant, which ends up as an
        // empty path and so as null.
        const QString path = failed(reply) ? QString() : reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (path.isEmpty() || path == none)
            return done(std::nullopt);
        QDBusMessage get = method(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << collectionInterface << QStringLiteral("Locked");
        send(get, [done](const QDBusMessage &answer) {
            if (failed(answer))
                return done(std::nullopt);
            const QVariant locked = answer.arguments().value(0).value<QDBusVariant>().variant();
            // toBool() on an unexpected type could give false, which would read as open; such an
            // answer is reported as unknown instead.
            if (locked.typeId() != QMetaType::Bool)
                return done(std::nullopt);
            done(locked.toBool());
        });
    });
}

void SecretService::lockedItems(const QString &service, const QString &account,
                                std::function<void(std::optional<QList<QDBusObjectPath>>)> done)
{
    // The keychain library's attributes: the keychain account as "user", the service as "server".
    QDBusMessage search = method(servicePath, serviceInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(Attributes{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}});
    send(search, [done = std::move(done)](const QDBusMessage &reply) {
        if (failed(reply))
            return done(std::nullopt);
        // The service answers with two lists, the open items first and the locked ones second.
        const auto open = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(1));
        // One open match is enough to read from, so no unlock is asked for: one open and two
        // locked give an empty list, while none open and two locked give both.
        done(open.isEmpty() ? locked : QList<QDBusObjectPath>());
    });
}

void SecretService::unlock(const QList<QDBusObjectPath> &items, std::function<void(bool)> done)
{
    // Callers that arrive during an unlock join it and get its result, so one prompt serves them
    // all. The request names the first caller's items.
    m_unlockWaiters.append(std::move(done));
    if (m_unlockWaiters.size() > 1)
        return; // the prompt is on its way or up
    QDBusMessage unlock = method(servicePath, serviceInterface, QStringLiteral("Unlock"));
    unlock << QVariant::fromValue(items);
    send(unlock, [this](const QDBusMessage &reply) {
        if (failed(reply))
            return unlocked(false);
        const QString prompt = reply.arguments().value(1).value<QDBusObjectPath>().path();
        // With no prompt to show, the first argument lists what was opened at once; an empty list
        // there means nothing was.
        if (prompt.isEmpty() || prompt == none)
            return unlocked(!reply.arguments().value(0).value<QList<QDBusObjectPath>>().isEmpty());
        // The path is stored and the signal connected before the prompt is shown, as a quick
        // answer could otherwise be missed.
        m_prompt = prompt;
        QDBusConnection::sessionBus().connect(bus, prompt, promptInterface, QStringLiteral("Completed"), this,
                                              SLOT(promptCompleted(bool, QDBusVariant)));
        QDBusMessage show = method(prompt, promptInterface, QStringLiteral("Prompt"));
        show << QString(); // no parent window to name
        send(show, [this, prompt](const QDBusMessage &shown) {
            // If the prompt can't be shown, no Completed signal can be counted on, so it is
            // treated as dismissed. The path comparison keeps a late failure from ending a prompt
            // that is already finished or a newer one.
            if (failed(shown) && m_prompt == prompt)
                promptCompleted(true, QDBusVariant());
        });
    });
}

void SecretService::promptCompleted(bool dismissed, const QDBusVariant &)
{
    // An empty path means no prompt is awaited, so a second completion is ignored and can't answer
    // callers of a later unlock.
    if (m_prompt.isEmpty())
        return;
    QDBusConnection::sessionBus().disconnect(bus, m_prompt, promptInterface, QStringLiteral("Completed"), this,
                                             SLOT(promptCompleted(bool, QDBusVariant)));
    m_prompt.clear();
    unlocked(!dismissed);
}

void SecretService::unlocked(bool open)
{
    // The list is emptied before the callbacks run. A waiter that calls unlock() again then finds
    // it empty and sends a new request, instead of joining one that is already over.
    const QList<std::function<void(bool)>> waiters = std::exchange(m_unlockWaiters, {});
    for (const std::function<void(bool)> &waiter : waiters)
        waiter(open);
}

void SecretService::withSession(std::function<void(std::optional<QDBusObjectPath>)> done)
{
    // A known session is handed over at once, inside this call; otherwise `done` runs when the
    // reply arrives. Callers must cope with both orders.
    if (m_session)
        return done(m_session);
    // The token crosses the user's own session bus as it is; it is stored in the keyring's
    // memory only.
    QDBusMessage open = method(servicePath, serviceInterface, QStringLiteral("OpenSession"));
    // The plain method needs no key exchange, so its input is just an empty string, wrapped in a
    // variant as the call requires.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    send(open, [this, done = std::move(done)](const QDBusMessage &reply) {
        if (failed(reply))
            return done(std::nullopt);
        // The first argument is the method's output; the session path is the second. A failure
        // isn't stored, so the next caller tries again.
        m_session = reply.arguments().value(1).value<QDBusObjectPath>();
        done(m_session);
    });
}

void SecretService::sessionItems(const QString &service, const QString &account,
                                 std::function<void(const QList<QDBusObjectPath> &)> done)
{
    // A search on a collection returns one list, unlike the search on the service in
    // lockedItems(). If the session collection doesn't exist, the error reads as no items.
    QDBusMessage search = method(sessionCollection, collectionInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes(service, account));
    send(search, [done = std::move(done)](const QDBusMessage &reply) {
        done(failed(reply) ? QList<QDBusObjectPath>() : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)));
    });
}

void SecretService::sessionRead(const QString &service, const QString &account,
                                std::function<void(std::optional<QString>)> done)
{
    sessionItems(service, account, [this, done = std::move(done)](const QList<QDBusObjectPath> &items) {
        // Checked before a session is opened, so a read with nothing kept costs just the search.
        if (items.isEmpty())
            return done(std::nullopt);
        const QDBusObjectPath item = items.first();
        withSession([this, item, done](const std::optional<QDBusObjectPath> &session) {
            if (!session)
                return done(std::nullopt);
            QDBusMessage get = method(item.path(), itemInterface, QStringLiteral("GetSecret"));
            get << QVariant::fromValue(*session);
            send(get, [done](const QDBusMessage &reply) {
                if (failed(reply))
                    return done(std::nullopt);
                const QDBusArgument secret = reply.arguments().value(0).value<QDBusArgument>();
                QDBusObjectPath from;
                QByteArray parameters;
                QByteArray value;
                QString contentType;
                // The fields are read in the order they are sent: session, parameters, value,
                // content type. sessionWrite() builds the same structure, so the order has to
                // match in both.
                secret.beginStructure();
                secret >> from >> parameters >> value >> contentType;
                secret.endStructure();
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString token = utf8(value);
                // A value that is empty or not valid UTF-8 counts as no token kept.
                if (utf8.hasError() || token.isEmpty())
                    return done(std::nullopt);
                done(token);
            });
        });
    });
}

void SecretService::sessionWrite(const QString &service, const QString &account, const QString &token,
                                 std::function<void(bool)> done)
{
    withSession([this, service, account, token, done = std::move(done)](const std::optional<QDBusObjectPath> &session) {
        if (!session)
            return done(false);
        QVariantMap properties;
        properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"),
                          QStringLiteral("Quillfield sign-in (%1) until the keyring opens").arg(account));
        properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                          QVariant::fromValue(attributes(service, account)));
        QDBusArgument secret;
        secret.beginStructure();
        // The parameters stay empty because a plain session has no encryption settings to pass
        // along.
        secret << *session << QByteArray() << token.toUtf8() << QStringLiteral("text/plain; charset=utf8");
        secret.endStructure();
        QDBusMessage create = method(sessionCollection, collectionInterface, QStringLiteral("CreateItem"));
        // The final true replaces an item with the same attributes, so saving twice leaves one
        // copy with the newer token.
        create << properties << QVariant::fromValue(secret) << true;
        send(create, [done](const QDBusMessage &reply) {
            // The session collection never asks: an item made behind a prompt isn't made yet.
            done(!failed(reply) && reply.arguments().value(1).value<QDBusObjectPath>().path() == none);
        });
    });
}

void SecretService::sessionRemove(const QString &service, const QString &account, std::function<void()> done)
{
    sessionItems(service, account, [this, done = std::move(done)](const QList<QDBusObjectPath> &items) {
        // With no items there is no reply to count down, so `done` has to be called here.
        if (items.isEmpty())
            return done();
        // The replies arrive after this function has returned, so the count is shared among their
        // callbacks. With two items it goes from 2 to 1 to 0, and the last reply calls `done`.
        // Failed deletes count as well, so the caller gets its answer either way.
        auto left = std::make_shared<qsizetype>(items.size());
        for (const QDBusObjectPath &item : items)
            send(method(item.path(), itemInterface, QStringLiteral("Delete")), [left, done](const QDBusMessage &) {
                if (--*left == 0)
                    done();
            });
    });
}
