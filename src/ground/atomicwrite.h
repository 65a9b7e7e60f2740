#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with data, or leaves it as it was.
//
// A symbolic link stays a link: the file it leads to is written. Only a regular
// file (or a path where nothing exists yet) is written; a directory, a pipe or
// a device is refused. The data goes to a temporary file beside the target,
// which takes the old file's mode bits (setuid, setgid and sticky included),
// owner and group, and is renamed over it only after every byte was written
// and flushed to disk. Where that rename cannot keep what the file is (a
// folder the user cannot write, a file with several hard links, an owner the
// user cannot give away), the old bytes are first copied and the copy read
// back, then the file is rewritten in place; the copy is deleted once the new
// bytes are on disk, and put back if writing fails.
//
// Returns false when the file could not be written; error, when given, then
// holds the system's reason. Except in that last case of a failed restore
// (which the error names, with the copy's path), a failure leaves the file as
// it was.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Returns the path that writing path would change: path itself, or the file
// a chain of symbolic links starting at path leads to.
QString writeTargetPath(const QString& path);
