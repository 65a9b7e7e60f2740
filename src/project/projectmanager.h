#pragma once

#include <QKeySequence>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "project/projectentry.h"
#include "quorvane_project/projectissue.h"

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
// completions, runs the file operations and builds, and shows build progress,
// output and issues. Owned by the main window; never deletes project objects.
class ProjectManager : public QObject
{
    Q_OBJECT

public:
    enum ItemKind { ProjectItem = 1, GroupItem = 2, FileItem = 3 };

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
    void forgetItems(QTreeWidgetItem* item);
    void projectBuild(int mode);
    void colourIssueItem(QListWidgetItem* item, int type) const;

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

    QProgressBar* progressBar = nullptr;
    QListWidget* issueWidget = nullptr;
    QPlainTextEdit* outputWidget = nullptr;
    QMenu* projectMenu = nullptr;
    QToolBar* projectToolBar = nullptr;

    QMap<ProjectInterface*, ProjectEntry> projects;
    QMap<ProjectInterface*, QString> projectPaths; // the file each project was opened from
    QMap<QTreeWidgetItem*, int> itemKinds; // an ItemKind for every item the manager made
    QMap<QListWidgetItem*, ProjectIssue> itemIssues; // since the last build start
    bool building = false;
};
