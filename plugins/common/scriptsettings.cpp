/*
 * Keeps two program names and a time limit in memory, backed by a JSON file. load() goes back to
 * the defaults given to the constructor and then takes over the usable values it finds; save()
 * writes the current values back. The setters change memory only, so a change reaches the file
 * only with a save().
 */
#include "scriptsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "ground/appfolders.h"
#include "ground/atomicwrite.h"
#include "ground/regularfile.h"

ScriptSettings::ScriptSettings(const QString& pluginName, const QString& interpreter,
                               const QString& compiler, int timeLimit)
    : pluginName(pluginName)
    , defaultInterpreter(interpreter)
    , defaultCompiler(compiler)
    , defaultTimeLimit(timeLimit)
    , interpreter_(interpreter)
    , compiler_(compiler)
    , timeLimit_(timeLimit)
{
}

QString ScriptSettings::filePath() const
{
    return AppFolders::current().pluginSettingsPath(pluginName);
}

void ScriptSettings::load()
{
    // Reset first, so that a repeated load cannot keep a value the file no longer has.
    interpreter_ = defaultInterpreter;
    compiler_ = defaultCompiler;
    timeLimit_ = defaultTimeLimit;

    // Only a regular file is read: a FIFO in its place would block the start.
    QByteArray content;
    if (!readRegularFile(filePath(), content, 1 << 20))
        return;
    // Malformed JSON gives an empty object here, so the lookups below find nothing and the
    // defaults stay.
    const QJsonObject object = QJsonDocument::fromJson(content).object();
    const QString interpreter = object.value(QStringLiteral("Interpreter")).toString().trimmed();
    const QString compiler = object.value(QStringLiteral("Compiler")).toString().trimmed();
    if (!interpreter.isEmpty())
        interpreter_ = interpreter;
    if (!compiler.isEmpty())
        compiler_ = compiler;
    const QJsonValue limit = object.value(QStringLiteral("TimeLimit"));
    // A limit written as the string "20" is ignored; the number 0 becomes 1 and 100000 becomes
    // 86400.
    if (limit.isDouble())
        setTimeLimit(limit.toInt(defaultTimeLimit));
}

bool ScriptSettings::save() const
{
    QJsonObject object;
    object.insert(QStringLiteral("Interpreter"), interpreter_);
    object.insert(QStringLiteral("Compiler"), compiler_);
    object.insert(QStringLiteral("TimeLimit"), timeLimit_);
    QDir().mkpath(QFileInfo(filePath()).path());
    return writeFileAtomically(filePath(), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void ScriptSettings::setTimeLimit(int seconds)
{
    timeLimit_ = qBound(minimumTimeLimit, seconds, maximumTimeLimit);
}
