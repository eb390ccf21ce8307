/*
 * Stores settings as one JSON file through a custom QSettings format, with typed reads that fall
 * back when the stored type does not fit. Opening first tests the file and moves an unreadable one
 * aside, and only then gives the path to QSettings. Changes reach QSettings at once and are
 * announced, while an event filter and a timer gather the file writes into one per burst. Each
 * sync ends in a status check, and problems go out as a text and a signal.
 */
#include "engine/SettingsStore.h"

#include "engine/StoredFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcSettings, "quillfield.settings")

namespace {

// Byte arrays travel as {"$bytes": "<base64>"}; JSON has no binary type.
const QString kBytesTag = QStringLiteral("$bytes");

// Converts one value, going down into lists and maps. The key serves only the warnings, so a
// nested value is reported under its top-level setting.
QJsonValue toJson(const QVariant &v, const QString &key)
{
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Values above the signed 64-bit maximum go out as doubles and may lose their last digits.
        if (u <= qulonglong(std::numeric_limits<qint64>::max()))
            return QJsonValue(qint64(u));
        return QJsonValue(double(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // JSON has no NaN or infinity, so these are written as null and read back as an invalid
        // value.
        if (!std::isfinite(d)) {
            qCWarning(lcSettings) << "setting" << key << "holds a non-finite number; stored as null";
            return QJsonValue(QJsonValue::Null);
        }
        return d;
    }
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{kBytesTag, QString::fromLatin1(v.toByteArray().toBase64())}};
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(v.toStringList());
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant &e : v.toList())
            a.append(toJson(e, key));
        return a;
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), toJson(it.value(), key));
        return o;
    }
    default:
        break;
    }
    // Other types get Qt's own conversion; a null result means that it had none, and the value is
    // lost apart from the warning.
    const QJsonValue j = QJsonValue::fromVariant(v);
    if (j.isNull())
        qCWarning(lcSettings) << "setting" << key << "has a type the store cannot write:" << v.typeName();
    return j;
}

QVariant fromJson(const QJsonValue &j)
{
    switch (j.type()) {
    case QJsonValue::Bool:
        return j.toBool();
    case QJsonValue::Double: {
        // Whole numbers come back as integers so integer fields read them exactly.
        const double d = j.toDouble();
        // The smallest qint64 serves as the mark for "not a whole number". So 5.0 comes back as
        // the integer 5, while 5.5 stays a double.
        const qint64 i = j.toInteger(std::numeric_limits<qint64>::min());
        // The limit is 2 to the power of 53, above which a double can no longer tell neighbouring
        // integers apart; larger numbers stay doubles.
        if (i != std::numeric_limits<qint64>::min() && double(i) == d && std::abs(d) <= 9007199254740992.0)
            return QVariant::fromValue<qint64>(i);
        return d;
    }
    case QJsonValue::String:
        return j.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &e : j.toArray())
            list.append(fromJson(e));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        // Only an object with the tag as its single member and a text in it is taken for bytes. If
        // the base64 is broken it is kept as an ordinary map, so nothing is dropped.
        if (o.size() == 1 && o.contains(kBytesTag) && o.value(kBytesTag).isString()) {
            auto decoded = QByteArray::fromBase64Encoding(o.value(kBytesTag).toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return *decoded;
        }
        QVariantMap m;
        for (auto it = o.begin(); it != o.end(); ++it)
            m.insert(it.key(), fromJson(it.value()));
        return m;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Fills the map from the file's bytes. An empty or blank file is valid and holds no settings,
// whereas broken JSON or a top level that is not an object fails.
bool parseJsonSettings(const QByteArray &bytes, QSettings::SettingsMap &map)
{
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool readJsonSettings(QIODevice &device, QSettings::SettingsMap &map)
{
    return parseJsonSettings(device.readAll(), map);
}

bool writeJsonSettings(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject o;
    // Keys are written flat: a setting named "a/b" becomes one member of that name, not an object
    // inside another.
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), toJson(it.value(), it.key()));
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // A short write counts as failure, which QSettings then shows in its status.
    return device.write(bytes) == bytes.size();
}

QSettings::Format jsonFormat()
{
    // Registered once and kept, because each call to registerFormat takes another of the limited
    // custom formats.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJsonSettings, writeJsonSettings, Qt::CaseSensitive);
    return format;
}

QString defaultPath()
{
    // The environment's path wins even in a test; the player's own configuration directory comes
    // last.
    const QString env = qEnvironmentVariable("QF_SETTINGS_FILE");
    if (!env.isEmpty())
        return env;
    if (qEnvironmentVariableIsSet("QF_TEST")) {
        // A test never reads or writes the player's own settings.
        static QTemporaryDir dir;
        return dir.path() + QStringLiteral("/settings.json");
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Quillfield/settings.json");
}

std::unique_ptr<SettingsStore> &sharedStore()
{
    static std::unique_ptr<SettingsStore> store;
    return store;
}

} // namespace

SettingsStore::SettingsStore(const QString &filePath, QObject *parent)
    : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &SettingsStore::sync);
    // Without an application object there is no quit signal, and the destructor makes the last
    // save.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SettingsStore::sync);
    open(filePath);
}

void SettingsStore::open(const QString &filePath)
{
    m_path = filePath;
    m_error.clear();
    // QSettings writes pending changes when destroyed, so it has to go before the temporary
    // directory its file may be in.
    m_settings.reset();
    m_sessionOnly.reset();
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // The check runs before QSettings sees the path, since it may rename the file or choose
    // another one. The filter below belongs to this QSettings object and is needed again after
    // each open.
    m_settings = std::make_unique<QSettings>(quarantineUnreadableFile(), jsonFormat());
    m_settings->installEventFilter(this);
}

SettingsStore::~SettingsStore()
{
    m_saveTimer.stop();
    if (m_settings) {
        m_settings->removeEventFilter(this);
        // Saves directly instead of through sync(), so no problem is reported from an object being
        // destroyed.
        m_settings->sync();
    }
}

SettingsStore &SettingsStore::instance()
{
    auto &store = sharedStore();
    if (!store)
        store = std::make_unique<SettingsStore>(defaultPath());
    return *store;
}

// Sets the file of the shared store. Called before the first instance(), it keeps the default path
// from being opened at all; called later, it saves to the old file and then switches.
void SettingsStore::useFile(const QString &filePath)
{
    auto &store = sharedStore();
    if (!store) {
        store = std::make_unique<SettingsStore>(filePath);
        return;
    }
    // The same object on another file: whoever keeps a reference to the shared store (the
    // app settings, the scope's settings) goes on using it.
    store->sync();
    store->m_settings->removeEventFilter(store.get());
    store->open(filePath);
}

// Returns the path QSettings should use: the file itself if it is missing, readable or could be
// moved aside, otherwise perhaps a temporary one. It needs m_path set.
QString SettingsStore::quarantineUnreadableFile()
{
    const StoredFile file = StoredFile::read(m_path, kFileLimit);
    QSettings::SettingsMap probe;
    switch (file.status) {
    case StoredFile::Status::missing:
    case StoredFile::Status::failed: // not ours to move; the save says what's wrong
        return m_path;
    case StoredFile::Status::read:
        // Uses the same parser as the format, so a file accepted here is one QSettings can load;
        // the probe map is thrown away.
        if (parseJsonSettings(file.bytes, probe))
            return m_path;
        break;
    case StoredFile::Status::notRegular:
    case StoredFile::Status::tooLarge:
        break;
    }
    const QString why = file.reason().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(file.reason());
    QString aside = m_path + QStringLiteral(".unreadable");
    // An earlier set-aside file is kept, and the new one gets the UTC time after a hyphen. The
    // link test is needed because exists() follows links and gives false for a dangling one.
    if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
        aside += QLatin1Char('-') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (QFile::rename(m_path, aside)) {
        report(QStringLiteral("The settings file couldn't be read%1, so the defaults are in use. "
                              "The old file was kept as %2.").arg(why, aside));
        // The path is free after the rename, so QSettings starts empty and the next save creates a
        // new file there.
        return m_path;
    }
    if (file.status == StoredFile::Status::read) {
        // Unreadable but an ordinary file: the next save replaces it, as before.
        report(QStringLiteral("The settings file %1 couldn't be read or moved aside.").arg(m_path));
        return m_path;
    }
    // Reading a pipe would hang and a huge file would stall every change: settings for this run only.
    report(QStringLiteral("The settings file %1 couldn't be read%2 or moved aside, so the defaults are in use "
                          "and changes last only until Quillfield quits.").arg(m_path, why));
    // Held as a member because the directory is deleted with its object; it has to last as long as
    // the settings opened in it.
    m_sessionOnly = std::make_unique<QTemporaryDir>();
    return m_sessionOnly->filePath(QStringLiteral("settings.json"));
}

bool SettingsStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QVariant SettingsStore::value(const QString &key) const
{
    return m_settings->value(key);
}

// Tests the stored type instead of converting, so a text "true" or a number 1 gives the fallback.
bool SettingsStore::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = value(key);
    return v.metaType().id() == QMetaType::Bool ? v.toBool() : fallback;
}

// Integer types must be accepted too: 2.0 is saved as a whole number and comes back from the file
// as an integer.
double SettingsStore::doubleValue(const QString &key, double fallback) const
{
    const QVariant v = value(key);
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toDouble();
    default:
        return fallback;
    }
}

// Gives a value only when it fits exactly: 3.0 reads as 3, while 3.5, an unsigned value above the
// signed maximum and a text give the fallback.
qint64 SettingsStore::intValue(const QString &key, qint64 fallback) const
{
    const QVariant v = value(key);
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        return u <= qulonglong(std::numeric_limits<qint64>::max()) ? qint64(u) : fallback;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Range-check before converting: casting a huge or NaN double is undefined.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return qint64(d);
        return fallback;
    }
    default:
        return fallback;
    }
}

QString SettingsStore::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    return v.metaType().id() == QMetaType::QString ? v.toString() : fallback;
}

QByteArray SettingsStore::bytesValue(const QString &key, const QByteArray &fallback) const
{
    const QVariant v = value(key);
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : fallback;
}

// A list set in this run is still a QStringList, but one loaded from JSON is a list of variants,
// so both are handled. One entry that is no text rejects the whole list: "a" followed by 1 gives
// the fallback.
QStringList SettingsStore::stringListValue(const QString &key, const QStringList &fallback) const
{
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    if (v.metaType().id() != QMetaType::QVariantList)
        return fallback;
    QStringList out;
    for (const QVariant &e : v.toList()) {
        if (e.metaType().id() != QMetaType::QString)
            return fallback;
        out.append(e.toString());
    }
    return out;
}

// Readers see the new value at once, before it is in the file. The signal is sent for an equal
// value as well.
void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    emit valueChanged(key);
}

void SettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
    emit valueChanged(key);
}

void SettingsStore::sync()
{
    // This save covers whatever the timer was waiting to write.
    m_saveTimer.stop();
    m_settings->sync();
    checkStatus();
}

void SettingsStore::checkStatus()
{
    // QSettings reports failures only through its status, so this has to follow a sync.
    switch (m_settings->status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        report(QStringLiteral("Couldn't save the settings to %1, so changes last only until Quillfield quits.")
                   .arg(m_path));
        break;
    case QSettings::FormatError:
        report(QStringLiteral("The settings file %1 couldn't be read.").arg(m_path));
        break;
    }
}

void SettingsStore::report(const QString &text)
{
    // A failure that repeats with each save is announced once. Opening a file clears the text, so
    // the same problem can be reported again after that.
    if (text == m_error)
        return;
    m_error = text;
    qCWarning(lcSettings).noquote() << m_error;
    emit problemFound(m_error);
}

bool SettingsStore::eventFilter(QObject *watched, QEvent *event)
{
    // QSettings saves on its next event-loop turn after every change; a slider drag would
    // then save (and fsync) once per step. Hold those saves back and make one per burst.
    if (watched == m_settings.get() && event->type() == QEvent::UpdateRequest) {
        // Later requests do not restart a running timer, so a long drag is saved after
        // kSaveDelayMs instead of being put off until it ends.
        if (!m_saveTimer.isActive())
            m_saveTimer.start();
        // Returning true keeps the event from QSettings, which would otherwise save now.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
