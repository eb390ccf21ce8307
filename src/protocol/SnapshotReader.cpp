#include "protocol/SnapshotReader.h"

#include "protocol/SnapshotBounds.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>
#include <cmath>
#include <string_view>
#include <initializer_list>
#include <memory>
#include <utility>

namespace {

// A pull reader over the text. Every method returns false to give up on the fast path.
class Reader
{
public:
    Reader(const char *p, const char *end) : m_p(p), m_end(end) {}

    void ws()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool atEnd() { ws(); return m_p == m_end; }
    char peek() { ws(); return m_p < m_end ? *m_p : '\0'; }
    bool eat(char c)
    {
        if (peek() != c)
            return false;
        ++m_p;
        return true;
    }

    // Plain ASCII text without escapes or control characters.
    bool string(std::string_view &out)
    {
        if (!eat('"'))
            return false;
        const char *start = m_p;
        // Plain bytes skipped in a tight loop; the rest is looked at.
        while (m_p < m_end && kPlain[static_cast<unsigned char>(*m_p)])
            ++m_p;
        if (m_p < m_end && *m_p == '"') {
            out = std::string_view(start, std::size_t(m_p - start));
            ++m_p;
            return true;
        }
        return false;
    }

    // A JSON number; whole literals that fit 64 bits stay exact, as the document keeps them.
    bool number(double &d, std::optional<qint64> &exact)
    {
        ws();
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end || !isDigit(*m_p))
            return false;
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        bool whole = true;
        if (m_p < m_end && *m_p == '.') {
            whole = false;
            ++m_p;
            if (m_p >= m_end || !isDigit(*m_p))
                return false;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            whole = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p >= m_end || !isDigit(*m_p))
                return false;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p - start > 40)
            return false;
        exact.reset();
        if (whole) {
            qint64 i = 0;
            const auto r = std::from_chars(start, m_p, i);
            if (r.ec == std::errc() && r.ptr == m_p) {
                exact = i;
                d = double(i);
                return true;
            }
        }
        const auto r = std::from_chars(start, m_p, d);
        return r.ec == std::errc() && r.ptr == m_p && std::isfinite(d) && (d != 0 || !hasNonZeroDigit(start, m_p));
    }

    bool literal(std::string_view word)
    {
        ws();
        if (std::size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // Skips any value, nested at most a few levels.
    bool skip(int depth = 0)
    {
        if (depth > 16)
            return false;
        double d;
        std::optional<qint64> i;
        std::string_view s;
        switch (peek()) {
        case '"': return string(s);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        case '[':
            ++m_p;
            if (eat(']'))
                return true;
            do {
                if (!skip(depth + 1))
                    return false;
            } while (eat(','));
            return eat(']');
        case '{':
            ++m_p;
            if (eat('}'))
                return true;
            do {
                if (!string(s) || !eat(':') || !skip(depth + 1))
                    return false;
            } while (eat(','));
            return eat('}');
        default:
            return number(d, i);
        }
    }

    // Field readers: the right JSON type gives the value, anything else the default.
    bool text(QString &out)
    {
        if (peek() != '"') {
            out = QString();
            return skip();
        }
        std::string_view s;
        if (!string(s))
            return false;
        // An aircraft's text is cut to its bound; ASCII only here, so a cut never splits a
        // character.
        if (m_cutting && s.size() > std::size_t(WorldSnapshot::kMaxTextLength)) {
            s = s.substr(0, std::size_t(WorldSnapshot::kMaxTextLength));
            ++cutTexts;
        }
        m_lastText = s;
        out = intern(s);
        return true;
    }
    bool real(double &out)
    {
        const char c = peek();
        if (c != '-' && !isDigit(c)) {
            out = 0;
            return skip();
        }
        std::optional<qint64> exact;
        return number(out, exact);
    }
    bool integer(qint64 &out)
    {
        const char c = peek();
        out = 0;
        if (c != '-' && !isDigit(c))
            return skip();
        double d = 0;
        std::optional<qint64> exact;
        if (!number(d, exact))
            return false;
        if (exact)
            out = *exact;
        else if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            out = qint64(d);
        return true;
    }
    bool flag(bool &out)
    {
        out = false;
        switch (peek()) {
        case 't': return (out = literal("true"));
        case 'f': return literal("false");
        default: return skip();
        }
    }

    // Reads an object's members with `member(key)`, which must consume the value.
    template<typename F>
    bool object(F &&member)
    {
        if (!eat('{'))
            return false;
        if (eat('}'))
            return true;
        do {
            std::string_view key;
            if (!string(key) || !eat(':') || !member(key))
                return false;
        } while (eat(','));
        return eat('}');
    }

    // The aircraft list, bounded as it is read (WorldSnapshot::bound): records past the bound
    // are only counted, a later record under an id already read takes the earlier one's
    // place in the order, and any element that is not an object empties the list.
    template<typename F>
    bool aircraftList(QList<AircraftState> &out, F &&readAircraft)
    {
        out.clear();
        if (peek() != '[')
            return skip();
        ++m_p;
        if (eat(']'))
            return true;
        // Room for as many records as the rest of the text could hold at a few hundred bytes
        // each (within the bound): the list is filled without being moved as it grows.
        out.reserve(std::min<qsizetype>(WorldSnapshot::kMaxAircraft, qsizetype(m_end - m_p) / 256 + 1));
        bool bad = false;
        IdTable ids;
        std::vector<bool> dropped;
        qsizetype read = 0, rest = 0, repeated = 0, offEarth = 0;
        m_cutting = true;
        do {
            if (read == WorldSnapshot::kMaxAircraft) {
                if (!countRest(rest, bad))
                    return false;
                break;
            }
            ++read;
            if (peek() == '{') {
                AircraftState &a = out.emplaceBack();
                dropped.push_back(false);
                m_idText = {};
                if (!readAircraft(*this, a))
                    return false;
                if (!a.onEarth()) {
                    // Left out, and no stand-in for its id: an earlier record under it stays.
                    dropped.back() = true;
                    ++offEarth;
                } else if (!m_idText.empty()) {
                    const qsizetype earlier = ids.insert(m_idText, out.size() - 1);
                    if (earlier >= 0) {
                        dropped[std::size_t(earlier)] = true;
                        ++repeated;
                    }
                }
            } else {
                bad = true;
                if (!skip(1))
                    return false;
            }
        } while (eat(','));
        m_cutting = false;
        if (bad) {
            out.clear();
            cutTexts = 0;
        } else {
            beyond = rest;
            duplicates = repeated;
            outside = offEarth;
            if (repeated > 0 || offEarth > 0) {
                qsizetype to = 0;
                for (qsizetype i = 0; i < out.size(); ++i)
                    if (!dropped[std::size_t(i)] && to++ != i)
                        out[to - 1] = std::move(out[i]);
                out.resize(to);
            }
        }
        // The list outlives the decode: room far beyond what it holds is given back.
        if (out.capacity() > 2 * out.size() + 16)
            out.squeeze();
        return eat(']');
    }

    // Counts the elements left in a list, without reading them: brackets outside strings are
    // matched, nothing else is checked. Stops before the closing bracket.
    bool countRest(qsizetype &count, bool &bad)
    {
        count = 0;
        qsizetype depth = 0;
        bool start = true;
        for (; m_p < m_end; ++m_p) {
            const char c = *m_p;
            if (start) {
                if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                    continue;
                ++count;
                bad = bad || c != '{';
                start = false;
            } else if (!kStructural[static_cast<unsigned char>(c)]) {
                continue;
            }
            // The commonest first: strings, then commas.
            if (c == '"') {
                // To the closing quote: one not preceded by an odd run of backslashes.
                for (;;) {
                    m_p = static_cast<const char *>(std::memchr(m_p + 1, '"', std::size_t(m_end - m_p - 1)));
                    if (!m_p)
                        return false;
                    const char *q = m_p;
                    while (*(q - 1) == '\\')
                        --q;
                    if ((m_p - q) % 2 == 0)
                        break;
                }
            } else if (c == ',') {
                start = depth == 0;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return c == ']';
                --depth;
            }
        }
        return false;
    }

    // The text of the last string read as a field (after any cut).
    std::string_view lastText() const { return m_lastText; }
    void setIdText(std::string_view id) { m_idText = id; }

    qsizetype cutTexts = 0;
    qsizetype duplicates = 0;
    qsizetype beyond = 0;
    qsizetype outside = 0; // records dropped off the earth (AircraftState::onEarth)

    // A list of records: any element that is not an object empties the list.
    template<typename T, typename F>
    bool records(QList<T> &out, F &&readRecord)
    {
        out.clear();
        if (peek() != '[')
            return skip();
        ++m_p;
        if (eat(']'))
            return true;
        bool bad = false;
        do {
            if (peek() == '{') {
                T r;
                if (!readRecord(*this, r))
                    return false;
                if (!bad)
                    out.append(std::move(r));
            } else {
                bad = true;
                if (!skip(1))
                    return false;
            }
        } while (eat(','));
        if (bad)
            out.clear();
        return eat(']');
    }

private:
    // Bytes of a string the fast path takes as they are: printable ASCII but the quote and the
    // backslash.
    static constexpr std::array<bool, 256> kPlain = [] {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 0x80; ++c)
            t[std::size_t(c)] = c != '"' && c != '\\';
        return t;
    }();
    // The bytes countRest() stops at once an element has begun.
    static constexpr std::array<bool, 256> kStructural = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {'"', '{', '}', '[', ']', ','})
            t[c] = true;
        return t;
    }();

    // Where each id was read, by its text in the message: the ids stay in the buffer, so the
    // check costs no copies.
    class IdTable
    {
    public:
        // The index stored under `id` before, or -1; either way `index` is stored now.
        qsizetype insert(std::string_view id, qsizetype index)
        {
            if ((m_used + 1) * 2 > m_slots.size())
                grow();
            const std::size_t mask = m_slots.size() - 1;
            for (std::size_t i = hash(id) & mask;; i = (i + 1) & mask) {
                Slot &slot = m_slots[i];
                if (slot.index < 0) {
                    slot = {id, index};
                    ++m_used;
                    return -1;
                }
                if (slot.id == id)
                    return std::exchange(slot.index, index);
            }
        }

    private:
        struct Slot
        {
            std::string_view id;
            qsizetype index = -1;
        };
        static std::size_t hash(std::string_view s)
        {
            std::size_t h = 1469598103934665603ull;
            for (char c : s)
                h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            return h ^ (h >> 29);
        }
        void grow()
        {
            std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(1024, m_slots.size() * 2)));
            m_used = 0;
            for (const Slot &s : old)
                if (s.index >= 0)
                    insert(s.id, s.index);
        }
        std::vector<Slot> m_slots;
        std::size_t m_used = 0;
    };
    // Snapshot texts repeat a lot (types, airports, sectors, phases, runways): equal texts
    // share one QString within a decode instead of allocating each time.
    QString intern(std::string_view s)
    {
        if (s.empty())
            return QString();
        if (s.size() > 32)
            return QString::fromLatin1(s.data(), qsizetype(s.size()));
        std::size_t h = 1469598103934665603ull;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        for (std::size_t i = h & (kInternSize - 1);; i = (i + 1) & (kInternSize - 1)) {
            InternSlot &slot = m_intern[i];
            if (slot.text.isNull()) {
                // Full: the texts seen first (types, airports, sectors) are still shared.
                if (m_interned >= kInternSize / 2)
                    return QString::fromLatin1(s.data(), qsizetype(s.size()));
                slot.key = s;
                slot.text = QString::fromLatin1(s.data(), qsizetype(s.size()));
                ++m_interned;
                return slot.text;
            }
            if (slot.key == s)
                return slot.text;
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool hasNonZeroDigit(const char *p, const char *end)
    {
        for (; p < end && *p != 'e' && *p != 'E'; ++p)
            if (*p >= '1' && *p <= '9')
                return true;
        return false;
    }

    const char *m_p;
    const char *m_end;
    std::string_view m_lastText;
    std::string_view m_idText;
    bool m_cutting = false; // aircraft texts are cut to their bound, no others
    static constexpr std::size_t kInternSize = 512;
    struct InternSlot
    {
        std::string_view key;
        QString text;
    };
    std::unique_ptr<InternSlot[]> m_intern{new InternSlot[kInternSize]};
    std::size_t m_interned = 0;
};

template<typename T>
using Setter = bool (*)(Reader &, T &);

// Key → field reader: a small open-addressing table on a cheap hash of the key's length and
// a few of its characters (the keys are short and fixed, the lookup runs per field).
template<typename T>
class FieldTable
{
public:
    FieldTable(std::initializer_list<std::pair<std::string_view, Setter<T>>> fields)
    {
        for (const auto &[name, setter] : fields) {
            std::size_t i = slot(name);
            while (m_slots[i].setter)
                i = (i + 1) & (kSize - 1);
            m_slots[i] = {name, setter};
        }
    }
    Setter<T> find(std::string_view key) const
    {
        for (std::size_t i = slot(key);; i = (i + 1) & (kSize - 1)) {
            const Slot &s = m_slots[i];
            if (!s.setter || s.name == key)
                return s.setter;
        }
    }

private:
    static constexpr std::size_t kSize = 256; // well above every record's field count
    static std::size_t slot(std::string_view k)
    {
        if (k.empty())
            return 0;
        const auto c = [&](std::size_t i) { return std::size_t(static_cast<unsigned char>(k[i])); };
        return (k.size() * 97 + c(0) * 31 + c(k.size() - 1) * 7 + c(k.size() / 2) * 3) & (kSize - 1);
    }
    struct Slot
    {
        std::string_view name;
        Setter<T> setter = nullptr;
    };
    Slot m_slots[kSize];
};

#define QF_TEXT(T, f) {#f, [](Reader &r, T &x) { return r.text(x.f); }}
#define QF_REAL(T, f) {#f, [](Reader &r, T &x) { return r.real(x.f); }}
#define QF_INT(T, f) {#f, [](Reader &r, T &x) { return r.integer(x.f); }}
#define QF_FLAG(T, f) {#f, [](Reader &r, T &x) { return r.flag(x.f); }}

template<typename T>
bool readRecord(Reader &r, T &out, const FieldTable<T> &fields)
{
    out = T();
    return r.object([&](std::string_view key) {
        const Setter<T> setter = fields.find(key);
        return setter ? setter(r, out) : r.skip();
    });
}

bool readAircraft(Reader &r, AircraftState &a)
{
    using A = AircraftState;
    static const FieldTable<A> fields{
        {"id",
         [](Reader &r, A &x) {
             r.setIdText({});
             if (!r.text(x.id))
                 return false;
             if (!x.id.isEmpty())
                 r.setIdText(r.lastText());
             return true;
         }},
        QF_TEXT(A, callsign), QF_TEXT(A, type), QF_REAL(A, lat), QF_REAL(A, lon),
        QF_REAL(A, altFt), QF_REAL(A, hdgDeg), QF_REAL(A, iasKts), QF_REAL(A, vsFpm), QF_TEXT(A, origin),
        QF_TEXT(A, destination), QF_INT(A, squawk), QF_TEXT(A, ownerSectorId), QF_REAL(A, assignedAltFt),
        QF_TEXT(A, procedureLabel), QF_TEXT(A, phase), QF_TEXT(A, phaseLabel), QF_TEXT(A, nextSectorId),
        QF_FLAG(A, handoffDue), QF_REAL(A, overdueSec), QF_TEXT(A, sopNote), QF_TEXT(A, pointOutTo),
        QF_TEXT(A, handoffState), QF_TEXT(A, handoffTo), QF_TEXT(A, flightRules), QF_FLAG(A, ident),
        QF_REAL(A, nextInNm), QF_TEXT(A, inheritedBy), QF_TEXT(A, stand), QF_REAL(A, assignedHdgDeg),
        QF_REAL(A, assignedKts), QF_TEXT(A, approachRunway), QF_REAL(A, staSec), QF_TEXT(A, staRunway),
        QF_TEXT(A, coordination), QF_TEXT(A, coordinationWith), QF_TEXT(A, runway),
        QF_TEXT(A, releaseState), QF_TEXT(A, releaseTo), QF_TEXT(A, stopReason), QF_TEXT(A, crossRunway),
    };
    // Straight into the new element, already at its defaults.
    return r.object([&](std::string_view key) {
        const Setter<A> setter = fields.find(key);
        return setter ? setter(r, a) : r.skip();
    });
}

bool readWind(Reader &r, std::optional<WindState> &out)
{
    using W = WindState;
    static const FieldTable<W> fields{QF_REAL(W, fromDeg), QF_REAL(W, kts)};
    if (r.peek() != '{') {
        out.reset();
        return r.skip();
    }
    WindState w;
    if (!readRecord(r, w, fields))
        return false;
    out = w;
    return true;
}

bool readAirport(Reader &r, AirportWeather &a)
{
    using W = AirportWeather;
    static const FieldTable<W> fields{
        QF_TEXT(W, icao), {"wind", [](Reader &r, W &x) { return readWind(r, x.wind); }},
        QF_TEXT(W, runwaysInUse), QF_REAL(W, gustKts), QF_REAL(W, altimeterInhg)};
    return readRecord(r, a, fields);
}

bool readSnapshot(Reader &r, WorldSnapshot &s)
{
    using S = WorldSnapshot;
    static const FieldTable<S> fields{
        QF_REAL(S, worldTimeSec),
        {"aircraft", [](Reader &r, S &x) { return r.aircraftList(x.aircraft, readAircraft); }},
        {"airports", [](Reader &r, S &x) { return r.records(x.airports, readAirport); }}};
    return readRecord(r, s, fields);
}

#undef QF_TEXT
#undef QF_REAL
#undef QF_INT
#undef QF_FLAG

} // namespace

std::optional<ServerMessage> SnapshotReader::tryDecode(const QByteArray &json)
{
    Reader r(json.constData(), json.constData() + json.size());
    ServerMessage m;
    WorldSnapshot snapshot;
    std::string_view key;
    if (!r.eat('{') || !r.string(key) || key != "snapshot" || !r.eat(':') || r.peek() != '{'
        || !readSnapshot(r, snapshot) || !r.eat('}') || !r.atEnd())
        return std::nullopt;
    SnapshotBounds::log(snapshot.worldTimeSec, r.duplicates, r.beyond, r.cutTexts, r.outside);
    m.snapshot = std::move(snapshot);
    return m;
}
