/*
 * Reads a size-limited file whole through one descriptor and reports the outcome as a status
 * instead of handing out partial data. `read` opens, checks and then drains the file; `reason`
 * turns the status it left into words for a message, and `asidePath` builds the name for content
 * set aside. `bytes` is filled only when the status is `read`.
 */
#include "engine/StoredFile.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StoredFile StoredFile::read(const QString &path, qint64 limit)
{
    StoredFile out;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so opening a pipe with no writer returns at once; checked on the open file,
    // so what is read is what was checked.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) { // no file there, or no folder to hold one
            out.status = Status::missing;
        } else {
            out.status = Status::failed;
            out.error = QString::fromLocal8Bit(std::strerror(errno));
        }
        return out;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        out.status = Status::failed;
        out.error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        out.status = Status::notRegular;
    } else if (st.st_size > limit) {
        out.status = Status::tooLarge;
        out.size = st.st_size;
    } else {
        // Read to the end, not to the size first seen: the file may grow meanwhile.
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // A signal can interrupt the call before any byte arrives; that is no failure, so the
            // read is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                out.status = Status::failed;
                out.error = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (n == 0) {
                out.status = Status::read;
                break;
            }
            // Tested before appending, so `bytes` never passes the limit: with a limit of 100000,
            // a first chunk of 65536 fits, and a second full one would make 131072 and ends as
            // `tooLarge`.
            if (out.bytes.size() + n > limit) {
                out.status = Status::tooLarge;
                break;
            }
            out.bytes.append(chunk, n);
        }
        // Must come before the clear below, which would lose the count of a file that grew after
        // `fstat`.
        out.size = std::max<qint64>(st.st_size, out.bytes.size());
        if (out.status != Status::read)
            out.bytes.clear();
    }
    ::close(fd);
    return out;
}

QString StoredFile::reason() const
{
    switch (status) {
    case Status::missing:
    case Status::read:
        return {};
    case Status::notRegular:
        return QStringLiteral("it isn't a regular file");
    case Status::tooLarge:
        // Units are steps of 1024 and the C locale fixes the decimal point, so 5242880 bytes read
        // "5.0 MB" on any system.
        return QStringLiteral("at %1 it is far larger than any file Quillfield writes")
            .arg(QLocale::c().formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat));
    case Status::failed:
        return error;
    }
    return {};
}

QString StoredFile::asidePath(const QString &folder, const QString &stem, qint64 seconds)
{
    return folder + QLatin1Char('/') + stem + QStringLiteral(".unreadable-") + QString::number(seconds)
           + QStringLiteral(".json");
}
