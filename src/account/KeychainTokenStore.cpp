#include "account/KeychainTokenStore.h"

#include <qt6keychain/keychain.h>

#include <QLoggingCategory>
#include <QSet>
#include <QStringDecoder>

#include <functional>

Q_LOGGING_CATEGORY(lcKeychain, "quillfield.keychain")

namespace {

// Starts `job`; `finished` runs once when it ends. The job deletes itself afterwards.
void start(QKeychain::Job *job, std::function<void(QKeychain::Job &)> finished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [finished = std::move(finished)](QKeychain::Job *done) { finished(*done); });
    job->start();
}

// Each distinct problem once per run: a missing secret service would otherwise say so at
// every read. Never the token.
void tellOnce(const QString &what)
{
    static QSet<QString> told;
    if (told.contains(what))
        return;
    told.insert(what);
    qCWarning(lcKeychain).noquote() << what;
}

} // namespace

void KeychainTokenStore::load(const QString &service, const QString &account, Loaded done)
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
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString token = utf8(static_cast<QKeychain::ReadPasswordJob &>(finished).binaryData());
        if (utf8.hasError() || token.isEmpty()) {
            tellOnce(QStringLiteral("The keyring's sign-in item is empty or not text (%1); starting signed out.").arg(service));
            return done(std::nullopt);
        }
        done(token);
    });
}

void KeychainTokenStore::save(const QString &service, const QString &account, const QString &token, Saved done)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(token.toUtf8());
    start(job, [service, done = std::move(done)](QKeychain::Job &finished) {
        if (finished.error() != QKeychain::NoError) {
            tellOnce(QStringLiteral("The keyring didn't keep the sign-in (%1): %2").arg(service, finished.errorString()));
            return done(false);
        }
        done(true);
    });
}

void KeychainTokenStore::remove(const QString &service, const QString &account, Removed done)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    start(job, [service, done = std::move(done)](QKeychain::Job &finished) {
        if (finished.error() != QKeychain::NoError && finished.error() != QKeychain::EntryNotFound)
            tellOnce(QStringLiteral("The keyring couldn't delete the sign-in (%1): %2").arg(service, finished.errorString()));
        done();
    });
}
