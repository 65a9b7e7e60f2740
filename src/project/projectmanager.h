#pragma once

#include <QKeySequence>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include "project/projectentry.h"
#include "quorvane_project/projectissue.h"

class BuildPanel;
class CreateProjectDialog;
class FileEdit;
class InputDialog;
class ProjectInterface;
class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SkinLoader;

// The editor's side of open projects: shows each as a tree of groups and files,
// opens project files in the file editor with the project's template and
// completions, runs the file operations and builds, and drives the build panel
// that shows build progress, output and issues. Owned by the main window; never
// deletes project objects. Tree items carry their kind as their type and, for
// project and file items, the project or the file index in ItemDataRole.
class ProjectManager : public QObject
{
    Q_OBJECT

public:
    enum ItemKind {
        ProjectItem = QTreeWidgetItem::UserType + 1,
        GroupItem = QTreeWidgetItem::UserType + 2,
        FileItem = QTreeWidgetItem::UserType + 3
    };
    enum ItemRole { ItemDataRole = Qt::UserRole + 1 };

    ProjectManager(QTreeWidget* treeWidget, FileEdit* fileEdit, QObject* parent = nullptr);
    ~ProjectManager() override;

    void setProgressBar(QProgressBar* bar);
    void setIssueWidget(QListWidget* list);
    void setOutputWidget(QPlainTextEdit* output);
    void setProjectMenu(QMenu* menu);
    void setProjectToolBar(QToolBar* toolBar);
    // Returns the open projects in the order of the tree.
    QList<ProjectInterface*> openProjects() const;
    // Returns the project file the project was opened from.
    QString projectPath(ProjectInterface* project) const;

signals:
    // Sent when a project is closed; the manager keeps nothing of it afterwards.
    void projectClosed(ProjectInterface* project);
    // A result worth a line in the status bar ("Build finished: 2 errors, 1 warning").
    void statusMessage(QString text);
    // A project made with the new-project dialog was opened from path.
    void projectCreated(ProjectInterface* project, QString path);

public slots:
    bool projectNew(ProjectInterface* project);
    QString projectOpen(ProjectInterface* project);
    void projectOpen(ProjectInterface* project, QString path);
    bool projectClose(ProjectInterface* project);
    bool projectClose();
    bool projectCloseAll();
    void projectFileOpen(ProjectInterface* project, int index);
    bool projectFileAdd();
    bool projectFileNew();
    bool projectFileRemove();
    bool projectFileRename();
    void projectFileSetMain();
    void projectFileSaveAll(ProjectInterface* project);
    void projectBuildRelease();
    void projectBuildDebug();
    void projectRun();
    void projectRunDebug();
    // Ends the running build or run through its project's stop().
    void projectStop();
    // Compiles path with a plug-in's root object, showing the result like a build's.
    void projectCompile(ProjectInterface* plugin, QString path);
    // Go to the next or previous issue of the last build, opening its file.
    void issueNext();
    void issuePrevious();

protected slots:
    void on_project_fileAdded(int index);
    void on_project_fileRemovedPre(int index);
    void on_project_loading();
    void on_project_loaded();
    void on_project_buildStarted();
    void on_project_buildFinished();
    void on_project_buildStatus(int current, int total);
    void on_treeWidgetItem_doubleClicked(QTreeWidgetItem* item, int);
    void on_createFileDialog_accepted(QString fileName);
    void on_renameFileDialog_accepted(QString fileName);
    void on_createProjectDialog_accepted(ProjectInterface* project, QString path);
    void on_fileEdit_fileSaved(QString path);
    void on_skinLoader_loaded();
    void on_treeWidgetItem_customContextMenuRequested(QPoint pos);
    void on_issueWidget_itemClicked(QListWidgetItem* item);
    void on_project_buildOutput(QString text);
    void on_project_runExited(int exitCode);

private slots:
    // A plug-in that deletes one of its open projects takes its tree with it.
    void on_project_destroyed(QObject* object);

protected:
    ProjectInterface* currentProject() const;
    int currentFileIndex() const;

    // The file dialogs, kept apart so that tests can answer them.
    virtual QString askProjectFile(const QString& filter);
    virtual QStringList askFilesToAdd();

private:
    QAction* createAction(const QString& text, const QKeySequence& shortcut, const char* slot);
    // The folder of a group's files inside the project folder, made when missing.
    QString groupFolder(ProjectInterface* project, const QString& group) const;
    void removeTree(ProjectInterface* project);
    void projectBuild(int mode);
    // The project a build acts on: the one whose context menu chose it, else
    // the one holding the current document, else the one selected in the tree.
    ProjectInterface* buildTarget() const;
    void connectBuildSignals(ProjectInterface* project);
    // Opens the issue's file with the keyboard in the editor at its line.
    void goToIssue(const ProjectIssue& issue);
    QString resultMessage(const QList<ProjectIssue>& issues, const QString& output) const;
    void setBuildActions(bool building);

    QTreeWidget* treeWidget;
    FileEdit* fileEdit;
    SkinLoader* skinLoader;
    InputDialog* renameFileDialog;
    InputDialog* createFileDialog;
    CreateProjectDialog* createProjectDialog;

    QAction* actProjectClose;
    QAction* actFileNew;
    QAction* actFileAdd;
    QAction* actFileRemove;
    QAction* actFileRename;
    QAction* actFileSetMain;
    QAction* actBuild;
    QAction* actBuildDebug;
    QAction* actRun;
    QAction* actRunDebug;
    QAction* actStop;
    QAction* actIssueNext;
    QAction* actIssuePrevious;

    BuildPanel* buildPanel;
    QMenu* projectMenu = nullptr;
    QToolBar* projectToolBar = nullptr;

    QMap<ProjectInterface*, ProjectEntry> projects;
    QMap<ProjectInterface*, QString> projectPaths; // the file each project was opened from

    // The project whose context menu is open.
    QPointer<ProjectInterface> menuProject;
    // The build the manager last asked for, until its project starts building.
    enum { NoMode = -1, CompileMode = 4 };
    QPointer<ProjectInterface> requestedProject;
    int requestedMode = NoMode;
    // The build under way: its project, its mode, how its run ended.
    QPointer<ProjectInterface> buildingProject;
    int buildMode = NoMode;
    int runExitCode = 0;
    bool runExited = false;
    bool stopRequested = false;
};
