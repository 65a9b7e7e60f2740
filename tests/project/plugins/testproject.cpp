/*
 * Plays a project from plain members: the answers are read from them, and the file operations work
 * on a map from index to name and group. load() fills that map from initialFiles, after which
 * fileAdd() and fileRemove() change it and announce the change by signal. Methods with something
 * to trace write to calls before they do or refuse the work, while simple getters such as name()
 * and groups() leave no entry.
 */
#include "testproject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The working directory at the moment the dynamic linker ran this library's
// static initialisers, that is while the loader was loading it.
QString directoryAtLoad()
{
    // A function-local static is set once, so later calls return the first directory even after
    // the process has changed to another.
    static const QString directory = QDir::currentPath();
    return directory;
}
// Forces the first call during static initialisation. Without it the directory would first be read
// when a TestProject is constructed, which can be after the loader has changed directory again.
const QString initialiseAtLoad = directoryAtLoad();
} // namespace

TestProject::TestProject()
    : loadDirectory(directoryAtLoad())
{
}

ProjectInterface* TestProject::create()
{
    // Counted before the failure check, so refused attempts count too. The count belongs to the
    // object whose create() was called; the new project starts at 0.
    ++createCount;
    calls.append(QStringLiteral("create"));
    if (failCreate)
        return nullptr;
    // The new project starts from the member defaults and inherits no property set on this object.
    return new TestProject;
}

QString TestProject::projectExtension()
{
    return extension;
}

QString TestProject::highlightTemplate()
{
    calls.append(QStringLiteral("highlightTemplate"));
    return templateName;
}

QList<CompletionEntry> TestProject::completions()
{
    calls.append(QStringLiteral("completions"));
    QList<CompletionEntry> entries;
    for (const QString& word : qAsConst(completionWords)) {
        // Splits at the first bar only: "print|a|b" becomes the word "print" with the detail
        // "a|b".
        const int bar = word.indexOf(QLatin1Char('|'));
        entries.append(bar < 0 ? CompletionEntry{word, QString()} : CompletionEntry{word.left(bar), word.mid(bar + 1)});
    }
    return entries;
}

QString TestProject::groupForFile(QString fileName)
{
    calls.append(QStringLiteral("groupForFile:") + fileName);
    // suffix() is what follows the last dot, so "a.tar.gz" is looked up as "gz". A suffix missing
    // from the map falls back to the default group.
    const QString suffix = QFileInfo(fileName).suffix();
    return suffixGroups.value(suffix, defaultGroupName).toString();
}

QString TestProject::groupExtension(QString group)
{
    return groupExtensions.value(group).toString();
}

QString TestProject::groupDirectory(QString group)
{
    return groupDirectories.value(group).toString();
}

QString TestProject::defaultGroup()
{
    return defaultGroupName;
}

QStringList TestProject::groups()
{
    return groupNames;
}

QString TestProject::groupTemplate(QString group)
{
    return groupTemplates.value(group).toString();
}

void TestProject::build(int mode)
{
    calls.append(QStringLiteral("build:") + QString::number(mode));
    if (!buildEmits)
        return;
    emit projectBuildStarted();
    emit projectBuildStatus(1, 1);
    emit projectBuildFinished();
}

QString TestProject::name()
{
    return projectName;
}

void TestProject::stop()
{
    calls.append(QStringLiteral("stop"));
    if (!stopFinishes)
        return;
    emit projectBuildOutput(QStringLiteral("Stopped\n"));
    emit projectBuildFinished();
}

QString TestProject::directory()
{
    return projectDirectory;
}

QString TestProject::fileName(int index)
{
    // An unknown index yields a default-made File, hence an empty name; the map is not changed by
    // the lookup.
    return files.value(index).name;
}

QString TestProject::fileGroup(int index)
{
    return files.value(index).group;
}

int TestProject::fileIndex(QString path)
{
    calls.append(QStringLiteral("fileIndex:") + path);
    // Paths are compared as exact text, without cleaning or case folding. If two entries share a
    // path, the lowest index wins, because the map is walked in key order.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (absolutePath(it.value()) == path)
            return it.key();
    }
    return -1;
}

QStringList TestProject::fileList(QString group, bool absolute)
{
    calls.append(QStringLiteral("fileList:") + group);
    QStringList list;
    for (const File& file : qAsConst(files)) {
        if (group.isEmpty() || file.group == group)
            list.append(absolute ? absolutePath(file) : file.name);
    }
    return list;
}

void TestProject::compileFile(QString path)
{
    calls.append(QStringLiteral("compileFile:") + path);
    if (!buildEmits)
        return;
    // No projectBuildStatus is sent here, unlike in build().
    emit projectBuildStarted();
    emit projectBuildFinished();
}

bool TestProject::canCompileFile()
{
    return true;
}

QWidget* TestProject::settingsWidget()
{
    return nullptr;
}

QList<ProjectIssue> TestProject::issues()
{
    QList<ProjectIssue> list;
    for (const QVariant& value : qAsConst(issueList)) {
        const QVariantMap map = value.toMap();
        ProjectIssue issue;
        issue.file = map.value(QStringLiteral("file")).toString();
        issue.text = map.value(QStringLiteral("text")).toString();
        // A missing key gives 0 for the numbers and an empty string for the texts.
        issue.line = map.value(QStringLiteral("line")).toInt();
        issue.type = map.value(QStringLiteral("type")).toInt();
        list.append(issue);
    }
    return list;
}

QString TestProject::output()
{
    return outputText;
}

int TestProject::mainFile()
{
    return mainIndex;
}

void TestProject::setMainFile(int index)
{
    calls.append(QStringLiteral("setMainFile:") + QString::number(index));
    mainIndex = index;
}

void TestProject::notifyFileSaved(int index)
{
    calls.append(QStringLiteral("notifyFileSaved:") + QString::number(index));
}

void TestProject::load(QString path)
{
    calls.append(QStringLiteral("load:") + path);
    // A project file may preset the properties, for runs of the program by hand.
    QFile file(path);
    // A file that cannot be opened, or that holds no JSON object, presets nothing and loading goes
    // on. This must come before the fallbacks and the file loop below, which use the preset
    // values.
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            setProperty(it.key().toUtf8().constData(), it.value().toVariant());
    }
    const QFileInfo info(path);
    // Only fills gaps, so a preset or earlier value wins. For "/w/demo.v2.tpj" the directory
    // becomes "/w" and the name "demo.v2".
    if (projectDirectory.isEmpty())
        projectDirectory = info.absolutePath();
    if (projectName.isEmpty())
        projectName = info.completeBaseName();
    emit projectLoading();
    for (const QVariant& value : qAsConst(initialFiles)) {
        const QVariantMap map = value.toMap();
        // Indexes only count up and are not reused: after 0 and 1 are added and 1 is removed, the
        // next file gets 2.
        const int index = nextIndex++;
        files.insert(index, File{map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("group")).toString()});
        emit projectFileAdded(index);
    }
    emit projectLoaded();
}

int TestProject::fileAdd(QString fileName, QString group)
{
    calls.append(QStringLiteral("fileAdd:") + fileName + QLatin1Char(':') + group);
    // A refusal uses up no index and sends no signal.
    if (failAdd || fileName == refusedName)
        return -1;
    const int index = nextIndex++;
    // Stored before the signal, so a directly connected slot can already ask for the name and
    // group of the new index.
    files.insert(index, File{fileName, group});
    emit projectFileAdded(index);
    return index;
}

bool TestProject::fileRemove(int index)
{
    calls.append(QStringLiteral("fileRemove:") + QString::number(index));
    if (failRemove || !files.contains(index))
        return false;
    // Sent while the entry still exists, so a directly connected slot can read the file's name and
    // group for the last time.
    emit projectFileRemovedPre(index);
    files.remove(index);
    return true;
}

QString TestProject::absolutePath(const File& file) const
{
    if (QFileInfo(file.name).isAbsolute())
        return file.name;
    const QString subfolder = groupDirectories.value(file.group).toString();
    // With directory "/w" and group folder "src", "a.lua" becomes "/w/src/a.lua"; with no group
    // folder it becomes "/w/a.lua".
    return projectDirectory + (subfolder.isEmpty() ? QString() : QLatin1Char('/') + subfolder) + QLatin1Char('/') + file.name;
}
