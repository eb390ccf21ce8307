#include "account/Acknowledgements.h"

#include "engine/AppPaths.h"
#include "protocol/StrictJson.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcAcknowledgements, "quillfield.acknowledgements")

std::expected<Acknowledgements, QString> Acknowledgements::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &top) {
        Acknowledgements a;
        a.intro = r.string(top, QLatin1StringView("intro"));
        a.sections = r.objects(top, QLatin1StringView("sections"), [](StrictJson &r, const QJsonObject &s) {
            Section section;
            section.title = r.string(s, QLatin1StringView("title"));
            section.items = r.objects(s, QLatin1StringView("items"), [](StrictJson &r, const QJsonObject &o) {
                Item item;
                item.id = r.string(o, QLatin1StringView("id"));
                item.name = r.string(o, QLatin1StringView("name"));
                item.version = r.optString(o, QLatin1StringView("version"));
                item.platforms = r.string(o, QLatin1StringView("platforms"));
                item.use = r.string(o, QLatin1StringView("use"));
                item.licence = r.string(o, QLatin1StringView("licence"));
                item.copyright = r.optString(o, QLatin1StringView("copyright"));
                item.url = r.string(o, QLatin1StringView("url"));
                item.note = r.optString(o, QLatin1StringView("note"));
                item.text = r.optString(o, QLatin1StringView("text"));
                if (o.contains(QLatin1StringView("files")) && !o.value(QLatin1StringView("files")).isNull())
                    item.files = r.strings(o, QLatin1StringView("files"));
                return item;
            });
            return section;
        });
        return a;
    });
}

const std::optional<Acknowledgements> &Acknowledgements::shipped()
{
    static const std::optional<Acknowledgements> value = [] () -> std::optional<Acknowledgements> {
        QFile file(AppPaths::resource(QStringLiteral("acknowledgements.json")));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcAcknowledgements) << "no acknowledgements file at" << file.fileName();
            return std::nullopt;
        }
        std::expected<Acknowledgements, QString> decoded = decode(file.readAll());
        if (!decoded) {
            qCWarning(lcAcknowledgements).noquote() << "acknowledgements file unreadable:" << decoded.error();
            return std::nullopt;
        }
        return *decoded;
    }();
    return value;
}

std::optional<QString> Acknowledgements::readResource(const QString &name)
{
    QFile file(AppPaths::resource(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(file.readAll());
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QStringList Acknowledgements::texts(const Item &item, const std::function<std::optional<QString>(const QString &)> &readFile)
{
    QStringList out;
    if (item.text)
        out.append(*item.text);
    for (const QString &name : item.files)
        out.append(readFile(name).value_or(QStringLiteral("(") + name + QStringLiteral(" is missing from this build.)")));
    return out;
}

QStringList Acknowledgements::paragraphs(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts) {
        out.append(QStringLiteral("────────"));
        for (QString piece : text.split(QStringLiteral("\n\n"))) {
            while (piece.startsWith(QLatin1Char('\n')))
                piece.remove(0, 1);
            while (piece.endsWith(QLatin1Char('\n')))
                piece.chop(1);
            if (!piece.isEmpty())
                out.append(piece);
        }
    }
    return out;
}
