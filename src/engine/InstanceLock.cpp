/*
 * Guards the data folder with a lock file inside it and words the reason when that fails.
 * tryLock() makes the folder, tries once without waiting and sorts a failure in two: a lock held
 * elsewhere leaves m_problem empty, while another error fills it through unwritableText(), which
 * looks at the folder afresh.
 */
#include "engine/InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>

InstanceLock::InstanceLock(const QString &dataFolder)
    : m_path(QDir(dataFolder).filePath(QStringLiteral("quillfield.lock")))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // Only a dead holder makes the lock stale, never its age: a game runs for hours.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    m_problem.clear();
    const QString folder = QFileInfo(m_path).absolutePath();
    // The result needs no check here: without the folder the lock file can't be created, so the
    // attempt below fails and the reason is worked out then.
    QDir().mkpath(folder);
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() != QLockFile::LockFailedError)
        m_problem = unwritableText(folder);
    return false;
}

QString InstanceLock::unwritableText(const QString &folder)
{
    // Tests run from the plainest cause to the vaguest, and the first match wins. The disk is
    // queried only once the folder is known to exist; with 40,000 bytes free, under the limit of
    // 65,536, a writable folder counts as a full disk.
    const QFileInfo info(folder);
    QString why;
    if (info.exists() && !info.isDir())
        why = QStringLiteral("a file is in its place");
    else if (!info.exists())
        why = QStringLiteral("it couldn't be made");
    else if (const QStorageInfo disk(folder); disk.isReadOnly())
        why = QStringLiteral("its disk is read-only");
    else if (!info.isWritable())
        why = QStringLiteral("it is read-only");
    else if (disk.bytesAvailable() < 64 * 1024)
        why = QStringLiteral("the disk is full");
    else
        why = QStringLiteral("nothing can be written there");
    return QStringLiteral("Quillfield can't write to its data folder %1 (%2). The game runs, but your career, "
                          "logs and other changes kept there last only until you quit.")
        .arg(QDir::toNativeSeparators(folder), why);
}

bool InstanceLock::isLocked() const
{
    return m_lock->isLocked();
}

QString InstanceLock::alreadyRunningText()
{
    return QStringLiteral("Quillfield is already running. Switch to its window, or quit it before starting "
                          "Quillfield again.");
}
