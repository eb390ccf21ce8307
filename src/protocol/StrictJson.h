#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <utility>

// Reads core answers whose every key is required unless asked for as optional. The first
// failure is kept with the path to the offending value ("sectors[2].kind") and turns every
// later read into a no-op, so a decoder reads its fields straight through and checks once.
class StrictJson
{
public:
    // Parses the text; the top level must be a JSON object.
    static std::expected<QJsonObject, QString> parseObject(const QByteArray &text);
    // Parses the text; the top level must be a JSON array.
    static std::expected<QJsonArray, QString> parseArray(const QByteArray &text);

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Required keys: missing, null or another JSON type fail.
    QString string(const QJsonObject &o, QLatin1StringView key);
    double number(const QJsonObject &o, QLatin1StringView key);
    bool boolean(const QJsonObject &o, QLatin1StringView key);
    QJsonArray array(const QJsonObject &o, QLatin1StringView key);
    // An array whose every element is a number ([lat, lon] and flat coordinate lists).
    QList<double> numbers(const QJsonObject &o, QLatin1StringView key);
    // An array of arrays of numbers (outlines).
    QList<QList<double>> numberLists(const QJsonObject &o, QLatin1StringView key);
    // An array of arrays of arrays of numbers (lists of polygons).
    QList<QList<QList<double>>> numberListLists(const QJsonObject &o, QLatin1StringView key);
    QStringList strings(const QJsonObject &o, QLatin1StringView key);
    QList<bool> booleans(const QJsonObject &o, QLatin1StringView key);
    // An object whose every value is a string.
    QMap<QString, QString> stringMap(const QJsonObject &o, QLatin1StringView key);

    // A whole number that fits 64 bits (5 and 5.0; not 5.5, 1e30 or "5").
    qint64 integer(const QJsonObject &o, QLatin1StringView key);
    QList<qint64> integers(const QJsonObject &o, QLatin1StringView key);
    // An object whose every value is a number / a whole number.
    QMap<QString, double> numberMap(const QJsonObject &o, QLatin1StringView key);
    QMap<QString, qint64> integerMap(const QJsonObject &o, QLatin1StringView key);

    // Optional keys: missing or null give nothing; another JSON type fails.
    std::optional<QString> optString(const QJsonObject &o, QLatin1StringView key);
    std::optional<double> optNumber(const QJsonObject &o, QLatin1StringView key);
    std::optional<bool> optBoolean(const QJsonObject &o, QLatin1StringView key);
    std::optional<QList<double>> optNumbers(const QJsonObject &o, QLatin1StringView key);
    std::optional<QJsonObject> optObject(const QJsonObject &o, QLatin1StringView key);

    // A required array of objects, each read by `each(reader, object)`.
    template<typename F>
    auto objects(const QJsonObject &o, QLatin1StringView key, F &&each)
        -> QList<std::invoke_result_t<F &, StrictJson &, const QJsonObject &>>
    {
        QList<std::invoke_result_t<F &, StrictJson &, const QJsonObject &>> out;
        const QJsonArray items = array(o, key);
        out.reserve(items.size());
        for (qsizetype i = 0; ok() && i < items.size(); ++i) {
            const QJsonValue v = items.at(i);
            if (!v.isObject()) {
                fail(keyPath(key) + QStringLiteral("[%1]").arg(i), "is not an object");
                break;
            }
            m_path.append(QStringLiteral("%1[%2]").arg(QString(key)).arg(i));
            out.append(each(*this, v.toObject()));
            m_path.removeLast();
        }
        return ok() ? out : decltype(out){};
    }

    // Reads a nested object under `key` with `each(reader, object)`.
    template<typename F>
    auto object(const QJsonObject &o, QLatin1StringView key, F &&each)
        -> std::invoke_result_t<F &, StrictJson &, const QJsonObject &>
    {
        const QJsonObject inner = requiredObject(o, key);
        if (!ok())
            return {};
        m_path.append(QString(key));
        auto out = each(*this, inner);
        m_path.removeLast();
        return out;
    }

    // Marks the whole read as failed; `where` is a full path (see keyPath).
    void fail(const QString &where, const char *problem);
    // The path of `key` inside the object being read.
    QString keyPath(QLatin1StringView key) const;

private:
    QJsonValue required(const QJsonObject &o, QLatin1StringView key);
    QJsonObject requiredObject(const QJsonObject &o, QLatin1StringView key);
    QJsonValue optional(const QJsonObject &o, QLatin1StringView key);
    // A string, number or Boolean (by Kind); nothing when absent or after a failure.
    template<typename Kind>
    auto scalar(const QJsonValue &v, QLatin1StringView key) -> std::optional<decltype(Kind::get(v))>;
    QList<double> numbersIn(const QJsonArray &a, const QString &where);
    QList<QList<double>> listsIn(const QJsonArray &a, const QString &where);

    QStringList m_path;
    QString m_error;
};

// Decodes a whole core answer with `read(reader, topObject)`; the value or the first problem.
template<typename F>
auto decodeStrict(const QByteArray &text, F &&read)
    -> std::expected<std::invoke_result_t<F &, StrictJson &, const QJsonObject &>, QString>
{
    auto top = StrictJson::parseObject(text);
    if (!top)
        return std::unexpected(top.error());
    StrictJson reader;
    auto value = read(reader, *top);
    if (!reader.ok())
        return std::unexpected(reader.error());
    return value;
}

// Decodes a core answer that is a JSON array of objects, each with `read(reader, object)`;
// one bad element fails the whole list.
template<typename F>
auto decodeStrictList(const QByteArray &text, F &&read)
    -> std::expected<QList<std::invoke_result_t<F &, StrictJson &, const QJsonObject &>>, QString>
{
    auto top = StrictJson::parseArray(text);
    if (!top)
        return std::unexpected(top.error());
    QList<std::invoke_result_t<F &, StrictJson &, const QJsonObject &>> out;
    out.reserve(top->size());
    for (qsizetype i = 0; i < top->size(); ++i) {
        StrictJson reader;
        const QJsonValue v = top->at(i);
        if (!v.isObject())
            reader.fail(QStringLiteral("[%1]").arg(i), "is not an object");
        else
            out.append(read(reader, v.toObject()));
        if (!reader.ok())
            return std::unexpected(reader.error());
    }
    return out;
}
