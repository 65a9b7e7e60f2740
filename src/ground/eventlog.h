#pragma once

#include <QString>

// Appends "[HH:mm]" + message + a line feed to logs/<yyyyMMdd>.log under the
// current directory, as UTF-8. Fails silently.
void writeLog(const QString& message);
