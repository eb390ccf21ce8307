/*
 * Decodes one ground-radar frame from JSON by reading each key through the strict reader that
 * decodeStrict supplies, and also offers a single blank frame by reference.
 */
#include "protocol/SurfaceFrameInfo.h"

#include "protocol/StrictJson.h"

using namespace Qt::StringLiterals;

const SurfaceFrameInfo &SurfaceFrameInfo::empty()
{
    // Built once, on first use, and kept until the program ends, so the returned reference stays
    // valid. Every caller shares this object, which is why it is const.
    static const SurfaceFrameInfo value;
    return value;
}

std::expected<SurfaceFrameInfo, QString> SurfaceFrameInfo::fromJson(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        SurfaceFrameInfo info;
        info.runways = r.stringMap(o, "runways"_L1);
        info.summary = r.string(o, "summary"_L1);
        info.traffic = r.objects(o, "traffic"_L1, [](StrictJson &r, const QJsonObject &t) {
            Traffic tr;
            tr.callsign = r.string(t, "callsign"_L1);
            tr.lines = r.strings(t, "lines"_L1);
            tr.arrival = r.boolean(t, "arrival"_L1);
            tr.readyPush = r.boolean(t, "readyPush"_L1);
            tr.parked = r.boolean(t, "parked"_L1);
            tr.onSurface = r.boolean(t, "onSurface"_L1);
            return tr;
        });
        info.selectedPath = r.numbers(o, "selectedPath"_L1);
        return info;
    });
}
