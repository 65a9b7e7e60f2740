#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSharedPointer>

#include <memory>

#include "buildstep.h"
#include "quorvane_project/projectinterface.h"
#include "scriptgroup.h"

class ScriptSettings;
class ScriptSettingsWidget;
class StepRunner;
class QTextDecoder;

// A project of an interpreted language, kept in a JSON project file beside its
// folders: name, main file (relative to the project folder) and the files with
// their groups (each relative to its group folder). Indices are handed out in
// order and never reused while the object lives. Builds run the language's
// tools one after another through a StepRunner; the subclass names the tools
// and reads their diagnostics. The root object of a plug-in is one of these too:
// it makes projects, owns the settings page and compiles single files.
class ScriptProject : public ProjectInterface
{
    Q_OBJECT

public:
    ~ScriptProject() override;

    ProjectInterface* create() override;
    QString projectExtension() override;
    QString highlightTemplate() override;
    QList<CompletionEntry> completions() override;
    QString groupForFile(QString fileName) override;
    QString groupExtension(QString group) override;
    QString groupDirectory(QString group) override;
    QString defaultGroup() override;
    QStringList groups() override;
    QString groupTemplate(QString group) override;
    void build(int mode) override;
    QString name() override;
    void stop() override;
    QString directory() override;
    QString fileName(int index) override;
    QString fileGroup(int index) override;
    int fileIndex(QString path) override;
    QStringList fileList(QString group, bool absolute) override;
    void compileFile(QString path) override;
    bool canCompileFile() override;
    QWidget* settingsWidget() override;
    QList<ProjectIssue> issues() override;
    QString output() override;
    int mainFile() override;
    void setMainFile(int index) override;
    void notifyFileSaved(int index) override;
    void load(QString path) override;
    int fileAdd(QString fileName, QString group) override;
    bool fileRemove(int index) override;

    bool isBuilding() const { return buildKind != NoBuild; }

protected:
    // What a language plug-in fixes about its projects.
    struct Language
    {
        QString pluginName;        // base name of the library, names the settings file
        QString projectExtension;
        QString highlightTemplate;
        QString scriptSuffix;      // suffix of the files a build checks
        QString interpreter;       // default programs and run time limit
        QString compiler;
        int timeLimit = 10;
        QList<ScriptGroup> groups; // the first group is the default one
        QString sourceGroup;       // group of script files with no test name
        QString testGroup;         // group of script files whose name matches testName
        QString otherGroup;        // group of every other file
        QRegularExpression testName;
        QList<CompletionEntry> standardCompletions;
    };

    enum BuildKind { NoBuild, CheckBuild, RunBuild, CompileBuild };

    // settings: shared with the object that created this one; null for a root
    // object, which makes its own from the language's defaults and the file.
    ScriptProject(const Language& language, QSharedPointer<ScriptSettings> settings);

    // A new project object of the subclass sharing these settings.
    virtual ScriptProject* newProject(QSharedPointer<ScriptSettings> settings) = 0;
    // The top-level functions and classes defined in text, the file named fileName.
    virtual QList<CompletionEntry> scanDefinitions(const QString& text, const QString& fileName) = 0;
    // The program checking path's syntax; strict adds the checks that give warnings.
    virtual BuildStep checkStep(const QString& path, bool strict) = 0;
    // The program compiling path to target.
    virtual BuildStep compileStep(const QString& path, const QString& target) = 0;
    // Turns what a check or compile step printed into issues.
    virtual void readCheck(const BuildStep& step, bool strict, int exitCode, const QString& out,
                           const QString& err) = 0;
    // Called before the first check step and once all check steps ran, for
    // checks that need every file's result.
    virtual void checksStarting(bool strict);
    virtual void checksFinished(bool strict);
    // The program running the main file mainPath in the project folder.
    virtual BuildStep runStep(const QString& mainPath, bool debug) = 0;
    // Turns the error output of a failed run into an issue at the innermost frame
    // inside the project.
    virtual void readRun(const BuildStep& step, const QString& err) = 0;

    // Returns path as an argument no program takes for one of its options: a
    // path that begins with '-' gets "./" in front.
    static QString fileArgument(const QString& path);
    void addIssue(const QString& file, int line, const QString& text, int type);
    // An issue whose file is step's file, for a diagnostic line the tool wrote in
    // the form "<prefix><path>:<line>: <message>"; false when line is not of that form.
    bool addLocatedIssue(const QString& path, const QString& diagnostic, int type);
    // The full path of a file a tool names relative to the project folder, or the
    // path cleaned; empty when it lies outside the project folder.
    QString projectPath(const QString& path) const;
    bool isInProject(const QString& absolutePath) const;
    QStringList scriptFiles() const;
    QSharedPointer<ScriptSettings> scriptSettings() const { return settings; }
    QString mainFilePath() const;

private slots:
    void on_runner_stepFinished(int index);
    void on_runner_finished();
    void on_runner_transcriptReceived(QByteArray data, int channel);

private:
    struct FileEntry
    {
        QString path; // full, cleaned
        QString group;
        QJsonObject stored; // the entry as read, so that keys we do not know survive a save
    };

    QString groupFolder(const QString& group) const;
    bool hasGroup(const QString& group) const;
    QString storedName(const FileEntry& entry) const;
    QString cleanAbsolute(const QString& path) const;
    // Writes the project file with files and the main file; false, with
    // saveProblem telling why, when it cannot be written or has changed on
    // disk since it was read or written here.
    bool saveProjectFile(const QMap<int, FileEntry>& files, int mainIndex);
    void rescan(int index);
    void reportProblems(const QString& headline, const QList<ProjectIssue>& problems);
    void startBuild(BuildKind kind, const QList<BuildStep>& steps, const QString& header);
    // Adds text to the build's output and sends it to the editor at once.
    void appendOutput(const QString& text);
    void resetDecoders();

    Language language;
    QSharedPointer<ScriptSettings> settings;
    QPointer<ScriptSettingsWidget> settingsPage;

    QString projectFilePath;
    mutable QString resolvedFolder; // the project folder with links resolved, "/" at the end; found on first use
    QString projectName;
    QJsonObject projectObject; // as read, so that keys we do not know survive a save
    QJsonArray keptEntries;    // entries left out at load, written back unchanged
    bool projectWritable = true;
    QByteArray knownProjectBytes; // the project file as last read or written here; empty when it was not there
    QString saveProblem;          // why the last saveProjectFile() failed
    QMap<int, FileEntry> files;
    int nextIndex = 0;
    int mainIndex = -1;
    QMap<int, QList<CompletionEntry>> definitions;

    BuildKind buildKind = NoBuild;
    bool strictBuild = false;
    QList<BuildStep> steps;
    StepRunner* runner;
    QList<ProjectIssue> issueList;
    QString outputText;
    QString compileTarget;
    bool stopRequested = false;
    // One per output channel of a run, so that a character split between two
    // reads of the same channel is decoded whole.
    std::unique_ptr<QTextDecoder> outputDecoder;
    std::unique_ptr<QTextDecoder> errorDecoder;
};
