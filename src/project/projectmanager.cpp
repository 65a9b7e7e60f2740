/*
 * Ties the project tree, the editor and the build panel to the plug-in objects that hold the
 * projects. Opening a project connects its signals and calls load(); the loading signal builds the
 * tree, the file signals fill it and the loaded signal opens the main file. The map projects says
 * which projects are open, and the tree's current item mostly decides what a command acts on. A
 * build goes from projectBuild or projectCompile to the plug-in, whose start signal claims the
 * request and whose finish signal brings the results. Slots for project signals learn from
 * sender() which project speaks, so they must be reached through signals.
 */
#include "project/projectmanager.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>

#include "ground/eventlog.h"
#include "ground/resourceinit.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "highlight/skinloader.h"
#include "highlight/templatechooser.h"
#include "project/buildpanel.h"
#include "project/createprojectdialog.h"
#include "project/inputdialog.h"
#include "quorvane_project/projectinterface.h"

// The three dialogs have no parent, so the destructor deletes them; the actions and the build
// panel are children of the manager and go with it. Both treeWidget and fileEdit are dereferenced
// here, so neither may be null.
ProjectManager::ProjectManager(QTreeWidget* treeWidget, FileEdit* fileEdit, QObject* parent)
    : QObject(parent)
    , treeWidget(treeWidget)
    , fileEdit(fileEdit)
    , skinLoader(SkinLoader::instance())
    , buildPanel(new BuildPanel(this))
{
    initResources();
    treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);

    renameFileDialog = new InputDialog;
    renameFileDialog->setDialogTitle(tr("Rename file"));
    renameFileDialog->setButtonText(tr("Rename"));
    createFileDialog = new InputDialog;
    createFileDialog->setDialogTitle(tr("Create new file"));
    createFileDialog->setButtonText(tr("Create"));
    createProjectDialog = new CreateProjectDialog;

    connect(treeWidget, SIGNAL(itemDoubleClicked(QTreeWidgetItem*, int)), this,
            SLOT(on_treeWidgetItem_doubleClicked(QTreeWidgetItem*, int)));
    // Return and Enter in the tree open the current file, as a double click
    // does, and fold or unfold a project or group.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The widget context limits the shortcut to the tree having the focus, so Return keeps its
        // usual meaning in the editor.
        auto* open = new QShortcut(QKeySequence(key), treeWidget, nullptr, nullptr, Qt::WidgetShortcut);
        connect(open, &QShortcut::activated, this, [this] {
            QTreeWidgetItem* item = this->treeWidget->currentItem();
            // A project or group without children takes the else branch, where currentFileIndex
            // gives -1 and projectFileOpen does nothing.
            if (item && item->type() != FileItem && item->childCount() > 0)
                item->setExpanded(!item->isExpanded());
            else
                projectFileOpen(currentProject(), currentFileIndex());
        });
    }
    connect(createFileDialog, SIGNAL(accepted(QString)), this, SLOT(on_createFileDialog_accepted(QString)));
    connect(renameFileDialog, SIGNAL(accepted(QString)), this, SLOT(on_renameFileDialog_accepted(QString)));
    connect(createProjectDialog, SIGNAL(accepted(ProjectInterface*, QString)), this,
            SLOT(on_createProjectDialog_accepted(ProjectInterface*, QString)));
    connect(fileEdit, SIGNAL(fileSaved(QString)), this, SLOT(on_fileEdit_fileSaved(QString)));
    connect(skinLoader, SIGNAL(loaded()), this, SLOT(on_skinLoader_loaded()));
    connect(treeWidget, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(on_treeWidgetItem_customContextMenuRequested(QPoint)));

    // The slot's signature picks the overload: projectClose() without an argument is the one that
    // closes the tree's current project.
    actProjectClose = createAction(tr("Close Project"), QKeySequence(), SLOT(projectClose()));
    actFileNew = createAction(tr("New File"), QKeySequence(QStringLiteral("Ctrl+Shift+N")), SLOT(projectFileNew()));
    actFileAdd = createAction(tr("Add File"), QKeySequence(QStringLiteral("Ctrl+E")), SLOT(projectFileAdd()));
    actFileRemove = createAction(tr("Remove File"), QKeySequence(QStringLiteral("Delete")), SLOT(projectFileRemove()));
    actFileRename = createAction(tr("Rename File"), QKeySequence(QStringLiteral("F2")), SLOT(projectFileRename()));
    actFileSetMain = createAction(tr("Set as main file"), QKeySequence(), SLOT(projectFileSetMain()));
    actBuild = createAction(tr("Build"), QKeySequence(QStringLiteral("Ctrl+B")), SLOT(projectBuildRelease()));
    actBuildDebug = createAction(tr("Build Debug"), QKeySequence(QStringLiteral("Ctrl+Shift+B")), SLOT(projectBuildDebug()));
    actRun = createAction(tr("Run"), QKeySequence(QStringLiteral("Ctrl+R")), SLOT(projectRun()));
    actRunDebug = createAction(tr("Run Debug"), QKeySequence(QStringLiteral("Ctrl+Shift+R")), SLOT(projectRunDebug()));
    actStop = createAction(tr("Stop"), QKeySequence(QStringLiteral("Ctrl+F2")), SLOT(projectStop()));
    actIssueNext = createAction(tr("Next Issue"), QKeySequence(QStringLiteral("F4")), SLOT(issueNext()));
    actIssuePrevious = createAction(tr("Previous Issue"), QKeySequence(QStringLiteral("Shift+F4")), SLOT(issuePrevious()));
    // Nothing runs yet. setBuildActions switches Stop on when a build starts and off when it ends.
    actStop->setEnabled(false);

    writeLog(QStringLiteral("Project manager initialized."));
}

ProjectManager::~ProjectManager()
{
    delete renameFileDialog;
    delete createFileDialog;
    delete createProjectDialog;
}

// slot is a string made by SLOT(), so a misspelt name fails when the program runs, not when it is
// compiled. The shortcut works once the action has been added to a widget, such as the project
// menu.
QAction* ProjectManager::createAction(const QString& text, const QKeySequence& shortcut, const char* slot)
{
    QAction* action = new QAction(text, this);
    action->setShortcut(shortcut);
    connect(action, SIGNAL(triggered()), this, slot);
    return action;
}

void ProjectManager::setProgressBar(QProgressBar* bar)
{
    buildPanel->setProgressBar(bar);
}

void ProjectManager::setIssueWidget(QListWidget* list)
{
    buildPanel->setIssueWidget(list);
    if (!list)
        return;
    connect(list, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(on_issueWidget_itemClicked(QListWidgetItem*)));
    // Return on an issue (and a double click) goes there as a click does.
    connect(list, SIGNAL(itemActivated(QListWidgetItem*)), this, SLOT(on_issueWidget_itemClicked(QListWidgetItem*)));
}

// A null output is allowed, as setOutputFont returns when there is no pane. The font is set again
// at each build's start, which picks up an editor font changed since.
void ProjectManager::setOutputWidget(QPlainTextEdit* output)
{
    buildPanel->setOutputWidget(output);
    buildPanel->setOutputFont(fileEdit->codeEdit()->font());
}

// The menu is emptied first, so filling it a second time does not repeat the entries. Clearing
// deletes just the actions a menu owns, and these belong to the manager.
void ProjectManager::setProjectMenu(QMenu* menu)
{
    projectMenu = menu;
    if (!menu)
        return;
    menu->clear();
    menu->addAction(actFileNew);
    menu->addAction(actFileAdd);
    menu->addAction(actFileSetMain);
    menu->addSeparator();
    menu->addAction(actFileRemove);
    menu->addAction(actFileRename);
    menu->addSeparator();
    menu->addAction(actBuild);
    menu->addAction(actRun);
    menu->addSeparator();
    menu->addAction(actBuildDebug);
    menu->addAction(actRunDebug);
    menu->addSeparator();
    menu->addAction(actStop);
    menu->addSeparator();
    menu->addAction(actIssueNext);
    menu->addAction(actIssuePrevious);
}

// Unlike the menu, the tool bar is not cleared, so what it already holds stays in front of these
// buttons.
void ProjectManager::setProjectToolBar(QToolBar* toolBar)
{
    projectToolBar = toolBar;
    if (!toolBar)
        return;
    toolBar->addAction(actFileNew);
    toolBar->addAction(actFileAdd);
    toolBar->addAction(actFileRemove);
    toolBar->addSeparator();
    toolBar->addAction(actBuild);
    toolBar->addAction(actRun);
    toolBar->addSeparator();
    toolBar->addAction(actBuildDebug);
    toolBar->addAction(actRunDebug);
    toolBar->addSeparator();
    toolBar->addAction(actStop);
}

// Lists the open projects in the order of their trees on screen. The map is keyed by pointer, and
// its own order says nothing about the tree, so each top-level item is matched to its entry by
// root; an item that matches no entry is left out.
QList<ProjectInterface*> ProjectManager::openProjects() const
{
    QList<ProjectInterface*> open;
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = treeWidget->topLevelItem(i);
        for (auto it = projects.constBegin(); it != projects.constEnd(); ++it) {
            if (it.value().root == item)
                open.append(it.key());
        }
    }
    return open;
}

// projectPaths can still hold the path of a closed project, or of one whose loading signal has not
// come, so an entry in projects is needed too. Otherwise the result is a null string.
QString ProjectManager::projectPath(ProjectInterface* project) const
{
    return projects.contains(project) ? projectPaths.value(project) : QString();
}

// The dialog is modeless: its accepted signal later brings the project and the path to
// on_createProjectDialog_accepted. True means that the dialog is shown, not that a project was
// made.
bool ProjectManager::projectNew(ProjectInterface* project)
{
    createProjectDialog->setProject(project);
    createProjectDialog->show();
    return true;
}

// The result is the path the user picked, or a null string after a cancel. It is returned however
// the load went.
QString ProjectManager::projectOpen(ProjectInterface* project)
{
    if (!project)
        return QString();
    const QString path =
        askProjectFile(tr("Project file (*.") + project->projectExtension() + QLatin1Char(')'));
    if (path.isEmpty())
        return QString();
    projectOpen(project, path);
    return path;
}

void ProjectManager::projectOpen(ProjectInterface* project, QString path)
{
    if (!project)
        return;
    // Unique connections: opening the same object again must not double the
    // build signals, which would list every issue twice.
    connect(project, SIGNAL(projectLoading()), this, SLOT(on_project_loading()), Qt::UniqueConnection);
    connect(project, SIGNAL(projectLoaded()), this, SLOT(on_project_loaded()), Qt::UniqueConnection);
    connectBuildSignals(project);
    // The object may be deleted elsewhere while its project is open; the tree and the path must
    // then go as well.
    connect(project, SIGNAL(destroyed(QObject*)), this, SLOT(on_project_destroyed(QObject*)), Qt::UniqueConnection);
    // The path is stored and the signals are connected before load(), because the plug-in may emit
    // them from inside that call and they would otherwise be missed.
    projectPaths.insert(project, path);
    project->load(path);
}

// Shared by opened projects and by plug-ins asked to compile a single file, which may be the same
// object, so it can be called repeatedly. The loading and file signals are left out: compiling a
// file does not put a project in the tree.
void ProjectManager::connectBuildSignals(ProjectInterface* project)
{
    connect(project, SIGNAL(projectBuildStarted()), this, SLOT(on_project_buildStarted()), Qt::UniqueConnection);
    connect(project, SIGNAL(projectBuildFinished()), this, SLOT(on_project_buildFinished()), Qt::UniqueConnection);
    connect(project, SIGNAL(projectBuildStatus(int, int)), this, SLOT(on_project_buildStatus(int, int)),
            Qt::UniqueConnection);
    connect(project, SIGNAL(projectBuildOutput(QString)), this, SLOT(on_project_buildOutput(QString)),
            Qt::UniqueConnection);
    connect(project, SIGNAL(projectRunExited(int)), this, SLOT(on_project_runExited(int)), Qt::UniqueConnection);
}

// Takes the project out of the tree and the map, then announces it. The plug-in object itself is
// not deleted here. False means that the project was null or not open, so a second close does
// nothing.
bool ProjectManager::projectClose(ProjectInterface* project)
{
    if (!project || !projects.contains(project))
        return false;
    // A build or run of the project ends with it, and the editor is free for
    // the next; nothing the closed project reports later reaches the panel.
    if (project == buildingProject && buildPanel->isBuilding())
        projectStop();
    // A build asked for but not yet started is forgotten, so that requestedProject does not point
    // to a closed project.
    if (project == requestedProject)
        requestedProject = nullptr;
    // This comes after the stop, so that a finish signal sent from inside stop() still reaches the
    // manager and brings its results. It also cuts destroyed(), so the tree has to be removed
    // right here.
    disconnect(project, nullptr, this, nullptr);
    removeTree(project);
    disconnect(project, SIGNAL(projectFileAdded(int)), this, SLOT(on_project_fileAdded(int)));
    disconnect(project, SIGNAL(projectFileRemovedPre(int)), this, SLOT(on_project_fileRemovedPre(int)));
    writeLog(QStringLiteral("Project closed."));
    // Sent last: listeners that call openProjects or projectPath already get answers without this
    // project.
    emit projectClosed(project);
    return true;
}

// The current item may be the project itself or a group or file inside it; currentProject climbs
// to the project.
bool ProjectManager::projectClose()
{
    ProjectInterface* project = currentProject();
    if (!project)
        return false;
    return projectClose(project);
}

bool ProjectManager::projectCloseAll()
{
    // keys() gives a copy. projectClose takes entries out of projects, which would break a loop
    // running over the map itself.
    const QList<ProjectInterface*> open = projects.keys();
    for (ProjectInterface* project : open)
        projectClose(project);
    return true;
}

// Opens a project's file by its index and gives the document the project's highlighting and
// completions. Callers pass on what they found unchecked, so a null project or an index of -1
// simply means that there is nothing to open.
void ProjectManager::projectFileOpen(ProjectInterface* project, int index)
{
    if (index < 0 || !project)
        return;
    const QString storedName = project->fileName(index);
    // An index the project does not know names no file, only its folder.
    if (storedName.isEmpty())
        return;
    // For the directory "/p", the group folder "src" and the stored name "a.c", the path becomes
    // "/p/src/a.c"; without a group folder it is "/p/a.c". An absolute stored name is used as it
    // stands.
    QString path = storedName;
    if (QFileInfo(storedName).isRelative()) {
        const QString subfolder = project->groupDirectory(project->fileGroup(index));
        path = project->directory();
        if (!subfolder.isEmpty())
            path += QLatin1Char('/') + subfolder;
        path += QLatin1Char('/') + storedName;
    }
    // After a failed open the current document is some other file's, so returning here keeps this
    // project's template and completions off it.
    if (!fileEdit->fileOpen(path))
        return;
    QTextDocument* document = fileEdit->currentDocument();
    // A template the user picked for this very file beats the project's.
    TemplateChooser* chooser = TemplateChooser::instance();
    fileEdit->codeEdit()->setDocumentHighlightTemplate(
        document, chooser->hasChoice(path) ? chooser->choice(path) : project->highlightTemplate());
    fileEdit->codeEdit()->setDocumentCompletions(document, project->completions());
}

// The tree is not touched here: its items come from the plug-in's projectFileAdded signal. True
// means that files were chosen, whatever index the project gave each of them.
bool ProjectManager::projectFileAdd()
{
    ProjectInterface* project = currentProject();
    if (!project)
        return false;
    const QStringList paths = askFilesToAdd();
    if (paths.isEmpty())
        return false;
    for (const QString& path : paths) {
        const QString group = project->groupForFile(path);
        const int index = project->fileAdd(QFileInfo(path).absoluteFilePath(), group);
        qDebug().noquote() << QStringLiteral("File with index ") + QString::number(index)
                + QStringLiteral("added to project.");
    }
    return true;
}

// Proposes a name such as "file.c" when the default group's extension is "c". The file is made in
// on_createFileDialog_accepted, which asks the tree for the current project again.
bool ProjectManager::projectFileNew()
{
    ProjectInterface* project = currentProject();
    if (!project)
        return false;
    createFileDialog->setInputText(QStringLiteral("file.") + project->groupExtension(project->defaultGroup()));
    createFileDialog->show();
    return true;
}

// Works only while the tree's window is the active one. The question has No as its default button,
// so pressing Return at once removes nothing. The tree item goes when the plug-in sends
// projectFileRemovedPre.
bool ProjectManager::projectFileRemove()
{
    if (!treeWidget->isActiveWindow())
        return false;
    ProjectInterface* project = currentProject();
    const int index = currentFileIndex();
    if (!project || index < 0)
        return false;
    const QString name = project->fileName(index);
    const QMessageBox::StandardButton answer = QMessageBox::question(
        treeWidget->window(), tr("Remove File"),
        tr("Remove %1 from the project %2?\nThe file stays on disk.").arg(name, project->name()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    const bool removed = project->fileRemove(index);
    writeLog(QStringLiteral("Removed file from project."));
    return removed;
}

// Proposes the present name for editing. The work is done in on_renameFileDialog_accepted, which
// looks up the current project and file again.
bool ProjectManager::projectFileRename()
{
    if (!treeWidget->isActiveWindow())
        return false;
    ProjectInterface* project = currentProject();
    const int index = currentFileIndex();
    if (!project || index < 0)
        return false;
    renameFileDialog->setInputText(project->fileName(index));
    renameFileDialog->show();
    return true;
}

void ProjectManager::projectFileSetMain()
{
    if (!treeWidget->isActiveWindow())
        return;
    ProjectInterface* project = currentProject();
    const int index = currentFileIndex();
    // 0 is a valid index; a negative one means that no file item is current.
    if (project && index >= 0)
        project->setMainFile(index);
}

// Goes through the groups and saves each listed file whose tab has unsaved changes, so that a
// build finds the edited text on disk. A file without a tab has no document and is passed over.
void ProjectManager::projectFileSaveAll(ProjectInterface* project)
{
    if (!project)
        return;
    const QStringList groups = project->groups();
    for (const QString& group : groups) {
        // The empty group means all files: asking for it would save every
        // open file of the project a second time.
        if (group.isEmpty())
            continue;
        const QStringList paths = project->fileList(group, true);
        for (const QString& path : paths) {
            // A file without unsaved changes is left as it is on disk: writing
            // it again could only change what another program put there.
            const int tab = fileEdit->indexOf(path);
            const QTextDocument* document = fileEdit->document(tab);
            if (document && document->isModified())
                fileEdit->fileSave(tab);
        }
    }
}

// Modes 0 and 1 build, 2 and 3 run, and the odd ones are the debug variants. The same number goes
// to the plug-in's build() and later picks the wording in resultMessage.
void ProjectManager::projectBuildRelease()
{
    projectBuild(0);
}

void ProjectManager::projectBuildDebug()
{
    projectBuild(1);
}

void ProjectManager::projectRun()
{
    projectBuild(2);
}

void ProjectManager::projectRunDebug()
{
    projectBuild(3);
}

// One build runs at a time: a call during another is dropped without a message. The steps have an
// order: find the project, save its files, make the output visible, note the request, and only
// then call the plug-in.
void ProjectManager::projectBuild(int mode)
{
    if (buildPanel->isBuilding())
        return;
    ProjectInterface* project = buildTarget();
    if (!project) {
        // The file in view belongs to no project, and none is chosen in the tree.
        const bool run = mode == 2 || mode == 3;
        if (projects.isEmpty())
            emit statusMessage(run ? tr("Nothing run: no project is open.") : tr("Nothing built: no project is open."));
        else
            emit statusMessage(run ? tr("Nothing run: choose a project in the project tree.")
                                   : tr("Nothing built: choose a project in the project tree."));
        return;
    }
    projectFileSaveAll(project);
    // A run is followed in the output pane.
    if ((mode == 2 || mode == 3) && buildPanel->outputWidget()) {
        // The list makes room for the pane; showResults shows it again if the run ends with
        // issues.
        if (buildPanel->issueWidget())
            buildPanel->issueWidget()->hide();
        buildPanel->outputWidget()->show();
    }
    // Noted before build() is called, since the plug-in may send its start signal from inside that
    // call. on_project_buildStarted compares the sender with requestedProject to decide whether
    // this mode applies.
    requestedProject = project;
    requestedMode = mode;
    // building is set by the plug-in's start signal, not here.
    project->build(mode);
}

// Asks the plug-in to stop, and ends the build here if no finish signal has come by the time
// stop() returns.
void ProjectManager::projectStop()
{
    if (!buildPanel->isBuilding())
        return;
    // Set before stop(), because a finish signal sent from inside it runs on_project_buildFinished
    // at once. That slot then reports "Stopped" and leaves out the line saying that no errors were
    // found.
    stopRequested = true;
    if (buildingProject)
        buildingProject->stop();
    // A plug-in that cannot stop still frees the editor for the next build.
    if (buildPanel->isBuilding()) {
        // The same steps as in on_project_buildFinished, but without results, as the plug-in has
        // not delivered any yet.
        buildPanel->buildFinished();
        setBuildActions(false);
        emit statusMessage(tr("Stopped"));
    }
}

// Compiles a single file with a plug-in that need not have an open project, which is why the build
// signals are connected here as well.
void ProjectManager::projectCompile(ProjectInterface* plugin, QString path)
{
    if (!plugin)
        return;
    if (buildPanel->isBuilding()) {
        emit statusMessage(tr("Cannot compile while a build is running."));
        return;
    }
    const int tab = fileEdit->indexOf(path);
    const QTextDocument* document = fileEdit->document(tab);
    // The plug-in is given just the path, so a failed save ends the attempt: it would compile
    // older text than the editor shows. A file without a tab has no document and goes to the
    // plug-in as it is.
    if (document && document->isModified() && !fileEdit->fileSave(tab)) {
        emit statusMessage(tr("Cannot compile %1: it could not be saved.").arg(path));
        return;
    }
    connectBuildSignals(plugin);
    if (buildPanel->issueWidget())
        buildPanel->issueWidget()->hide();
    if (buildPanel->outputWidget())
        buildPanel->outputWidget()->show();
    // As in projectBuild, the request must be noted before the plug-in is called. CompileMode
    // makes resultMessage show the first error or the last line of output.
    requestedProject = plugin;
    requestedMode = CompileMode;
    plugin->compileFile(path);
}

// stepIssue also makes the row it finds current, so repeated calls walk through the list and go on
// with the first issue after the last. With no issue in the list it returns null and the editor is
// left alone.
void ProjectManager::issueNext()
{
    if (QListWidgetItem* item = buildPanel->stepIssue(1))
        goToIssue(BuildPanel::issue(item));
}

void ProjectManager::issuePrevious()
{
    if (QListWidgetItem* item = buildPanel->stepIssue(-1))
        goToIssue(BuildPanel::issue(item));
}

// Picks the project that a build command means: first the one whose context menu is open, then an
// open project that holds the file in view, then the one current in the tree. Null means that none
// of these exists.
ProjectInterface* ProjectManager::buildTarget() const
{
    if (menuProject)
        return menuProject;
    ProjectInterface* selected = currentProject();
    const QString path = fileEdit->filePath(fileEdit->currentIndex());
    if (path.isEmpty())
        return selected;
    // A file in two open projects builds the selected one of them.
    ProjectInterface* holder = nullptr;
    // If A and B both hold the file and B is selected, the result is B. If C is selected, which
    // does not hold it, the result is the first holder the map yields.
    for (auto it = projects.cbegin(); it != projects.cend(); ++it) {
        if (it.key()->fileIndex(path) < 0)
            continue;
        if (it.key() == selected)
            return selected;
        if (!holder)
            holder = it.key();
    }
    return holder ? holder : selected;
}

// The plug-in's index is kept twice, in the item's data and as the key in fileItems, and
// currentFileIndex relies on the two agreeing. A file whose group has no item in the tree is not
// shown.
void ProjectManager::on_project_fileAdded(int index)
{
    ProjectInterface* project = qobject_cast<ProjectInterface*>(sender());
    if (!project || index < 0 || !projects.contains(project))
        return;
    ProjectEntry& entry = projects[project];
    QTreeWidgetItem* groupItem = entry.groupItems.value(project->fileGroup(index), nullptr);
    if (!groupItem)
        return;
    QTreeWidgetItem* item = new QTreeWidgetItem(QStringList(project->fileName(index)), FileItem);
    item->setData(0, ItemDataRole, index);
    groupItem->addChild(item);
    entry.fileItems.insert(index, item);
}

void ProjectManager::on_project_fileRemovedPre(int index)
{
    ProjectInterface* project = qobject_cast<ProjectInterface*>(sender());
    if (!project || !projects.contains(project))
        return;
    ProjectEntry& entry = projects[project];
    // Deleting the item takes it out of the tree, and take() drops its pointer from the entry,
    // which would otherwise dangle. An unknown index gives null, and deleting null does nothing.
    delete entry.fileItems.take(index);
}

// Builds the root and the group items before files arrive, since on_project_fileAdded needs both
// the entry and the group's item to hang a file on.
void ProjectManager::on_project_loading()
{
    ProjectInterface* project = qobject_cast<ProjectInterface*>(sender());
    if (!project)
        return;
    // The connection serves one load; projectOpen makes it again for the next.
    disconnect(project, SIGNAL(projectLoading()), this, SLOT(on_project_loading()));
    // The same object opened once more replaces its earlier tree.
    if (projects.contains(project))
        removeTree(project);

    ProjectEntry entry;
    entry.root = new QTreeWidgetItem(QStringList(project->name()), ProjectItem);
    // The root carries the project's address, which currentProject reads back for every item below
    // it. It is stored as void*, so it must be read as void* and cast back to the same class.
    entry.root->setData(0, ItemDataRole, QVariant::fromValue(static_cast<void*>(project)));
    const QStringList groups = project->groups();
    for (const QString& group : groups) {
        // The empty group stands for all files, not for a group of its own.
        if (group.isEmpty())
            continue;
        QTreeWidgetItem* item = new QTreeWidgetItem(QStringList(group), GroupItem);
        entry.groupItems.insert(group, item);
        entry.root->addChild(item);
    }
    projects.insert(project, entry);
    treeWidget->addTopLevelItem(entry.root);
    treeWidget->expandAll();

    // Connected once the entry is in the map, because the file slots ignore a project they do not
    // find there. These connections last beyond the load, and being unique they do not add a file
    // twice after a reload.
    connect(project, SIGNAL(projectFileAdded(int)), this, SLOT(on_project_fileAdded(int)), Qt::UniqueConnection);
    connect(project, SIGNAL(projectFileRemovedPre(int)), this, SLOT(on_project_fileRemovedPre(int)),
            Qt::UniqueConnection);
}

void ProjectManager::on_project_loaded()
{
    ProjectInterface* project = qobject_cast<ProjectInterface*>(sender());
    if (!project)
        return;
    disconnect(project, SIGNAL(projectLoaded()), this, SLOT(on_project_loaded()));
    // A negative index from mainFile() is ignored by projectFileOpen, so a project without a main
    // file opens no tab.
    projectFileOpen(project, project->mainFile());
    writeLog(QStringLiteral("Project ") + project->name() + QStringLiteral(" loaded."));
}

// The build state begins with the plug-in's signal, not with the request. The request is used up
// here: its mode counts if the sender is the project that was asked. Otherwise the mode is NoMode,
// and resultMessage gives no more than the counts.
void ProjectManager::on_project_buildStarted()
{
    ProjectInterface* project = qobject_cast<ProjectInterface*>(sender());
    buildingProject = project;
    buildMode = project && project == requestedProject ? requestedMode : int(NoMode);
    requestedProject = nullptr;
    requestedMode = NoMode;
    // What the last run left is cleared, or its exit code or its stop would show up in this one's
    // message.
    runExited = false;
    stopRequested = false;
    buildPanel->setOutputFont(fileEdit->codeEdit()->font());
    buildPanel->buildStarted();
    setBuildActions(true);
    emit statusMessage(QString());
}

void ProjectManager::on_project_buildFinished()
{
    ProjectInterface* project = qobject_cast<ProjectInterface*>(sender());
    // Comes before the results, so that text still waiting is in the pane when showResults decides
    // whether to put the collected output there.
    buildPanel->buildFinished();
    setBuildActions(false);
    if (project) {
        const QList<ProjectIssue> issues = project->issues();
        const QString output = project->output();
        const bool build = buildMode == 0 || buildMode == 1;
        // The line about no errors or warnings is asked for only after modes 0 and 1 that ran to
        // their end; after a run, a compile or a stop, an empty list does not show that a build
        // was clean.
        buildPanel->showResults(issues, output, build && !stopRequested);
        emit statusMessage(resultMessage(issues, output));
    }
    // Reset last, since the results and the message above still depend on buildMode.
    buildingProject = nullptr;
    buildMode = NoMode;
}

void ProjectManager::on_project_buildOutput(QString text)
{
    buildPanel->appendOutput(text);
}

// The code is just noted here and used when the finish signal comes, so a plug-in has to send this
// signal first for the code to appear in the message.
void ProjectManager::on_project_runExited(int exitCode)
{
    runExited = true;
    runExitCode = exitCode;
}

// Words the end of a build according to its mode. A requested stop goes before everything else,
// whatever issues or exit code came with it.
QString ProjectManager::resultMessage(const QList<ProjectIssue>& issues, const QString& output) const
{
    if (stopRequested)
        return tr("Stopped");
    int errors = 0;
    int warnings = 0;
    // Points into issues, which the caller keeps alive during the call.
    const ProjectIssue* firstError = nullptr;
    for (const ProjectIssue& issue : issues) {
        // Types from 2 up count as errors and 1 as a warning; others are not counted. Issues of
        // types 2, 3, 1 and 0 give "2 errors, 1 warning".
        if (issue.type >= 2) {
            ++errors;
            if (!firstError)
                firstError = &issue;
        } else if (issue.type == 1) {
            ++warnings;
        }
    }
    const QString counts = (errors == 1 ? tr("1 error") : tr("%1 errors").arg(errors)) + QStringLiteral(", ")
        + (warnings == 1 ? tr("1 warning") : tr("%1 warnings").arg(warnings));
    switch (buildMode) {
    case 0:
    case 1:
        return tr("Build finished: %1").arg(counts);
    case 2:
    case 3:
        // A reported exit code goes before the counts. Without one, the issues are counted if
        // there are any.
        if (runExited)
            return tr("Run ended: exit code %1").arg(runExitCode);
        return issues.isEmpty() ? tr("Run ended") : tr("Run ended: %1").arg(counts);
    case CompileMode:
        // The plug-in's last line says where the result went.
        if (firstError)
            return tr("Not compiled: %1").arg(firstError->text);
        // Trimming comes first, because a closing line break would make the last section empty:
        // "a\nb\n" gives "b".
        return output.trimmed().section(QLatin1Char('\n'), -1);
    default:
        return issues.isEmpty() ? QString() : counts;
    }
}

// Called with true when a build starts, and with false both when it finishes and when projectStop
// ends it by itself. Stop and the four starting actions are therefore never enabled together.
void ProjectManager::setBuildActions(bool building)
{
    actStop->setEnabled(building);
    // A second build or run waits for the first to end: its buttons say so.
    for (QAction* action : {actBuild, actBuildDebug, actRun, actRunDebug})
        action->setEnabled(!building);
}

void ProjectManager::on_project_buildStatus(int current, int total)
{
    buildPanel->buildStatus(current, total);
}

// The arguments are not needed, because the double click has made its item current. On a project
// or group the index is -1 and nothing opens.
void ProjectManager::on_treeWidgetItem_doubleClicked(QTreeWidgetItem*, int)
{
    projectFileOpen(currentProject(), currentFileIndex());
}

// Creates the file on disk, fills it with the group's template, adds it to the project and opens
// it. When a step after the creation fails, the file is removed again.
void ProjectManager::on_createFileDialog_accepted(QString fileName)
{
    if (fileName.isEmpty())
        return;
    ProjectInterface* project = currentProject();
    if (!project)
        return;
    const QString group = project->groupForFile(fileName);
    const QString path = groupFolder(project, group) + QLatin1Char('/') + fileName;

    // Create-only: a file of that name already there is refused, never
    // overwritten, and the project is left as it was.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        emit statusMessage(tr("Cannot create %1: %2").arg(path, file.errorString()));
        return;
    }
    const QByteArray content = project->groupTemplate(group).toUtf8();
    // write() may only fill a buffer, so the flush is what brings out an error such as a full
    // disk. An empty template passes, with 0 bytes written of 0.
    const bool written = file.write(content) == content.size() && file.flush();
    file.close();
    if (!written) {
        // A partly written file must go, or the next try with the same name would be refused by
        // NewOnly.
        file.remove();
        emit statusMessage(tr("Cannot write %1.").arg(path));
        return;
    }
    // A file the project refuses (one outside its folder, say) is not left behind.
    const int index = project->fileAdd(fileName, group);
    if (index < 0) {
        file.remove();
        return;
    }
    projectFileOpen(project, index);
}

// The order is: checks, then the file on disk, then the editor's tab, then the project, where a
// rename is a removal followed by an addition. The checks change nothing, so a refusal there needs
// no undoing.
void ProjectManager::on_renameFileDialog_accepted(QString fileName)
{
    ProjectInterface* project = currentProject();
    const int index = currentFileIndex();
    if (!project || index < 0 || fileName.isEmpty())
        return;
    const QString oldName = project->fileName(index);
    if (oldName.isEmpty())
        return;
    // The file is in the group it is listed in, which its name need not
    // suggest: a text file among the sources, say.
    QString group = project->fileGroup(index);
    if (group.isEmpty())
        group = project->groupForFile(oldName);
    const QString folder = groupFolder(project, group);
    const QString oldPath = folder + QLatin1Char('/') + oldName;
    const QString newPath = folder + QLatin1Char('/') + fileName;

    // A rename never takes a file out of its project's folder, through ".."
    // or a link: the project would drop it.
    const QString projectFolder = QFileInfo(project->directory()).canonicalFilePath();
    // Canonical paths have links and ".." resolved, and are empty for a folder that does not
    // exist, which refuses the rename too. The new file's folder is resolved, not the file,
    // because the file is not there yet.
    const QString newFolder = QFileInfo(QFileInfo(newPath).absolutePath()).canonicalFilePath();
    // The slash in the prefix matters: with the project folder "/w/app", the folder "/w/app2"
    // begins with the same letters but lies outside.
    if (projectFolder.isEmpty() || newFolder.isEmpty()
        || (newFolder != projectFolder && !newFolder.startsWith(projectFolder + QLatin1Char('/')))) {
        emit statusMessage(tr("Cannot rename %1 to %2: it would leave the project folder.").arg(oldName, fileName));
        return;
    }
    // Renaming never replaces a file: an existing target (other than the file
    // itself) refuses the rename before the file system is asked.
    const QFileInfo target(newPath);
    // A link whose target is gone does not exist for exists() but still takes up the name, hence
    // the second test. Its canonical path is empty, so it differs from that of the file being
    // renamed.
    if ((target.exists() || target.isSymLink())
        && target.canonicalFilePath() != QFileInfo(oldPath).canonicalFilePath()) {
        emit statusMessage(tr("Cannot rename %1 to %2: a file of that name already exists.").arg(oldName, fileName));
        return;
    }
    QFile file(oldPath);
    if (!file.rename(newPath)) {
        emit statusMessage(tr("Cannot rename %1 to %2: %3").arg(oldName, fileName, file.errorString()));
        return;
    }
    // An open tab of the file goes with it, so that its next save does not
    // bring the old name back; the main file stays the main file.
    fileEdit->followRename(oldPath, newPath);
    // Asked before the removal, after which index no longer stands for this file.
    const bool wasMain = project->mainFile() == index;
    // A project that cannot take the new name (its file cannot be written,
    // say) keeps the old one, and so does the file on disk.
    const auto undo = [&] {
        QFile::rename(newPath, oldPath);
        fileEdit->followRename(newPath, oldPath);
        emit statusMessage(tr("%1 was not renamed: the project did not take the new name.").arg(oldName));
    };
    // The removal deletes the tree item through on_project_fileRemovedPre, and the addition makes
    // a new one, perhaps under another index. From there on, added is the index to use.
    if (!project->fileRemove(index)) {
        undo();
        return;
    }
    int added = project->fileAdd(fileName, group);
    if (added < 0) {
        // The file gets its old name back on disk before the project is asked to list it under
        // that name again. added then stands for the restored entry, so the steps below serve both
        // outcomes.
        undo();
        added = project->fileAdd(oldName, group);
    }
    if (added < 0)
        return;
    if (wasMain)
        project->setMainFile(added);
    // The file renamed stays the tree's current item, for the next key.
    if (QTreeWidgetItem* item = projects.value(project).fileItems.value(added))
        treeWidget->setCurrentItem(item);
}

void ProjectManager::on_createProjectDialog_accepted(ProjectInterface* project, QString path)
{
    // Create-only, like a new project file: an existing project file is
    // never emptied.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    // The new file is empty; it is closed before the plug-in loads it. projectCreated follows the
    // call to projectOpen, so the path is already on record when listeners hear of the project.
    file.close();
    projectOpen(project, path);
    emit projectCreated(project, path);
}

// Each open project that lists the file is told of the save. Completions are then renewed in all
// open tabs of the last such project found, not only in the saved one, as a change in one file can
// affect what its neighbours offer.
void ProjectManager::on_fileEdit_fileSaved(QString path)
{
    ProjectInterface* found = nullptr;
    const QList<ProjectInterface*> open = projects.keys();
    for (ProjectInterface* project : open) {
        const int index = project->fileIndex(path);
        if (index >= 0) {
            project->notifyFileSaved(index);
            found = project;
        }
    }
    if (!found)
        return;
    // The empty group asks for the files of all groups at once.
    const QStringList paths = found->fileList(QString(), true);
    for (const QString& filePath : paths) {
        const int tab = fileEdit->indexOf(filePath);
        if (tab < 0)
            continue;
        QTextDocument* document = fileEdit->document(tab);
        if (document)
            fileEdit->codeEdit()->setDocumentCompletions(document, found->completions());
    }
}

void ProjectManager::on_skinLoader_loaded()
{
    const QString styleSheet = skinLoader->styleSheet();
    createFileDialog->setStyleSheet(styleSheet);
    createProjectDialog->setStyleSheet(styleSheet);

    // The names in the table begin with a slash, so the icon pack's name fits between this prefix
    // and them.
    const QString prefix = QStringLiteral(":/icons/") + skinLoader->iconPack();
    const QList<QPair<QAction*, QString>> icons = {
        {actProjectClose, QStringLiteral("/projectclose.png")}, {actRun, QStringLiteral("/run.png")},
        {actRunDebug, QStringLiteral("/rundebug.png")},         {actBuild, QStringLiteral("/build.png")},
        {actBuildDebug, QStringLiteral("/builddebug.png")},     {actFileNew, QStringLiteral("/projectfilenew.png")},
        {actFileAdd, QStringLiteral("/fileadd.png")},           {actFileRemove, QStringLiteral("/fileremove.png")},
        {actStop, QStringLiteral("/stop.png")},
    };
    for (const auto& icon : icons)
        icon.first->setIcon(QIcon(prefix + icon.second));

    // Issue items carry their colours as brushes of their own, which a new skin does not change
    // until they are coloured again.
    buildPanel->recolour();
}

// The kind of item clicked decides which actions are offered; an empty spot gets no menu. The
// actions are shared with the main menu and the tool bar, and the local menu does not own them.
void ProjectManager::on_treeWidgetItem_customContextMenuRequested(QPoint pos)
{
    QTreeWidgetItem* item = treeWidget->itemAt(pos);
    if (!item)
        return;
    QList<QAction*> actions;
    switch (item->type()) {
    case ProjectItem:
        actions = {actProjectClose, actBuild, actBuildDebug, actRun, actRunDebug, actFileNew, actFileAdd};
        break;
    case GroupItem:
        actions = {actFileNew, actFileAdd};
        break;
    case FileItem:
        actions = {actFileRemove, actFileRename, actFileSetMain};
        break;
    default:
        return;
    }
    QMenu menu(treeWidget);
    menu.addActions(actions);
    // A build chosen here builds the project clicked, whatever file is open.
    menuProject = currentProject();
    menu.exec(treeWidget->viewport()->mapToGlobal(pos));
    // exec() returns after the chosen action has run, so buildTarget saw the project while it was
    // set. Left set, it would override the file in view for later builds by shortcut.
    menuProject = nullptr;
}

void ProjectManager::on_issueWidget_itemClicked(QListWidgetItem* item)
{
    if (BuildPanel::isIssue(item))
        goToIssue(BuildPanel::issue(item));
}

// If the file cannot be opened, the focus and the cursor stay where they are.
void ProjectManager::goToIssue(const ProjectIssue& issue)
{
    if (!fileEdit->fileOpen(issue.file))
        return;
    // The keyboard goes to the editor, where the fix is typed.
    fileEdit->codeEdit()->setFocus(Qt::OtherFocusReason);
    QTextDocument* document = fileEdit->currentDocument();
    if (!document || issue.line < 0 || issue.line > document->blockCount())
        return;
    // Line 0 names no block: the cursor goes to the start, as for line 1.
    const QTextBlock block = document->findBlockByNumber(issue.line - 1);
    QTextCursor cursor(document);
    if (block.isValid())
        cursor.setPosition(block.position());
    fileEdit->codeEdit()->setTextCursor(cursor);
}

void ProjectManager::on_project_destroyed(QObject* object)
{
    // Only the address is used: the object is past its ProjectInterface part.
    for (auto it = projects.begin(); it != projects.end(); ++it) {
        if (static_cast<QObject*>(it.key()) == object) {
            // Deleting the root takes its group and file items with it, so the entry's other
            // pointers are dead from here on and the entry is erased before anything can use them.
            delete it.value().root;
            projectPaths.remove(it.key());
            projects.erase(it);
            return;
        }
    }
}

// Climbs from the current item, be it a file, a group or the project itself, to the project item.
// Null means that no item is current or that the item belongs to no open project.
ProjectInterface* ProjectManager::currentProject() const
{
    QTreeWidgetItem* item = treeWidget->currentItem();
    while (item && item->type() != ProjectItem)
        item = item->parent();
    if (!item)
        return nullptr;
    // The stored pointer is only compared: a project's items go with it.
    auto* project = static_cast<ProjectInterface*>(item->data(0, ItemDataRole).value<void*>());
    // Both the address and the root must match the entry, so an item that is not the project's
    // present tree does not pass for it.
    const auto found = projects.constFind(project);
    return found != projects.constEnd() && found->root == item ? project : nullptr;
}

// Gives -1 when no project is current, when the item is a project or a group, and when fileItems
// holds another item, or none, under the index. Callers therefore need to test only for a negative
// number.
int ProjectManager::currentFileIndex() const
{
    ProjectInterface* project = currentProject();
    if (!project)
        return -1;
    QTreeWidgetItem* item = treeWidget->currentItem();
    if (!item || item->type() != FileItem)
        return -1;
    const int index = item->data(0, ItemDataRole).toInt();
    return projects.value(project).fileItems.value(index) == item ? index : -1;
}

// A cancelled dialog gives a null string, which projectOpen takes as no choice.
QString ProjectManager::askProjectFile(const QString& filter)
{
    return QFileDialog::getOpenFileName(nullptr, tr("Open file..."), QString(), filter);
}

QStringList ProjectManager::askFilesToAdd()
{
    return QFileDialog::getOpenFileNames(nullptr, tr("Open file..."), QString(), tr("All files (*.*)"));
}

// Returns the group's folder and makes it if it is missing, so that a new file can be created
// there at once. For the directory "/p" and the group folder "src" that is "/p/src"; a group
// without a folder of its own uses "/p".
QString ProjectManager::groupFolder(ProjectInterface* project, const QString& group) const
{
    const QString folder = project->directory();
    const QString subfolder = project->groupDirectory(group);
    if (subfolder.isEmpty())
        return folder;
    const QDir projectFolder(folder);
    if (!projectFolder.exists(subfolder))
        projectFolder.mkdir(subfolder);
    return folder + QLatin1Char('/') + subfolder;
}

void ProjectManager::removeTree(ProjectInterface* project)
{
    // The entry leaves the map before its items are deleted, so a slot set off by the deletion
    // finds no project instead of one with dying items. For a project not in the map, take() gives
    // an entry with a null root, and the deletion does nothing.
    ProjectEntry entry = projects.take(project);
    // Deleting the root deletes every group and file item under it, also a
    // group item whose repeated name took it out of groupItems.
    delete entry.root;
}
