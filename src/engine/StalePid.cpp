/*
 * Stops an engine process left by an earlier run, going by the number in a pid file. killStale
 * reads the file, removes it once it holds a usable number, takes a handle on the process and
 * sends SIGTERM only if isOurEngine recognizes both executable and script from /proc. Nothing here
 * waits for the process to exit.
 */
#include "engine/StalePid.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <climits>
#include <sys/syscall.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStale, "quillfield.engine")

namespace {

// Both the path as given and its resolved form: /proc shows the resolved one.
bool samePath(const QString &seen, const QString &ours)
{
    if (seen.isEmpty() || ours.isEmpty())
        return false;
    // The canonical path is empty when the file doesn't exist; the absolute path can still match
    // then.
    const QFileInfo info(ours);
    const QString canonical = info.canonicalFilePath();
    return seen == info.absoluteFilePath() || (!canonical.isEmpty() && seen == canonical);
}

// A handle on the process itself, so the signal cannot reach a process that took over the
// number after the checks. -1 when the kernel has no pidfd (then we fall back to kill()).
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

QString StalePid::executablePath(qint64 pid)
{
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink(link.constData(), buf, PATH_MAX);
    if (n <= 0)
        return {};
    // readlink writes no terminating null, so the length n marks the end.
    QString path = QFile::decodeName(QByteArray(buf, int(n)));
    // An executable replaced since launch (an update) still names its old path.
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

QStringList StalePid::commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray raw = file.read(64 * 1024);
    // Arguments end in a null byte each; left in place, the last one would make split add an empty
    // argument.
    if (raw.endsWith('\0'))
        raw.chop(1);
    QStringList args;
    if (raw.isEmpty())
        return args;
    for (const QByteArray &part : raw.split('\0'))
        args << QFile::decodeName(part);
    return args;
}

bool StalePid::isOurEngine(qint64 pid, const QString &nodePath, const QString &scriptPath)
{
    if (pid <= 0 || !samePath(executablePath(pid), nodePath))
        return false;
    const QStringList args = commandLine(pid);
    // Argument 0 is the program name, so the script is expected at 1. With an option before it,
    // the process counts as not ours.
    return args.size() >= 2 && samePath(args.at(1), scriptPath);
}

StalePid::Outcome StalePid::killStale(const QString &pidFile, const QString &nodePath, const QString &scriptPath)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::NoFile;
    const QString text = QString::fromUtf8(file.read(64)).trimmed();
    file.close();
    bool ok = false;
    const int pid = text.toInt(&ok, 10);
    // kill() takes zero and negative numbers as process groups, so they must not get further. The
    // file stays in place here.
    if (!ok || pid <= 0)
        return Outcome::NotAPid;
    QFile::remove(pidFile);

    // Has to come before the identity check, so that a process ending in between makes the signal
    // fail. Only ESRCH, no such process, ends the work here.
    const int pidfd = openPidFd(pid);
    if (pidfd < 0 && errno == ESRCH)
        return Outcome::RemovedOnly;
    Outcome outcome = Outcome::RemovedOnly;
    if (isOurEngine(pid, nodePath, scriptPath)) {
        int rc = -1;
#ifdef SYS_pidfd_send_signal
        if (pidfd >= 0)
            rc = int(::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0));
        else
#endif
            rc = ::kill(pid, SIGTERM);
        if (rc == 0) {
            qCInfo(lcStale) << "stopped the engine left by an earlier run, pid" << pid;
            outcome = Outcome::Signalled;
        }
    } else {
        qCInfo(lcStale) << "pid file named" << pid << "which is not our engine; left alone";
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return outcome;
}
