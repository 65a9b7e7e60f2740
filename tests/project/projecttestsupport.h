#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Shared helpers of the project tests: placing the test libraries in an
// application directory and reading back its event log.
namespace ProjectTestSupport {

// Copies the library of the given kind ("test", "other", "plain"; "crash" and
// "spin" where the test defines them) to target,
// or writes a text file there for kind "text".
inline bool placeLibrary(const QString& kind, const QString& target)
{
    QFile::remove(target);
    if (kind == QLatin1String("test"))
        return QFile::copy(QStringLiteral(TEST_PROJECT_PLUGIN), target);
    if (kind == QLatin1String("other"))
        return QFile::copy(QStringLiteral(OTHER_PLUGIN), target);
    if (kind == QLatin1String("plain"))
        return QFile::copy(QStringLiteral(PLAIN_LIBRARY), target);
#ifdef CRASHING_PLUGIN
    if (kind == QLatin1String("crash"))
        return QFile::copy(QStringLiteral(CRASHING_PLUGIN), target);
    if (kind == QLatin1String("spin"))
        return QFile::copy(QStringLiteral(SPINNING_PLUGIN), target);
#endif
    QFile file(target);
    return file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0;
}

// The messages written to the event log under directory, without the time
// prefix, in the order written.
inline QStringList logMessages(const QString& directory)
{
    QStringList messages;
    const QDir logs(directory + QStringLiteral("/logs"));
    for (const QString& name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            messages.append(line.mid(7)); // "[HH:mm]"
    }
    return messages;
}

} // namespace ProjectTestSupport
