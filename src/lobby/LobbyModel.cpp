#include "lobby/LobbyModel.h"

void LobbyModel::setKind(SeatKind kind)
{
    if (m_kind == kind)
        return;
    // The old kind's selection goes first, so whoever watches the kind, facility and query (the
    // seat chooser keeps a position selected) sees it gone already and chooses anew.
    setSelectedId(std::nullopt);
    setKindField(kind);
    setFacility(QStringLiteral("all"));
    setQuery(QString());
}
