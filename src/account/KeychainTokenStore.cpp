/*
 * Routes sign-in tokens between the keyring's default collection and its session collection,
 * depending on whether the default one is locked. The store's methods first ask SecretService
 * about the state, then either start a keychain job or note the change in pending(). load() looks
 * for a session copy first, then for locked items to unlock, and last reads through the keychain
 * library. Once the collection is open, landPending() turns the noted changes into jobs; a save or
 * removal that goes straight through drops the older note for its item.
 */
#include "account/KeychainTokenStore.h"

#include "account/SecretService.h"

#include <qt6keychain/keychain.h>

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QStringDecoder>

#include <functional>
#include <optional>
#include <utility>

Q_LOGGING_CATEGORY(lcKeychain, "quillfield.keychain")

namespace {

// Starts `job`; `finished` runs once when it ends. The job deletes itself afterwards.
void start(QKeychain::Job *job, std::function<void(QKeychain::Job &)> finished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Connected before start(), so the end of the job can't be missed.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [finished = std::move(finished)](QKeychain::Job *done) { finished(*done); });
    job->start();
}

// Each distinct problem once per run: a missing secret service would otherwise say so at
// every read. Never the token.
void tellOnce(const QString &what)
{
    // The whole text is the key, so the same failure for another service or with another error
    // string is still logged.
    static QSet<QString> told;
    if (told.contains(what))
        return;
    told.insert(what);
    qCWarning(lcKeychain).noquote() << what;
}

// Changes made while the default collection was locked, to write there once it opens: the
// token kept in the session collection, or none for a sign-out. By keychain service and account.
using Item = std::pair<QString, QString>;
// An absent key means nothing waits, a null value means delete, and a string means write.
// Inserting replaces the earlier entry, so the last change to an item wins: a sign-in followed by
// a sign-out leaves just the delete.
QHash<Item, std::optional<QString>> &pending()
{
    static QHash<Item, std::optional<QString>> changes;
    return changes;
}

// A missing item is an ordinary signed-out start and isn't logged. The other failures are, but the
// caller gets the same null for all of them.
void keychainRead(const QString &service, const QString &account, TokenStore::Loaded done)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    start(job, [service, done = std::move(done)](QKeychain::Job &finished) {
        if (finished.error() == QKeychain::EntryNotFound)
            return done(std::nullopt);
        if (finished.error() != QKeychain::NoError) {
            tellOnce(QStringLiteral("The keyring couldn't be read (%1): %2").arg(service, finished.errorString()));
            return done(std::nullopt);
        }
        // Stateless makes a sequence cut off at the end count as an error. The decoding happens on
        // assignment to the QString, so hasError() has to be read after it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString token = utf8(static_cast<QKeychain::ReadPasswordJob &>(finished).binaryData());
        if (utf8.hasError() || token.isEmpty()) {
            tellOnce(QStringLiteral("The keyring's sign-in item is empty or not text (%1); starting signed out.").arg(service));
            return done(std::nullopt);
        }
        done(token);
    });
}

// The session copy is removed only after the write succeeded; a failed write leaves it for the
// next load() to find. The removal reports no result, so the answer is then true however it went.
void keychainWrite(const QString &service, const QString &account, const QString &token, TokenStore::Saved done)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(token.toUtf8());
    start(job, [service, account, done = std::move(done)](QKeychain::Job &finished) {
        if (finished.error() != QKeychain::NoError) {
            tellOnce(QStringLiteral("The keyring didn't keep the sign-in (%1): %2").arg(service, finished.errorString()));
            return done(false);
        }
        // A copy kept while the keyring was locked is older.
        SecretService::shared().sessionRemove(service, account, [done] { done(true); });
    });
}

void keychainDelete(const QString &service, const QString &account, TokenStore::Removed done)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    start(job, [service, done = std::move(done)](QKeychain::Job &finished) {
        // An item that is already gone counts as deleted, so removing twice succeeds both times.
        if (finished.error() != QKeychain::NoError && finished.error() != QKeychain::EntryNotFound) {
            tellOnce(QStringLiteral("The keyring couldn't delete the sign-in (%1): %2").arg(service, finished.errorString()));
            return done(false);
        }
        done(true);
    });
}

// The default collection is open: what waited for it goes there now, in the library's queue
// ahead of any later job.
void landPending()
{
    // The map is emptied before the jobs start, so a change noted meanwhile goes into a fresh map
    // and no entry is landed twice.
    const QHash<Item, std::optional<QString>> changes = std::exchange(pending(), {});
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        const auto &[service, account] = change.key();
        if (change.value())
            keychainWrite(service, account, *change.value(), [](bool) {});
        else
            keychainDelete(service, account, [](bool) {});
    }
}

} // namespace

void KeychainTokenStore::load(const QString &service, const QString &account, Loaded done)
{
    SecretService &secrets = SecretService::shared();
    // The session copy is looked for first: while it exists, the default collection may still hold
    // an older token.
    secrets.sessionRead(service, account, [&secrets, service, account, done = std::move(done)](const std::optional<QString> &kept) {
        if (kept) {
            // A sign-in made while the keyring was locked: it is the newer one.
            done(kept);
            // The caller already has its answer; this only moves the copy on. If the collection is
            // open or its state is unknown, it is written now, otherwise it waits in pending().
            secrets.defaultLocked([service, account, token = *kept](std::optional<bool> locked) {
                pending().insert({service, account}, token);
                if (locked != true)
                    landPending();
            });
            return;
        }
        secrets.lockedItems(service, account, [&secrets, service, account, done](const auto &locked) {
            // Null means the search failed, and empty means there is nothing to unlock. Both go to
            // the plain read, with no prompt.
            if (!locked || locked->isEmpty())
                return keychainRead(service, account, done);
            secrets.unlock(*locked, [service, account, done](bool open) {
                if (!open) {
                    tellOnce(QStringLiteral("The keyring stayed locked; starting signed out."));
                    return done(std::nullopt);
                }
                // Must come before the read: a sign-in or sign-out made while the prompt was up is
                // then queued first, and the read sees its result instead of the old token.
                landPending();
                keychainRead(service, account, done);
            });
        });
    });
}

void KeychainTokenStore::save(const QString &service, const QString &account, const QString &token, Saved done)
{
    SecretService &secrets = SecretService::shared();
    secrets.defaultLocked([&secrets, service, account, token, done = std::move(done)](std::optional<bool> locked) {
        if (locked != true) {
            // An older waiting change would otherwise land later and overwrite this token: with A
            // waiting and B saved now, A would come back.
            pending().remove({service, account});
            return keychainWrite(service, account, token, done);
        }
        secrets.sessionWrite(service, account, token, [service, account, token, done](bool kept) {
            if (!kept) {
                // A keyring without a session collection: the library's write waits for the
                // unlock, as nothing else can.
                tellOnce(QStringLiteral("The keyring is locked and has no place for the sign-in meanwhile (%1).").arg(service));
                pending().remove({service, account});
                return keychainWrite(service, account, token, done);
            }
            // True here means the token is in the session collection; the write to the default one
            // is still to come.
            pending().insert({service, account}, token);
            done(true);
        });
    });
}

void KeychainTokenStore::remove(const QString &service, const QString &account, Removed done)
{
    SecretService &secrets = SecretService::shared();
    // The session copy goes first, as load() prefers it and would sign the player in again from a
    // leftover.
    secrets.sessionRemove(service, account, [&secrets, service, account, done = std::move(done)] {
        secrets.defaultLocked([service, account, done](std::optional<bool> locked) {
            if (locked == true) {
                // Replaces a token that was waiting for this item, so the unlock deletes instead
                // of writing.
                pending().insert({service, account}, std::nullopt);
                return done(false);
            }
            pending().remove({service, account});
            keychainDelete(service, account, done);
        });
    });
}
