/*
 * Uploads finished shifts one batch at a time. An account change with a token present queues
 * upload(), which takes a snapshot of the unsent shifts and starts sendBatch(). That method posts
 * one slice, waits for the answer, marks the accepted shifts in the profile and calls itself for
 * the next slice, so requests never overlap. m_sending stays up for the whole chain, and the token
 * read at its start serves every batch.
 */
#include "account/CareerUploader.h"

#include "engine/Account.h"
#include "engine/WebBase.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cmath>
#include <limits>

namespace {

// Converting a double outside the qint64 range is undefined in C++, so the range is settled before
// the cast. What remains is cut toward zero: 1.9 becomes 1.
qint64 saturated(double value)
{
    // NaN compares false with everything, so it would slip past both range checks below and reach
    // the cast.
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or past it saturates.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

} // namespace

CareerUploader::CareerUploader(Account &account, Profile &profile, AccountAPI api, QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_profile(profile)
    , m_api(std::move(api))
{
    // The account keeps this listener, so it holds a guarded pointer: a notification after the
    // uploader is gone does nothing.
    const QPointer<CareerUploader> self(this);
    m_account.addListener([self] {
        if (!self || !self->m_account.token())
            return;
        // Queued, so the upload runs from the event loop and not inside the account's
        // notification.
        QMetaObject::invokeMethod(self, &CareerUploader::upload, Qt::QueuedConnection);
    });
}

CareerUploader &CareerUploader::shared()
{
    // The application object owns the uploader. When it deletes it, the guarded pointer reads null
    // instead of dangling.
    static QPointer<CareerUploader> uploader;
    if (!uploader) {
        Account &premium = Account::premiumShared();
        uploader = new CareerUploader(premium, Profile::shared(), AccountAPI(WebBase::httpBase(premium.base())),
                                      QCoreApplication::instance());
    }
    return *uploader;
}

QJsonObject CareerUploader::shiftJSON(const Profile::Shift &shift)
{
    QJsonObject breakdown;
    bool stored = false;
    if (shift.breakdown) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(shift.breakdown->toUtf8(), &error);
        // Text that doesn't parse, or parses to something other than an object, leaves `stored`
        // false and the breakdown is built from the counts instead.
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            breakdown = document.object();
            stored = true;
            if (!breakdown.contains(QLatin1StringView("role")))
                breakdown.insert(QStringLiteral("role"), QStringLiteral("atc"));
        }
    }
    if (!stored) {
        const Profile::Counts &c = shift.counts;
        const double endedSec = double(shift.ended.toMSecsSinceEpoch()) / 1000.0;
        // The start is worked back from the end: ended at 1700000000000 ms after 600 s gives
        // 1699999400000. Points land on one side only, so -5 gives positivePoints 0 and
        // negativePoints -5.
        breakdown = QJsonObject{
            {QStringLiteral("role"), QStringLiteral("atc")},
            {QStringLiteral("totalPoints"), shift.points},
            {QStringLiteral("positivePoints"), shift.points > 0 ? shift.points : 0},
            {QStringLiteral("negativePoints"), shift.points < 0 ? shift.points : 0},
            {QStringLiteral("startedAtMs"), saturated((endedSec - shift.durationSec) * 1000.0)},
            {QStringLiteral("positionId"), QString()},
            {QStringLiteral("positionLabel"), shift.positionLabel},
            {QStringLiteral("counts"),
             QJsonObject{{QStringLiteral("handoffsOnTime"), c.handoffsOnTime},
                         {QStringLiteral("lateHandoffs"), c.lateHandoffs},
                         {QStringLiteral("landingsWorked"), c.landingsWorked},
                         {QStringLiteral("takeoffsWorked"), c.takeoffsWorked},
                         {QStringLiteral("staBonuses"), c.staBonuses},
                         {QStringLiteral("separationLosses"), c.separationLosses},
                         {QStringLiteral("msawAlerts"), c.msawAlerts},
                         {QStringLiteral("goArounds"), c.goArounds},
                         {QStringLiteral("clearancesComplied"), 0},
                         {QStringLiteral("violations"), 0}}},
            {QStringLiteral("recentEvents"), QJsonArray()},
        };
    }
    // The id is written in lower case without braces. sendBatch() looks for the same spelling in
    // the answer, so the two must change together.
    return QJsonObject{
        {QStringLiteral("id"), shift.id.toString(QUuid::WithoutBraces).toLower()},
        {QStringLiteral("ended"), shift.ended.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("positionLabel"), shift.positionLabel},
        {QStringLiteral("durationSec"), shift.durationSec},
        {QStringLiteral("breakdown"), breakdown},
    };
}

void CareerUploader::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    emit sendingChanged();
}

void CareerUploader::upload()
{
    if (m_sending)
        return;
    // Read again, as the token may have gone between the listener's check and this queued call.
    const std::optional<QString> token = m_account.token();
    if (!token)
        return;
    // A shift that finishes during the run isn't in this list and waits for a later upload.
    const QList<Profile::Shift> waiting = m_profile.unsentShifts();
    if (waiting.isEmpty())
        return;
    setSending(true);
    sendBatch(*token, waiting, 0);
}

void CareerUploader::sendBatch(const QString &token, const QList<Profile::Shift> &waiting, qsizetype from)
{
    // With 450 waiting, `from` takes 0, 200 and 400; at 600 the chain ends here.
    if (from >= waiting.size()) {
        setSending(false);
        return;
    }
    const QList<Profile::Shift> batch = waiting.mid(from, batchSize);
    QJsonArray records;
    for (const Profile::Shift &shift : batch)
        records.append(shiftJSON(shift));
    const QPointer<CareerUploader> self(this);
    m_api.postCareer(token, records, [self, token, waiting, batch, from](const std::expected<QSet<QString>, AccountAPI::Failure> &answer) {
        if (!self)
            return;
        if (!answer) {
            // Only while the account still holds this run's token: a 401 for a token the
            // player has since replaced says nothing about the new one.
            if (answer.error().kind == AccountAPI::Failure::Kind::signedOut)
                self->m_account.expireToken(token);
            self->setSending(false);
            return;
        }
        // Shifts the server didn't name stay unsent, yet the chain moves on past them; a later
        // upload offers them again.
        QSet<QUuid> accepted;
        for (const Profile::Shift &shift : batch)
            if (answer->contains(shift.id.toString(QUuid::WithoutBraces).toLower()))
                accepted.insert(shift.id);
        // Marked before the next batch goes out, so a later failure doesn't undo what was already
        // accepted.
        self->m_profile.markSent(accepted);
        self->m_lastSent = QDateTime::currentDateTimeUtc();
        emit self->lastSentChanged();
        self->sendBatch(token, waiting, from + batchSize);
    });
}
