#pragma once

#include "lobby/LobbySection.h"
#include "protocol/SeatKind.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the lobby remembers while the player chooses a seat. Not persisted. Each field notifies
// through its own signal, only when an assignment changes it (startRelief: on every assignment).
// Main thread only.
class LobbyModel : public QObject
{
    Q_OBJECT
public:
    // The start minute that asks the engine for the real time of day.
    static constexpr qint64 liveMinute = 9999;

    explicit LobbyModel(QObject *parent = nullptr) : QObject(parent) {}

    LobbySection section() const { return m_section; }
    void setSection(LobbySection section) { assign(m_section, section, &LobbyModel::sectionChanged); }
    SeatKind kind() const { return m_kind; }
    void setKindField(SeatKind kind) { assign(m_kind, kind, &LobbyModel::kindChanged); }
    // "all", or the id of one facility group of the kind.
    QString facility() const { return m_facility; }
    void setFacility(const QString &facility) { assign(m_facility, facility, &LobbyModel::facilityChanged); }
    std::optional<QString> selectedId() const { return m_selectedId; }
    void setSelectedId(const std::optional<QString> &id) { assign(m_selectedId, id, &LobbyModel::selectedIdChanged); }
    // The search text as typed.
    QString query() const { return m_query; }
    void setQuery(const QString &query) { assign(m_query, query, &LobbyModel::queryChanged); }
    qint64 startMinute() const { return m_startMinute; }
    void setStartMinute(qint64 minute) { assign(m_startMinute, minute, &LobbyModel::startMinuteChanged); }
    // The seat chooser has made its one automatic choice.
    bool placed() const { return m_placed; }
    void setPlaced(bool placed) { assign(m_placed, placed, &LobbyModel::placedChanged); }
    // Starts the relief of the selected position; installed while the seat chooser is shown.
    const std::function<void()> &startRelief() const { return m_startRelief; }
    void setStartRelief(std::function<void()> hook)
    {
        m_startRelief = std::move(hook);
        emit startReliefChanged();
    }

    // Chooses a kind and clears what belonged to the old one (facility, selection, search).
    void setKind(SeatKind kind);

signals:
    void sectionChanged();
    void kindChanged();
    void facilityChanged();
    void selectedIdChanged();
    void queryChanged();
    void startMinuteChanged();
    void placedChanged();
    void startReliefChanged();

private:
    template<typename T>
    void assign(T &field, const T &value, void (LobbyModel::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    LobbySection m_section = LobbySection::play;
    SeatKind m_kind = SeatKind::approach;
    QString m_facility = QStringLiteral("all");
    std::optional<QString> m_selectedId;
    QString m_query;
    qint64 m_startMinute = liveMinute;
    bool m_placed = false;
    std::function<void()> m_startRelief;
};
