#include "ground/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ground/eventlog.h"
#include "ground/regularfile.h"

namespace {

struct KeptFile {
    AppFolders::File file;
    const char* name;
    bool state; // kept with the log and the session, not with the settings
};

const KeptFile keptFiles[] = {
    { AppFolders::Settings, "config.json", false },
    { AppFolders::RecentProjects, "recentprojects.json", true },
    { AppFolders::Session, "session.json", true },
    { AppFolders::Highlighters, "highlighters.json", true },
    { AppFolders::PluginLoading, "pluginloading.json", true },
    { AppFolders::BrokenPlugins, "brokenplugins.json", true },
};

// Present in a program folder, it keeps every user's files in the user's own
// folders, even where the user could write the program folder.
const char* const perUserMarker = "per-user.txt";

bool isStateFileName(const QString& name)
{
    for (const KeptFile& kept : keptFiles) {
        if (kept.state && name == QLatin1String(kept.name))
            return true;
    }
    return false;
}

bool inGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    QVector<gid_t> groups(count);
    const int filled = ::getgroups(count, groups.data());
    for (int i = 0; i < filled; ++i) {
        if (groups.at(i) == group)
            return true;
    }
    return false;
}

// Makes folder and each missing folder above it, open to the user alone.
bool makePrivatePath(const QString& folder, QString* error)
{
    const QString clean = QDir::cleanPath(folder);
    int from = 1;
    while (from <= clean.size()) {
        int slash = clean.indexOf(QLatin1Char('/'), from);
        if (slash < 0)
            slash = clean.size();
        const QByteArray part = QFile::encodeName(clean.left(slash));
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = QStringLiteral("Cannot create %1: %2")
                             .arg(clean.left(slash), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        from = slash + 1;
    }
    if (!QFileInfo(clean).isDir()) {
        if (error)
            *error = QStringLiteral("Cannot create %1: something else is in its place").arg(clean);
        return false;
    }
    return true;
}

} // namespace

AppFolders::AppFolders(const QString& programFolder, const QProcessEnvironment& environment)
    : environment(environment)
    , programFolder_(QDir::cleanPath(QDir(programFolder).absolutePath()))
{
    home = environment.value(QStringLiteral("HOME"));
    if (!QDir::isAbsolutePath(home)) {
        const passwd* entry = ::getpwuid(::geteuid());
        home = entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QDir::rootPath();
    }
    home = QDir::cleanPath(home);

    markedPerUser = QFileInfo::exists(programFolder_ + QLatin1Char('/') + QLatin1String(perUserMarker));
    perUser = markedPerUser || !canWrite(programFolder_);
    if (!perUser) {
        settingsFolder_ = QStringLiteral("configs");
        stateFolder_ = settingsFolder_;
        return;
    }
    const QString name = QStringLiteral("/quorvane");
    settingsFolder_ = xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + name;
    stateFolder_ = xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + name;
    dataFolder_ = xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + name;
}

const AppFolders& AppFolders::current()
{
    static AppFolders* folders = nullptr;
    if (folders)
        return *folders;
    // Each plug-in links a copy of this class of its own. The copies take the
    // program folder the first of them found, kept on the application
    // object, so that all of them decide alike wherever the current
    // directory is when they are first asked.
    const char* const property = "quorvaneProgramFolder";
    QString programFolder = QDir::currentPath();
    bool first = true;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        const QVariant shared = application->property(property);
        if (shared.isValid()) {
            programFolder = shared.toString();
            first = false;
        } else {
            application->setProperty(property, programFolder);
        }
    }
    // Set before the log is written: writing it asks for the folders.
    folders = new AppFolders(programFolder, QProcessEnvironment::systemEnvironment());
    if (first && folders->isPerUser()) {
        QString error;
        const bool prepared = folders->prepare(&error);
        writeLog(folders->description());
        if (!prepared)
            writeLog(error);
    }
    return *folders;
}

bool AppFolders::canWrite(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat status;
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (::euidaccess(path.constData(), W_OK | X_OK) != 0)
        return false;
    if (status.st_uid == ::geteuid())
        return status.st_mode & S_IWUSR;
    if (inGroup(status.st_gid))
        return status.st_mode & S_IWGRP;
    return status.st_mode & S_IWOTH;
}

QString AppFolders::xdgFolder(const char* variable, const QString& fallback) const
{
    const QString value = environment.value(QLatin1String(variable));
    // The base directory specification counts a relative path as unset.
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return home + QLatin1Char('/') + fallback;
}

QString AppFolders::filePath(File file) const
{
    for (const KeptFile& kept : keptFiles) {
        if (kept.file == file)
            return (kept.state ? stateFolder_ : settingsFolder_) + QLatin1Char('/') + QLatin1String(kept.name);
    }
    return QString();
}

QString AppFolders::pluginSettingsPath(const QString& pluginName) const
{
    return settingsFolder_ + QLatin1Char('/') + pluginName + QStringLiteral(".json");
}

QString AppFolders::logFolder() const
{
    return perUser ? stateFolder_ + QStringLiteral("/logs") : QStringLiteral("logs");
}

QString AppFolders::recoveryFolder() const
{
    return perUser ? stateFolder_ + QStringLiteral("/recovery") : QStringLiteral("recovery");
}

QStringList AppFolders::searchFolders(const QString& name) const
{
    if (!perUser)
        return { name };
    return { dataFolder_ + QLatin1Char('/') + name, programFolder_ + QLatin1Char('/') + name };
}

bool AppFolders::prepare(QString* error) const
{
    if (!perUser)
        return true;
    if (!makePrivatePath(settingsFolder_, error) || !makePrivatePath(stateFolder_, error))
        return false;

    // The defaults beside the program (a site's settings, a plug-in's) are
    // the user's until the user changes them; files of a run (a session, the
    // recent projects) are no defaults.
    const QDir defaults(programFolder_ + QStringLiteral("/configs"), QStringLiteral("*.json"), QDir::Name, QDir::Files);
    for (const QString& name : defaults.entryList()) {
        const QString from = defaults.filePath(name);
        const QString to = settingsFolder_ + QLatin1Char('/') + name;
        if (isStateFileName(name) || !isRegularFile(from) || QFileInfo::exists(to) || QFileInfo(to).isSymLink())
            continue;
        // The copy keeps the mode of a file the user could not write.
        if (QFile::copy(from, to))
            QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

QString AppFolders::description() const
{
    if (!perUser)
        return QStringLiteral("Files kept beside the program in %1.").arg(programFolder_);
    const QString reason = markedPerUser ? QStringLiteral("holds %1").arg(QLatin1String(perUserMarker))
                                         : QStringLiteral("cannot be written");
    return QStringLiteral("The program folder %1 %2: settings are kept in %3; the log, session, recent projects "
                          "and recovery copies in %4; templates and skins are read from %5, then from beside the "
                          "program.")
        .arg(programFolder_, reason, settingsFolder_, stateFolder_, dataFolder_);
}

QString AppFolders::privateRuntimeFolder() const
{
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString folder = QDir::isAbsolutePath(runtime)
        ? QDir::cleanPath(runtime) + QStringLiteral("/quorvane")
        : QDir::tempPath() + QStringLiteral("/quorvane-") + QString::number(::geteuid());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // A folder another user made first, or one others may enter, is not used:
    // what they put in it could take the place of the running editor.
    struct stat status;
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QString();
    return folder;
}
