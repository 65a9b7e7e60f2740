#pragma once

#include <QString>

// The settings of one script plug-in: the interpreter that runs the main file,
// the compiler that checks and compiles files, and the time limit of a run in
// seconds. Kept in <plug-in name>.json in the program's settings folder;
// shared by the plug-in's root object and all its projects.
class ScriptSettings
{
public:
    ScriptSettings(const QString& pluginName, const QString& interpreter, const QString& compiler,
                   int timeLimit);

    QString filePath() const;

    // Reads the file; a missing or unreadable file, or a missing or mistyped key,
    // keeps the default of that value.
    void load();
    // Writes all values atomically; false when the file could not be written.
    bool save() const;

    QString interpreter() const { return interpreter_; }
    QString compiler() const { return compiler_; }
    int timeLimit() const { return timeLimit_; }
    void setInterpreter(const QString& program) { interpreter_ = program; }
    void setCompiler(const QString& program) { compiler_ = program; }
    void setTimeLimit(int seconds);

    static constexpr int minimumTimeLimit = 1;
    static constexpr int maximumTimeLimit = 24 * 60 * 60;

private:
    QString pluginName;
    QString defaultInterpreter;
    QString defaultCompiler;
    int defaultTimeLimit;
    QString interpreter_;
    QString compiler_;
    int timeLimit_;
};
