/*
 * Raises the scheduling of audio threads, falling back step by step: promote() first asks the
 * kernel directly, then throughService() asks RealtimeKit for a real-time priority, then for a
 * better nice level. The result names the step that worked or joins the reasons for failure.
 * Threads are named by kernel id throughout, which currentThread() and soundServerThreads()
 * supply.
 */
#include "voice/RealtimeThreads.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace RealtimeThreads {

namespace {
// What the service grants only to a process whose real-time CPU time is capped.
bool capRealtimeCpu(qint64 most)
{
    if (most <= 0)
        return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    // A hard limit already this low will do, and is left as it is.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= rlim_t(most))
        return true;
    // This applies to the whole process, and without privilege the hard limit can't be raised
    // again.
    limit.rlim_cur = limit.rlim_max = rlim_t(most);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

std::expected<QString, QString> throughService(pid_t tid, int priority)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::unexpected(QStringLiteral("no system bus"));
    QDBusInterface kit(QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("/org/freedesktop/RealtimeKit1"),
                       QStringLiteral("org.freedesktop.RealtimeKit1"), bus);
    if (!kit.isValid())
        return std::unexpected(QStringLiteral("no RealtimeKit service"));
    kit.setTimeout(1000);
    const QVariant maxPriority = kit.property("MaxRealtimePriority");
    const QVariant maxCpu = kit.property("RTTimeUSecMax");
    // Never asks for more than the service allows: 4 with a maximum of 2 becomes 2. At 0 or below,
    // the real-time request is skipped and the CPU limit stays untouched.
    const int granted = maxPriority.isValid() ? std::min(priority, maxPriority.toInt()) : priority;
    if (granted > 0 && capRealtimeCpu(maxCpu.isValid() ? maxCpu.toLongLong() : 200000)) {
        // The integer widths must match the service's D-Bus signature. A refusal falls through to
        // the nice level.
        const QDBusReply<void> reply = kit.call(QStringLiteral("MakeThreadRealtime"), quint64(tid), quint32(granted));
        if (reply.isValid())
            return QStringLiteral("real-time through RealtimeKit");
    }
    const QVariant minNice = kit.property("MinNiceLevel");
    // Lower means more favoured, so max() picks the milder value: a service minimum of -15 gives
    // -11, one of -5 gives -5.
    const int nice = std::max(-11, minNice.isValid() ? minNice.toInt() : -11);
    const QDBusReply<void> reply = kit.call(QStringLiteral("MakeThreadHighPriority"), quint64(tid), qint32(nice));
    if (reply.isValid())
        return QStringLiteral("nice %1 through RealtimeKit").arg(nice);
    return std::unexpected(QStringLiteral("RealtimeKit refused: ") + reply.error().message());
}
} // namespace

pid_t currentThread()
{
    return pid_t(::syscall(SYS_gettid));
}

std::expected<QString, QString> promote(pid_t tid, int priority)
{
    sched_param param{};
    param.sched_priority = priority;
    // A child process started from this thread doesn't inherit it.
    if (sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
        return QStringLiteral("real-time");
    // Read at once, before the D-Bus calls can overwrite errno.
    const QString direct = QString::fromLocal8Bit(std::strerror(errno));
    auto viaService = throughService(tid, priority);
    if (viaService)
        return viaService;
    return std::unexpected(direct + QStringLiteral("; ") + viaService.error());
}

QList<pid_t> soundServerThreads()
{
    QList<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Each thread has a directory here named by its id. Its comm file ends in a newline, hence
        // trimmed(); a thread that has exited since the listing fails to open and is passed over.
        QFile comm(tasks.filePath(entry) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "threaded-ml")
            found.append(pid_t(entry.toInt()));
    }
    return found;
}

} // namespace RealtimeThreads
