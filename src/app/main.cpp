#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>

#include "ground/eventlog.h"
#include "ground/heapmemory.h"
#include "ground/resourceinit.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/startchannel.h"

int main(int argc, char* argv[])
{
    // Memory freed after opening a large file goes back to the system.
    mapLargeBlocksApart();
    // --help and --version answer without a display, before the application
    // object wants one.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const QString startFolder = QDir::currentPath();
    {
        const CommandLine early(rawArguments, startFolder, startFolder);
        if (early.asksHelp() || early.asksVersion()) {
            const QString text = early.asksHelp() ? CommandLine::helpText() : CommandLine::versionText();
            std::fputs(text.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    // Nothing here draws with OpenGL. Without this the X11 platform loads the
    // system's GL driver at start-up, which for a software renderer maps
    // tens of megabytes of compiler libraries into every window.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    // The desktop matches the windows to the menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvane.Quorvane"));
    initResources();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/app/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // Settings, templates, skins, plug-ins and the log are found from the
    // program's own folder (see AppFolders), so it becomes the working
    // directory before anything is resolved; the directory the program was
    // started in is kept for the paths on the command line.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    // The application object has taken its own options (-platform and the
    // like) out of the arguments.
    const CommandLine commandLine(QCoreApplication::arguments(), startFolder, QDir::currentPath());
    if (!commandLine.error().isEmpty()) {
        const QString message = QStringLiteral("quorvane: %1\nTry quorvane --help.\n").arg(commandLine.error());
        std::fputs(message.toLocal8Bit().constData(), stderr);
        return 2;
    }
    const QList<FileLocation> locations = commandLine.locations();

    // An editor already running for this user takes the files instead.
    StartChannel channel;
    if (!commandLine.asksNewWindow() && channel.handOverOrListen(locations) == StartChannel::HandedOver) {
        writeLog(QStringLiteral("Files handed over to the running editor."));
        return 0;
    }

    auto* window = new MainWindow(nullptr);
    window->show();
    QObject::connect(&channel, &StartChannel::locationsReceived, window, [window](const QList<FileLocation>& later) {
        window->openLocations(later);
        window->bringToFront();
    });
    // A closing editor takes no more files: a start then opens its own.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &channel, &StartChannel::close);

    // Files on the command line are opened instead of the last session,
    // which is kept as it is for the next start without any.
    if (!locations.isEmpty()) {
        window->setSavesSession(false);
        window->openLocations(locations);
    } else {
        window->restoreSession();
    }

    const int code = app.exec();
    writeLog(QStringLiteral("Application exited with code ") + QString::number(code));
    delete window;
    return code;
}
