#pragma once

#include <QMap>
#include <QSet>

#include "scriptproject.h"

// The Lua 5.4 project plug-in: .luaproj projects checked with luac5.4 and run
// with lua5.4. Its stricter build reads luac's listing to find globals that are
// read but never set anywhere in the project, and globals set inside functions.
class LuaProject : public ScriptProject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "Quorvane.ProjectInterface")
    Q_INTERFACES(ProjectInterface)

public:
    explicit LuaProject(QSharedPointer<ScriptSettings> settings = QSharedPointer<ScriptSettings>());

protected:
    ScriptProject* newProject(QSharedPointer<ScriptSettings> settings) override;
    QList<CompletionEntry> scanDefinitions(const QString& text, const QString& fileName) override;
    BuildStep checkStep(const QString& path, bool strict) override;
    BuildStep compileStep(const QString& path, const QString& target) override;
    void readCheck(const BuildStep& step, bool strict, int exitCode, const QString& out,
                   const QString& err) override;
    void checksStarting(bool strict) override;
    void checksFinished(bool strict) override;
    BuildStep runStep(const QString& mainPath, bool debug) override;
    void readRun(const BuildStep& step, const QString& err) override;

private:
    struct GlobalUse
    {
        QString file;
        int line;
        QString name;
    };

    void readListing(const QString& path, const QString& listing);
    // The project file a Lua chunk name stands for, or empty; Lua shortens long
    // names to "..." and their end.
    QString chunkFile(const QString& chunk);

    QList<GlobalUse> globalReads;
    QList<GlobalUse> globalWritesInFunctions;
    QSet<QString> globalWrites;
    QSet<QString> topLevelWrites;
};
