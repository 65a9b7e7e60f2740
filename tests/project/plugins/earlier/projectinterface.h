#pragma once

// The plug-in interface as plug-ins saw it before stop() took the place of the
// first reserved operation and the output signals were added: the test library
// built against it stands for a plug-in built back then. Not run through moc:
// its meta-object is the one the interface library exports.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "quorvane_project/completionentry.h"
#include "quorvane_project/projectissue.h"

#define ProjectInterface_iid "Quorvane.ProjectInterface"

// The interface a project plug-in implements. The plug-in's root object makes
// project objects with create(); each project describes its groups and files,
// builds and runs, and reports through the signals below. The editor never
// deletes a project object. Operations marked reserved keep their place in the
// virtual table for plug-ins built against this header; the editor never calls
// them.
class ProjectInterface : public QObject
{
    Q_OBJECT

public:
    explicit ProjectInterface(QObject* parent = nullptr);
    ~ProjectInterface() override;

    virtual ProjectInterface* create() = 0;
    virtual QString projectExtension() = 0;
    virtual QString highlightTemplate() = 0;
    virtual QList<CompletionEntry> completions() = 0;
    virtual QString groupForFile(QString fileName) = 0;
    virtual QString groupExtension(QString group) = 0;
    virtual QString groupDirectory(QString group) = 0;
    virtual QString defaultGroup() = 0;
    virtual QStringList groups() = 0;
    virtual QString groupTemplate(QString group) = 0;
    virtual void build(int mode) = 0; // 0 build, 1 debug build, 2 run, 3 debug run
    virtual QString name() = 0;
    virtual QString directory() = 0;
    virtual QString fileName(int index) = 0; // relative to its group folder, or absolute
    virtual void reserved0();
    virtual QString fileGroup(int index) = 0;
    virtual int fileIndex(QString path) = 0; // by full path; negative when not in the project
    virtual QStringList fileList(QString group, bool absolute) = 0; // empty group: all files
    virtual void reserved1();
    virtual void reserved2();
    virtual void compileFile(QString path) = 0;
    virtual bool canCompileFile() = 0;
    virtual QWidget* settingsWidget() = 0;
    virtual QList<ProjectIssue> issues() = 0;
    virtual QString output() = 0;
    virtual int mainFile() = 0;
    virtual void setMainFile(int index) = 0;
    virtual void notifyFileSaved(int index) = 0;
    virtual void load(QString path) = 0;
    virtual void reserved3();
    virtual void reserved4();
    virtual int fileAdd(QString fileName, QString group) = 0;
    virtual bool fileRemove(int index) = 0;

signals:
    void projectLoading();
    void projectLoaded();
    void projectFileAdded(int index);
    void projectFileRemovedPre(int index);
    void projectBuildStarted();
    void projectBuildStatus(int current, int total);
    void projectBuildFinished();
};

Q_DECLARE_INTERFACE(ProjectInterface, ProjectInterface_iid)
