/*
 * Builds the Python side of a script project: the language description, the command lines for
 * checking, compiling and running, and the readers that turn their output into issues. Checking
 * and compiling share one path: a script read from the Qt resources at construction is passed to
 * the compiler program as text, and readCheck parses the tab-separated lines it prints. A run
 * starts the interpreter in the project folder, and readRun searches its standard error for a
 * traceback that reaches a project file. The steps only describe processes; each reader relies on
 * the file recorded in the step or on paths found in the output.
 */
#include "pythonproject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "scriptsettings.h"

namespace {

// Merges two static tables into one list, built-ins first. Adding a name only takes a new table
// entry, in Latin-1 because of the conversion below.
QList<CompletionEntry> standardCompletions()
{
    static const char* const builtins[] = {
        "abs", "all", "any", "ascii", "bin", "bool", "breakpoint", "bytearray", "bytes", "callable", "chr",
        "classmethod", "compile", "complex", "delattr", "dict", "dir", "divmod", "enumerate", "eval", "exec",
        "filter", "float", "format", "frozenset", "getattr", "globals", "hasattr", "hash", "help", "hex", "id",
        "input", "int", "isinstance", "issubclass", "iter", "len", "list", "locals", "map", "max", "memoryview",
        "min", "next", "object", "oct", "open", "ord", "pow", "print", "property", "range", "repr", "reversed",
        "round", "set", "setattr", "slice", "sorted", "staticmethod", "str", "sum", "super", "tuple", "type",
        "vars", "zip", "__name__", "__file__", "Exception", "ValueError", "TypeError", "KeyError",
        "IndexError", "RuntimeError", "OSError", "FileNotFoundError", "StopIteration", "NotImplementedError"};
    static const char* const modules[] = {
        "argparse", "collections", "copy", "csv", "dataclasses", "datetime", "functools", "itertools", "json",
        "logging", "math", "os", "pathlib", "random", "re", "shutil", "subprocess", "sys", "time", "typing",
        "unittest"};
    QList<CompletionEntry> entries;
    for (const char* name : builtins)
        entries.append(CompletionEntry{QString::fromLatin1(name), QStringLiteral("Python built-in")});
    for (const char* name : modules)
        entries.append(CompletionEntry{QString::fromLatin1(name), QStringLiteral("Python module")});
    return entries;
}

// Returns an empty string when the resource cannot be opened, so the constructor does not fail on
// it.
QString readChecker()
{
    QFile file(QStringLiteral(":/quorvane/python/check.py"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The base class needs a finished Language before any member here exists, so a lambda called on
// the spot builds it without touching this object. The checker text is read afterwards, once per
// project object, and reused by every checker step.
PythonProject::PythonProject(QSharedPointer<ScriptSettings> settings)
    : ScriptProject(
        [] {
            Language python;
            python.pluginName = QStringLiteral("Python");
            python.projectExtension = QStringLiteral("pyproj");
            python.highlightTemplate = QStringLiteral("Python");
            python.scriptSuffix = QStringLiteral("py");
            python.interpreter = QStringLiteral("python3");
            python.compiler = QStringLiteral("python3");
            python.timeLimit = 10;
            python.groups = {
                ScriptGroup{QStringLiteral("Sources"), QStringLiteral("src"), QStringLiteral("py"),
                            QStringLiteral("\"\"\"A module of the project.\"\"\"\n\n\n"
                                           "def main():\n    pass\n\n\n"
                                           "if __name__ == \"__main__\":\n    main()\n")},
                ScriptGroup{QStringLiteral("Tests"), QStringLiteral("tests"), QStringLiteral("py"),
                            QStringLiteral("\"\"\"Tests; run from the project folder with "
                                           "python3 -m unittest discover -s tests\"\"\"\n\n"
                                           "import unittest\n\n\n"
                                           "class Test(unittest.TestCase):\n"
                                           "    def test_first(self):\n"
                                           "        self.assertTrue(True)\n\n\n"
                                           "if __name__ == \"__main__\":\n    unittest.main()\n")},
                ScriptGroup{QStringLiteral("Resources"), QStringLiteral("data"), QStringLiteral("txt"), QString()}};
            // These three repeat names from the groups above, and runStep asks for "Sources" by
            // name too, so renaming a group means changing every place.
            python.sourceGroup = QStringLiteral("Sources");
            python.testGroup = QStringLiteral("Tests");
            python.otherGroup = QStringLiteral("Resources");
            // The alternation has two separately anchored halves: test_io.py matches by its start
            // and io_test.py by its end, while latest.py matches neither.
            python.testName = QRegularExpression(QStringLiteral("^test_|_test\\.py$"),
                                                 QRegularExpression::CaseInsensitiveOption);
            python.standardCompletions = standardCompletions();
            return python;
        }(),
        settings)
    , checker(readChecker())
{
}

ScriptProject* PythonProject::newProject(QSharedPointer<ScriptSettings> settings)
{
    return new PythonProject(settings);
}

QList<CompletionEntry> PythonProject::scanDefinitions(const QString& text, const QString& fileName)
{
    // No indentation is allowed before the keyword, so methods and nested functions are left out:
    // "async def load():" gives load, but "    def run(self):" gives nothing. The match is purely
    // textual, so code with syntax errors can still be scanned.
    static const QRegularExpression definition(
        QStringLiteral("^(?:(?:async\\s+)?(def)|(class))\\s+([A-Za-z_]\\w*)"), QRegularExpression::MultilineOption);
    QList<CompletionEntry> entries;
    auto it = definition.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Group 1 takes part only for def, so an empty capture means the class branch matched.
        const QString kind = match.captured(1).isEmpty() ? tr("class") : tr("function");
        entries.append(CompletionEntry{match.captured(3), kind + QStringLiteral(" \u2014 ") + fileName});
    }
    return entries;
}

BuildStep PythonProject::checkStep(const QString& path, bool strict)
{
    return checkerStep(path, strict ? QStringList{QStringLiteral("--strict")} : QStringList());
}

BuildStep PythonProject::compileStep(const QString& path, const QString& target)
{
    return checkerStep(path, {QStringLiteral("--compile"), target});
}

// Python hands everything after the -c text to the script as its arguments, so the order matters:
// interpreter flags, script, script options, then the file. Compiling a.py to b.pyc passes -I -c,
// the script, --compile b.pyc a.py.
BuildStep PythonProject::checkerStep(const QString& path, const QStringList& options)
{
    BuildStep step;
    step.program = scriptSettings()->compiler();
    // -I: the user's environment and site packages do not change the check.
    step.arguments = QStringList{QStringLiteral("-I"), QStringLiteral("-c"), checker} + options
        + QStringList{path};
    // With -I this folder stays off Python's import path, so a json.py beside the checked file
    // cannot stand in for the standard module.
    step.workingDirectory = QFileInfo(path).absolutePath();
    step.file = path;
    step.environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    return step;
}

void PythonProject::readCheck(const BuildStep& step, bool, int exitCode, const QString& out,
                              const QString& err)
{
    // Set by errors only: a failed check that printed just warnings still gets an error from the
    // fallback below.
    bool reported = false;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() < 3 || (parts.at(0) != QLatin1String("E") && parts.at(0) != QLatin1String("W")))
            continue;
        const int type = parts.at(0) == QLatin1String("E") ? 2 : 1;
        addIssue(step.file, parts.at(1).toInt(), parts.mid(2).join(QLatin1Char('\t')), type);
        reported = reported || type == 2;
    }
    if (exitCode != 0 && !reported) {
        const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
        // A Python traceback ends with the exception, so the last line of standard error says the
        // most. With no text there, the program name and exit code have to do.
        const QString message = err.trimmed().isEmpty()
            ? tr("%1 failed with exit code %2.").arg(step.program).arg(exitCode)
            : lines.last().trimmed();
        addIssue(step.file, 0, message, 2);
    }
}

BuildStep PythonProject::runStep(const QString& mainPath, bool debug)
{
    const QString folder = directory();
    BuildStep step;
    step.program = scriptSettings()->interpreter();
    const QString relative = fileArgument(QDir(folder).relativeFilePath(mainPath));
    // -u: output is not held back in buffers, so it reaches the pane as it
    // is written (standard output and standard error come through two pipes:
    // writes to both within a moment can show in another order); -X dev is
    // Python's developer mode (more warnings, debug hooks).
    step.arguments = debug ? QStringList{QStringLiteral("-X"), QStringLiteral("dev"), QStringLiteral("-u"), relative}
                           : QStringList{QStringLiteral("-u"), relative};
    step.workingDirectory = folder;
    step.file = mainPath;
    step.environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    // Runs leave no __pycache__ folders in the project.
    step.environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    QStringList path;
    // For a project in /p with sources in src the result is /p/src:/p, so a module in the source
    // folder is found before one of the same name in the project folder. A PYTHONPATH already in
    // the step goes last and cannot hide either.
    const QString source = groupDirectory(QStringLiteral("Sources"));
    path << (source.isEmpty() ? folder : folder + QLatin1Char('/') + source) << folder;
    const QString inherited = step.environment.value(QStringLiteral("PYTHONPATH"));
    if (!inherited.isEmpty())
        path << inherited;
    step.environment.insert(QStringLiteral("PYTHONPATH"), path.join(QLatin1Char(':')));
    return step;
}

void PythonProject::readRun(const BuildStep&, const QString& err)
{
    // Frames are listed outermost first; the last one inside the project is the
    // innermost. The exception is the first line after the last frame that is
    // not indented (its message may go on over more lines). The frames of an
    // exception group are drawn behind "| " and between "+--" rules.
    static const QRegularExpression frame(QStringLiteral("^\\s*File \"(.+)\", line (\\d+)"));
    static const QRegularExpression groupMargin(QStringLiteral("^ *\\| ?"));
    static const QRegularExpression groupRule(QStringLiteral("^ *\\+"));
    QString file;
    int line = 0;
    QString message;
    // Taken by value because the margin is cut from the text. Rules must be skipped first;
    // removing the margin then brings a group's exception line to column 0, where the indentation
    // test below can recognise it.
    for (QString text : err.split(QLatin1Char('\n'))) {
        if (groupRule.match(text).hasMatch())
            continue;
        text.remove(groupMargin);
        const QRegularExpressionMatch match = frame.match(text);
        if (match.hasMatch()) {
            // "<string>", "<frozen importlib._bootstrap>" and the like name
            // code that is in no file.
            const QString name = match.captured(1);
            const bool inFile = !(name.startsWith(QLatin1Char('<')) && name.endsWith(QLatin1Char('>')));
            const QString path = inFile ? projectPath(name) : QString();
            if (!path.isEmpty()) {
                file = path;
                line = match.captured(2).toInt();
            }
            // Every frame discards the message so far, even a frame outside the project. This
            // drops output printed before the traceback and, for chained exceptions, keeps the
            // text after the final frames.
            message.clear();
            continue;
        }
        // The blank test must precede at(0), which needs a non-empty string. Once a message is
        // set, later lines do not replace it.
        if (message.isEmpty() && !text.trimmed().isEmpty() && !text.at(0).isSpace()
            && !text.startsWith(QLatin1String("Traceback")))
            message = text.trimmed();
    }
    // Standard error without a frame in a project file adds no issue, so ordinary program output
    // there is not reported.
    if (!file.isEmpty())
        addIssue(file, line, message.isEmpty() ? tr("The program ended with an error.") : message, 2);
}
