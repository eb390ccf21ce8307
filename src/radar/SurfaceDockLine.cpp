/*
 * Decodes a dock answer by handing a strict reader down through nested callbacks for the line, its
 * items and their previews, and derives an item's id from its first key present.
 */
#include "radar/SurfaceDockLine.h"

#include "protocol/StrictJson.h"

using namespace Qt::StringLiterals;

QString SurfaceDockLine::Item::id() const
{
    // Tests presence, not content: an empty slot still gives "slot:". The prefix keeps a slot
    // "cab" apart from a cmd "cab".
    if (slot)
        return QStringLiteral("slot:") + *slot;
    if (cmd)
        return *cmd;
    return text.value_or(QString());
}

std::expected<SurfaceDockLine, QString> SurfaceDockLine::fromJson(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        SurfaceDockLine line;
        line.label = r.string(o, "label"_L1);
        line.items = r.objects(o, "items"_L1, [](StrictJson &r, const QJsonObject &i) {
            Item item;
            item.cmd = r.optString(i, "cmd"_L1);
            item.text = r.optString(i, "text"_L1);
            item.wide = r.optBoolean(i, "wide"_L1);
            item.go = r.optBoolean(i, "go"_L1);
            item.cur = r.optBoolean(i, "cur"_L1);
            item.staged = r.optBoolean(i, "staged"_L1);
            item.held = r.optBoolean(i, "held"_L1);
            item.title = r.optString(i, "title"_L1);
            item.slot = r.optString(i, "slot"_L1);
            // The preview itself may be absent, but once present its two lists are read with the
            // non-optional readers.
            if (r.optObject(i, "preview"_L1)) {
                item.preview = r.object(i, "preview"_L1, [](StrictJson &r, const QJsonObject &p) {
                    return Preview{r.numbers(p, "pathLatlon"_L1), r.strings(p, "taxiways"_L1)};
                });
            }
            return item;
        });
        return line;
    });
}
