/*
 * Pulls chart lists and overlays from the core and drops answers that no longer fit. Each update
 * compares a key of the airfields, and one of ticks, selection and approach, with the last one
 * asked, and sends a request only when something is due. Two guards recognise stale answers, and a
 * flight marker allows one overlay request at a time. Setters for ticks and approach only clear
 * the overlay key; the next update does the asking.
 */
#include "engine/ChartsModel.h"

#include "engine/CoreRuntime.h"
#include "protocol/JsonText.h"
#include "protocol/StrictJson.h"

#include <algorithm>

namespace {

QByteArray bytesOf(const CoreAnswer &answer)
{
    // An answer without a value becomes empty bytes, so a failed call takes the same path as
    // undecodable JSON.
    return answer ? answer->toUtf8() : QByteArray();
}

} // namespace

std::expected<ChartsModel::ListData, QString> ChartsModel::ListData::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        ListData d;
        d.colors = r.stringMap(o, QLatin1StringView("colors"));
        d.charts = r.objects(o, QLatin1StringView("charts"), ChartItem::read);
        return d;
    });
}

ChartsModel::ChartsModel(QObject *parent) : QObject(parent), m_now([] { return 0.0; }) {}

void ChartsModel::setOn(const QSet<QString> &ids)
{
    // Keys built in update() contain at least two bars, so an empty key never matches and forces a
    // new request. It is cleared before the equality test so that rewriting the same ticks counts
    // too.
    setOverlaysKey(QString());
    if (m_on == ids)
        return;
    m_on = ids;
    emit onChanged();
}

void ChartsModel::toggle(const QString &id)
{
    QSet<QString> ids = m_on;
    // remove() returns false when the id was not ticked, and only then is it inserted.
    if (!ids.remove(id))
        ids.insert(id);
    setOn(ids);
}

void ChartsModel::setLookingAt(const std::optional<Approach> &approach)
{
    setOverlaysKey(QString());
    m_lookingAt = approach;
    emit lookingAtChanged();
}

QString ChartsModel::lookingAtText(const std::optional<Approach> &approach)
{
    if (!approach)
        return QStringLiteral("null");
    return jsonText(QJsonObject{{QStringLiteral("runway"), approach->runway}, {QStringLiteral("type"), approach->type}});
}

// The overlay flight is not ended here: a request still running holds back the next one until it
// is answered or given up on, though its result is dropped.
void ChartsModel::reset()
{
    setList({});
    setOn({});
    setOverlays({});
    setFieldsKey(QString());
    setLookingAt(std::nullopt);
    m_selected.clear();
    // Answers still out belong to the position given back.
    m_listGuard.invalidate();
    m_overlayGuard.invalidate();
}

void ChartsModel::update(CoreRuntime &core, const QStringList &fields, const QString &selected, qint64 second)
{
    m_selected = selected;

    // Sorted so that order does not matter: "B, A" and "A, B" both give "A,B" and cause no second
    // request.
    QStringList sorted = fields;
    sorted.sort();
    const QString key = sorted.join(QLatin1Char(','));
    if (key != m_fieldsKey) {
        setFieldsKey(key);
        // An overlay answer still out was asked for the old airfields.
        m_overlayGuard.invalidate();
        if (!key.isEmpty()) {
            const AnswerGuard::Ticket ticket = m_listGuard.ask(key);
            core.callAsync(CoreCall::charts, {jsonText(fields)}, this, [this, ticket](CoreAnswer answer) {
                // An older question's answer never replaces the list of newer airfields.
                if (!m_listGuard.current(ticket, m_fieldsKey))
                    return;
                if (auto data = ListData::decode(bytesOf(answer))) {
                    setList(data->charts);
                    setColors(data->colors);
                }
            });
        }
    }

    // A set has no stable order, so the ids are sorted too. Ticks b and a with X1 selected and no
    // approach give "a,b|X1|null".
    QStringList ids = m_on.values();
    ids.sort();
    const QString overlayKey = ids.join(QLatin1Char(',')) + QLatin1Char('|') + selected + QLatin1Char('|')
        + lookingAtText(m_lookingAt);
    // Tested before the keys are compared or recorded, so a change made during a flight is still
    // seen as new by the first update after it.
    const bool busy = m_overlayFlight.busy(m_now());
    setAsking(busy);
    if (busy)
        return;
    if (overlayKey == m_overlaysKey && second == m_overlaysSec)
        return;
    // Nothing can be drawn, so the overlays are emptied without asking the core.
    if (m_on.isEmpty() && selected.isEmpty()) {
        setOverlays({});
        setOverlaysKey(overlayKey);
        return;
    }
    // Flag, key, second and flight are all recorded before the call, so even an answer delivered
    // at once finds them in place.
    setAsking(true);
    setOverlaysKey(overlayKey);
    setOverlaysSec(second);
    const quint64 flight = m_overlayFlight.start(m_now());
    const AnswerGuard::Ticket ticket = m_overlayGuard.ask(overlayScope());
    core.callAsync(CoreCall::overlays, {jsonText(QStringList(m_on.values())), selected, lookingAtText(m_lookingAt)},
                   this, [this, flight, ticket](CoreAnswer answer) {
                       // The flight is finished before the guard is consulted; otherwise a stale
                       // answer would leave asking set.
                       if (!m_overlayFlight.finish(flight))
                           return; // given up on: a newer request owns the flag
                       setAsking(false);
                       if (!m_overlayGuard.current(ticket, overlayScope()))
                           return;
                       // An answer that fails to decode leaves the previous overlays up. The key
                       // is already recorded, so the next try comes with a new second or a changed
                       // key.
                       if (auto overlays = ChartOverlay::decodeList(bytesOf(answer)))
                           setOverlays(*overlays);
                   });
}

void ChartsModel::setList(const QList<ChartItem> &list)
{
    if (m_list == list)
        return;
    m_list = list;
    emit listChanged();
}

void ChartsModel::setColors(const QMap<QString, QString> &colors)
{
    if (m_colors == colors)
        return;
    m_colors = colors;
    emit colorsChanged();
}

void ChartsModel::setOverlays(const QList<ChartOverlay> &overlays)
{
    m_overlays = overlays;
    emit overlaysChanged();
}

void ChartsModel::setFieldsKey(const QString &key)
{
    if (m_fieldsKey == key)
        return;
    m_fieldsKey = key;
    emit fieldsKeyChanged();
}

void ChartsModel::setOverlaysKey(const QString &key)
{
    if (m_overlaysKey == key)
        return;
    m_overlaysKey = key;
    emit overlaysKeyChanged();
}

void ChartsModel::setOverlaysSec(qint64 sec)
{
    if (m_overlaysSec == sec)
        return;
    m_overlaysSec = sec;
    emit overlaysSecChanged();
}

void ChartsModel::setAsking(bool asking)
{
    if (m_asking == asking)
        return;
    m_asking = asking;
    emit askingChanged();
}
