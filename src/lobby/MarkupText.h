#pragma once

#include <QString>

// Text from the core that may carry light markup, made safe to show as rich text: everything
// HTML-escaped, "**bold**" made bold, line breaks kept. Nothing else (no links) takes effect.
namespace MarkupText {
QString toHtml(const QString &text);
}
