#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// Puts the built program and the library it links into the folder app, with
// an empty configs folder, so that it runs there as in its own directory.
inline bool copyRealProgram(const QString& app)
{
    return QFile::copy(QStringLiteral(QUORVANE_APP_DIR "/quorvane"), app + "/quorvane")
        && QFile::copy(QStringLiteral(QUORVANE_APP_DIR "/libquorvane_project.so"), app + "/libquorvane_project.so")
        && QDir(app).mkdir(QStringLiteral("configs"));
}
