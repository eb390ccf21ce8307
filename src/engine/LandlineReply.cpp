/*
 * Sorts a typed line into approval, refusal or neither by its opening words once any address is
 * removed, and builds the JSON body that carries the answer.
 */
#include "engine/LandlineReply.h"

#include <QRegularExpression>

std::optional<LandlineReply::Kind> LandlineReply::read(const QString &line)
{
    constexpr auto options = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression address(QStringLiteral(R"(^[^,]*\b(approach|center|feeder|final|departure)\b,?\s*)"),
                                            options);
    static const QRegularExpression approval(
        QStringLiteral(R"(^\s*(approved|approve|point ?out approved|affirmative|yes|wilco|okay|ok|sure|released)\b)"),
        options);
    // "not approved" reaches this pattern because the approval pattern is anchored to the start.
    static const QRegularExpression refusal(QStringLiteral(R"(^\s*(unable|negative|no|not approved|denied)\b)"), options);

    QString rest = line;
    // "SoCal Approach, approved" becomes "approved"; a line without an address stays as it is.
    rest.remove(address);
    if (approval.match(rest).hasMatch())
        return Kind::approve;
    if (refusal.match(rest).hasMatch())
        return Kind::refuse;
    return std::nullopt;
}

QJsonObject LandlineReply::body(qint64 seq, Kind kind)
{
    return QJsonObject{{QStringLiteral("answer"), seq}, {QStringLiteral("approve"), kind == Kind::approve}};
}
