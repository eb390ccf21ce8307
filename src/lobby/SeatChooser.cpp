/*
 * Works out what the seat list holds and moves the player through it, reading the session's
 * positions and catalogue together with the lobby model's kind, facility, query and selected id.
 * blocks() is the root: selectablePositions() flattens it, and the arrow keys, shownSelection()
 * and keepSelectionValid() go by that flat list, so they follow the order of the rows. The methods
 * are const because the chooser itself holds no state, yet some of them write to the model or the
 * session through its references. Without a catalogue the list is empty, and placeAtFeatured()
 * waits for both it and the positions before it acts.
 */
#include "lobby/SeatChooser.h"

#include "engine/Account.h"
#include "engine/EngineSession.h"
#include "lobby/LobbyModel.h"
#include "protocol/ClientMessage.h"

#include <algorithm>

QString SeatChooser::kindBlurb(SeatKind kind)
{
    switch (kind) {
    case SeatKind::ground: return QStringLiteral("Gate to runway, every taxi route.");
    case SeatKind::tower: return QStringLiteral("Takeoffs, landings and the pattern.");
    case SeatKind::approach: return QStringLiteral("Sequence arrivals, climb departures.");
    case SeatKind::center: return QStringLiteral("The high sky between airports.");
    }
    // Reached only by a value outside the four kinds; the result is then a null string.
    return {};
}

// The facility filter and the search are not applied here: blocks() narrows the result, and
// placeAtFeatured() checks a facility id against it.
QList<PositionGroup> SeatChooser::groups() const
{
    const std::optional<Catalog> &catalog = m_session.catalog();
    if (!catalog)
        return {};
    return catalog->positionGroups(m_model.kind(), m_session.positions());
}

// "  KSfo" followed by a tab gives "ksfo". A query of blanks alone gives an empty string, which
// blocks() takes as not searching.
QString SeatChooser::trimmedQuery() const
{
    const QString query = m_model.query();
    qsizetype begin = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(query.at(begin)))
        ++begin;
    while (end > begin && blank(query.at(end - 1)))
        --end;
    return query.mid(begin, end - begin).toLower();
}

QList<SeatChooser::Block> SeatChooser::blocks() const
{
    const std::optional<Catalog> &catalog = m_session.catalog();
    if (!catalog)
        return {};
    QList<Block> out;
    const QString q = trimmedQuery();
    if (!q.isEmpty()) {
        // Searching: every kind, matched by name, frequency or airfield.
        for (SeatKind kind : allSeatKinds) {
            // One block per kind. The "kind/" prefix marks a search block's id; while browsing,
            // ids start with the facility group's id instead.
            Block block{QStringLiteral("kind/") + seatKindLabel(kind), seatKindLabel(kind), {}};
            for (const PositionGroup &group : catalog->positionGroups(kind, m_session.positions())) {
                for (const PositionGroup::Section &section : group.sections) {
                    for (const OpenPosition &position : section.positions) {
                        const QStringList fields = catalog->fields(position);
                        // The query is already lower-cased, so the label and the fields are
                        // lowered to match it; the frequency is compared as it stands.
                        const bool matches = position.label.toLower().contains(q) || position.freq.contains(q)
                            || std::any_of(fields.begin(), fields.end(),
                                           [&q](const QString &field) { return field.toLower().contains(q); });
                        if (matches)
                            block.positions.append(position);
                    }
                }
            }
            // A kind without a match leaves no bare heading behind.
            if (!block.positions.isEmpty())
                out.append(block);
        }
        // A search without a hit ends here with an empty list; it does not fall back to browsing.
        return out;
    }

    QList<PositionGroup> kept = groups();
    const QString facility = m_model.facility();
    if (facility != QLatin1String("all"))
        kept.removeIf([&facility](const PositionGroup &group) { return group.id != facility; });
    // Counted after the facility filter. With one group left its name would only repeat, so the
    // section's own title is used, which may be none. With several, a section "East" of group
    // "Bay" is titled "Bay · East", and an untitled section just "Bay".
    const bool single = kept.size() == 1;
    for (const PositionGroup &group : std::as_const(kept)) {
        for (const PositionGroup::Section &section : group.sections) {
            Block block;
            block.id = group.id + QLatin1Char('/') + section.identity();
            block.positions = section.positions;
            if (single)
                block.title = section.title;
            else
                block.title = section.title ? group.name + QStringLiteral(" · ") + *section.title : group.name;
            out.append(block);
        }
    }
    return out;
}

// Positions worked by another player stay in blocks() and are left out here, so the arrow keys
// step over their rows.
QList<OpenPosition> SeatChooser::selectablePositions() const
{
    QList<OpenPosition> out;
    for (const Block &block : blocks()) {
        for (const OpenPosition &position : block.positions) {
            if (!workedByHuman(position))
                out.append(position);
        }
    }
    return out;
}

std::optional<OpenPosition> SeatChooser::selectedPosition() const
{
    const std::optional<QString> id = m_model.selectedId();
    if (!id)
        return std::nullopt;
    for (const OpenPosition &position : m_session.positions()) {
        if (position.id == *id && !workedByHuman(position))
            return position;
    }
    return std::nullopt;
}

// Matched by id against the listed rows, so a facility filter or a search that hides the selected
// position gives none here while selectedPosition() still finds it.
std::optional<OpenPosition> SeatChooser::shownSelection() const
{
    const std::optional<OpenPosition> selected = selectedPosition();
    if (!selected)
        return std::nullopt;
    const QList<OpenPosition> listed = selectablePositions();
    if (std::none_of(listed.begin(), listed.end(), [&](const OpenPosition &p) { return p.id == selected->id; }))
        return std::nullopt;
    return selected;
}

// Unlike selectedPosition(), this also returns a position that another player works;
// takePosition() relies on that to refuse it.
std::optional<OpenPosition> SeatChooser::current(const QString &id) const
{
    for (const OpenPosition &position : m_session.positions()) {
        if (position.id == id)
            return position;
    }
    return std::nullopt;
}

QList<OpenPosition> SeatChooser::positionsOfKind(SeatKind kind) const
{
    const std::optional<Catalog> &catalog = m_session.catalog();
    if (!catalog)
        return {};
    QList<OpenPosition> out;
    for (const OpenPosition &position : m_session.positions()) {
        if (catalog->seatKind(position) == kind)
            out.append(position);
    }
    return out;
}

// The floor keeps the divisor of a load bar above zero and quiet seats looking quiet: with 5 as
// the busiest count, 3 aircraft fill 3/12, a quarter of the bar.
qint64 SeatChooser::maxCount() const
{
    qint64 most = 12;
    for (const OpenPosition &position : m_session.positions())
        most = std::max(most, position.aircraftCount);
    return most;
}

void SeatChooser::takePosition(const OpenPosition &given) const
{
    // The copy may predate the latest list: another player may have taken the seat since.
    const std::optional<OpenPosition> now = current(given.id);
    // Both copies are checked: a seat the caller's copy shows as taken is refused even if it has
    // come free since.
    if (!now || workedByHuman(given) || workedByHuman(*now))
        return;
    const OpenPosition &position = *now;
    // Held already: a claim now would end its relief briefing.
    if (const std::optional<OpenPosition> mine = m_session.myPosition(); mine && mine->id == position.id)
        return;
    if (!m_session.needsSignIn()) {
        m_session.setLastClaim(position.id);
        m_session.send(ClientMessage::claim(position.id));
        return;
    }
    // Signing in comes first: no claim is sent and the position is not noted here. An earlier
    // notice is cleared before the sheet shows.
    Account &account = m_session.account();
    account.setNotice(std::nullopt);
    account.setSheetShown(true);
}

bool SeatChooser::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                            const std::function<void()> &onReturn) const
{
    // Shift is let through; with the other modifiers the key is left to the caller.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Moves the selection by one row without wrapping: at the last of three rows, Down clamps 3
    // back to 2 and still counts as handled. When the selected id is not in the list, either
    // direction goes to the first row. An empty list leaves the key unhandled.
    const auto step = [this](int delta) {
        const QList<OpenPosition> list = selectablePositions();
        if (list.isEmpty())
            return false;
        const std::optional<QString> selected = m_model.selectedId();
        qsizetype at = -1;
        for (qsizetype i = 0; selected && i < list.size(); ++i) {
            if (list.at(i).id == *selected) {
                at = i;
                break;
            }
        }
        const qsizetype next = at < 0 ? 0 : std::clamp<qsizetype>(at + delta, 0, list.size() - 1);
        m_model.setSelectedId(list.at(next).id);
        return true;
    };
    // The remainder wraps the kinds around. Left adds 3 rather than taking 1 away, which keeps the
    // index from going negative: from 0 it gives 3, from 2 it gives 5 % 4 = 1.
    const auto kindAt = [](qsizetype i) { return allSeatKinds.at(size_t(i % 4)); };
    const qsizetype current = std::find(allSeatKinds.begin(), allSeatKinds.end(), m_model.kind()) - allSeatKinds.begin();

    switch (key) {
    case Qt::Key_Down:
        return step(1);
    case Qt::Key_Up:
        return step(-1);
    case Qt::Key_Right:
        m_model.setKind(kindAt(current + 1));
        return true;
    case Qt::Key_Left:
        m_model.setKind(kindAt(current + 3));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Asks for the shown selection, so Return cannot start a position that the filter or the
        // search hides.
        if (!shownSelection())
            return false;
        if (onReturn)
            onReturn();
        return true;
    default:
        break;
    }
    bool isNumber = false;
    const int n = text.toInt(&isNumber);
    // The length check turns away texts such as "+1" or "01", which also parse as 1.
    if (isNumber && n >= 1 && n <= 4 && text.size() == 1) {
        m_model.setKind(kindAt(n - 1));
        return true;
    }
    return false;
}

void SeatChooser::placeAtFeatured() const
{
    if (m_model.placed())
        return;
    const std::optional<Catalog> &catalog = m_session.catalog();
    // Returns before the model is marked as placed, so a later call can still do the placing.
    if (!catalog || m_session.positions().isEmpty())
        return;
    // Marked before the search for the featured seat, so the fallback at the end uses up the one
    // placement too.
    m_model.setPlaced(true);
    for (const OpenPosition &position : m_session.positions()) {
        if (position.id != catalog->featured || workedByHuman(position))
            continue;
        // Straight into the fields: nothing of the old kind is reset here.
        m_model.setKindField(catalog->seatKind(position));
        const Catalog::SectorFacts *sector = catalog->firstSector(position);
        QString facility = sector && sector->facility ? *sector->facility : QStringLiteral("all");
        // groups() reads the model's kind, so the kind has to be set before this call. A facility
        // that is not among these groups would make blocks() drop them all, hence the return to
        // "all".
        const QList<PositionGroup> kindGroups = groups();
        if (std::none_of(kindGroups.begin(), kindGroups.end(),
                         [&facility](const PositionGroup &group) { return group.id == facility; }))
            facility = QStringLiteral("all");
        m_model.setFacility(facility);
        m_model.setSelectedId(position.id);
        return;
    }
    // The featured position is not open or another player works it: the first row that can be
    // chosen takes its place.
    keepSelectionValid();
}

// The list follows the search as well, so a query that hides the selected row moves the selection
// to the first match. With no row to choose, the selection is cleared.
void SeatChooser::keepSelectionValid() const
{
    const QList<OpenPosition> list = selectablePositions();
    const std::optional<QString> selected = m_model.selectedId();
    if (selected && std::any_of(list.begin(), list.end(), [&](const OpenPosition &p) { return p.id == *selected; }))
        return;
    m_model.setSelectedId(list.isEmpty() ? std::nullopt : std::optional<QString>(list.first().id));
}
