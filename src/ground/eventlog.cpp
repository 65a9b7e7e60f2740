/*
 * Opens the day's log file, appends one line and closes it again on each call, so no handle stays
 * open in between.
 */
#include "ground/eventlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "ground/appfolders.h"

void writeLog(const QString& message)
{
    const QString dirName = AppFolders::current().logFolder();
    if (!QDir(dirName).exists() && !QDir().mkdir(dirName))
        return;

    // One clock reading serves both the file name and the line, so they agree around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    QFile file(dirName + QLatin1Char('/') + now.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString line = now.toString(QStringLiteral("[HH:mm]")) + message + QLatin1Char('\n');
    file.write(line.toUtf8());
    file.close();
}
