/*
 * Turns JSON text into Qt values and reads typed fields out of them, with one sticky error message
 * per reader. A keyed read first fetches the raw value through required() or optional(), then
 * checks its JSON type, and only then converts it. Single values go through scalar(), while lists
 * and maps go through listIn() and mapIn(), all steered by small Kind types. Failed reads return
 * empty or zero values that look like real data, so callers must check ok() before using a result.
 * The two parse functions are static, touch no reader state and return their own error text.
 */
#include "protocol/StrictJson.h"

#include "protocol/TolerantJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

std::expected<QJsonObject, QString> StrictJson::parseObject(const QByteArray &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    // Tested before the type of the top level, because a failed parse yields a null document,
    // which would otherwise be reported as not being an object.
    if (err.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("The data isn't valid JSON (%1 at offset %2).")
                                   .arg(err.errorString())
                                   .arg(err.offset));
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("The data isn't a JSON object."));
    return doc.object();
}

// Joins the enclosing steps with dots and puts the key last: with m_path holding "a[1]" and "b",
// the key "c" gives "a[1].b.c". At the top level the path is empty and the key stands alone,
// without a leading dot.
QString StrictJson::keyPath(QLatin1StringView key) const
{
    if (m_path.isEmpty())
        return QString(key);
    return m_path.join(QLatin1Char('.')) + QLatin1Char('.') + key;
}

void StrictJson::fail(const QString &where, const char *problem)
{
    // The first failure wins, so an outer reader may report again without hiding the more precise
    // inner cause.
    if (!m_error.isEmpty())
        return;
    // Both arguments go into a single arg() call, so a "%2" inside a key from the data is not
    // taken for a placeholder. The problem text continues the sentence: "a.b" with "is not a list"
    // gives: The value "a.b" is not a list.
    m_error = QStringLiteral("The value \"%1\" %2.").arg(where, QLatin1StringView(problem));
}

// Gives the value only if it is present and not null. On failure it records the error and returns
// a default QJsonValue, which is Null, so callers test ok() or treat Null as nothing. The type is
// left to the caller.
QJsonValue StrictJson::required(const QJsonObject &o, QLatin1StringView key)
{
    if (!ok())
        return {};
    const auto it = o.constFind(key);
    if (it == o.constEnd()) {
        // Set directly instead of through fail(), since ok() was checked above and the wording
        // speaks of a key, not a value.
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
    // The Null returned here reads as an absent key, so optional reads after a failure end quietly
    // without a type complaint.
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

// How each scalar JSON type is recognised, read and named in a failure (of one value, and of a
// list holding another type).
struct StringKind
{
    static bool is(const QJsonValue &v) { return v.isString(); }
    static QString get(const QJsonValue &v) { return v.toString(); }
    static constexpr const char *problem = "is not a string";
    static constexpr const char *listProblem = "holds something other than strings";
};
struct NumberKind
{
    static bool is(const QJsonValue &v) { return v.isDouble(); }
    static double get(const QJsonValue &v) { return v.toDouble(); }
    static constexpr const char *problem = "is not a number";
    static constexpr const char *listProblem = "holds something other than numbers";
};
struct BoolKind
{
    static bool is(const QJsonValue &v) { return v.isBool(); }
    static bool get(const QJsonValue &v) { return v.toBool(); }
    static constexpr const char *problem = "is not true or false";
    static constexpr const char *listProblem = "holds something other than true or false";
};
struct WholeKind
{
    static bool is(const QJsonValue &v) { return TolerantJson::wholeNumber(v).has_value(); }
    // Dereferences the optional unchecked, so it may be called only after is() has accepted the
    // same value.
    static qint64 get(const QJsonValue &v) { return *TolerantJson::wholeNumber(v); }
    static constexpr const char *problem = "is not a whole number";
    static constexpr const char *listProblem = "holds something other than whole numbers";
};

// Every item of a list, or nothing with the failure at `where`.
template<typename Kind>
auto listIn(StrictJson &json, const QJsonArray &a, const QString &where) -> QList<decltype(Kind::get(QJsonValue()))>
{
    QList<decltype(Kind::get(QJsonValue()))> out;
    out.reserve(a.size());
    for (const QJsonValue &v : a) {
        if (!Kind::is(v)) {
            // Names the list as a whole, not the position of the wrong item. Items already
            // gathered are dropped, while an empty list passes as a valid empty result.
            json.fail(where, Kind::listProblem);
            return {};
        }
        out.append(Kind::get(v));
    }
    return out;
}

// Every value of an object by its key, or nothing with the failure at the first wrong one.
template<typename Kind>
auto mapIn(StrictJson &json, const QJsonObject &m, const QString &where)
    -> QMap<QString, decltype(Kind::get(QJsonValue()))>
{
    QMap<QString, decltype(Kind::get(QJsonValue()))> out;
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        if (!Kind::is(it.value())) {
            // Unlike a list, a map can point at the culprit: a wrong value under "x" in the map
            // "m" is reported as "m.x".
            json.fail(where + QLatin1Char('.') + it.key(), Kind::problem);
            return {};
        }
        out.insert(it.key(), Kind::get(it.value()));
    }
    return out;
}

} // namespace

// The shared path of the single-value reads. A missing or null required key has already set the
// error, so it leaves at the first test; a missing optional key leaves there too, but with ok()
// still true. That is how the same code serves both families. The definition can stay out of the
// header because its Kind types exist only here.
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
    // An empty string here may be real data or a failed read; only ok() tells them apart.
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
    return listIn<NumberKind>(*this, a, where);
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
        // The index becomes part of the path: for "shape", the second inner list is "shape[1]",
        // and a string inside it is reported against "shape[1]".
        const QString at = where + QStringLiteral("[%1]").arg(i);
        if (!a.at(i).isArray()) {
            fail(at, "is not a list");
            return {};
        }
        out.append(numbersIn(a.at(i).toArray(), at));
        // numbersIn() returns an empty list on failure, which would pass for a genuine empty inner
        // list, so the error state is checked after each one and the partial result is discarded.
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
        // Adds the outer index, and listsIn() appends the inner one, so a fault in the first ring
        // of the third entry of "areas" reads "areas[2][0]".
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
    if (!ok())
        return {};
    return listIn<StringKind>(*this, a, keyPath(key));
}

QList<bool> StrictJson::booleans(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonArray a = array(o, key);
    if (!ok())
        return {};
    return listIn<BoolKind>(*this, a, keyPath(key));
}

QMap<QString, QString> StrictJson::stringMap(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonObject m = requiredObject(o, key);
    if (!ok())
        return {};
    return mapIn<StringKind>(*this, m, keyPath(key));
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
    // Also taken after an earlier failure, since optional() then returns Null.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray()) {
        fail(keyPath(key), "is not a list");
        return std::nullopt;
    }
    QList<double> out = numbersIn(v.toArray(), keyPath(key));
    // Keeps a bad list from coming back as a present but empty one; an empty list in the data does
    // come back as present.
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
    // An object at the top level is refused here, just as parseObject() refuses an array.
    if (!doc.isArray())
        return std::unexpected(QStringLiteral("The data isn't a JSON list."));
    return doc.array();
}

qint64 StrictJson::integer(const QJsonObject &o, QLatin1StringView key)
{
    // WholeKind converts straight to qint64, and a number with a fraction, such as 5.5, fails
    // instead of being rounded.
    return scalar<WholeKind>(required(o, key), key).value_or(0);
}

QList<qint64> StrictJson::integers(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonArray a = array(o, key);
    if (!ok())
        return {};
    return listIn<WholeKind>(*this, a, keyPath(key));
}

QMap<QString, double> StrictJson::numberMap(const QJsonObject &o, QLatin1StringView key)
{
    // A required map may be empty, but it must be there: a missing or null key fails in
    // requiredObject() before any value is looked at.
    const QJsonObject m = requiredObject(o, key);
    if (!ok())
        return {};
    return mapIn<NumberKind>(*this, m, keyPath(key));
}

QMap<QString, qint64> StrictJson::integerMap(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonObject m = requiredObject(o, key);
    if (!ok())
        return {};
    // One value that is not whole fails the complete map, so the caller gets no partial set of
    // keys.
    return mapIn<WholeKind>(*this, m, keyPath(key));
}
