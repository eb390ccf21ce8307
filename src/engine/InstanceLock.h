#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One copy of the game per data folder: the engine's pid file, the logs and the settings there
// belong to the copy that holds this lock. A copy that can't take it must leave all of them
// alone; in particular an engine named by the pid file is only "left by an earlier run" when
// no running copy holds the lock. A lock whose holder died is taken over.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &dataFolder);
    ~InstanceLock();

    // True when this copy now owns the folder (or already did).
    bool tryLock();
    // Why the last tryLock failed when no other copy holds the lock: the folder can't be
    // written (read-only, a file in its place, a full disk), told in a sentence naming it.
    // Empty when another copy holds it.
    QString problem() const { return m_problem; }
    static QString unwritableText(const QString &folder);
    bool isLocked() const;
    QString path() const { return m_path; }

    static QString alreadyRunningText();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QString m_problem;
};
