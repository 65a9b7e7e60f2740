#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class ProjectInterface;

// Finds the project plug-ins in plugins/projects once, on the first instance()
// call, keeps one root object per plug-in for the whole run and makes project
// objects by plug-in name. A plug-in is named by its library's base name.
class ProjectPluginLoader : public QObject
{
    Q_OBJECT

public:
    static ProjectPluginLoader* instance();

    QStringList pluginNames() const;
    ProjectInterface* plugin(const QString& name) const;
    ProjectInterface* createProject(const QString& name);

protected:
    // Scans and loads from the current working directory. Protected so that
    // tests can build loaders over fixture folders; the program uses instance().
    ProjectPluginLoader();

private:
    void scan();
    void load();

    QStringList names; // every library found, in scan order, loaded or not
    QMap<QString, ProjectInterface*> plugins; // root objects, never deleted
};
