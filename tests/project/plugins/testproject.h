#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include "quorvane_project/projectinterface.h"

// An in-memory project for the project tests. Everything it answers comes from
// properties that a test sets through QObject::setProperty, and every call the
// editor makes is appended to "calls" ("fileAdd:name:group", "build:0", ...).
// Tests emit its signals directly. A JSON object in the project file presets
// the same properties when it loads. The root object counts create() calls and
// returns null while "failCreate" is true; fileAdd() refuses (returns -1) while
// "failAdd" is true or for the name in "refusedName", and fileRemove() while
// "failRemove" is true.
class TestProject : public ProjectInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ProjectInterface_iid)
    Q_INTERFACES(ProjectInterface)

    Q_PROPERTY(QString projectName MEMBER projectName)
    Q_PROPERTY(QString projectDirectory MEMBER projectDirectory)
    Q_PROPERTY(QString extension MEMBER extension)
    Q_PROPERTY(QString templateName MEMBER templateName)
    Q_PROPERTY(QStringList completionWords MEMBER completionWords) // "word" or "word|detail"
    Q_PROPERTY(QStringList groupNames MEMBER groupNames)
    Q_PROPERTY(QVariantMap groupDirectories MEMBER groupDirectories)
    Q_PROPERTY(QVariantMap groupExtensions MEMBER groupExtensions)
    Q_PROPERTY(QVariantMap groupTemplates MEMBER groupTemplates)
    Q_PROPERTY(QVariantMap suffixGroups MEMBER suffixGroups) // file suffix -> group
    Q_PROPERTY(QString defaultGroupName MEMBER defaultGroupName)
    Q_PROPERTY(QVariantList initialFiles MEMBER initialFiles) // maps {name, group}, added by load()
    Q_PROPERTY(int mainIndex MEMBER mainIndex)
    Q_PROPERTY(QVariantList issueList MEMBER issueList) // maps {file, text, line, type}
    Q_PROPERTY(QString outputText MEMBER outputText)
    Q_PROPERTY(bool buildEmits MEMBER buildEmits) // build() and compileFile() run the three build signals at once
    Q_PROPERTY(bool stopFinishes MEMBER stopFinishes) // stop() sends "Stopped" and the finished signal
    Q_PROPERTY(bool failCreate MEMBER failCreate)
    Q_PROPERTY(bool failAdd MEMBER failAdd)
    Q_PROPERTY(QString refusedName MEMBER refusedName)
    Q_PROPERTY(bool failRemove MEMBER failRemove)
    Q_PROPERTY(int createCount MEMBER createCount)
    Q_PROPERTY(QString loadDirectory MEMBER loadDirectory) // working directory when the library loaded
    Q_PROPERTY(QStringList calls MEMBER calls)

public:
    TestProject();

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

private:
    struct File
    {
        QString name;
        QString group;
    };

    QString absolutePath(const File& file) const;

    QString projectName;
    QString projectDirectory;
    QString extension = QStringLiteral("tpj");
    QString templateName;
    QStringList completionWords;
    QStringList groupNames;
    QVariantMap groupDirectories;
    QVariantMap groupExtensions;
    QVariantMap groupTemplates;
    QVariantMap suffixGroups;
    QString defaultGroupName;
    QVariantList initialFiles;
    int mainIndex = -1;
    QVariantList issueList;
    QString outputText;
    bool buildEmits = false;
    bool stopFinishes = false;
    bool failCreate = false;
    bool failAdd = false;
    QString refusedName;
    bool failRemove = false;
    int createCount = 0;
    QString loadDirectory;
    QStringList calls;

    QMap<int, File> files;
    int nextIndex = 0;
};
