/*
 * Fetches the news feed and offers its unseen popups one at a time. start() fetches at once and
 * then in rounds; a good answer replaces the items and lets pickPopup choose one, which stays in
 * m_showing until markSeen stores its id and schedules the next pick. The seen ids live in the
 * settings store, so they outlast the process. Network, timers, store and account come in through
 * m_parts, and callbacks that may run late hold a QPointer in case the center is gone.
 */
#include "career/NewsCenter.h"

#include "engine/Account.h"
#include "engine/SettingsStore.h"
#include "engine/WebBase.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The range QDateTime can hold, in milliseconds; a number past it is held at its edge.
constexpr double maxMs = 8.64e15;

// Anything that is not a number counts as 0, which sorts the item ahead of those with a positive
// start time.
double boundedMs(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double ms = value.toDouble();
    // clamp would let NaN through, and a NaN in the comparison would break the ordering that the
    // sort in pickPopup relies on.
    if (std::isnan(ms))
        return 0;
    return std::clamp(ms, -maxMs, maxMs);
}

} // namespace

// Each part left empty gets its working default here, so the other methods use them without
// checking.
NewsCenter::NewsCenter(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    if (!m_parts.store)
        m_parts.store = &SettingsStore::instance();
    if (!m_parts.account)
        m_parts.account = &Account::premiumShared();
    m_parts.transport = WebTransport::orNetwork(std::move(m_parts.transport));
    if (!m_parts.base) {
        SettingsStore *store = m_parts.store;
        // The settings are read on each call, so a changed web base takes effect with the next
        // fetch.
        m_parts.base = [store] { return WebBase::fromSettings(*store); };
    }
    if (!m_parts.schedule) {
        m_parts.schedule = [](std::chrono::milliseconds delay, QObject *context, std::function<void()> work) {
            // With a context object the timer is dropped when that object is destroyed. The very
            // coarse type keeps time only to whole seconds.
            QTimer::singleShot(delay, Qt::VeryCoarseTimer, context, std::move(work));
        };
    }
}

NewsCenter &NewsCenter::shared()
{
    // The application object owns the center and deletes it. The QPointer then turns null, so a
    // later call makes a new one instead of returning a dangling reference.
    static QPointer<NewsCenter> center;
    if (!center)
        center = new NewsCenter(Parts(), QCoreApplication::instance());
    return *center;
}

QString NewsCenter::clientTag()
{
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("mac/") + (version.isEmpty() ? QStringLiteral("0") : version);
}

std::optional<QUrl> NewsCenter::httpsURL(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // QUrl lower-cases the scheme, so the spelling is checked on the text as written.
    const QString text = value.toString();
    if (!text.startsWith(QLatin1StringView("https://")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Only an id and a title that are strings are required. A body of another type becomes empty, and
// a refused link just leaves its member empty.
std::optional<NewsCenter::Item> NewsCenter::parseItem(const QJsonObject &o)
{
    const QJsonValue id = o.value(QLatin1StringView("id"));
    const QJsonValue title = o.value(QLatin1StringView("title"));
    if (!id.isString() || !title.isString())
        return std::nullopt;
    Item item;
    item.id = id.toString();
    item.title = title.toString();
    item.body = o.value(QLatin1StringView("body")).toString();
    item.imageURL = httpsURL(o.value(QLatin1StringView("imageUrl")));
    const QJsonValue button = o.value(QLatin1StringView("button"));
    if (button.isObject()) {
        const QJsonValue label = button.toObject().value(QLatin1StringView("label"));
        if (label.isString())
            item.buttonLabel = label.toString();
        item.buttonURL = httpsURL(button.toObject().value(QLatin1StringView("url")));
    }
    // Only the exact style "banner" makes an item no popup; a missing or unknown style counts as
    // one.
    item.popup = o.value(QLatin1StringView("style")) != QJsonValue(QStringLiteral("banner"));
    item.startsAtMs = boundedMs(o.value(QLatin1StringView("startsAtMs")));
    return item;
}

// Two kinds of bad element are treated differently: a list holding an item and the number 5 gives
// nothing, while a list holding an item and an empty object gives that one item.
QList<NewsCenter::Item> NewsCenter::parseItems(const QJsonValue &value)
{
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    // One element that is no object spoils the answer.
    if (std::any_of(array.begin(), array.end(), [](const QJsonValue &v) { return !v.isObject(); }))
        return {};
    QList<Item> items;
    for (const QJsonValue &v : array)
        if (std::optional<Item> item = parseItem(v.toObject()))
            items.append(*item);
    return items;
}

void NewsCenter::start()
{
    if (m_started)
        return;
    m_started = true;
    fetch();
    scheduleRound();
}

// Each round schedules the next, an hour after it began.
void NewsCenter::scheduleRound()
{
    const QPointer<NewsCenter> self(this);
    m_parts.schedule(refreshEvery, this, [self] {
        if (!self)
            return;
        // The next round is scheduled whatever comes of this fetch, so a failed request does not
        // end the chain.
        self->fetch();
        self->scheduleRound();
    });
}

void NewsCenter::fetch()
{
    WebRequest request;
    request.method = "GET";
    request.url = WebBase::join(m_parts.base(), QStringLiteral("api/news"));
    request.timeoutMs = 20'000;
    request.addHeader(WebBase::clientHeader, clientTag().toUtf8());
    // Without a token the request goes out all the same, just without the Authorization header.
    if (const std::optional<QString> token = m_parts.account->token())
        request.addHeader("Authorization", "Bearer " + token->toUtf8());
    const QPointer<NewsCenter> self(this);
    m_parts.transport(request, [self](const WebAnswer &answer) {
        // A failed request, and likewise a body that is not a JSON object, leaves the earlier
        // items standing. An object without a usable items list, however, empties them.
        if (!self || answer.error || answer.status != 200)
            return;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return;
        // Whichever answer arrives last is the feed.
        self->m_items = parseItems(document.object().value(QLatin1StringView("items")));
        // Sent after every accepted answer, even an unchanged one, and before a popup is picked,
        // so listeners see the new list first.
        emit self->itemsChanged();
        self->pickPopup();
    });
}

QStringList NewsCenter::seenIds() const
{
    return m_parts.store->stringListValue(QString::fromLatin1(seenKey));
}

// New ids go to the end and known ones keep their place, so the front holds the oldest. With three
// more than seenLimit, the first three are dropped.
void NewsCenter::saveSeen(const QStringList &ids)
{
    QStringList kept = seenIds();
    for (const QString &id : ids)
        if (!kept.contains(id))
            kept.append(id);
    if (kept.size() > seenLimit)
        kept = kept.mid(kept.size() - seenLimit);
    m_parts.store->setValue(QString::fromLatin1(seenKey), kept);
}

void NewsCenter::setShowing(const std::optional<Item> &item)
{
    if (m_showing == item)
        return;
    m_showing = item;
    emit showingChanged();
}

void NewsCenter::pickPopup()
{
    // A popup on show is never replaced, whether the call comes from a new answer or from the
    // delayed pick.
    if (m_showing)
        return;
    const QStringList seen = seenIds();
    QList<Item> candidates;
    for (const Item &item : std::as_const(m_items))
        if (item.popup && !seen.contains(item.id))
            candidates.append(item);
    // The earliest start comes first, and the stable sort keeps the feed's order among equal
    // starts.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Item &a, const Item &b) { return a.startsAtMs < b.startsAtMs; });
    if (!candidates.isEmpty())
        setShowing(candidates.first());
}

void NewsCenter::markSeen()
{
    // Saved before showing is cleared, so a listener that picks again at once no longer finds this
    // item among the unseen.
    if (m_showing)
        saveSeen({m_showing->id});
    setShowing(std::nullopt);
    const QPointer<NewsCenter> self(this);
    // If a fetch puts up a popup during the delay, this pick finds it showing and does nothing.
    m_parts.schedule(nextPopupAfter, this, [self] {
        if (self)
            self->pickPopup();
    });
}

// Covers banners as well as popups. A popup on show stays up until markSeen, but a pick already
// scheduled will find nothing new among these items.
void NewsCenter::markAllSeen()
{
    QStringList ids;
    for (const Item &item : std::as_const(m_items))
        ids.append(item.id);
    saveSeen(ids);
}
