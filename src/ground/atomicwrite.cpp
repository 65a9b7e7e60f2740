#include "ground/atomicwrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// How many links a chain may hold before it counts as a loop.
const int maximumLinks = 40;

enum class RenameResult { Written, Failed, NeedsInPlace };

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool failErrno(QString* error, int code)
{
    return fail(error, qt_error_string(code));
}

// Writes size bytes at offset (or at the file position when offset is
// negative), going on after short writes and interruptions.
bool writeAll(int fd, const char* data, qint64 size, qint64 offset = -1)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t written = offset < 0 ? ::write(fd, data + done, size_t(size - done))
                                           : ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

bool readAll(int fd, qint64 size, QByteArray* bytes)
{
    bytes->resize(int(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes->data() + done, size_t(size - done), off_t(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0) {
            bytes->truncate(int(done));
            return true;
        }
        done += got;
    }
    return true;
}

mode_t creationMask()
{
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return mask;
}

QByteArray folderOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Creates a new, empty file named after pattern (which ends in XXXXXX) and
// returns its descriptor, or -1 with errno set; pattern becomes its path.
int createUnique(QByteArray* pattern)
{
    return ::mkostemp(pattern->data(), O_CLOEXEC);
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool isLockedOut(int code)
{
    return code == EACCES || code == EPERM || code == EROFS || code == EBUSY;
}

// Writes data to a temporary file beside target, gives it what the old file
// had, and renames it over target.
RenameResult writeByRename(const QByteArray& target, const QByteArray& data, const struct stat* old, QString* error)
{
    QByteArray temporary = folderOf(target) + '/' + '.' + fileNameOf(target) + QByteArrayLiteral(".XXXXXX");
    const int fd = createUnique(&temporary);
    if (fd < 0) {
        const int code = errno;
        failErrno(error, code);
        return old && isLockedOut(code) ? RenameResult::NeedsInPlace : RenameResult::Failed;
    }
    auto abandon = [&](int code, RenameResult result) {
        ::close(fd);
        ::unlink(temporary.constData());
        failErrno(error, code);
        return result;
    };

    if (old) {
        struct stat created {};
        if (::fstat(fd, &created) != 0)
            return abandon(errno, RenameResult::Failed);
        if ((created.st_uid != old->st_uid || created.st_gid != old->st_gid)
            && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
            // Renaming would hand the file to this user; writing in place keeps
            // its owner, where the file can be written.
            const int code = errno;
            if (::access(target.constData(), W_OK) == 0)
                return abandon(code, RenameResult::NeedsInPlace);
            // Keep at least the group, where this user belongs to it.
            if (::fchown(fd, uid_t(-1), old->st_gid) != 0)
                errno = 0;
        }
        // After the owner: changing it clears the setuid and setgid bits.
        if (::fchmod(fd, old->st_mode & 07777) != 0)
            return abandon(errno, RenameResult::Failed);
    } else if (::fchmod(fd, 0666 & ~creationMask()) != 0) {
        return abandon(errno, RenameResult::Failed);
    }

    if (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0)
        return abandon(errno, RenameResult::Failed);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        failErrno(error, code);
        return RenameResult::Failed;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        failErrno(error, code);
        return old && isLockedOut(code) ? RenameResult::NeedsInPlace : RenameResult::Failed;
    }
    syncFolder(folderOf(target));
    return RenameResult::Written;
}

// Copies bytes to a new file beside target or, where that folder takes no new
// file, in the temporary folder, and reads the copy back. Returns its path, or
// an empty array with errno set.
QByteArray writeVerifiedCopy(const QByteArray& target, const QByteArray& bytes)
{
    const QByteArray name = fileNameOf(target);
    const QList<QByteArray> patterns
        = {folderOf(target) + QByteArrayLiteral("/.") + name + QByteArrayLiteral(".backup.XXXXXX"),
           QFile::encodeName(QDir::tempPath()) + '/' + name + QByteArrayLiteral(".backup.XXXXXX")};
    int code = EIO;
    for (QByteArray path : patterns) {
        const int fd = createUnique(&path);
        if (fd < 0) {
            code = errno;
            continue;
        }
        QByteArray back;
        const bool written = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0
            && readAll(fd, bytes.size() + 1, &back);
        code = written ? EIO : errno;
        ::close(fd);
        if (written && back == bytes)
            return path;
        ::unlink(path.constData());
    }
    errno = code;
    return QByteArray();
}

// Rewrites target in place after a verified copy of its old bytes.
bool writeInPlace(const QByteArray& target, const QByteArray& data, QString* error)
{
    const int fd = ::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failErrno(error, errno);
    auto finish = [&](bool result) {
        ::close(fd);
        return result;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return finish(failErrno(error, errno));
    if (!S_ISREG(info.st_mode))
        return finish(fail(error, QCoreApplication::translate("AtomicWrite", "it is not a regular file")));

    QByteArray old;
    if (!readAll(fd, info.st_size, &old))
        return finish(failErrno(error, errno));
    const QByteArray copy = writeVerifiedCopy(target, old);
    if (copy.isEmpty()) {
        const QString reason = qt_error_string(errno);
        return finish(
            fail(error, QCoreApplication::translate("AtomicWrite", "no copy of the old file could be made: %1")
                            .arg(reason)));
    }

    if (writeAll(fd, data.constData(), data.size(), 0) && ::ftruncate(fd, off_t(data.size())) == 0
        && ::fsync(fd) == 0) {
        ::unlink(copy.constData());
        return finish(true);
    }
    const QString reason = qt_error_string(errno);
    const bool restored
        = writeAll(fd, old.constData(), old.size(), 0) && ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0;
    if (restored) {
        ::unlink(copy.constData());
        return finish(fail(error, reason));
    }
    return finish(fail(error,
                       QCoreApplication::translate("AtomicWrite", "%1; a copy of the old file is kept at %2")
                           .arg(reason, QFile::decodeName(copy))));
}
} // namespace

QString writeTargetPath(const QString& path)
{
    QByteArray current = QFile::encodeName(path);
    for (int i = 0; i < maximumLinks; ++i) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (length <= 0)
            break;
        link.truncate(int(length));
        current = link.startsWith('/') ? link : folderOf(current) + '/' + link;
    }
    return QFile::decodeName(current);
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    const QByteArray target = QFile::encodeName(writeTargetPath(path));
    struct stat old {};
    bool exists = false;
    if (::lstat(target.constData(), &old) == 0) {
        if (S_ISLNK(old.st_mode))
            return failErrno(error, ELOOP);
        if (S_ISDIR(old.st_mode))
            return failErrno(error, EISDIR);
        if (!S_ISREG(old.st_mode))
            return fail(error, QCoreApplication::translate("AtomicWrite", "it is not a regular file"));
        exists = true;
    } else if (errno != ENOENT) {
        return failErrno(error, errno);
    }

    // Every other name of a hard-linked file must see the new bytes too.
    if (!exists || old.st_nlink <= 1) {
        switch (writeByRename(target, data, exists ? &old : nullptr, error)) {
        case RenameResult::Written:
            return true;
        case RenameResult::Failed:
            return false;
        case RenameResult::NeedsInPlace:
            break;
        }
    }
    return writeInPlace(target, data, error);
}
