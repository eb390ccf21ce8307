#include "protocol/StrictJson.h"

#include "protocol/TolerantJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

std::expected<QJsonObject, QString> StrictJson::parseObject(const QByteArray &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("The data isn't valid JSON (%1 at offset %2).")
                                   .arg(err.errorString())
                                   .arg(err.offset));
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("The data isn't a JSON object."));
    return doc.object();
}

QString StrictJson::keyPath(QLatin1StringView key) const
{
    if (m_path.isEmpty())
        return QString(key);
    return m_path.join(QLatin1Char('.')) + QLatin1Char('.') + key;
}

void StrictJson::fail(const QString &where, const char *problem)
{
    if (!m_error.isEmpty())
        return;
    m_error = QStringLiteral("The value \"%1\" %2.").arg(where, QLatin1StringView(problem));
}

QJsonValue StrictJson::required(const QJsonObject &o, QLatin1StringView key)
{
    if (!ok())
        return {};
    const auto it = o.constFind(key);
    if (it == o.constEnd()) {
        m_error = QStringLiteral("The key \"%1\" is missing.").arg(keyPath(key));
        return {};
    }
    if (it->isNull()) {
        m_error = QStringLiteral("The key \"%1\" is null.").arg(keyPath(key));
        return {};
    }
    return *it;
}

QJsonValue StrictJson::optional(const QJsonObject &o, QLatin1StringView key)
{
    if (!ok())
        return {};
    return o.value(key); // Undefined or Null both read as absent
}

QJsonObject StrictJson::requiredObject(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = required(o, key);
    if (!ok())
        return {};
    if (!v.isObject()) {
        fail(keyPath(key), "is not an object");
        return {};
    }
    return v.toObject();
}

namespace {

// How each scalar JSON type is recognised, read and named in a failure.
struct StringKind
{
    static bool is(const QJsonValue &v) { return v.isString(); }
    static QString get(const QJsonValue &v) { return v.toString(); }
    static constexpr const char *problem = "is not a string";
};
struct NumberKind
{
    static bool is(const QJsonValue &v) { return v.isDouble(); }
    static double get(const QJsonValue &v) { return v.toDouble(); }
    static constexpr const char *problem = "is not a number";
};
struct BoolKind
{
    static bool is(const QJsonValue &v) { return v.isBool(); }
    static bool get(const QJsonValue &v) { return v.toBool(); }
    static constexpr const char *problem = "is not true or false";
};

} // namespace

template<typename Kind>
auto StrictJson::scalar(const QJsonValue &v, QLatin1StringView key) -> std::optional<decltype(Kind::get(v))>
{
    if (!ok() || v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!Kind::is(v)) {
        fail(keyPath(key), Kind::problem);
        return std::nullopt;
    }
    return Kind::get(v);
}

QString StrictJson::string(const QJsonObject &o, QLatin1StringView key)
{
    return scalar<StringKind>(required(o, key), key).value_or(QString());
}

double StrictJson::number(const QJsonObject &o, QLatin1StringView key)
{
    return scalar<NumberKind>(required(o, key), key).value_or(0.0);
}

bool StrictJson::boolean(const QJsonObject &o, QLatin1StringView key)
{
    return scalar<BoolKind>(required(o, key), key).value_or(false);
}

QJsonArray StrictJson::array(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = required(o, key);
    if (!ok())
        return {};
    if (!v.isArray()) {
        fail(keyPath(key), "is not a list");
        return {};
    }
    return v.toArray();
}

QList<double> StrictJson::numbersIn(const QJsonArray &a, const QString &where)
{
    QList<double> out;
    out.reserve(a.size());
    for (const QJsonValue &v : a) {
        if (!v.isDouble()) {
            fail(where, "holds something other than numbers");
            return {};
        }
        out.append(v.toDouble());
    }
    return out;
}

QList<double> StrictJson::numbers(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonArray a = array(o, key);
    if (!ok())
        return {};
    return numbersIn(a, keyPath(key));
}

QList<QList<double>> StrictJson::listsIn(const QJsonArray &a, const QString &where)
{
    QList<QList<double>> out;
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString at = where + QStringLiteral("[%1]").arg(i);
        if (!a.at(i).isArray()) {
            fail(at, "is not a list");
            return {};
        }
        out.append(numbersIn(a.at(i).toArray(), at));
        if (!ok())
            return {};
    }
    return out;
}

QList<QList<double>> StrictJson::numberLists(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonArray a = array(o, key);
    if (!ok())
        return {};
    return listsIn(a, keyPath(key));
}

QList<QList<QList<double>>> StrictJson::numberListLists(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonArray a = array(o, key);
    QList<QList<QList<double>>> out;
    if (!ok())
        return out;
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString at = keyPath(key) + QStringLiteral("[%1]").arg(i);
        if (!a.at(i).isArray()) {
            fail(at, "is not a list");
            return {};
        }
        out.append(listsIn(a.at(i).toArray(), at));
        if (!ok())
            return {};
    }
    return out;
}

QStringList StrictJson::strings(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonArray a = array(o, key);
    QStringList out;
    if (!ok())
        return out;
    out.reserve(a.size());
    for (const QJsonValue &v : a) {
        if (!v.isString()) {
            fail(keyPath(key), "holds something other than strings");
            return {};
        }
        out.append(v.toString());
    }
    return out;
}

QList<bool> StrictJson::booleans(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonArray a = array(o, key);
    QList<bool> out;
    if (!ok())
        return out;
    out.reserve(a.size());
    for (const QJsonValue &v : a) {
        if (!v.isBool()) {
            fail(keyPath(key), "holds something other than true or false");
            return {};
        }
        out.append(v.toBool());
    }
    return out;
}

QMap<QString, QString> StrictJson::stringMap(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonObject m = requiredObject(o, key);
    QMap<QString, QString> out;
    if (!ok())
        return out;
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        if (!it->isString()) {
            fail(keyPath(key) + QLatin1Char('.') + it.key(), "is not a string");
            return {};
        }
        out.insert(it.key(), it->toString());
    }
    return out;
}

std::optional<QString> StrictJson::optString(const QJsonObject &o, QLatin1StringView key)
{
    return scalar<StringKind>(optional(o, key), key);
}

std::optional<double> StrictJson::optNumber(const QJsonObject &o, QLatin1StringView key)
{
    return scalar<NumberKind>(optional(o, key), key);
}

std::optional<bool> StrictJson::optBoolean(const QJsonObject &o, QLatin1StringView key)
{
    return scalar<BoolKind>(optional(o, key), key);
}

std::optional<QList<double>> StrictJson::optNumbers(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = optional(o, key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray()) {
        fail(keyPath(key), "is not a list");
        return std::nullopt;
    }
    QList<double> out = numbersIn(v.toArray(), keyPath(key));
    if (!ok())
        return std::nullopt;
    return out;
}

std::optional<QJsonObject> StrictJson::optObject(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = optional(o, key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject()) {
        fail(keyPath(key), "is not an object");
        return std::nullopt;
    }
    return v.toObject();
}

std::expected<QJsonArray, QString> StrictJson::parseArray(const QByteArray &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("The data isn't valid JSON (%1 at offset %2).")
                                   .arg(err.errorString())
                                   .arg(err.offset));
    if (!doc.isArray())
        return std::unexpected(QStringLiteral("The data isn't a JSON list."));
    return doc.array();
}

qint64 StrictJson::integer(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = required(o, key);
    if (!ok())
        return 0;
    const auto whole = TolerantJson::wholeNumber(v);
    if (!whole) {
        fail(keyPath(key), "is not a whole number");
        return 0;
    }
    return *whole;
}

QList<qint64> StrictJson::integers(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonArray a = array(o, key);
    QList<qint64> out;
    if (!ok())
        return out;
    out.reserve(a.size());
    for (const QJsonValue &v : a) {
        const auto whole = TolerantJson::wholeNumber(v);
        if (!whole) {
            fail(keyPath(key), "holds something other than whole numbers");
            return {};
        }
        out.append(*whole);
    }
    return out;
}

QMap<QString, double> StrictJson::numberMap(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonObject m = requiredObject(o, key);
    QMap<QString, double> out;
    if (!ok())
        return out;
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        if (!it->isDouble()) {
            fail(keyPath(key) + QLatin1Char('.') + it.key(), "is not a number");
            return {};
        }
        out.insert(it.key(), it->toDouble());
    }
    return out;
}

QMap<QString, qint64> StrictJson::integerMap(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonObject m = requiredObject(o, key);
    QMap<QString, qint64> out;
    if (!ok())
        return out;
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        const auto whole = TolerantJson::wholeNumber(it.value());
        if (!whole) {
            fail(keyPath(key) + QLatin1Char('.') + it.key(), "is not a whole number");
            return {};
        }
        out.insert(it.key(), *whole);
    }
    return out;
}
