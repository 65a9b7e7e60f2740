// A stand-in for the editor that a test can kill outright: loads the project
// plug-in given first, opens the project file given second, runs it and waits.
#include <QCoreApplication>
#include <QPluginLoader>

#include <cstdio>

#include "quorvane_project/projectinterface.h"

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: runhost PLUGIN PROJECT\n");
        return 2;
    }
    QPluginLoader loader(arguments.at(1));
    auto* root = qobject_cast<ProjectInterface*>(loader.instance());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(loader.errorString()));
        return 2;
    }
    ProjectInterface* project = root->create();
    project->load(arguments.at(2));
    project->build(2);
    return application.exec();
}
