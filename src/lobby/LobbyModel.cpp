#include "lobby/LobbyModel.h"

void LobbyModel::setKind(SeatKind kind)
{
    if (m_kind == kind)
        return;
    setKindField(kind);
    setFacility(QStringLiteral("all"));
    setSelectedId(std::nullopt);
    setQuery(QString());
}
