#include "app/commandline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Whether something, if only a dangling link, is at path.
bool existsAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Reads a line or column number: digits only, at least one. One too large
// for any file is kept as the largest, which means the end.
bool readNumber(const QString& text, int* value)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = text.size() > 9 ? 999999999 : text.toInt();
    return true;
}

} // namespace

CommandLine::CommandLine(const QStringList& arguments, const QString& startFolder, const QString& programFolder)
    : startFolder(startFolder)
    , programFolder(programFolder)
{
    // After "--" every argument is a file, also one that starts with '-'.
    bool options = true;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
                asksHelp_ = true;
            else if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
                asksVersion_ = true;
            else if (argument == QLatin1String("--new-window"))
                asksNewWindow_ = true;
            else if (error_.isEmpty())
                error_ = QCoreApplication::translate("CommandLine", "unknown option %1").arg(argument);
        } else if (!argument.isEmpty()) {
            locations_ << locationOf(argument);
        }
    }
}

FileLocation CommandLine::locationOf(const QString& argument) const
{
    // A file: URL, as file managers may give, names a local path.
    QString text = argument;
    if (text.startsWith(QLatin1String("file:"))) {
        const QUrl url(text);
        if (url.isLocalFile())
            text = url.toLocalFile();
    }

    // A file whose name ends in :12 is opened as itself; otherwise the
    // numbers at the end are a line, or a line and a column.
    FileLocation whole;
    whole.path = pathOf(text);
    if (existsAt(whole.path))
        return whole;
    QList<FileLocation> places;
    const int last = text.lastIndexOf(QLatin1Char(':'));
    FileLocation place;
    if (last > 0 && readNumber(text.mid(last + 1), &place.line)) {
        const int before = text.lastIndexOf(QLatin1Char(':'), last - 1);
        FileLocation withColumn;
        if (before > 0 && readNumber(text.mid(before + 1, last - before - 1), &withColumn.line)
            && readNumber(text.mid(last + 1), &withColumn.column)) {
            withColumn.path = pathOf(text.left(before));
            places << withColumn;
        }
        place.path = pathOf(text.left(last));
        places << place;
    }
    for (const FileLocation& candidate : qAsConst(places)) {
        if (existsAt(candidate.path))
            return candidate;
    }
    // Nothing there: the fullest reading names the file that is missing.
    return places.isEmpty() ? whole : places.first();
}

QString CommandLine::pathOf(const QString& argument) const
{
    if (QDir::isAbsolutePath(argument))
        return QDir::cleanPath(argument);
    const QString started = QDir::cleanPath(QDir(startFolder).absoluteFilePath(argument));
    if (existsAt(started))
        return started;
    const QString beside = QDir::cleanPath(QDir(programFolder).absoluteFilePath(argument));
    return existsAt(beside) ? beside : started;
}

QString CommandLine::helpText()
{
    return QCoreApplication::translate("CommandLine",
        "Usage: quorvane [OPTION]... [FILE[:LINE[:COLUMN]]]...\n"
        "Opens each FILE in a tab, at LINE and COLUMN when given, and a project file as its\n"
        "project. While Quorvane runs for you, a new start hands its files to the running\n"
        "window and ends; a new editor without a FILE opens the files of its last session.\n"
        "\n"
        "  --new-window   start a separate editor even while one runs\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "Relative paths are taken from the current directory. After -- every argument is\n"
        "a FILE, also one that starts with -.\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("Quorvane " QUORVANE_VERSION "\n");
}
