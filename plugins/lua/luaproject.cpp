/*
 * Supplies the Lua parts of a script project: its language description, the command lines for luac
 * and lua, and the reading of their messages. A strict check has two phases: readCheck() passes
 * the listing of a file luac accepted to readListing(), which collects global reads and writes in
 * members, and checksFinished() compares them across files and adds issues. checksStarting() has
 * to come before the first readCheck() of a round, since it empties those members. For a run,
 * runStep() uses paths relative to the project folder, and readRun() and chunkFile() turn the
 * names in Lua's error text back into files.
 */
#include "luaproject.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include "scriptsettings.h"

namespace {

// Serves two purposes: these names are offered as completions, and checksFinished() does not
// report them. A name added here therefore also silences the strict check for it.
const QStringList& standardGlobals()
{
    static const QStringList names{
        QStringLiteral("_G"), QStringLiteral("_VERSION"), QStringLiteral("_ENV"), QStringLiteral("arg"),
        QStringLiteral("assert"), QStringLiteral("collectgarbage"), QStringLiteral("dofile"),
        QStringLiteral("error"), QStringLiteral("getmetatable"), QStringLiteral("ipairs"),
        QStringLiteral("load"), QStringLiteral("loadfile"), QStringLiteral("next"), QStringLiteral("pairs"),
        QStringLiteral("pcall"), QStringLiteral("print"), QStringLiteral("rawequal"), QStringLiteral("rawget"),
        QStringLiteral("rawlen"), QStringLiteral("rawset"), QStringLiteral("require"), QStringLiteral("select"),
        QStringLiteral("setmetatable"), QStringLiteral("tonumber"), QStringLiteral("tostring"),
        QStringLiteral("type"), QStringLiteral("warn"), QStringLiteral("xpcall"), QStringLiteral("coroutine"),
        QStringLiteral("debug"), QStringLiteral("io"), QStringLiteral("math"), QStringLiteral("os"),
        QStringLiteral("package"), QStringLiteral("string"), QStringLiteral("table"), QStringLiteral("utf8")};
    return names;
}

QList<CompletionEntry> standardCompletions()
{
    static const char* const members[] = {
        "coroutine.close", "coroutine.create", "coroutine.isyieldable", "coroutine.resume",
        "coroutine.running", "coroutine.status", "coroutine.wrap", "coroutine.yield",
        "io.close", "io.lines", "io.open", "io.read", "io.write", "io.stderr", "io.stdout",
        "math.abs", "math.ceil", "math.floor", "math.huge", "math.max", "math.maxinteger", "math.min",
        "math.mininteger", "math.pi", "math.random", "math.randomseed", "math.sqrt", "math.tointeger",
        "math.type", "math.fmod", "math.log", "math.exp", "math.sin", "math.cos", "math.tan",
        "os.clock", "os.date", "os.difftime", "os.exit", "os.getenv", "os.remove", "os.rename", "os.time",
        "os.tmpname", "package.path", "package.cpath", "package.loaded", "package.searchpath",
        "string.byte", "string.char", "string.find", "string.format", "string.gmatch", "string.gsub",
        "string.len", "string.lower", "string.match", "string.pack", "string.rep", "string.reverse",
        "string.sub", "string.unpack", "string.upper", "table.concat", "table.insert", "table.move",
        "table.pack", "table.remove", "table.sort", "table.unpack", "utf8.char", "utf8.charpattern",
        "utf8.codepoint", "utf8.codes", "utf8.len", "utf8.offset", "debug.traceback", "debug.getinfo"};
    QList<CompletionEntry> entries;
    for (const QString& name : standardGlobals())
        entries.append(CompletionEntry{name, QStringLiteral("Lua standard library")});
    for (const char* member : members)
        entries.append(CompletionEntry{QString::fromLatin1(member), QStringLiteral("Lua standard library")});
    return entries;
}

} // namespace

// The base class needs the finished description, so the lambda builds it while the arguments are
// evaluated. The members of this object do not exist yet, and the lambda captures nothing.
LuaProject::LuaProject(QSharedPointer<ScriptSettings> settings)
    : ScriptProject(
        [] {
            Language lua;
            lua.pluginName = QStringLiteral("Lua");
            lua.projectExtension = QStringLiteral("luaproj");
            lua.highlightTemplate = QStringLiteral("Lua");
            lua.scriptSuffix = QStringLiteral("lua");
            lua.interpreter = QStringLiteral("lua5.4");
            lua.compiler = QStringLiteral("luac5.4");
            lua.timeLimit = 10;
            lua.groups = {
                ScriptGroup{QStringLiteral("Sources"), QStringLiteral("src"), QStringLiteral("lua"),
                            QStringLiteral("local M = {}\n\nfunction M.run()\nend\n\nreturn M\n")},
                ScriptGroup{QStringLiteral("Tests"), QStringLiteral("tests"), QStringLiteral("lua"),
                            QStringLiteral("-- Run from the project folder: lua5.4 tests/<this file>\n"
                                           "package.path = \"./src/?.lua;\" .. package.path\n\n"
                                           "local function check(condition, message)\n"
                                           "    assert(condition, message)\n"
                                           "end\n\n"
                                           "check(true, \"first test\")\n"
                                           "print(\"tests passed\")\n")},
                ScriptGroup{QStringLiteral("Resources"), QStringLiteral("data"), QStringLiteral("txt"), QString()}};
            lua.sourceGroup = QStringLiteral("Sources");
            lua.testGroup = QStringLiteral("Tests");
            lua.otherGroup = QStringLiteral("Resources");
            // Matches names that start with test_ or end in _test.lua, whatever the case:
            // test_io.lua and io_TEST.lua match, latest_io.lua does not.
            lua.testName = QRegularExpression(QStringLiteral("^test_|_test\\.lua$"),
                                              QRegularExpression::CaseInsensitiveOption);
            lua.standardCompletions = standardCompletions();
            return lua;
        }(),
        settings)
{
}

ScriptProject* LuaProject::newProject(QSharedPointer<ScriptSettings> settings)
{
    return new LuaProject(settings);
}

// Finds functions by pattern rather than by parsing, so it also works on text with syntax errors.
// Indented definitions are left out, and a name defined twice gives two entries.
QList<CompletionEntry> LuaProject::scanDefinitions(const QString& text, const QString& fileName)
{
    // Top-level definitions start in the first column: "function a.b()",
    // "local function f()", "name = function(", "local name = function(".
    static const QRegularExpression definition(
        QStringLiteral("^(?:local\\s+)?(?:function\\s+([A-Za-z_][\\w.:]*)\\s*\\(|([A-Za-z_][\\w.]*)\\s*=\\s*function\\b)"),
        QRegularExpression::MultilineOption);
    QList<CompletionEntry> entries;
    const QString detail = tr("function") + QStringLiteral(" \u2014 ") + fileName;
    auto it = definition.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        // A module's "function M.greet" is called as something.greet elsewhere.
        name = name.mid(qMax(name.lastIndexOf(QLatin1Char('.')), name.lastIndexOf(QLatin1Char(':'))) + 1);
        // From "function M.util:run(" the part after the last separator, run, is left. A trailing
        // separator, as in "function M.(", leaves nothing to offer.
        if (!name.isEmpty())
            entries.append(CompletionEntry{name, detail});
    }
    return entries;
}

// -p makes luac parse without writing a compiled file. The strict form adds -l, whose listing on
// standard output readCheck() hands to readListing().
BuildStep LuaProject::checkStep(const QString& path, bool strict)
{
    // luac runs beside the file and is given its bare name: Lua shortens long
    // chunk names in messages, which would hide the path.
    const QFileInfo info(path);
    BuildStep step;
    step.program = scriptSettings()->compiler();
    const QString file = fileArgument(info.fileName());
    step.arguments = strict ? QStringList{QStringLiteral("-p"), QStringLiteral("-l"), file}
                            : QStringList{QStringLiteral("-p"), file};
    step.workingDirectory = info.absolutePath();
    step.file = path;
    return step;
}

BuildStep LuaProject::compileStep(const QString& path, const QString& target)
{
    const QFileInfo info(path);
    BuildStep step;
    step.program = scriptSettings()->compiler();
    // luac runs in the folder of the source, so a relative target would be resolved against that
    // folder.
    step.arguments = QStringList{QStringLiteral("-o"), target, fileArgument(info.fileName())};
    step.workingDirectory = info.absolutePath();
    step.file = path;
    return step;
}

void LuaProject::readCheck(const BuildStep& step, bool strict, int exitCode, const QString& out,
                           const QString& err)
{
    bool located = false;
    // The call stands before || so that it runs for every line; the other way round, the first
    // located message would suppress the rest.
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        located = addLocatedIssue(step.file, line, 2) || located;
    if (exitCode != 0 && !located) {
        const QString message = err.trimmed().isEmpty()
            ? tr("%1 failed with exit code %2.").arg(step.program).arg(exitCode)
            : err.trimmed().section(QLatin1Char('\n'), 0, 0);
        addIssue(step.file, 0, message, 2);
    }
    if (strict && exitCode == 0)
        readListing(step.file, out);
}

// The four collections grow over the files of a round. Names left from an earlier round would hide
// globals that are no longer set anywhere.
void LuaProject::checksStarting(bool)
{
    globalReads.clear();
    globalWritesInFunctions.clear();
    globalWrites.clear();
    topLevelWrites.clear();
}

void LuaProject::checksFinished(bool strict)
{
    if (!strict)
        return;
    QSet<QString> reported;
    for (const GlobalUse& use : qAsConst(globalReads)) {
        // One write in some file, even inside a function, is enough to count a global as defined;
        // the order of execution is not considered.
        if (globalWrites.contains(use.name) || standardGlobals().contains(use.name))
            continue;
        const QString key = use.file + QLatin1Char('\n') + QString::number(use.line) + QLatin1Char('\n') + use.name;
        if (reported.contains(key))
            continue;
        reported.insert(key);
        addIssue(use.file, use.line, tr("undefined global '%1'").arg(use.name), 1);
    }
    for (const GlobalUse& use : qAsConst(globalWritesInFunctions)) {
        // A name also written in some main chunk counts as declared, so writes to it inside
        // functions are accepted.
        if (topLevelWrites.contains(use.name) || standardGlobals().contains(use.name))
            continue;
        // Without the line, so a file reports a name once, at the first such write in its listing.
        const QString key = use.file + QLatin1Char('\n') + use.name;
        if (reported.contains(key))
            continue;
        reported.insert(key);
        addIssue(use.file, use.line,
                 tr("global '%1' is set inside a function; declare it local or at the top level").arg(use.name), 1);
    }
    checksStarting(strict);
}

BuildStep LuaProject::runStep(const QString& mainPath, bool debug)
{
    const QString folder = directory();
    BuildStep step;
    step.program = scriptSettings()->interpreter();
    // The path is relative to the working directory, which gives short chunk names such as
    // src/main.lua in errors.
    const QString relative = fileArgument(QDir(folder).relativeFilePath(mainPath));
    // -W turns on Lua's warnings. Standard output is line-buffered, as on a
    // terminal, so that printed lines reach the output pane as they are written.
    const QStringList lineBuffered{QStringLiteral("-e"), QStringLiteral("io.stdout:setvbuf('line')")};
    // The options must precede the script: Lua passes what follows the script name to the script
    // as its arguments.
    step.arguments = (debug ? QStringList{QStringLiteral("-W")} : QStringList()) + lineBuffered + QStringList{relative};
    step.workingDirectory = folder;
    step.file = mainPath;
    // Modules are found in the source and test folders; relative entries keep
    // chunk names short, and ";;" adds Lua's own path.
    QStringList path;
    for (const QString& group : groups()) {
        if (groupExtension(group) != QLatin1String("lua"))
            continue;
        const QString sub = groupDirectory(group);
        // A group folder src adds ./src/?.lua and ./src/?/init.lua, so require("util") finds
        // src/util.lua or src/util/init.lua; a group without a folder starts at "./".
        const QString prefix = sub.isEmpty() ? QStringLiteral("./") : QStringLiteral("./") + sub + QLatin1Char('/');
        path << prefix + QStringLiteral("?.lua") << prefix + QStringLiteral("?/init.lua");
    }
    path << QStringLiteral("./?.lua");
    step.environment.insert(QStringLiteral("LUA_PATH_5_4"), path.join(QLatin1Char(';')) + QStringLiteral(";;"));
    return step;
}

void LuaProject::readRun(const BuildStep& step, const QString& err)
{
    // "lua5.4: src/main.lua:3: message", then "stack traceback:" and frames
    // "\tsrc/util.lua:7: in function 'util.f'", innermost first.
    static const QRegularExpression located(QStringLiteral("^(.+?):(\\d+): (.*)$"));
    static const QRegularExpression frame(QStringLiteral("^\\s+(.+?):(\\d+): in "));
    const QStringList lines = err.split(QLatin1Char('\n'));
    // Lua names itself by argv[0], which may be the program's full path.
    const QString program = QFileInfo(step.program).fileName();
    QString message;
    // The script's own error output may come first, so the line is found by its prefix.
    // "/usr/bin/lua5.4: src/main.lua:3: boom" matches by the file name lua5.4 and leaves
    // "src/main.lua:3: boom".
    for (const QString& line : lines) {
        const int colon = line.indexOf(QStringLiteral(": "));
        if (colon > 0 && QFileInfo(line.left(colon)).fileName() == program) {
            message = line.mid(colon + 2);
            break;
        }
    }
    // No such line, as after os.exit(3): there is no Lua error to place.
    if (message.isEmpty())
        return;

    const QRegularExpressionMatch where = located.match(message);
    if (where.hasMatch()) {
        const QString file = chunkFile(where.captured(1));
        if (!file.isEmpty()) {
            addIssue(file, where.captured(2).toInt(), where.captured(3), 2);
            return;
        }
    }
    // Reached when the message has no location, as with error("boom", 0), or its chunk gives no
    // file. The first frame that gives a file is the innermost such one; frames of C functions
    // have no line number and do not match.
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = frame.match(line);
        if (!match.hasMatch())
            continue;
        const QString file = chunkFile(match.captured(1));
        if (!file.isEmpty()) {
            addIssue(file, match.captured(2).toInt(), message, 2);
            return;
        }
    }
}

void LuaProject::readListing(const QString& path, const QString& listing)
{
    // "main <x.lua:0,0> ..." opens the main chunk, "function <x.lua:3,9> ..." a
    // function; global accesses go through the _ENV upvalue. With a constant
    // index that fits the instruction, an access is one GETTABUP or SETTABUP
    // naming the global; past that (more than 255 constants in a function),
    // _ENV and the name are loaded into registers first (GETUPVAL, LOADK) and
    // read or written by GETTABLE or SETTABLE.
    static const QRegularExpression header(QStringLiteral("^(main|function) <"));
    static const QRegularExpression instruction(
        QStringLiteral("^\\s*\\d+\\s+\\[(\\d+)\\]\\s+([A-Z0-9_]+)\\s*(-?\\d+)?\\s*(-?\\d+)?\\s*(-?\\d+)?[^;]*(;.*)?$"));
    // The upvalue must be _ENV: a field access on another table held in an upvalue shows that
    // upvalue's name and is not a global.
    static const QRegularExpression envName(QStringLiteral(";\\s*_ENV\\s+\"([^\"]*)\""));
    static const QRegularExpression constant(QStringLiteral(";\\s*\"([^\"]*)\""));
    static const QRegularExpression env(QStringLiteral(";\\s*_ENV\\s*$"));
    // What is known in the function being read: the registers that hold _ENV, and those that hold
    // a string constant, with its text.
    bool inMain = true;
    QSet<int> envRegisters;
    QHash<int, QString> nameRegisters;
    const auto record = [&](int line, const QString& name, bool write) {
        const GlobalUse use{path, line, name};
        if (!write) {
            globalReads.append(use);
            return;
        }
        // A write inside a function is kept twice: globalWrites makes reads of the name valid, and
        // globalWritesInFunctions makes the write itself a candidate for a report.
        globalWrites.insert(use.name);
        if (inMain)
            topLevelWrites.insert(use.name);
        else
            globalWritesInFunctions.append(use);
    };
    for (const QString& text : listing.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch head = header.match(text);
        if (head.hasMatch()) {
            inMain = head.captured(1) == QLatin1String("main");
            // Register numbers start afresh in each function, so nothing known about the previous
            // one applies.
            envRegisters.clear();
            nameRegisters.clear();
            continue;
        }
        const QRegularExpressionMatch match = instruction.match(text);
        if (!match.hasMatch())
            continue;
        const int line = match.captured(1).toInt();
        const QString op = match.captured(2);
        const int a = match.captured(3).toInt();
        const int b = match.captured(4).toInt();
        const int c = match.captured(5).toInt();
        const QString comment = match.captured(6);
        // Accesses are checked before the register state changes, because an instruction may
        // overwrite its own operand. After GETUPVAL 1 0 (_ENV) and LOADK 2 300 ("foo"), GETTABLE 1
        // 1 2 gives a read of foo; only then is register 1 forgotten.
        if (op == QLatin1String("GETTABUP") || op == QLatin1String("SETTABUP")) {
            const QRegularExpressionMatch name = envName.match(comment);
            if (name.hasMatch())
                record(line, name.captured(1), op == QLatin1String("SETTABUP"));
        } else if (op == QLatin1String("GETTABLE") && envRegisters.contains(b) && nameRegisters.contains(c)) {
            // GETTABLE has the table in B and the key in C; SETTABLE has them in A and B.
            record(line, nameRegisters.value(c), false);
        } else if (op == QLatin1String("SETTABLE") && envRegisters.contains(a) && nameRegisters.contains(b)) {
            record(line, nameRegisters.value(b), true);
        }
        // What the registers hold: most instructions write register A; the
        // stores, jumps, tests and returns do not.
        static const QStringList keepA{
            QStringLiteral("SETTABUP"), QStringLiteral("SETTABLE"), QStringLiteral("SETI"), QStringLiteral("SETFIELD"),
            QStringLiteral("SETUPVAL"), QStringLiteral("SETLIST"), QStringLiteral("JMP"), QStringLiteral("TEST"),
            QStringLiteral("EQ"), QStringLiteral("LT"), QStringLiteral("LE"), QStringLiteral("EQK"),
            QStringLiteral("EQI"), QStringLiteral("LTI"), QStringLiteral("LEI"), QStringLiteral("GTI"),
            QStringLiteral("GEI"), QStringLiteral("RETURN"), QStringLiteral("RETURN0"), QStringLiteral("RETURN1"),
            QStringLiteral("CLOSE"), QStringLiteral("TBC"), QStringLiteral("MMBIN"), QStringLiteral("MMBINI"),
            QStringLiteral("MMBINK"), QStringLiteral("EXTRAARG")};
        // For these, A is only read or is no register at all, as in SETTABUP; dropping it would
        // lose a value still present.
        if (keepA.contains(op))
            continue;
        // Calls, loops and varargs write register A and those above it.
        static const QStringList fromA{
            QStringLiteral("CALL"), QStringLiteral("TAILCALL"), QStringLiteral("VARARG"), QStringLiteral("LOADNIL"),
            QStringLiteral("FORPREP"), QStringLiteral("FORLOOP"), QStringLiteral("TFORPREP"), QStringLiteral("TFORLOOP"),
            QStringLiteral("TFORCALL")};
        if (fromA.contains(op)) {
            // With A = 2, what is known of registers 2 and up goes and register 1 stays. erase()
            // returns the next element, so the loop does not skip one.
            for (auto it = envRegisters.begin(); it != envRegisters.end();)
                it = *it >= a ? envRegisters.erase(it) : std::next(it);
            for (auto it = nameRegisters.begin(); it != nameRegisters.end();)
                it = it.key() >= a ? nameRegisters.erase(it) : std::next(it);
            continue;
        }
        // The old content is gone whatever the instruction; only GETUPVAL of _ENV and LOADK of a
        // string put something known in its place.
        envRegisters.remove(a);
        nameRegisters.remove(a);
        if (op == QLatin1String("GETUPVAL") && env.match(comment).hasMatch()) {
            envRegisters.insert(a);
        } else if (op == QLatin1String("LOADK")) {
            const QRegularExpressionMatch name = constant.match(comment);
            if (name.hasMatch())
                nameRegisters.insert(a, name.captured(1));
        }
    }
}

QString LuaProject::chunkFile(const QString& chunk)
{
    if (chunk.startsWith(QLatin1String("..."))) {
        // Lua cuts a long file name at the front: from "...ject/src/util.lua" the part
        // ject/src/util.lua is compared with the ends of the project's script paths. The first
        // file that fits is taken.
        const QString tail = chunk.mid(3);
        for (const QString& file : scriptFiles())
            if (file.endsWith(tail))
                return file;
        return QString();
    }
    // [C] and [string "..."] name chunks that come from no file.
    if (chunk.startsWith(QLatin1Char('[')))
        return QString();
    return projectPath(chunk);
}
