/*
 * Keeps a script project in step with its JSON file and turns checks, runs and compilations into
 * steps for a StepRunner. load() fills the file table, and later changes to it are saved to disk
 * before memory takes them over. A build goes through startBuild(), which clears the last results;
 * the runner's signals then add issues and output until on_runner_finished() sums up and returns
 * the state to idle. Problems found outside a build reach the listeners through the same pair of
 * build signals. Language details come from the Language value and from methods such as
 * checkStep() and runStep().
 */
#include "scriptproject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>
#include <QTextDecoder>

#include "ground/atomicwrite.h"
#include "ground/regularfile.h"
#include "scriptsettings.h"
#include "scriptsettingswidget.h"
#include "steprunner.h"

namespace {

// Larger project files are not JSON a person keeps by hand; they are refused
// rather than read into memory.
const qint64 maximumProjectFileSize = 16 << 20;
// Files scanned for completions are read up to this size.
const qint64 maximumScanSize = 2 << 20;

// The numbers are ordered by weight: on_runner_finished() counts 2 and above as errors and 1 as a
// warning. Any other number reads as a note.
QString typeName(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("warning");
    case 2:
        return QStringLiteral("error");
    case 3:
        return QStringLiteral("fatal error");
    default:
        return QStringLiteral("note");
    }
}

QString issueLine(const ProjectIssue& issue)
{
    QString place = issue.file;
    if (!place.isEmpty() && issue.line > 0)
        place += QLatin1Char(':') + QString::number(issue.line);
    QString line = typeName(issue.type) + QStringLiteral(": ") + issue.text;
    return place.isEmpty() ? line : place + QStringLiteral(": ") + line;
}

int lineOfOffset(const QByteArray& data, int offset)
{
    return 1 + data.left(qBound(0, offset, data.size())).count('\n');
}

// Numbers of a project file are kept as written: the JSON reader turns them into
// doubles, which change integers above 2^53 and the way a number is spelled. They
// are read as strings starting with this noncharacter and written back bare.
const QChar numberMark(0xFDD0);
// Must stay below numberMark, because constants of one file that are built at run time are set up
// in the order they are written.
const QByteArray numberMarkUtf8 = QString(numberMark).toUtf8();

// Puts every number of the valid JSON text json into a marked string.
QByteArray markNumbers(const QByteArray& json)
{
    QByteArray marked;
    // Only an estimate to save reallocations. Each number grows by five bytes, two quotes and the
    // three bytes of the mark, and append() makes room when the reserve runs out.
    marked.reserve(json.size() + json.size() / 8);
    bool inString = false;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            marked.append(c);
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string.
            if (c == '\\' && i + 1 < json.size())
                marked.append(json.at(++i));
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            marked.append(c);
            continue;
        }
        // Outside strings, a minus or a digit can only begin a number in valid JSON. Punctuation,
        // blanks and the words true, false and null pass through.
        if (c != '-' && (c < '0' || c > '9')) {
            marked.append(c);
            continue;
        }
        // Collects the number as spelled: for "-1.5e+3," the loop stops at the comma and seven
        // characters are taken. It does not check the form, which is why load() marks only text
        // that has already parsed.
        int end = i;
        while (end < json.size() && (QByteArray("+-.eE").contains(json.at(end)) || (json.at(end) >= '0' && json.at(end) <= '9')))
            ++end;
        marked.append('"').append(numberMarkUtf8).append(json.mid(i, end - i)).append('"');
        // Steps back by one because the loop's own increment follows; otherwise the character
        // after the number would be lost.
        i = end - 1;
    }
    return marked;
}

// Turns the marked strings of json, as the JSON writer wrote them, back into numbers.
QByteArray unmarkNumbers(const QByteArray& json)
{
    // Matches only a string that consists of the mark and a number up to its closing quote. A
    // marked 1.50 comes back as 1.50, not 1.5, and ordinary strings of digits keep their quotes.
    static const QRegularExpression marked(QStringLiteral("\"") + numberMark
                                           + QStringLiteral("(-?[0-9][0-9.eE+-]*)\""));
    return QString::fromUtf8(json).replace(marked, QStringLiteral("\\1")).toUtf8();
}

// The text of a value, empty for anything but a string (a number included).
QString textOf(const QJsonValue& value)
{
    // A number arrives here as a marked string, so an entry whose "File" is 5 counts as naming no
    // file.
    const QString text = value.toString();
    return text.startsWith(numberMark) ? QString() : text;
}

// path with every symbolic link resolved, also one that leads nowhere and the
// folders of a path that does not exist yet.
QString resolvedPath(const QString& path, int depth = 0)
{
    // What exists is resolved by the system. Otherwise the parent is resolved and the name added
    // again: if /p links to /data and /p/new is missing, /p/new/a.lua goes up to /p and comes back
    // as /data/new/a.lua.
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // A link to nowhere is followed by hand. The depth, shared with the steps to parent folders,
    // ends a circle of links after 40 steps.
    if (info.isSymLink() && depth < 40)
        return resolvedPath(info.symLinkTarget(), depth + 1);
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath() || depth >= 40)
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir::cleanPath(resolvedPath(parent, depth + 1) + QLatin1Char('/') + info.fileName());
}

} // namespace

// Uses the settings passed in, or creates and loads its own when the pointer is null. The checks
// go through this-> because the parameter hides the member of the same name.
ScriptProject::ScriptProject(const Language& language, QSharedPointer<ScriptSettings> settings)
    : language(language)
    , settings(settings)
{
    if (!this->settings) {
        this->settings = QSharedPointer<ScriptSettings>::create(language.pluginName, language.interpreter,
                                                                language.compiler, language.timeLimit);
        this->settings->load();
    }
    // Owned by this object through Qt's parent link, so it is not deleted by hand.
    runner = new StepRunner(this);
    runner->setObjectName(QStringLiteral("stepRunner"));
    // These connections are matched by text at run time. Renaming a slot or changing its
    // parameters still compiles but leaves the signal unconnected.
    connect(runner, SIGNAL(stepFinished(int)), this, SLOT(on_runner_stepFinished(int)));
    connect(runner, SIGNAL(finished()), this, SLOT(on_runner_finished()));
    connect(runner, SIGNAL(transcriptReceived(QByteArray, int)), this,
            SLOT(on_runner_transcriptReceived(QByteArray, int)));
    resetDecoders();
}

// The run is stopped first, while the members its signals work on still exist. A settings page
// placed in another widget is deleted by that widget, so only one without a parent is deleted
// here.
ScriptProject::~ScriptProject()
{
    runner->stop();
    if (settingsPage && !settingsPage->parent())
        delete settingsPage;
}

// Hands on its own settings, and the constructor takes given settings instead of loading a second
// set.
ProjectInterface* ScriptProject::create()
{
    return newProject(settings);
}

QString ScriptProject::projectExtension()
{
    return language.projectExtension;
}

QString ScriptProject::highlightTemplate()
{
    return language.highlightTemplate;
}

QList<CompletionEntry> ScriptProject::completions()
{
    // The language's own entries come first and are not compared with the scripts' entries. Only
    // the latter are reduced to one for each pair of word and detail; the newline in the key keeps
    // "ab" with "c" apart from "a" with "bc".
    QList<CompletionEntry> entries = language.standardCompletions;
    QSet<QString> seen;
    for (const QList<CompletionEntry>& found : qAsConst(definitions)) {
        for (const CompletionEntry& entry : found) {
            const QString key = entry.word + QLatin1Char('\n') + entry.detail;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            entries.append(entry);
        }
    }
    return entries;
}

// Tries three answers in turn: the group folder an absolute path lies in, the group of a listed
// file with the same stored name, and last the suffix and the test name pattern.
QString ScriptProject::groupForFile(QString fileName)
{
    // A file already inside a group's folder belongs to that group; otherwise its
    // name decides.
    if (QDir::isAbsolutePath(fileName) && !projectFilePath.isEmpty()) {
        const QString path = QDir::cleanPath(fileName);
        // The first group whose folder holds the path is taken, so the order of the groups matters
        // if one folder lies inside another. Groups without a folder are skipped, because the
        // project folder would match every file in it.
        for (const ScriptGroup& group : qAsConst(language.groups)) {
            if (group.directory.isEmpty())
                continue;
            const QString folder = groupFolder(group.name);
            // The added slash keeps /p/src2/a.lua out of the group whose folder is /p/src.
            if (path.startsWith(folder + QLatin1Char('/')))
                return group.name;
        }
    }
    // A listed file's own name gives its group, so that renaming a script kept
    // among the resources looks for it in the right folder.
    if (!QDir::isAbsolutePath(fileName)) {
        for (const FileEntry& entry : qAsConst(files))
            if (storedName(entry) == fileName)
                return entry.group;
    }
    const QFileInfo info(fileName);
    if (info.suffix().compare(language.scriptSuffix, Qt::CaseInsensitive) != 0)
        return language.otherGroup;
    return language.testName.match(info.fileName()).hasMatch() ? language.testGroup : language.sourceGroup;
}

QString ScriptProject::groupExtension(QString group)
{
    for (const ScriptGroup& entry : qAsConst(language.groups))
        if (entry.name == group)
            return entry.extension;
    return QString();
}

QString ScriptProject::groupDirectory(QString group)
{
    for (const ScriptGroup& entry : qAsConst(language.groups))
        if (entry.name == group)
            return entry.directory;
    return QString();
}

QString ScriptProject::defaultGroup()
{
    return language.groups.isEmpty() ? QString() : language.groups.first().name;
}

QStringList ScriptProject::groups()
{
    QStringList names;
    for (const ScriptGroup& entry : qAsConst(language.groups))
        names.append(entry.name);
    return names;
}

QString ScriptProject::groupTemplate(QString group)
{
    for (const ScriptGroup& entry : qAsConst(language.groups))
        if (entry.name == group)
            return entry.templateText;
    return QString();
}

// Modes 0 and 1 check all scripts, 1 strictly; 2 and 3 run the main file, 3 in debug mode. A
// request that cannot be met still starts a build without steps, so that listeners get their usual
// signals and the reason appears among the issues. A call during a build is ignored.
void ScriptProject::build(int mode)
{
    if (isBuilding())
        return;

    if (projectFilePath.isEmpty()) {
        startBuild(CheckBuild, {}, QString());
        // Has to follow startBuild(), which empties the issue list. The same order holds for each
        // refusal below.
        addIssue(QString(), 0, tr("No project is loaded."), 3);
        return;
    }

    if (mode == 0 || mode == 1) {
        // Kept in a member because the results are read later, in on_runner_stepFinished().
        strictBuild = mode == 1;
        checksStarting(strictBuild);
        QList<BuildStep> checks;
        // Collected here and added after startBuild(), which would otherwise clear them.
        QList<ProjectIssue> outside;
        for (const QString& path : scriptFiles()) {
            // A link put in place since the project loaded may lead out of it.
            if (!isInProject(path)) {
                outside.append(ProjectIssue{path, tr("%1 lies outside the project folder; it is not checked.").arg(path), 0, 2});
                continue;
            }
            if (QFileInfo(path).isFile()) {
                checks.append(checkStep(path, strictBuild));
            } else {
                // A missing script keeps its place in the order and in the progress count. Its
                // step carries only the file, which on_runner_stepFinished() names in the message
                // for a skipped step.
                BuildStep missing;
                missing.file = path;
                checks.append(missing);
            }
        }
        const QString header = checks.isEmpty()
            ? tr("No %1 files to check.").arg(language.pluginName)
            : (checks.size() == 1 ? tr("Checking 1 file with %1.").arg(settings->compiler())
                                  : tr("Checking %1 files with %2.").arg(checks.size()).arg(settings->compiler()));
        startBuild(CheckBuild, checks, header);
        issueList += outside;
        return;
    }

    if (mode == 2 || mode == 3) {
        const QString mainPath = mainFilePath();
        if (mainPath.isEmpty()) {
            startBuild(RunBuild, {}, QString());
            addIssue(projectFilePath, 0, tr("The project has no main file: choose one with \"Set as main file\"."), 3);
            return;
        }
        // Tested again at each run, because a link may have changed since the file was added.
        if (!isInProject(mainPath)) {
            startBuild(RunBuild, {}, QString());
            addIssue(mainPath, 0, tr("%1 lies outside the project folder; it is not run.").arg(mainPath), 3);
            return;
        }
        if (!QFileInfo(mainPath).isFile()) {
            startBuild(RunBuild, {}, QString());
            addIssue(mainPath, 0, tr("Main file not found: %1").arg(mainPath), 3);
            return;
        }
        const BuildStep step = runStep(mainPath, mode == 3);
        const QString header = tr("Running %1 with %2 in %3%4")
                                   .arg(QDir(directory()).relativeFilePath(mainPath), step.program, directory(),
                                        mode == 3 ? tr(" (debug mode)") : QString());
        startBuild(RunBuild, {step}, header);
        return;
    }

    startBuild(CheckBuild, {}, QString());
    addIssue(QString(), 0, tr("Unknown build mode %1.").arg(mode), 3);
}

QString ScriptProject::name()
{
    return projectName;
}

// Only asks the runner to break off; the build ends when the runner's signals arrive. The flag
// makes a second call do nothing, and makes the summary read "Stopped" instead of giving counts.
void ScriptProject::stop()
{
    if (!isBuilding() || stopRequested)
        return;
    stopRequested = true;
    runner->interrupt();
}

QString ScriptProject::directory()
{
    return projectFilePath.isEmpty() ? QString() : QFileInfo(projectFilePath).absolutePath();
}

QString ScriptProject::fileName(int index)
{
    const auto found = files.constFind(index);
    return found == files.constEnd() ? QString() : storedName(*found);
}

QString ScriptProject::fileGroup(int index)
{
    // An unknown index yields a default entry and so an empty group.
    return files.value(index).group;
}

// Takes a relative path from the project folder, not from a group's folder, so it expects
// src/m0.lua where fileName() gives m0.lua. Paths are compared as cleaned text without resolving
// links.
int ScriptProject::fileIndex(QString path)
{
    if (path.isEmpty() || projectFilePath.isEmpty())
        return -1;
    const QString wanted = cleanAbsolute(path);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        if (it->path == wanted)
            return it.key();
    return -1;
}

// An empty group stands for all groups. The order is that of the indexes, so files added later
// come last; relative names start from the group's folder.
QStringList ScriptProject::fileList(QString group, bool absolute)
{
    QStringList list;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!group.isEmpty() && it->group != group)
            continue;
        list.append(absolute ? it->path : storedName(*it));
    }
    return list;
}

void ScriptProject::compileFile(QString path)
{
    if (isBuilding() || path.isEmpty())
        return;
    const QFileInfo info(path);
    const QString source = QDir::cleanPath(info.absoluteFilePath());
    // main.lua becomes main.luac, main.py main.pyc; another name gains the suffix.
    const QString target = info.suffix().compare(language.scriptSuffix, Qt::CaseInsensitive) == 0
        ? source + QLatin1Char('c')
        : source + QLatin1Char('.') + language.scriptSuffix + QLatin1Char('c');
    if (!info.isFile()) {
        startBuild(CompileBuild, {}, QString());
        addIssue(source, 0, tr("File not found: %1").arg(source), 2);
        return;
    }
    strictBuild = false;
    // Remembered for the closing line that names the written file.
    compileTarget = target;
    startBuild(CompileBuild, {compileStep(source, target)},
               tr("Compiling %1 to %2 with %3.").arg(source, target, settings->compiler()));
}

bool ScriptProject::canCompileFile()
{
    return true;
}

QWidget* ScriptProject::settingsWidget()
{
    // Built on the first request and handed out again afterwards.
    if (!settingsPage)
        settingsPage = new ScriptSettingsWidget(language.pluginName, settings);
    return settingsPage;
}

QList<ProjectIssue> ScriptProject::issues()
{
    // The editor's issue list shows the text alone, so the text names the
    // place too: "main.lua:5: unexpected symbol near '='".
    QList<ProjectIssue> located = issueList;
    // Works on a copy. issueLine() puts the place in front by itself, so changing the stored texts
    // would show it twice in the output.
    for (ProjectIssue& issue : located) {
        if (issue.file.isEmpty())
            continue;
        QString place = QFileInfo(issue.file).fileName();
        if (issue.line > 0)
            place += QLatin1Char(':') + QString::number(issue.line);
        issue.text = place + QStringLiteral(": ") + issue.text;
    }
    return located;
}

QString ScriptProject::output()
{
    return outputText;
}

int ScriptProject::mainFile()
{
    return mainIndex;
}

void ScriptProject::setMainFile(int index)
{
    if (!files.contains(index) || index == mainIndex)
        return;
    // Saved first: if writing fails, the old main file stays in force here as well as on disk.
    if (!saveProjectFile(files, index)) {
        reportProblems(tr("The main file was not changed."),
                       {ProjectIssue{projectFilePath, saveProblem, 0, 2}});
        return;
    }
    mainIndex = index;
}

void ScriptProject::notifyFileSaved(int index)
{
    if (files.contains(index))
        rescan(index);
}

// Forgets the previous project, reads the file, lists its entries, then finds the main file and
// scans the scripts. Problems are gathered on the way and reported once at the end. A file that
// exists but cannot be read as a project blocks later saves; a missing one does not, so the first
// saved change creates it.
void ScriptProject::load(QString path)
{
    files.clear();
    definitions.clear();
    keptEntries = QJsonArray();
    projectObject = QJsonObject();
    projectWritable = true;
    // Stays empty if nothing can be read. If a file with content turns up at that path later, it
    // differs from this and saveProjectFile() leaves it alone.
    knownProjectBytes.clear();
    mainIndex = -1;
    const QFileInfo info(path);
    projectFilePath = QDir::cleanPath(info.absoluteFilePath());
    // isInProject() caches the resolved folder, and the old one would judge the new project's
    // files by the wrong place.
    resolvedFolder.clear();
    projectName = info.completeBaseName();

    QList<ProjectIssue> problems;
    auto problem = [&problems](const QString& file, int line, const QString& text, int type) {
        problems.append(ProjectIssue{file, text, line, type});
    };

    QByteArray data;
    // The kind and size of the file are tested before anything is read, so a pipe, a device or an
    // oversized file never gets to the JSON reader.
    if (!info.exists()) {
        problem(projectFilePath, 0, tr("Project file not found: %1").arg(projectFilePath), 3);
    } else if (!isRegularFile(projectFilePath)) {
        projectWritable = false;
        problem(projectFilePath, 0, tr("The project file is not a regular file; it is left unchanged."), 3);
    } else if (info.size() > maximumProjectFileSize) {
        projectWritable = false;
        problem(projectFilePath, 0, tr("The project file is too large to be a project file; it is left unchanged."), 3);
    } else if (!readRegularFile(projectFilePath, data, maximumProjectFileSize)) {
        projectWritable = false;
        problem(projectFilePath, 0, tr("Cannot read the project file %1.").arg(projectFilePath), 3);
    } else {
        knownProjectBytes = data;
        // The editor creates a new project's file empty.
        if (!data.trimmed().isEmpty()) {
            QJsonParseError error;
            // The untouched bytes are parsed first, so that an error's offset fits the file as the
            // user sees it. Only valid text goes through markNumbers() and is parsed a second
            // time.
            const QJsonDocument document = QJsonDocument::fromJson(data, &error);
            if (error.error != QJsonParseError::NoError) {
                projectWritable = false;
                problem(projectFilePath, lineOfOffset(data, error.offset),
                        tr("The project file is not valid JSON (%1); it is left unchanged. "
                           "Fix it and open the project again.")
                            .arg(error.errorString()),
                        3);
            } else if (!document.isObject()) {
                projectWritable = false;
                problem(projectFilePath, 1,
                        tr("The project file does not hold a JSON object; it is left unchanged. "
                           "Fix it and open the project again."),
                        3);
            } else {
                projectObject = QJsonDocument::fromJson(markNumbers(data)).object();
            }
        }
    }

    const QString storedProjectName = textOf(projectObject.value(QStringLiteral("Name"))).trimmed();
    if (!storedProjectName.isEmpty())
        projectName = storedProjectName;

    emit projectLoading();

    const QJsonValue fileValues = projectObject.value(QStringLiteral("Files"));
    // A missing list is an empty project. Any other value blocks saving, because a save would
    // replace it with a list.
    if (!fileValues.isUndefined() && !fileValues.isArray()) {
        projectWritable = false;
        problem(projectFilePath, 0,
                tr("\"Files\" in the project file is not a list; the project file is left unchanged."), 3);
    }
    const QJsonArray entries = fileValues.toArray();
    QSet<QString> listedPaths;
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonValue raw = entries.at(i);
        const QJsonObject entry = raw.toObject();
        const QString name = textOf(entry.value(QStringLiteral("File")));
        if (name.trimmed().isEmpty()) {
            // Kept as read, and saveProjectFile() writes it back after the listed files. Entries
            // outside the project folder are treated alike.
            keptEntries.append(raw);
            problem(projectFilePath, 0, tr("Entry %1 of \"Files\" names no file; it is kept in the project file as it is.")
                                            .arg(i + 1),
                    1);
            continue;
        }
        QString group = textOf(entry.value(QStringLiteral("Group")));
        if (!hasGroup(group)) {
            const QString chosen = groupForFile(name);
            problem(projectFilePath, 0, tr("%1 names the unknown group \"%2\"; it is shown in %3.").arg(name, group, chosen), 1);
            group = chosen;
        }
        // A relative name starts from its group's folder: m0.lua in a group with the folder src,
        // in a project in /p, becomes /p/src/m0.lua. storedName() does the reverse on saving.
        const QString filePath = QDir::isAbsolutePath(name)
            ? QDir::cleanPath(name)
            : QDir::cleanPath(groupFolder(group) + QLatin1Char('/') + name);
        if (!isInProject(filePath)) {
            keptEntries.append(raw);
            problem(projectFilePath, 0,
                    tr("%1 lies outside the project folder; it is left out of the project.").arg(name), 2);
            continue;
        }
        // Compared by full path, so two spellings of one file count as the same. The repeated
        // entry is not kept and disappears from the project file at the next save.
        if (listedPaths.contains(filePath)) {
            problem(projectFilePath, 0, tr("%1 is listed twice; it is shown once.").arg(name), 1);
            continue;
        }
        listedPaths.insert(filePath);
        // The counter is not reset by load(), so an index from an earlier project never comes to
        // mean another file.
        const int index = nextIndex++;
        // The entry is stored whole, so that keys this class does not know survive a save. A file
        // missing on disk is listed too and only reported.
        files.insert(index, FileEntry{filePath, group, entry});
        if (!QFileInfo(filePath).isFile())
            problem(filePath, 0, tr("File not found: %1").arg(filePath), 2);
        emit projectFileAdded(index);
    }

    const QString storedMain = textOf(projectObject.value(QStringLiteral("MainFile")));
    if (!storedMain.isEmpty()) {
        mainIndex = fileIndex(storedMain);
        if (mainIndex < 0)
            problem(projectFilePath, 0, tr("The main file %1 is not one of the project's files.").arg(storedMain), 1);
    }

    // rescan() changes the definitions but not the file table, so looping over the table here is
    // sound.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        rescan(it.key());

    emit projectLoaded();

    // Comes after projectLoaded, because reporting sends build signals and listeners should know
    // the project by then.
    reportProblems(tr("Problems found while opening %1:").arg(projectFilePath), problems);
}

// Returns the new index, the present one for a file already listed, or -1 when the file is
// refused. The new table is built and saved as a copy, so a failed save leaves nothing to undo.
int ScriptProject::fileAdd(QString fileName, QString group)
{
    if (projectFilePath.isEmpty() || fileName.trimmed().isEmpty())
        return -1;
    if (!hasGroup(group))
        group = groupForFile(fileName);
    const QString path = QDir::isAbsolutePath(fileName)
        ? QDir::cleanPath(fileName)
        : QDir::cleanPath(groupFolder(group) + QLatin1Char('/') + fileName);

    if (!projectWritable) {
        reportProblems(tr("%1 was not added to the project.").arg(path),
                       {ProjectIssue{projectFilePath,
                                     tr("The project file could not be read, so it is not changed: "
                                        "fix it and open the project again."),
                                     0, 2}});
        return -1;
    }
    if (!isInProject(path) || path == directory()) {
        reportProblems(tr("%1 was not added to the project.").arg(path),
                       {ProjectIssue{path,
                                     tr("%1 lies outside the project folder %2; copy it into the project folder first.")
                                         .arg(path, directory()),
                                     0, 2}});
        return -1;
    }
    const int existing = fileIndex(path);
    if (existing >= 0)
        return existing;

    // The counter moves on only after the save, so a failed attempt uses up no index.
    const int index = nextIndex;
    QMap<int, FileEntry> changed = files;
    changed.insert(index, FileEntry{path, group, QJsonObject()});
    int main = mainIndex;
    // A project's first source file is the one it runs until the user picks another.
    if (main < 0 && group == language.sourceGroup
        && QFileInfo(path).suffix().compare(language.scriptSuffix, Qt::CaseInsensitive) == 0)
        main = index;
    if (!saveProjectFile(changed, main)) {
        reportProblems(tr("%1 was not added to the project.").arg(path),
                       {ProjectIssue{projectFilePath, saveProblem, 0, 2}});
        return -1;
    }
    ++nextIndex;
    files = changed;
    mainIndex = main;
    // Scanned before the signal, so that a listener asking for completions already gets those of
    // the new file.
    rescan(index);
    emit projectFileAdded(index);
    return index;
}

// Takes the file off the list; the script itself stays on disk. If it was the main file, the
// project has none afterwards.
bool ScriptProject::fileRemove(int index)
{
    if (!files.contains(index))
        return false;
    QMap<int, FileEntry> changed = files;
    changed.remove(index);
    const int main = mainIndex == index ? -1 : mainIndex;
    if (!saveProjectFile(changed, main)) {
        reportProblems(tr("%1 was not removed from the project.").arg(files.value(index).path),
                       {ProjectIssue{projectFilePath, saveProblem, 0, 2}});
        return false;
    }
    // Sent while the table still holds the entry, so listeners can look up its name and group by
    // index.
    emit projectFileRemovedPre(index);
    files = changed;
    mainIndex = main;
    definitions.remove(index);
    return true;
}

// Does nothing here. build() calls it before the first check step is made.
void ScriptProject::checksStarting(bool)
{
}

// Does nothing here. It is called after checks that were not stopped and before the issues are
// counted, so issues added at this point appear in the summary.
void ScriptProject::checksFinished(bool)
{
}

// A name such as -x.lua would be read as an option by the tool; ./-x.lua names the same file and
// is not.
QString ScriptProject::fileArgument(const QString& path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

void ScriptProject::addIssue(const QString& file, int line, const QString& text, int type)
{
    issueList.append(ProjectIssue{file, text, line, type});
}

bool ScriptProject::addLocatedIssue(const QString& path, const QString& diagnostic, int type)
{
    // Tools print the file as they were given it; the step passes that name.
    static const QRegularExpression location(QStringLiteral("^(\\d+):\\s*(.*)$"));
    const QString printed = QFileInfo(path).fileName();
    for (const QString& name : {path, printed}) {
        const int at = diagnostic.indexOf(name + QLatin1Char(':'));
        if (at < 0)
            continue;
        const QRegularExpressionMatch match = location.match(diagnostic.mid(at + name.size() + 1));
        if (!match.hasMatch())
            continue;
        addIssue(path, match.captured(1).toInt(), match.captured(2).trimmed(), type);
        return true;
    }
    return false;
}

// Gives the cleaned absolute path, with its links left as they are, or an empty string for a path
// outside the project.
QString ScriptProject::projectPath(const QString& path) const
{
    if (path.isEmpty() || projectFilePath.isEmpty())
        return QString();
    const QString absolute = cleanAbsolute(path);
    return isInProject(absolute) ? absolute : QString();
}

bool ScriptProject::isInProject(const QString& absolutePath) const
{
    // Decided on the paths with links resolved: a link inside the project that
    // leads out of it does not make its target part of the project.
    if (resolvedFolder.isEmpty()) {
        resolvedFolder = resolvedPath(QFileInfo(projectFilePath).absolutePath());
        // With the closing slash, /p/big2/a.lua does not pass as part of /p/big. The root folder
        // already ends in one and must not get a second.
        if (!resolvedFolder.endsWith(QLatin1Char('/')))
            resolvedFolder += QLatin1Char('/');
    }
    return resolvedPath(absolutePath).startsWith(resolvedFolder);
}

QStringList ScriptProject::scriptFiles() const
{
    QStringList list;
    for (const FileEntry& entry : files)
        if (QFileInfo(entry.path).suffix().compare(language.scriptSuffix, Qt::CaseInsensitive) == 0)
            list.append(entry.path);
    return list;
}

QString ScriptProject::mainFilePath() const
{
    return mainIndex >= 0 && files.contains(mainIndex) ? files.value(mainIndex).path : QString();
}

// A group that is unknown or has no folder of its own falls back to the project folder.
QString ScriptProject::groupFolder(const QString& group) const
{
    QString folder = QFileInfo(projectFilePath).absolutePath();
    for (const ScriptGroup& entry : language.groups)
        if (entry.name == group && !entry.directory.isEmpty())
            return QDir::cleanPath(folder + QLatin1Char('/') + entry.directory);
    return folder;
}

bool ScriptProject::hasGroup(const QString& group) const
{
    for (const ScriptGroup& entry : language.groups)
        if (entry.name == group)
            return true;
    return false;
}

// A file kept elsewhere in the project gets a name with steps upwards: /p/a.lua in a group with
// the folder /p/src is stored as ../a.lua.
QString ScriptProject::storedName(const FileEntry& entry) const
{
    return QDir(groupFolder(entry.group)).relativeFilePath(entry.path);
}

QString ScriptProject::cleanAbsolute(const QString& path) const
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    // Starts from the project folder, because the editor's current directory has nothing to do
    // with the project.
    return QDir::cleanPath(QFileInfo(projectFilePath).absolutePath() + QLatin1Char('/') + path);
}

// Writes the table and main file it is given, not the members, so callers can try a change before
// adopting it. On failure it returns false and leaves the reason in saveProblem; the remembered
// bytes and object change only after a successful write.
bool ScriptProject::saveProjectFile(const QMap<int, FileEntry>& changed, int main)
{
    saveProblem = tr("Cannot write the project file.");
    if (!projectWritable || projectFilePath.isEmpty())
        return false;
    // A change made to the project file since it was read or written here,
    // by another program or by the same project open twice, is not written
    // over: this project's lists would lose it.
    const QFileInfo onDiskInfo(projectFilePath);
    // exists() is false for a link that leads nowhere, so links are asked about separately and go
    // through the comparison as well.
    if (onDiskInfo.exists() || onDiskInfo.isSymLink()) {
        QByteArray onDisk;
        if (!readRegularFile(projectFilePath, onDisk, maximumProjectFileSize) || onDisk != knownProjectBytes) {
            saveProblem = tr("The project file has changed on disk since it was read; it is left unchanged. "
                             "Open the project again to take the change in.");
            return false;
        }
    }
    // Starts from the object as read, so keys other than the three set below are written back
    // unchanged.
    QJsonObject object = projectObject;
    object.insert(QStringLiteral("Name"), projectName);
    // Relative to the project folder, unlike the names in "Files": /p/src/m0.lua is src/m0.lua
    // here and m0.lua in its group's entry.
    object.insert(QStringLiteral("MainFile"),
                  main >= 0 && changed.contains(main)
                      ? QDir(QFileInfo(projectFilePath).absolutePath()).relativeFilePath(changed.value(main).path)
                      : QString());
    QJsonArray entries;
    for (const FileEntry& entry : changed) {
        QJsonObject item = entry.stored;
        item.insert(QStringLiteral("File"), storedName(entry));
        item.insert(QStringLiteral("Group"), entry.group);
        entries.append(item);
    }
    for (const QJsonValue& kept : qAsConst(keptEntries))
        entries.append(kept);
    object.insert(QStringLiteral("Files"), entries);
    const QByteArray bytes = unmarkNumbers(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!writeFileAtomically(projectFilePath, bytes))
        return false;
    // The next save compares the disk with these bytes; without this line it would take our own
    // write for a foreign change.
    knownProjectBytes = bytes;
    projectObject = object;
    return true;
}

void ScriptProject::rescan(int index)
{
    const FileEntry entry = files.value(index);
    const QFileInfo info(entry.path);
    // The old definitions go first, so a script that has become unreadable offers no outdated
    // completions.
    definitions.remove(index);
    if (info.suffix().compare(language.scriptSuffix, Qt::CaseInsensitive) != 0)
        return;
    QFile file(entry.path);
    // The kind of file is tested before opening, since opening a pipe could wait for a writer.
    if (!isRegularFile(entry.path) || !file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.read(maximumScanSize));
    definitions.insert(index, scanDefinitions(text, info.fileName()));
}

void ScriptProject::reportProblems(const QString& headline, const QList<ProjectIssue>& problems)
{
    // Problems found outside a build are shown the way a build's are, so that
    // they reach the issue list; during a build they join its results.
    if (problems.isEmpty())
        return;
    // Sending the signals now would end the running build for the listeners, so the problems only
    // join its list and the headline is dropped.
    if (isBuilding()) {
        issueList += problems;
        return;
    }
    issueList = problems;
    QStringList lines{headline};
    for (const ProjectIssue& issue : problems)
        lines.append(issueLine(issue));
    outputText = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    emit projectBuildStarted();
    emit projectBuildFinished();
}

// Clears the results of the last build, announces the new one and only then sends output, so that
// listeners do not assign the header to the previous build. Issues known beforehand must be added
// after this call. An empty list of steps is allowed.
void ScriptProject::startBuild(BuildKind kind, const QList<BuildStep>& buildSteps, const QString& header)
{
    buildKind = kind;
    steps = buildSteps;
    stopRequested = false;
    issueList.clear();
    outputText.clear();
    resetDecoders();
    emit projectBuildStarted();
    if (!header.isEmpty())
        appendOutput(header + QLatin1Char('\n'));
    // The runner goes on from the event loop, so build() returns at once and the
    // finished signal always comes after build() returned.
    runner->start(steps, settings->timeLimit(), kind == RunBuild);
}

// Sorts out how a step ended: skipped, not started, run, interrupted, timed out or checked. The
// order matters, since output and exit code mean something only for a program that did start.
void ScriptProject::on_runner_stepFinished(int index)
{
    const BuildStep step = steps.value(index);
    const int limit = settings->timeLimit();
    const QString limitText = limit == 1 ? tr("1 second") : tr("%1 seconds").arg(limit);
    if (runner->skipped()) {
        addIssue(step.file, 0, tr("File not found: %1").arg(step.file), 2);
    } else if (runner->failedToStart()) {
        const QString text = tr("Cannot start %1: %2. Set its path on the %3 page of the options.")
                                 .arg(step.program, runner->errorString(), language.pluginName);
        addIssue(step.file, 0, text, 3);
        // Every step uses the same program, so the rest would fail alike.
        runner->skipRemaining();
        // Reports the full count at once, so progress reaches its end although the remaining steps
        // are skipped. The return keeps the usual progress signal from setting it back.
        emit projectBuildStatus(steps.size(), steps.size());
        return;
    } else if (buildKind == RunBuild) {
        // The transcript reached the editor while the program wrote it.
        outputText += runner->transcript();
        // Bytes of an unfinished character at the end of the transcript are dropped.
        resetDecoders();
        if (!outputText.endsWith(QLatin1Char('\n')))
            appendOutput(QStringLiteral("\n"));
        // The editor bounds what it shows by itself, so this note is not sent.
        if (runner->transcriptShortened())
            outputText += tr("(The output was shortened: its middle part is not shown.)\n");
        if (runner->interrupted()) {
            // The output ends with "Stopped" once the run is over.
        } else if (runner->timedOut()) {
            const QString text = tr("Stopped: the run reached the time limit of %1.").arg(limitText);
            appendOutput(text + QLatin1Char('\n'));
            addIssue(step.file, 0, text, 2);
        } else if (runner->crashed()) {
            // A crash sends no projectRunExited, as there is no exit code of the program's own to
            // tell; the same goes for a timeout and an interrupted run.
            appendOutput(tr("The program crashed.") + QLatin1Char('\n'));
            readRun(step, runner->standardError());
        } else {
            appendOutput(tr("Process finished with exit code %1.").arg(runner->exitCode()) + QLatin1Char('\n'));
            emit projectRunExited(runner->exitCode());
            if (runner->exitCode() != 0)
                readRun(step, runner->standardError());
        }
    } else if (runner->interrupted()) {
        // A check cut short tells nothing about its file.
    } else if (runner->timedOut()) {
        addIssue(step.file, 0, tr("%1 was stopped: it reached the time limit of %2.").arg(step.program, limitText), 2);
    } else {
        // A crashed tool is passed on as exit code -1, which sets it apart from the codes 0 to 255
        // of a normal end.
        readCheck(step, strictBuild, runner->crashed() ? -1 : runner->exitCode(), runner->standardOutput(),
                  runner->standardError());
    }
    emit projectBuildStatus(index + 1, steps.size());
}

// Sums up the issues, sends the closing lines as one piece of output and sets the build state
// back.
void ScriptProject::on_runner_finished()
{
    if (buildKind == CheckBuild && !steps.isEmpty() && !stopRequested)
        checksFinished(strictBuild);

    int errors = 0;
    int warnings = 0;
    QString lines;
    for (const ProjectIssue& issue : qAsConst(issueList)) {
        lines += issueLine(issue) + QLatin1Char('\n');
        if (issue.type >= 2)
            ++errors;
        else if (issue.type == 1)
            ++warnings;
    }
    if (stopRequested) {
        lines += tr("Stopped") + QLatin1Char('\n');
    } else {
        // A run gets no counts, because its own output already ends with the exit code or the
        // reason it ended.
        if (buildKind != RunBuild)
            lines += tr("Finished: %1, %2.")
                         .arg(errors == 1 ? tr("1 error") : tr("%1 errors").arg(errors),
                              warnings == 1 ? tr("1 warning") : tr("%1 warnings").arg(warnings))
                + QLatin1Char('\n');
        // Needs a step and no errors: a compile refused for a missing file has neither and must
        // not claim a written file.
        if (buildKind == CompileBuild && errors == 0 && !steps.isEmpty())
            lines += tr("Compiled: wrote %1.").arg(compileTarget) + QLatin1Char('\n');
    }
    if (!lines.isEmpty())
        appendOutput(lines);

    // Set back before the signal, so a listener that asks for the next build finds this one over.
    buildKind = NoBuild;
    stopRequested = false;
    steps.clear();
    emit projectBuildFinished();
}

void ScriptProject::on_runner_transcriptReceived(QByteArray data, int channel)
{
    if (buildKind != RunBuild)
        return;
    // Each channel has its own decoder, because a character may be split between two chunks: an é
    // whose first byte ends one chunk comes out with the next. A single decoder would mix the
    // halves of both streams.
    QTextDecoder* decoder = channel == QProcess::StandardError ? errorDecoder.get() : outputDecoder.get();
    const QString text = decoder->toUnicode(data.constData(), data.size());
    if (!text.isEmpty())
        emit projectBuildOutput(text);
}

// Stores and sends the same text, so what the listeners collected agrees with output(). Live
// output of a run is only sent; the stored text gets the whole transcript when the step ends.
void ScriptProject::appendOutput(const QString& text)
{
    outputText += text;
    emit projectBuildOutput(text);
}

// The codec belongs to Qt, but each decoder made from it belongs to the caller. New ones start
// without leftover bytes from an earlier run.
void ScriptProject::resetDecoders()
{
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    outputDecoder.reset(utf8->makeDecoder());
    errorDecoder.reset(utf8->makeDecoder());
}
