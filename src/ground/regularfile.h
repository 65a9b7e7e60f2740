#pragma once

#include <QByteArray>
#include <QString>

struct stat;

// Reads the whole file at path into data when it is a regular file (a symbolic
// link is followed) of at most maximumSize bytes. Anything else, a FIFO or a
// device node above all, is never read, so reading cannot block. Returns false,
// with data empty, when the file is missing, not regular, too large, unreadable
// or cut short while it was read. When status is given, it receives what the
// open file was when it was read.
bool readRegularFile(const QString& path, QByteArray& data, qint64 maximumSize = qint64(64) << 20,
                     struct stat* status = nullptr);

// Whether path names a regular file (a symbolic link is followed).
bool isRegularFile(const QString& path);
