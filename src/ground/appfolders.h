#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Tells every component where the program's own files are. A program folder
// the user can write holds them all: configs/, logs/ and recovery/ beside the
// program, as relative paths taken from the current directory, which main
// makes the program folder (the portable layout). A program folder the user
// cannot write, or one holding per-user.txt (a system-wide install, run by
// root too), only ships files; each user then keeps settings in
// $XDG_CONFIG_HOME/quorvane, the log, session, recent projects, remembered
// highlighters, plug-in state and recovery copies in $XDG_STATE_HOME/quorvane,
// and templates and skins of their own in $XDG_DATA_HOME/quorvane, which are
// read before those beside the program.
class AppFolders {
public:
    // The files the program keeps, each in the folder of its kind.
    enum File { Settings, RecentProjects, Session, Highlighters, PluginLoading, BrokenPlugins };

    // The folders for a program in programFolder, with the XDG variables and
    // HOME of environment.
    AppFolders(const QString& programFolder, const QProcessEnvironment& environment);

    // The folders of this process, decided at the first question from the
    // current directory and the environment. In the per-user layout that
    // first question also makes the folders, fills the settings folder from
    // the defaults beside the program and says in the log which are used.
    static const AppFolders& current();

    // Whether the user can write folder: its mode bits grant it to the user
    // (so that root too leaves alone a folder whose write bits were taken
    // away) and the system agrees (a read-only mount, an access list).
    static bool canWrite(const QString& folder);

    bool isPerUser() const { return perUser; }
    QString programFolder() const { return programFolder_; }
    QString settingsFolder() const { return settingsFolder_; }
    QString stateFolder() const { return stateFolder_; }
    QString dataFolder() const { return dataFolder_; }

    QString filePath(File file) const;
    // The settings file of a project plug-in, named after it.
    QString pluginSettingsPath(const QString& pluginName) const;
    QString logFolder() const;
    QString recoveryFolder() const;
    // Where templates are read, the user's own first.
    QStringList templateFolders() const { return searchFolders(QStringLiteral("templates")); }
    QStringList skinFolders() const { return searchFolders(QStringLiteral("skins")); }

    // Makes the per-user folders (private to the user) and copies into the
    // settings folder each default from configs/ beside the program that it
    // lacks. Returns false when a folder could not be made, with the reason
    // in error. Does nothing in the portable layout.
    bool prepare(QString* error = nullptr) const;
    // The log line that says which folders are used.
    QString description() const;

    // A folder of the user's own that no other user can enter, for the
    // channel between starts of the program: $XDG_RUNTIME_DIR/quorvane, or
    // quorvane-<uid> in the temporary folder without it. Made when missing;
    // an empty string when it cannot be made or is not the user's alone.
    QString privateRuntimeFolder() const;

private:
    QStringList searchFolders(const QString& name) const;
    // The folder an XDG variable names, or home + fallback when it is unset,
    // empty or relative.
    QString xdgFolder(const char* variable, const QString& fallback) const;

    QProcessEnvironment environment;
    QString programFolder_;
    QString home;
    bool perUser = false;
    bool markedPerUser = false; // by per-user.txt, not by a folder the user cannot write
    QString settingsFolder_;
    QString stateFolder_;
    QString dataFolder_;
};
