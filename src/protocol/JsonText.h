#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

// Compact JSON with object keys sorted at every level, for core-call arguments and the
// command/coordinate payloads. "null" when the value cannot be written (a number that is
// not finite anywhere in the tree, or a leaf of an unsupported kind).
QString jsonText(const QJsonValue &value);
QString jsonText(const QJsonObject &object);
QString jsonText(const QJsonArray &array);
QString jsonText(const QStringList &strings);
// Variant trees: QVariantMap/QVariantHash/QVariantList/QStringList with text, whole-number,
// floating, Bool or null leaves.
QString jsonText(const QVariant &value);
