/*
 * Shortens a text to kLimit UTF-16 units; cut asks cutAt for a boundary that keeps surrogate pairs
 * whole.
 */
#include "protocol/ShownText.h"

QString ShownText::cut(const QString &text)
{
    if (text.size() <= kLimit)
        return text;
    // One unit is left for the "…": a text of 500 units comes out 300 long, or 299 when the cut
    // would split a pair.
    return text.left(cutAt(text, kLimit - 1)) + u'…';
}

qsizetype ShownText::cutAt(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text.size();
    return limit > 0 && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}
