#pragma once

#include <QString>

// Appends "[HH:mm]" + message + a line feed to <yyyyMMdd>.log in the log
// folder (logs/ beside the program, or the user's own), as UTF-8. Fails
// silently.
void writeLog(const QString& message);
