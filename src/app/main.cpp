#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "ground/eventlog.h"
#include "ground/heapmemory.h"
#include "app/mainwindow.h"

namespace {
// Returns the path a command-line argument names. A relative one is taken
// from the directory the program was started in; where nothing of that name
// is there, it stays relative and so names a file beside the program.
QString commandLinePath(const QString& argument, const QDir& startDirectory)
{
    if (argument.isEmpty() || QFileInfo(argument).isAbsolute())
        return argument;
    const QString started = QDir::cleanPath(startDirectory.absoluteFilePath(argument));
    return QFileInfo::exists(started) ? started : argument;
}
} // namespace

int main(int argc, char* argv[])
{
    // Memory freed after opening a large file goes back to the system.
    mapLargeBlocksApart();
    // Nothing here draws with OpenGL. Without this the X11 platform loads the
    // system's GL driver at start-up, which for a software renderer maps
    // tens of megabytes of compiler libraries into every window.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    // Settings, templates, skins, plug-ins and the log all live beside the
    // program, so its own directory becomes the working directory before
    // anything is resolved; the directory it was started in is kept for the
    // command-line path.
    const QDir startDirectory(QDir::currentPath());
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    auto* window = new MainWindow(nullptr);
    window->show();

    // A path on the command line is opened instead of the last session,
    // which is kept as it is for the next start without one.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        window->setSavesSession(false);
        const QString path = commandLinePath(arguments.at(1), startDirectory);
        if (QFileInfo::exists(path))
            window->openPath(path);
    } else {
        window->restoreSession();
    }

    const int code = app.exec();
    writeLog(QStringLiteral("Application exited with code ") + QString::number(code));
    delete window;
    return code;
}
