// Opening large projects and starting with a huge recent-projects file.
// Usage: bench_projectload [FILES] (default 50000)
//  - a Lua project listing FILES small files is loaded by the plug-in alone,
//    then through the project manager, which builds its tree;
//  - the main window is built over a recent-projects file of 100,000 entries,
//    against one of ten.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

#include "app/mainwindow.h"
#include "editor/fileedit.h"
#include "project/projectmanager.h"
#include "quorvane_project/projectinterface.h"

namespace {

// Lists the scripts by bare name, such as m0.lua in the group Sources, although they lie in src.
// They are found on loading only if that group's folder is src. MainFile is written relative to
// the project folder instead.
QString writeProject(const QString& folder, int fileCount)
{
    // One call creates both the project folder and src; opening a file for writing creates no
    // folders.
    QDir().mkpath(folder + QStringLiteral("/src"));
    QJsonArray entries;
    for (int i = 0; i < fileCount; ++i) {
        const QString name = QStringLiteral("m%1.lua").arg(i);
        QFile file(folder + QStringLiteral("/src/") + name);
        // A script that cannot be opened is passed over but still listed, so the entry count stays
        // at fileCount.
        if (file.open(QIODevice::WriteOnly))
            file.write("local M = {}\nfunction M.f() return 1 end\nreturn M\n");
        entries.append(QJsonObject{{QStringLiteral("File"), name}, {QStringLiteral("Group"), QStringLiteral("Sources")}});
    }
    const QString path = folder + QStringLiteral("/big.luaproj");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("Name"), QStringLiteral("big")},
                                             {QStringLiteral("MainFile"), QStringLiteral("src/m0.lua")},
                                             {QStringLiteral("Files"), entries}})
                       .toJson());
    return path;
}

// Writes the JSON by hand, with a comma after each entry but the last: for a count of 2, p0 ends
// in a comma and p1 does not. The path is relative, so main must have changed into the temporary
// folder and created configs first.
void writeRecent(int count)
{
    QByteArray text("{\n");
    for (int i = 0; i < count; ++i)
        text += "    \"/projects/p" + QByteArray::number(i) + ".luaproj\": \"Lua\"" + (i + 1 < count ? ",\n" : "\n");
    text += "}\n";
    QFile file(QStringLiteral("configs/recentprojects.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plug-in while QApplication is constructed, so this has to come first.
    // No display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int fileCount = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    // Built from the program's own folder, so the change of current directory below does not
    // affect it.
    const QString pluginPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins/projects/Lua.so");

    QTemporaryDir appDir;
    QDir::setCurrent(appDir.path());
    QDir().mkpath(QStringLiteral("configs"));
    const QString project = writeProject(appDir.path() + QStringLiteral("/big"), fileCount);

    QPluginLoader loader(pluginPath);
    // Null both when the library does not load and when its root object does not offer
    // ProjectInterface.
    auto* root = qobject_cast<ProjectInterface*>(loader.instance());
    if (!root) {
        std::printf("cannot load %s: %s\n", qPrintable(pluginPath), qPrintable(loader.errorString()));
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    ProjectInterface* alone = root->create();
    alone->load(project);
    std::printf("plug-in load of %d files: %lld ms (%d listed)\n", fileCount, timer.elapsed(),
                alone->fileList(QString(), true).size());

    QTreeWidget tree;
    FileEdit fileEdit(nullptr);
    ProjectManager manager(&tree, &fileEdit, nullptr);
    timer.restart();
    manager.projectOpen(root->create(), project);
    // Counts the children of the first child of the first top-level item; an empty tree prints 0.
    std::printf("project manager open of %d files: %lld ms (%d tree items under the groups)\n", fileCount,
                timer.elapsed(), tree.topLevelItemCount() ? tree.topLevelItem(0)->child(0)->childCount() : 0);

    // The timer restarts after the file is written, so only the window's construction is timed.
    // The inner block destroys the window before the next round rewrites the file.
    for (int count : {10, 100000}) {
        writeRecent(count);
        timer.restart();
        {
            MainWindow window;
            std::printf("main window start with %d recent projects: %lld ms\n", count, timer.elapsed());
        }
    }
    return 0;
}
