#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <expected>
#include <optional>

// The lenient field rules for engine messages: a missing key, a null or a value of the
// wrong JSON type gives the field's default; nothing here ever fails a record.
struct TolerantJson
{
    // A whole number that fits 64 bits; anything else (5.5, 1e30, a string) is no number.
    static std::optional<qint64> wholeNumber(const QJsonValue &v);

    static QString text(const QJsonObject &o, QLatin1StringView key, const QString &fallback = {})
    {
        const QJsonValue v = o.value(key);
        return v.isString() ? v.toString() : fallback;
    }
    static double real(const QJsonObject &o, QLatin1StringView key)
    {
        const QJsonValue v = o.value(key);
        return v.isDouble() ? v.toDouble() : 0.0;
    }
    static qint64 integer(const QJsonObject &o, QLatin1StringView key, qint64 fallback = 0)
    {
        return wholeNumber(o.value(key)).value_or(fallback);
    }
    static bool flag(const QJsonObject &o, QLatin1StringView key)
    {
        const QJsonValue v = o.value(key);
        return v.isBool() && v.toBool();
    }
    // A list of strings; any element that is not a string empties the whole list.
    static QStringList texts(const QJsonObject &o, QLatin1StringView key);

    // A list of records; any element that is not an object empties the whole list.
    template<typename T>
    static QList<T> records(const QJsonObject &o, QLatin1StringView key)
    {
        const QJsonValue v = o.value(key);
        if (!v.isArray())
            return {};
        const QJsonArray items = v.toArray();
        QList<T> out;
        out.reserve(items.size());
        for (const QJsonValue &item : items) {
            if (!item.isObject())
                return {};
            out.append(T::fromObject(item.toObject()));
        }
        return out;
    }

    // The three-text records (notice, advice), read by their three keys in order.
    static std::array<QString, 3> threeTexts(const QJsonObject &o, QLatin1StringView a,
                                             QLatin1StringView b, QLatin1StringView c)
    {
        return {text(o, a), text(o, b), text(o, c)};
    }

    // The one failure of a record: its value is not an object.
    static QString notAnObject(const char *record);
};
