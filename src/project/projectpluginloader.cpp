#include "project/projectpluginloader.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include "ground/eventlog.h"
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
    const QDir directory(QLatin1String(pluginDirectory), QString(), QDir::Name | QDir::IgnoreCase,
                         QDir::Files | QDir::Hidden);
    if (!directory.exists())
        return;
    for (const QString& entry : directory.entryList()) {
        if (suffixOf(entry) == QLatin1String(librarySuffix))
            names.append(baseNameOf(entry));
    }
}

void ProjectPluginLoader::load()
{
    for (const QString& name : qAsConst(names)) {
        if (name.isEmpty())
            return;

        const QString workingDirectory = QDir::currentPath();
        const QString folder = workingDirectory + QLatin1Char('/') + QLatin1String(pluginDirectory);
        const QString filePath = folder + QLatin1Char('/') + name + QLatin1Char('.') + QLatin1String(librarySuffix);

        // The plug-in folder is the working directory while the library loads,
        // for plug-ins that look for their own files relative to it.
        QDir::setCurrent(folder);
        QPluginLoader loader(filePath);
        const bool loaded = loader.load();
        QDir::setCurrent(workingDirectory);

        if (!loaded) {
            writeLog(loader.errorString());
            return;
        }

        ProjectInterface* root = qobject_cast<ProjectInterface*>(loader.instance());
        if (root)
            plugins.insert(name, root);
    }
}
