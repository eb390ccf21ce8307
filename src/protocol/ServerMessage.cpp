/*
 * Turns one server text into a ServerMessage by two routes. decode first offers the bytes to
 * SnapshotReader, which takes only a plain message holding nothing but a snapshot; what it refuses
 * is parsed into a document and goes through fromJson, where readMember hands a member's object to
 * its type's fromObject. isBareSnapshot is a separate byte scan that needs neither route, so it
 * can run on a text that hasn't been decoded.
 */
#include "protocol/ServerMessage.h"

#include "protocol/SnapshotReader.h"
#include "protocol/TolerantJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstring>

namespace {

// Reads one member: missing or null leaves it empty, anything but an object fails.
template<typename T>
bool readMember(const QJsonObject &o, QLatin1StringView key, std::optional<T> &out, QString &error)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isObject()) {
        error = QStringLiteral("The message member \"%1\" isn't a JSON object.").arg(key);
        return false;
    }
    // Set even for an empty object: {"seat":{}} gives a seat full of defaults, which stays
    // distinct from no seat member.
    out = T::fromObject(v.toObject());
    return true;
}

} // namespace

std::expected<ServerMessage, QString> ServerMessage::decode(const QByteArray &json)
{
    // An empty result means only that the fast reader gave up, not that the text is bad: a
    // snapshot with an escaped quote in a string, for example, goes on to the full parser.
    if (auto fast = SnapshotReader::tryDecode(json))
        return std::move(*fast);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("The message isn't valid JSON (%1 at offset %2).")
                                   .arg(err.errorString())
                                   .arg(err.offset));
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("The message isn't a JSON object."));
    return fromJson(doc.object());
}

std::expected<ServerMessage, QString> ServerMessage::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("The message isn't a JSON object."));
    const QJsonObject o = value.toObject();
    ServerMessage m;
    QString error;
    // Envelope order; the first bad member stops the read.
    const bool ok = readMember(o, QLatin1StringView("hello"), m.hello, error)
        && readMember(o, QLatin1StringView("snapshot"), m.snapshot, error)
        && readMember(o, QLatin1StringView("sectorState"), m.sectorState, error)
        && readMember(o, QLatin1StringView("seat"), m.seat, error)
        && readMember(o, QLatin1StringView("transmission"), m.transmission, error)
        && readMember(o, QLatin1StringView("commandResult"), m.commandResult, error)
        && readMember(o, QLatin1StringView("notice"), m.notice, error)
        && readMember(o, QLatin1StringView("landline"), m.landline, error)
        && readMember(o, QLatin1StringView("advice"), m.advice, error)
        && readMember(o, QLatin1StringView("prewarm"), m.prewarm, error);
    // Members read before the bad one are dropped with it: a good hello followed by a numeric seat
    // yields only the error.
    if (!ok)
        return std::unexpected(error);
    return m;
}

namespace {

const char *skipSpace(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    return p;
}

} // namespace

bool ServerMessage::isBareSnapshot(QByteArrayView json)
{
    const char *p = json.data();
    const char *end = p + json.size();
    constexpr QByteArrayView key("\"snapshot\"");
    p = skipSpace(p, end);
    if (p == end || *p++ != '{')
        return false;
    p = skipSpace(p, end);
    // The length is tested first, so the view can't reach past the end. The bytes must match
    // exactly, so a key spelled with escapes answers false.
    if (end - p < key.size() || QByteArrayView(p, key.size()) != key)
        return false;
    p = skipSpace(p + key.size(), end);
    if (p == end || *p++ != ':')
        return false;
    p = skipSpace(p, end);
    // The brace is checked but not consumed, so the walk below counts it as depth 1 and stops
    // where the depth is back at 0.
    if (p == end || *p != '{')
        return false;
    // Walk to the end of the snapshot's object; only brackets outside strings count.
    qsizetype depth = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '"') {
            // To the closing quote: one not preceded by an odd run of backslashes.
            for (;;) {
                p = static_cast<const char *>(std::memchr(p + 1, '"', std::size_t(end - p - 1)));
                if (!p)
                    return false;
                const char *q = p;
                // Needs no bounds test: the run of backslashes ends at the string's opening quote
                // at the latest.
                while (*(q - 1) == '\\')
                    --q;
                // In `a\"` the one backslash makes the distance odd, so the quote belongs to the
                // text; in `a\\"` there are two, and the string ends.
                if ((p - q) % 2 == 0)
                    break;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                // The break skips the loop's own increment, so the closing bracket is stepped over
                // here.
                ++p;
                break;
            }
        }
    }
    if (depth != 0)
        return false;
    p = skipSpace(p, end);
    // A second member shows up as a comma here: {"snapshot":{},"seat":{}} answers false.
    if (p == end || *p++ != '}')
        return false;
    return skipSpace(p, end) == end;
}
