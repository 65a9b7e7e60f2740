#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "app/filelocation.h"

// Reads the program's command line as desktop programs take it: files to
// open, each at a place when it ends in :LINE or :LINE:COLUMN, and the
// options --new-window, --help and --version.
class CommandLine {
public:
    // Reads arguments, the program's name first. A relative path is taken
    // from startFolder, or, where nothing of that name is there but there is
    // beside the program, from programFolder; every path given back is
    // absolute.
    CommandLine(const QStringList& arguments, const QString& startFolder, const QString& programFolder);

    QList<FileLocation> locations() const { return locations_; }
    bool asksHelp() const { return asksHelp_; }
    bool asksVersion() const { return asksVersion_; }
    bool asksNewWindow() const { return asksNewWindow_; }
    // What was wrong with the command line (an option it does not know);
    // empty when nothing was.
    QString error() const { return error_; }

    static QString helpText();
    static QString versionText();

private:
    FileLocation locationOf(const QString& argument) const;
    QString pathOf(const QString& argument) const;

    QString startFolder;
    QString programFolder;
    QList<FileLocation> locations_;
    bool asksHelp_ = false;
    bool asksVersion_ = false;
    bool asksNewWindow_ = false;
    QString error_;
};
