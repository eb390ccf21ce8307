/*
 * Escapes the text first and then scans the escaped copy once, so the only tags in the result are
 * the ones added here.
 */
#include "lobby/MarkupText.h"

namespace MarkupText {

QString toHtml(const QString &text)
{
    const QString escaped = text.toHtmlEscaped();
    QString out;
    out.reserve(escaped.size() + 16);
    bool bold = false;
    qsizetype i = 0;
    // A "**" opens bold only when another one closes it later.
    while (i < escaped.size()) {
        // With "a ** b" no later pair exists, so both asterisks are copied as they are.
        if (escaped.mid(i, 2) == QLatin1String("**") && (bold || escaped.indexOf(QLatin1String("**"), i + 2) >= 0)) {
            out += bold ? QStringLiteral("</b>") : QStringLiteral("<b>");
            bold = !bold;
            i += 2;
            continue;
        }
        const QChar c = escaped.at(i);
        out += c == QLatin1Char('\n') ? QStringLiteral("<br>") : QString(c);
        ++i;
    }
    return out;
}

} // namespace MarkupText
