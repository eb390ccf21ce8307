/*
 * Decodes the mission catalogue strictly, using Mission::read for each entry, and looks up mistake
 * labels and missions in the result.
 */
#include "protocol/MissionCatalog.h"

#include "protocol/StrictJson.h"

QString MissionCatalog::labelFor(const QString &key) const
{
    const auto it = mistakeLabels.constFind(key);
    if (it != mistakeLabels.constEnd())
        return *it;
    // Works on a copy because replace() edits in place: "late_handoff" with no label reads "late
    // handoff".
    return QString(key).replace(QLatin1Char('_'), QLatin1Char(' '));
}

std::expected<MissionCatalog, QString> MissionCatalog::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        MissionCatalog c;
        c.missions = r.objects(o, QLatin1StringView("missions"), &Mission::read);
        c.mistakeLabels = r.stringMap(o, QLatin1StringView("mistakeLabels"));
        return c;
    });
}

std::optional<Mission> missionWithId(const QString &id, const QList<Mission> &missions)
{
    // Ids are not checked for duplicates on decoding, so the order of the list decides.
    for (const Mission &m : missions) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}
