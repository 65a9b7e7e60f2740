#pragma once

#include "scriptproject.h"

// The Python 3 project plug-in: .pyproj projects checked by a small script run
// with python3 (compile step; with warnings and unused imports in the stricter
// build) and run with python3, in developer mode for a debug run.
class PythonProject : public ScriptProject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "Quorvane.ProjectInterface")
    Q_INTERFACES(ProjectInterface)

public:
    explicit PythonProject(QSharedPointer<ScriptSettings> settings = QSharedPointer<ScriptSettings>());

protected:
    ScriptProject* newProject(QSharedPointer<ScriptSettings> settings) override;
    QList<CompletionEntry> scanDefinitions(const QString& text, const QString& fileName) override;
    BuildStep checkStep(const QString& path, bool strict) override;
    BuildStep compileStep(const QString& path, const QString& target) override;
    void readCheck(const BuildStep& step, bool strict, int exitCode, const QString& out,
                   const QString& err) override;
    BuildStep runStep(const QString& mainPath, bool debug) override;
    void readRun(const BuildStep& step, const QString& err) override;

private:
    BuildStep checkerStep(const QString& path, const QStringList& options);
    QString checker;
};
