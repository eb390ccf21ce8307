#pragma once

#include <QByteArray>
#include <QString>

// Reading a file the game keeps for the player (settings, career). Only a regular file is read:
// a named pipe or a device in its place would hold the start (and the quit signals) forever.
// Past `limit` bytes nothing is read: no file of ours grows that large, and reading and
// rewriting it would stall every change.
class StoredFile
{
public:
    enum class Status { missing, read, notRegular, tooLarge, failed };

    Status status = Status::missing;
    QByteArray bytes;
    qint64 size = 0;
    QString error; // the system's reason when failed

    static StoredFile read(const QString &path, qint64 limit);

    // Why the file wasn't read, for a message that names it; empty when it was (or is missing).
    QString reason() const;
    // "<folder>/<stem>.unreadable-<seconds since 1970>.json": where a damaged file, or a copy of
    // damaged stored text, is kept for the player.
    static QString asidePath(const QString &folder, const QString &stem, qint64 seconds);
};
