#pragma once

#include <QString>

// A text from the engine on its way to one line or label of the screen. Laying out megabytes
// of text stalls the window for seconds, and no line shows more than a few hundred
// characters, so longer texts are cut there and end in "…".
struct ShownText
{
    static constexpr qsizetype kLimit = 300;
    static QString cut(const QString &text);

    // The length of the text's first part that is at most `limit` long and doesn't end in
    // half of a surrogate pair.
    static qsizetype cutAt(const QString &text, qsizetype limit);
};
