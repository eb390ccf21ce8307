/*
 * Turns JSON values and Qt variants into compact JSON text, with "null" for whatever can't be
 * written. The jsonText overloads all end in the QJsonValue one, which first checks the whole tree
 * with writable and then picks a way to write it. Variants pass through fromVariant beforehand,
 * where an unsupported type or number refuses the entire tree.
 */
#include "protocol/JsonText.h"

#include <QJsonDocument>
#include <QMetaType>

#include <cmath>

namespace {

const QString kNull = QStringLiteral("null");

// Walks the tree to the leaves. One bad number condemns everything around it: [1, NaN] is written
// as "null", not as [1,null].
bool writable(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Double:
        return std::isfinite(v.toDouble());
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        for (const QJsonValue &item : a)
            if (!writable(item))
                return false;
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            if (!writable(it.value()))
                return false;
        return true;
    }
    case QJsonValue::Undefined:
        return false;
    default:
        return true;
    }
}

// Converts a variant tree, refusing what JSON cannot carry instead of letting Qt quietly
// turn it into null or a string.
std::optional<QJsonValue> fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.metaType().id()) {
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
        return QJsonValue(v.toBool());
    case QMetaType::QString:
        return QJsonValue(v.toString());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
        // The types listed here that are unsigned fit into a signed 64-bit integer, so none needs
        // a range check.
        return QJsonValue(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Larger values would turn negative in the cast: 18446744073709551615 would become -1.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QJsonValue(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return QJsonValue(d);
    }
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QString &s : v.toStringList())
            a.append(s);
        return QJsonValue(a);
    }
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant &item : v.toList()) {
            auto j = fromVariant(item);
            // A refused item refuses the list, so no gap is left in it.
            if (!j)
                return std::nullopt;
            a.append(*j);
        }
        return QJsonValue(a);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QJsonObject o;
        // toMap also converts a hash, so both containers share the loop below.
        const QVariantMap m = v.toMap();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            auto j = fromVariant(it.value());
            if (!j)
                return std::nullopt;
            o.insert(it.key(), *j);
        }
        return QJsonValue(o);
    }
    case QMetaType::QJsonValue:
        // Ready-made JSON is passed on unchecked; jsonText runs writable over the finished tree
        // and catches non-finite numbers there.
        return v.toJsonValue();
    case QMetaType::QJsonObject:
        return QJsonValue(v.toJsonObject());
    case QMetaType::QJsonArray:
        return QJsonValue(v.toJsonArray());
    default:
        return std::nullopt;
    }
}

} // namespace

QString jsonText(const QJsonValue &value)
{
    if (!writable(value))
        return kNull;
    // QJsonObject keeps its keys sorted, so the compact writer already sorts every level.
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A bare leaf: written inside an array, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only an object or an array, hence the detour. For the text a the wrapped
    // form is ["a"], 5 bytes; taking 3 from index 1 leaves "a" with its quotes.
    return QString::fromUtf8(wrapped.sliced(1, wrapped.size() - 2));
}

QString jsonText(const QJsonObject &object)
{
    return jsonText(QJsonValue(object));
}

QString jsonText(const QJsonArray &array)
{
    return jsonText(QJsonValue(array));
}

QString jsonText(const QStringList &strings)
{
    return jsonText(QJsonArray::fromStringList(strings));
}

QString jsonText(const QVariant &value)
{
    const auto j = fromVariant(value);
    // A refused variant reads the same as a real null, so callers can't tell them apart from the
    // text.
    return j ? jsonText(*j) : kNull;
}
