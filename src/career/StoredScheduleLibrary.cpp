/*
 * Reads the stored schedules and the active id from the settings at construction, and writes them
 * back when the storing overrides are called. Loading sorts the entries into readable ones, which
 * the base class adopts, and unreadable ones, whose text is copied to a file. If that copy fails,
 * load() leaves either m_carried or m_leaveStored set, and storeSchedules() obeys them later so
 * that the damaged data isn't overwritten.
 */
#include "career/StoredScheduleLibrary.h"

#include "engine/SettingsStore.h"
#include "engine/StoredFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcSchedules, "quillfield.schedules")

namespace {

// The stored value as JSON text: bytes and strings as they are, anything else (a list or an
// object written by hand) in JSON again.
QByteArray storedText(const QVariant &stored)
{
    // Lists and maps are turned back into JSON so that load() has a single parsing path whatever
    // type the settings return.
    switch (stored.metaType().id()) {
    case QMetaType::QByteArray:
        return stored.toByteArray();
    case QMetaType::QString:
        return stored.toString().toUtf8();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QJsonDocument(QJsonArray::fromVariantList(stored.toList())).toJson(QJsonDocument::Compact);
    case QMetaType::QVariantMap:
        return QJsonDocument(QJsonObject::fromVariantMap(stored.toMap())).toJson(QJsonDocument::Compact);
    default: // a number or a flag: no list at all
        return stored.toString().toUtf8();
    }
}

QString scheduleCount(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 saved schedule") : QStringLiteral("%1 saved schedules").arg(n);
}

} // namespace

StoredScheduleLibrary::StoredScheduleLibrary(SettingsStore &store, QObject *parent)
    : ScheduleLibrary(parent)
    , m_store(store)
{
    const QString listKey = QString::fromLatin1(schedulesKey);
    QStringList unreadableIds;
    // The list must be loaded before the active id is judged, since the check below needs both the
    // adopted schedules and the unreadable ids.
    if (m_store.contains(listKey))
        unreadableIds = load(m_store.value(listKey));
    const QString idKey = QString::fromLatin1(activeKey);
    const QString stored = m_store.stringValue(idKey);
    setActiveId(m_store.contains(idKey) && !stored.isEmpty() ? std::optional<QString>(stored) : std::nullopt);
    // An id that belongs to a damaged entry is kept although no schedule can be found for it; an
    // id found in neither group falls back to the real day.
    if (activeId() && !activeSchedule() && !unreadableIds.contains(*activeId()))
        setActiveId(std::nullopt);
}

QStringList StoredScheduleLibrary::load(const QVariant &stored)
{
    const QByteArray text = storedText(stored);
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    QList<CustomSchedule> readable;
    QJsonArray unreadable;
    QStringList unreadableIds;
    // Text that is no JSON array gives an empty array here, so the loop is skipped and the whole
    // check below reports it.
    for (const QJsonValue &entry : doc.array()) {
        // Starts as an error, so an entry that isn't an object, such as a bare number, lands among
        // the unreadable ones.
        std::expected<CustomSchedule, QString> schedule = std::unexpected(QStringLiteral("not an object"));
        if (entry.isObject())
            schedule = CustomSchedule::decode(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact));
        if (schedule) {
            readable.append(*schedule);
            continue;
        }
        unreadable.append(entry);
        // An entry that is no object becomes an empty one here and has no id to note.
        if (const QJsonValue id = entry.toObject().value(QLatin1String("id")); id.isString())
            unreadableIds.append(id.toString());
    }
    adoptSchedules(readable);
    const bool whole = doc.isArray();
    if (whole && unreadable.isEmpty())
        return {};

    // Before any change can overwrite it: the stored text, kept for the player.
    const QString folder = QFileInfo(m_store.filePath()).absolutePath();
    const QString copy = StoredFile::asidePath(folder, QString::fromLatin1(schedulesKey), QDateTime::currentSecsSinceEpoch());
    QSaveFile file(copy);
    // The steps stop at the first failure, and the file appears under its name only after
    // commit(), so a partial copy is never taken for a full one.
    const bool copied = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    const QString lost = whole ? scheduleCount(unreadable.size()) + QStringLiteral(" couldn't be read")
                               : QStringLiteral("Your saved schedules couldn't be read");
    // With three entries and one damaged, the message reads "1 saved schedule couldn't be read;
    // the other 2 are here".
    const QString kept = readable.isEmpty() ? QString() : QStringLiteral("; the other %1 %2 here").arg(readable.size()).arg(readable.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    if (copied) {
        m_copyPath = copy;
        m_problem = lost + kept + QStringLiteral(". A copy of the saved list was kept as %1.").arg(copy);
    } else if (whole) {
        // The list itself parsed, so the damaged entries can travel along as JSON values and new
        // changes can still be stored.
        m_carried = unreadable;
        m_problem = lost + kept + QStringLiteral(". No copy could be written (%1), so the settings keep the damaged %2 as %3.")
                                      .arg(file.errorString(), unreadable.size() == 1 ? QStringLiteral("entry") : QStringLiteral("entries"),
                                           unreadable.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
    } else {
        // Without an array there are no entries to carry, so the one way to keep the text is to
        // stop writing the list.
        m_leaveStored = true;
        m_problem = lost + QStringLiteral(". No copy could be written (%1), so they stay in the settings as they are, and "
                                          "schedule changes last only until Quillfield quits.").arg(file.errorString());
    }
    qCWarning(lcSchedules).noquote() << m_problem;
    return unreadableIds;
}

void StoredScheduleLibrary::storeSchedules()
{
    if (m_leaveStored)
        return;
    QByteArray list = CustomSchedule::listJson(schedules());
    if (list.isEmpty()) // a list that can't be written leaves the stored one as it was
        return;
    if (!m_carried.isEmpty()) {
        // Carried entries go after the readable ones, so a damaged entry from the middle moves to
        // the end. The next start meets them again and tries the copy once more.
        QJsonArray all = QJsonDocument::fromJson(list).array();
        for (const QJsonValue &entry : std::as_const(m_carried))
            all.append(entry);
        list = QJsonDocument(all).toJson(QJsonDocument::Compact);
    }
    // Stored as bytes, which storedText() hands back unchanged at the next start.
    m_store.setValue(QString::fromLatin1(schedulesKey), list);
}

void StoredScheduleLibrary::storeActiveId()
{
    const QString key = QString::fromLatin1(activeKey);
    // Having no active id is stored as a missing key, which the constructor reads as the real day.
    if (const std::optional<QString> id = activeId())
        m_store.setValue(key, *id);
    else
        m_store.remove(key);
}
