// A start of the editor as far as its plug-ins go, for tests whose plug-ins may
// bring it down: loads the plug-ins under the current directory and prints each
// name with "loaded" or "absent".
#include <QCoreApplication>

#include <cstdio>
#include <sys/resource.h>

#include "project/projectpluginloader.h"

int main(int argc, char** argv)
{
    // A crash here is expected; it leaves no core file.
    const rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    QCoreApplication application(argc, argv);
    ProjectPluginLoader* loader = ProjectPluginLoader::instance();
    for (const QString& name : loader->pluginNames())
        std::printf("%s %s\n", qPrintable(name), loader->plugin(name) ? "loaded" : "absent");
    return 0;
}
