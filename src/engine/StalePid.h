#pragma once

#include <QString>
#include <QStringList>

// The engine left behind by an earlier run, as named by its pid file. Only a process that
// is provably our engine (its executable is our engine's node and it runs our script) is
// ever signalled: a pid file outlives its process, and the number may by now belong to
// anything else the user runs.
class StalePid
{
public:
    enum class Outcome {
        NoFile,      // no pid file, or unreadable
        NotAPid,     // not a number above 0: the file is left as it is
        RemovedOnly, // file removed; the process is gone or is not our engine
        Signalled,   // file removed and our old engine sent SIGTERM
    };

    // Reads `pidFile`; for a valid pid removes the file and, when that process is our engine
    // (`nodePath` running `scriptPath`), sends it SIGTERM.
    static Outcome killStale(const QString &pidFile, const QString &nodePath, const QString &scriptPath);

    // Whether `pid` runs the executable `nodePath` with `scriptPath` as its first argument.
    static bool isOurEngine(qint64 pid, const QString &nodePath, const QString &scriptPath);

    // The executable of a running process (" (deleted)" removed), or empty.
    static QString executablePath(qint64 pid);
    // The argument vector of a running process, or empty.
    static QStringList commandLine(qint64 pid);
};
