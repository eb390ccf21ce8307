#include "voice/WhisperSpeech.h"

#include <QRegularExpression>

QString WhisperSpeech::clean(const QString &transcript)
{
    static const QRegularExpression tags(QStringLiteral("\\[[^\\]]*\\]|\\([^)]*\\)|\\*[^*]*\\*"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression stock(
        QStringLiteral("^(?:thank you\\.?|thanks for watching\\.?|you\\.?|bye\\.?|okay\\.?|no\\.?|yes\\.?|\\.+|"
                       "air traffic control\\b.*|active aircraft:.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression filler(
        QStringLiteral("^(?:(?:m+|h?m+|hmm+|uh+|um+|ha+|ah+|oh+|mhm)[\\s,.!?-]*)+$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression thousands(QStringLiteral("\\b(\\d{1,2})\\s?[/,\\-]\\s?(\\d)000\\b"));
    static const QRegularExpression spelled(QStringLiteral(
        "(?<=[a-z0-9])(?=(?:Alpha|Bravo|Charlie|Delta|Echo|Foxtrot|Golf|Hotel|India|Juliet|Kilo|Lima|Mike|November|"
        "Oscar|Papa|Quebec|Romeo|Sierra|Tango|Uniform|Victor|Whiskey|X-?ray|Yankee|Zulu)\\b)"));

    QString t = transcript;
    t.replace(tags, QStringLiteral(" "));
    t.replace(spaces, QStringLiteral(" "));
    qsizetype from = 0, to = t.size();
    while (from < to && (t[from] == u' ' || t[from] == u'\t'))
        ++from;
    while (to > from && (t[to - 1] == u' ' || t[to - 1] == u'\t'))
        --to;
    t = t.mid(from, to - from);
    if (stock.match(t).hasMatch() || filler.match(t).hasMatch())
        return {};
    // The groups side by side: "1-3000" is 13000 (a "\1\2000" template would read group 20).
    QString joined;
    qsizetype at = 0;
    for (auto it = thousands.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        joined += t.mid(at, m.capturedStart() - at) + m.captured(1) + m.captured(2) + QStringLiteral("000");
        at = m.capturedEnd();
    }
    joined += t.mid(at);
    joined.replace(spelled, QStringLiteral(" "));
    return joined;
}

QList<int> WhisperSpeech::promptTokens(const QString &prompt, const std::function<QList<int>(const QString &)> &encode,
                                       int firstSpecial)
{
    QList<int> out;
    for (int id : encode(QLatin1Char(' ') + prompt)) {
        if (id < firstSpecial)
            out.append(id);
        if (out.size() == promptTokenLimit)
            break;
    }
    return out;
}
