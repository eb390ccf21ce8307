#include "account/KeychainTokenStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

Q_LOGGING_CATEGORY(lcKeychain, "quillfield.keychain")

namespace {

struct Outcome
{
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QByteArray data;
};

// Runs `job` to its end or the wait, whichever comes first. The job deletes itself when it
// finishes, also after the wait gave up on it.
std::shared_ptr<Outcome> run(QKeychain::Job *job, std::chrono::milliseconds wait)
{
    auto outcome = std::make_shared<Outcome>();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome, guard](QKeychain::Job *finished) {
        outcome->done = true;
        outcome->error = finished->error();
        outcome->errorText = finished->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            outcome->data = read->binaryData();
        if (guard)
            guard->quit();
    });
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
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

std::optional<QString> KeychainTokenStore::load(const QString &service, const QString &account)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    const std::shared_ptr<Outcome> outcome = run(job, m_wait);
    if (!outcome->done) {
        tellOnce(QStringLiteral("The keyring didn't answer in time; starting signed out (%1).").arg(service));
        return std::nullopt;
    }
    if (outcome->error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome->error != QKeychain::NoError) {
        tellOnce(QStringLiteral("The keyring couldn't be read (%1): %2").arg(service, outcome->errorText));
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = utf8(outcome->data);
    if (utf8.hasError() || token.isEmpty()) {
        tellOnce(QStringLiteral("The keyring's sign-in item is empty or not text (%1); starting signed out.").arg(service));
        return std::nullopt;
    }
    return token;
}

bool KeychainTokenStore::save(const QString &service, const QString &account, const QString &token)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(token.toUtf8());
    const std::shared_ptr<Outcome> outcome = run(job, m_wait);
    if (!outcome->done || outcome->error != QKeychain::NoError) {
        tellOnce(QStringLiteral("The keyring didn't keep the sign-in (%1): %2")
                     .arg(service, outcome->done ? outcome->errorText : QStringLiteral("no answer in time")));
        return false;
    }
    return true;
}

void KeychainTokenStore::remove(const QString &service, const QString &account)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    const std::shared_ptr<Outcome> outcome = run(job, m_wait);
    if (outcome->done && outcome->error != QKeychain::NoError && outcome->error != QKeychain::EntryNotFound)
        tellOnce(QStringLiteral("The keyring couldn't delete the sign-in (%1): %2").arg(service, outcome->errorText));
}
