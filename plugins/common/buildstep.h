#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One program a build runs: the tool, its arguments, where it runs and the
// project file (full path) it works on, which its diagnostics are about.
struct BuildStep
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QString file;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};
