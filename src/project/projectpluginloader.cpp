#include "project/projectpluginloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>

#include <csignal>
#include <sys/types.h>

#include "ground/appfolders.h"
#include "ground/eventlog.h"
#include "ground/regularfile.h"
#include "quorvane_project/projectinterface.h"

namespace {
const char* const pluginDirectory = "plugins/projects";
const char* const librarySuffix = "so";

// The text after the last dot, or the whole name when it has none.
QString suffixOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.mid(dot + 1);
}

// The text before the last dot, or the whole name when it has none.
QString baseNameOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

// Written before each library loads and removed once it has: still there at the
// next start, it names the library that ended the start.
QString loadingMarkerFile()
{
    return AppFolders::current().filePath(AppFolders::PluginLoading);
}

// Libraries that ended a start, each with the size and time of the file then.
QString brokenPluginsFile()
{
    return AppFolders::current().filePath(AppFolders::BrokenPlugins);
}

QJsonObject readObject(const QString& path)
{
    QByteArray content;
    readRegularFile(path, content, 1 << 20);
    return QJsonDocument::fromJson(content).object();
}

// Written directly, not through a temporary file: it must be on disk at once
// and costs nothing when the configs folder is missing.
void writeObject(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What tells one build of a library from another.
QJsonObject fileStamp(const QString& path)
{
    const QFileInfo info(path);
    return QJsonObject { { QStringLiteral("Size"), QString::number(info.size()) },
        { QStringLiteral("Modified"), QString::number(info.lastModified().toMSecsSinceEpoch()) } };
}
} // namespace

ProjectPluginLoader* ProjectPluginLoader::instance()
{
    static ProjectPluginLoader* loader = new ProjectPluginLoader;
    return loader;
}

ProjectPluginLoader::ProjectPluginLoader()
{
    scan();
    load();
}

QStringList ProjectPluginLoader::pluginNames() const
{
    return names;
}

ProjectInterface* ProjectPluginLoader::plugin(const QString& name) const
{
    return plugins.value(name, nullptr);
}

ProjectInterface* ProjectPluginLoader::createProject(const QString& name)
{
    ProjectInterface* root = plugin(name);
    if (!root)
        return nullptr;
    ProjectInterface* project = root->create();
    if (!project) {
        writeLog(QStringLiteral("Cannot load project plugin."));
        return nullptr;
    }
    writeLog(QStringLiteral("Project plugin loaded."));
    return project;
}

void ProjectPluginLoader::scan()
{
    // Hidden entries are listed too: a file named ".so" must take its place
    // in the list, where its empty name ends the loading.
    const QDir directory(
        QLatin1String(pluginDirectory), QString(), QDir::Name | QDir::IgnoreCase, QDir::Files | QDir::Hidden);
    if (!directory.exists())
        return;
    for (const QString& entry : directory.entryList()) {
        if (suffixOf(entry) == QLatin1String(librarySuffix))
            names.append(baseNameOf(entry));
    }
}

void ProjectPluginLoader::load()
{
    QJsonObject broken = readObject(brokenPluginsFile());
    // A marker left behind names the library that was loading when the last
    // start ended: it brought that start down.
    // The marker of another editor that is starting right now blames nobody.
    const QJsonObject marker = readObject(loadingMarkerFile());
    const QString culprit = marker.value(QStringLiteral("Plugin")).toString();
    const qint64 writer = marker.value(QStringLiteral("Process")).toString().toLongLong();
    const bool writerAlive = writer > 0 && writer != QCoreApplication::applicationPid()
        && ::kill(static_cast<pid_t>(writer), 0) == 0;
    if (!culprit.isEmpty() && !writerAlive) {
        broken.insert(culprit, marker.value(QStringLiteral("File")));
        writeObject(brokenPluginsFile(), broken);
    }
    if (!writerAlive)
        QFile::remove(loadingMarkerFile());

    for (const QString& name : qAsConst(names)) {
        if (name.isEmpty())
            return;

        const QString workingDirectory = QDir::currentPath();
        const QString folder = workingDirectory + QLatin1Char('/') + QLatin1String(pluginDirectory);
        const QString filePath = folder + QLatin1Char('/') + name + QLatin1Char('.') + QLatin1String(librarySuffix);

        // A library that brought a start down stays out until it is replaced.
        const QJsonObject stamp = fileStamp(filePath);
        if (broken.contains(name)) {
            if (broken.value(name).toObject() == stamp) {
                writeLog(QStringLiteral("Project plugin %1 is skipped: the editor ended while loading it at an "
                                        "earlier start. Replace or remove the file to load it again.")
                             .arg(filePath));
                continue;
            }
            broken.remove(name);
            writeObject(brokenPluginsFile(), broken);
        }

        writeLog(QStringLiteral("Loading project plugin %1").arg(filePath));
        writeObject(loadingMarkerFile(),
            QJsonObject { { QStringLiteral("Plugin"), name }, { QStringLiteral("File"), stamp },
                { QStringLiteral("Process"), QString::number(QCoreApplication::applicationPid()) } });

        // The plug-in folder is the working directory while the library loads,
        // for plug-ins that look for their own files relative to it.
        QDir::setCurrent(folder);
        QPluginLoader loader(filePath);
        const bool loaded = loader.load();
        QDir::setCurrent(workingDirectory);

        if (!loaded) {
            QFile::remove(loadingMarkerFile());
            writeLog(loader.errorString());
            return;
        }

        // The root object is made here: its constructor is the plug-in's code too.
        ProjectInterface* root = qobject_cast<ProjectInterface*>(loader.instance());
        QFile::remove(loadingMarkerFile());
        if (root)
            plugins.insert(name, root);
    }
}
