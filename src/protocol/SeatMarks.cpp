/*
 * Builds the labels and volumes from one strict decode: the outer lambda reads the two lists, and
 * a nested lambda for each list turns one JSON object into one record.
 */
#include "protocol/SeatMarks.h"

#include "protocol/StrictJson.h"

using namespace Qt::StringLiterals;

const SeatMarks &SeatMarks::empty()
{
    // Built on the first call and shared from then on; the language makes that first construction
    // thread-safe, and the reference stays valid until the program's statics are destroyed.
    static const SeatMarks value;
    return value;
}

std::expected<SeatMarks, QString> SeatMarks::fromJson(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        SeatMarks marks;
        marks.labels = r.objects(o, "labels"_L1, [](StrictJson &r, const QJsonObject &l) {
            Label label;
            label.pos = r.numbers(l, "pos"_L1);
            label.text = r.string(l, "text"_L1);
            label.sub = r.optString(l, "sub"_L1);
            label.mine = r.boolean(l, "mine"_L1);
            return label;
        });
        marks.volumes = r.objects(o, "volumes"_L1, [](StrictJson &r, const QJsonObject &v) {
            Volume volume;
            volume.pts = r.numberLists(v, "pts"_L1);
            volume.band = r.string(v, "band"_L1);
            volume.inner = r.booleans(v, "inner"_L1);
            return volume;
        });
        return marks;
    });
}
