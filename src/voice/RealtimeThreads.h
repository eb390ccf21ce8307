#pragma once

#include <QList>
#include <QString>

#include <expected>
#include <sys/types.h>

// Real-time scheduling for the threads that keep the sound card fed, where the system allows
// it: under an ordinary time-sharing policy a busy machine can hold an audio thread off for
// longer than the queued sound lasts, and the card plays silence.
namespace RealtimeThreads {

// A modest fixed priority, under a sound server's own threads.
inline constexpr int priority = 4;

// The kernel id of the calling thread.
pid_t currentThread();

// Makes thread `tid` of this process real-time (round-robin at `priority`): directly when the
// process may (root, or an rtprio limit), else through the RealtimeKit service on the system
// bus (which needs the process's real-time CPU limit set, and it is), else the service's
// raised nice level. The answer says how, or why not.
std::expected<QString, QString> promote(pid_t tid, int priority = RealtimeThreads::priority);

// This process's sound server client I/O threads (the client library's mainloop threads,
// which carry every block to the server).
QList<pid_t> soundServerThreads();

} // namespace RealtimeThreads
