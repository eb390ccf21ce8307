/*
 * Keeps a bounded folder of talk calls, a clip and a JSON file for each, tied together by a
 * timestamp id. A call starts with newId() and openCall(), which copies the clip and holds its
 * entry in memory; edit() changes it there, and close() writes it out and prunes. After that
 * refused() can still alter the record, directly on disk. The count follows the folder, not the
 * open entries, and is refreshed by pruning and clearing.
 */
#include "voice/VoiceLog.h"

#include "engine/AppPaths.h"
#include "engine/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
const QString kEnabled = QStringLiteral("voiceLog");
const QString kIdFormat = QStringLiteral("yyyy-MM-dd'T'HH-mm-ss-zzz");

// Decides which files count as the log's own, so it guards what prune() and clear() may delete and
// which path refused() may open.
bool isCallId(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d-\\d{3}$"));
    return re.match(name).hasMatch();
}
} // namespace

QByteArray VoiceLog::Entry::json() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    // The Z is literal text in the format, so the time must be converted to UTC first.
    o.insert(QStringLiteral("at"), at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    o.insert(QStringLiteral("position"), position);
    o.insert(QStringLiteral("durationMs"), durationMs);
    o.insert(QStringLiteral("callsigns"), QJsonArray::fromStringList(callsigns));
    o.insert(QStringLiteral("contextualStrings"), QJsonArray::fromStringList(contextualStrings));
    o.insert(QStringLiteral("prompt"), prompt);
    QJsonArray heard;
    for (const Heard &h : engines) {
        QJsonObject e{{QStringLiteral("engine"), h.engine}, {QStringLiteral("ms"), h.ms}};
        // A missing text leaves the key out, while an empty one is still written.
        if (h.text)
            e.insert(QStringLiteral("text"), *h.text);
        heard.append(e);
    }
    o.insert(QStringLiteral("engines"), heard);
    o.insert(QStringLiteral("appleLive"), appleLive);
    if (used)
        o.insert(QStringLiteral("used"), *used);
    if (usedEngine)
        o.insert(QStringLiteral("usedEngine"), *usedEngine);
    if (parsed)
        o.insert(QStringLiteral("parsed"), *parsed);
    if (result)
        o.insert(QStringLiteral("result"), *result);
    o.insert(QStringLiteral("sent"), sent);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

VoiceLog::VoiceLog(SettingsStore &store, QString folder, Clock now, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_folder(std::move(folder))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{
    QDir().mkpath(m_folder);
    m_enabled = store.boolValue(kEnabled, true);
    m_count = callIds().size();
}

VoiceLog &VoiceLog::shared()
{
    static VoiceLog *log = new VoiceLog(SettingsStore::instance(), AppPaths::supportDir() + QStringLiteral("/VoiceLog"));
    return *log;
}

void VoiceLog::setEnabled(bool on)
{
    const bool changed = on != m_enabled;
    m_enabled = on;
    m_store.setValue(kEnabled, on);
    // Cleared before enabledChanged, so its listeners see the new count.
    if (!on)
        clear();
    if (changed)
        emit enabledChanged();
}

void VoiceLog::setCount(qsizetype n)
{
    if (n == m_count)
        return;
    m_count = n;
    emit countChanged();
}

// An id isn't reserved until openCall() takes it. If the one ending in 123 has an open entry or a
// file, 124 is tried next.
QString VoiceLog::newId() const
{
    QDateTime t = m_now();
    const QDir dir(m_folder);
    for (;;) {
        const QString id = t.toString(kIdFormat);
        // Two calls in one millisecond must not share their files.
        if (!m_open.contains(id) && !dir.exists(id + QStringLiteral(".m4a")) && !dir.exists(id + QStringLiteral(".json")))
            return id;
        t = t.addMSecs(1);
    }
}

// QFile::copy() never overwrites. The entry opens even if the copy fails, and close() then leaves
// a JSON file alone.
void VoiceLog::openCall(const Entry &entry, const QString &clipPath)
{
    QFile::copy(clipPath, QDir(m_folder).filePath(entry.id + QStringLiteral(".m4a")));
    m_open.insert(entry.id, entry);
}

void VoiceLog::edit(const QString &id, const std::function<void(Entry &)> &change)
{
    auto it = m_open.find(id);
    if (it != m_open.end())
        change(*it);
}

void VoiceLog::close(const std::optional<QString> &id, const std::optional<QString> &parsed, const QString &result,
                     bool sent)
{
    if (!id)
        return;
    auto it = m_open.find(*id);
    if (it == m_open.end())
        return;
    Entry entry = *it;
    // Taken out before writing, so a second close or a late edit finds nothing.
    m_open.erase(it);
    entry.parsed = parsed;
    entry.result = result;
    entry.sent = sent;
    // QSaveFile replaces the target only on commit, so a failed write leaves no half record.
    QSaveFile out(QDir(m_folder).filePath(*id + QStringLiteral(".json")));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(entry.json());
        out.commit();
    }
    prune();
}

void VoiceLog::refused(const QString &id, const QString &reason)
{
    if (!isCallId(id) || m_open.contains(id))
        return;
    const QString path = QDir(m_folder).filePath(id + QStringLiteral(".json"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    QJsonObject o = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    // Unreadable JSON gives an empty object, whose id can't match, so the file is left as it is.
    if (o.value(QStringLiteral("id")).toString() != id)
        return;
    o.insert(QStringLiteral("result"), QStringLiteral("refused: ") + reason);
    o.insert(QStringLiteral("sent"), false);
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
        out.commit();
    }
}

QStringList VoiceLog::callIds() const
{
    // Only the log's own calls: anything else the player keeps here is neither counted nor pruned.
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("*.m4a"), QStringLiteral("*.json")},
                                                       QDir::Files | QDir::Hidden);
    QStringList ids;
    for (const QString &n : names) {
        const QString base = n.left(n.lastIndexOf(QLatin1Char('.')));
        if (isCallId(base))
            ids.append(base);
    }
    // A call with both files is listed twice until here. The fixed-width digits make text order
    // time order.
    ids.removeDuplicates();
    ids.sort();
    return ids;
}

void VoiceLog::prune()
{
    const QStringList ids = callIds();
    const qsizetype n = ids.size();
    QDir dir(m_folder);
    // With 53 calls the first three, the oldest, go. Under the limit n - limit is negative and
    // nothing does, which needs the signed type.
    for (qsizetype i = 0; i < n - limit; ++i) {
        dir.remove(ids[i] + QStringLiteral(".m4a"));
        dir.remove(ids[i] + QStringLiteral(".json"));
    }
    setCount(std::min(n, limit));
}

void VoiceLog::clear()
{
    m_open.clear();
    // Only the log's own files: the player may keep other things here.
    QDir dir(m_folder);
    for (const QString &id : callIds()) {
        dir.remove(id + QStringLiteral(".m4a"));
        dir.remove(id + QStringLiteral(".json"));
    }
    // Counted again from disk, so a file that couldn't be deleted still counts.
    setCount(callIds().size());
}
