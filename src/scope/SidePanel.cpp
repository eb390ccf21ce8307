/*
 * Turns a side panel into its stored text and back; reading back compares the text with rawValue()
 * for each listed panel, so the spellings stand in one place.
 */
#include "scope/SidePanel.h"

QString SidePanels::rawValue(SidePanel panel)
{
    switch (panel) {
    case SidePanel::radio:
        return QStringLiteral("radio");
    case SidePanel::messages:
        return QStringLiteral("messages");
    case SidePanel::charts:
        return QStringLiteral("charts");
    case SidePanel::display:
        return QStringLiteral("display");
    }
    return {};
}

std::optional<SidePanel> SidePanels::fromRaw(const QString &raw)
{
    // A new panel has to join this list too, or its stored name reads back as none.
    for (SidePanel p : {SidePanel::radio, SidePanel::messages, SidePanel::charts, SidePanel::display}) {
        if (rawValue(p) == raw)
            return p;
    }
    return std::nullopt;
}
