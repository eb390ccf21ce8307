#include "engine/InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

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
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return m_lock->tryLock(0);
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
