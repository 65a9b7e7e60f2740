#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with data, or leaves it untouched. The data goes to
// a temporary file beside it, which is renamed over the old file only after
// every byte was written and flushed; an existing file's permissions are kept.
// Returns false, with nothing changed on disk, when any step fails.
bool writeFileAtomically(const QString& path, const QByteArray& data);
