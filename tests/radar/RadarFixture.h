#pragma once

#include <QFile>
#include "common/TestPaths.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "engine/SettingsStore.h"

#include <cmath>
#include <memory>

// The radar test fixtures (tests/radar/data) and small edits of them: a path names a value
// by keys and list indexes, e.g. "sectors/2/kind".
namespace RadarFixture {

inline QByteArray bytes(const QString &name)
{
    QFile f((qfSourceDir() + QStringLiteral("/tests/radar/data/")) + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

inline QJsonObject object(const QString &name)
{
    return QJsonDocument::fromJson(bytes(name)).object();
}

// Sets (or, with an undefined value, removes) the value at `path` inside `v`.
inline QJsonValue edited(const QJsonValue &v, QStringList path, const QJsonValue &value)
{
    const QString head = path.takeFirst();
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        const int i = head.toInt();
        if (path.isEmpty()) {
            if (value.isUndefined())
                a.removeAt(i);
            else
                a[i] = value;
        } else {
            a[i] = edited(a.at(i), path, value);
        }
        return a;
    }
    QJsonObject o = v.toObject();
    if (path.isEmpty()) {
        if (value.isUndefined())
            o.remove(head);
        else
            o[head] = value;
    } else {
        o[head] = edited(o.value(head), path, value);
    }
    return o;
}

inline QByteArray text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

inline QByteArray withValue(const QString &name, const QString &path, const QJsonValue &value)
{
    return text(edited(object(name), path.split(u'/'), value).toObject());
}

inline QByteArray without(const QString &name, const QString &path)
{
    return withValue(name, path, QJsonValue(QJsonValue::Undefined));
}

// Settings stores in one temporary folder, a fresh file for each.
class TempStores
{
public:
    std::unique_ptr<SettingsStore> fresh()
    {
        return std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings-%1.json").arg(++m_count)));
    }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

} // namespace RadarFixture

// Plane points compared to a micro-mile: the fixtures' coordinates come from a round trip
// through degrees.
#define QF_COMPARE_POINT(actual, ex, ey)                                                          \
    do {                                                                                          \
        const QPointF qfp_ = (actual);                                                            \
        if (std::abs(qfp_.x() - (ex)) > 1e-6 || std::abs(qfp_.y() - (ey)) > 1e-6)                 \
            QFAIL(qPrintable(QStringLiteral("point (%1, %2), expected (%3, %4)")                  \
                                 .arg(qfp_.x(), 0, 'g', 12).arg(qfp_.y(), 0, 'g', 12)             \
                                 .arg(double(ex)).arg(double(ey))));                              \
    } while (false)
