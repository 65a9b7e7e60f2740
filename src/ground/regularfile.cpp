#include "ground/regularfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isRegularFile(const QString& path)
{
    struct stat status;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool readRegularFile(const QString& path, QByteArray& data, qint64 maximumSize, struct stat* status)
{
    data.clear();
    // Checked before opening, as opening some devices has effects of its own,
    // and again on the open file, which cannot be swapped any more.
    if (!isRegularFile(path))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumSize) {
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // The size the file had when opened, no more: a read that stops short
    // would pass a cut text off as the file.
    data = file.read(info.st_size);
    if (data.size() < info.st_size) {
        data.clear();
        return false;
    }
    if (status)
        *status = info;
    return true;
}
