#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

// Puts the built program and the library it links into the folder app, with
// an empty configs folder, so that it runs there as in its own directory.
// Each copy keeps settings of its own, so a start of one never hands its
// files to the editor of another.
inline bool copyRealProgram(const QString& app)
{
    return QFile::copy(QStringLiteral(QUORVANE_APP_DIR "/quorvane"), app + "/quorvane")
        && QFile::copy(QStringLiteral(QUORVANE_APP_DIR "/libquorvane_project.so"), app + "/libquorvane_project.so")
        && QDir(app).mkdir(QStringLiteral("configs"));
}

// Gives the copy in app a runtime folder inside its folder, where the program
// keeps the socket on which it takes the files of later starts: what a killed
// copy leaves there goes with the test's folder.
inline void keepRuntimeInside(QProcessEnvironment& environment, const QString& app)
{
    const QString runtime = app + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
}
