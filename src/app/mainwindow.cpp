#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

#include "ground/appfolders.h"
#include "ground/eventlog.h"
#include "ground/regularfile.h"
#include "ground/resourceinit.h"
#include "ground/settingloader.h"
#include "app/recoverydialog.h"
#include "app/settingwindow.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "editor/filetab.h"
#include "editor/finddialog.h"
#include "editor/gotodialog.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"
#include "highlight/templatechooser.h"
#include "ground/atomicwrite.h"
#include "quorvane_project/projectinterface.h"
#include "project/projectmanager.h"
#include "project/projectpluginloader.h"

namespace {

QString settingsFile()
{
    return AppFolders::current().filePath(AppFolders::Settings);
}

QString recentProjectsFile()
{
    return AppFolders::current().filePath(AppFolders::RecentProjects);
}

QString sessionFile()
{
    return AppFolders::current().filePath(AppFolders::Session);
}

// The line-end names the status bar shows.
QString lineEndName(const QString& lineEnd)
{
    if (lineEnd == QLatin1String("\r\n"))
        return QStringLiteral("CRLF");
    if (lineEnd == QLatin1String("\r"))
        return QStringLiteral("CR");
    return QStringLiteral("LF");
}

// The menu icon of a plug-in, looked up on disk beside the program; a null
// icon when the plug-in has none.
QIcon projectIcon(const QString& pluginName)
{
    const QString path = QStringLiteral("icons") + QStringLiteral("/projects/") + pluginName + QStringLiteral(".png");
    // Only a regular file: an image reader would block on a FIFO.
    return isRegularFile(path) ? QIcon(path) : QIcon();
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    initResources();
    ui->setupUi(this);

    // The order of these four fixes the order of their log lines.
    templateLoader = HighlightTemplateLoader::instance();
    pluginLoader = ProjectPluginLoader::instance();
    settingLoader = SettingLoader::instance();
    skinLoader = SkinLoader::instance();

    fileEdit = new FileEdit(nullptr);
    settingWindow = new SettingWindow(nullptr);

    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setTextVisible(false);
    ui->statusBar->addWidget(progressBar, 1);
    progressBar->hide();
    positionLabel = new QLabel;
    positionLabel->setObjectName(QStringLiteral("positionLabel"));
    templateLabel = new QLabel;
    templateLabel->setObjectName(QStringLiteral("templateLabel"));
    templateLabel->setToolTip(tr("Highlight template"));
    encodingLabel = new QLabel;
    encodingLabel->setObjectName(QStringLiteral("encodingLabel"));
    encodingLabel->setToolTip(tr("Encoding"));
    lineEndLabel = new QLabel;
    lineEndLabel->setObjectName(QStringLiteral("lineEndLabel"));
    lineEndLabel->setToolTip(tr("Line ends"));
    positionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {positionLabel, templateLabel, encodingLabel, lineEndLabel}) {
        label->setContentsMargins(6, 0, 6, 0);
        ui->statusBar->addPermanentWidget(label);
    }
    windowTextTimer = new QTimer(this);
    windowTextTimer->setSingleShot(true);
    windowTextTimer->setInterval(0);

    issueWidget = new QListWidget;
    issueWidget->setObjectName(QStringLiteral("issueWidget"));
    outputWidget = new QPlainTextEdit;
    outputWidget->setObjectName(QStringLiteral("outputWidget"));
    outputWidget->setReadOnly(true);
    buildIssuesButton = new QPushButton(tr("Issues"));
    buildIssuesButton->setObjectName(QStringLiteral("buildIssuesButton"));
    buildOutputButton = new QPushButton(tr("Output"));
    buildOutputButton->setObjectName(QStringLiteral("buildOutputButton"));
    buildButtonBar = new QWidget;
    buildButtonBar->setObjectName(QStringLiteral("buildButtonBar"));
    buildButtonBar->setContentsMargins(0, 0, 0, 0);
    buildButtonBar->setFixedHeight(24);
    auto* buttonLayout = new QHBoxLayout(buildButtonBar);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(buildIssuesButton);
    buttonLayout->addWidget(buildOutputButton);

    buildSplitter = new QSplitter(Qt::Vertical);
    buildSplitter->setObjectName(QStringLiteral("buildSplitter"));
    buildSplitter->setLineWidth(0);
    buildSplitter->setContentsMargins(8, 8, 8, 8);
    buildSplitter->setChildrenCollapsible(false);
    buildSplitter->addWidget(ui->editorArea);
    buildSplitter->addWidget(issueWidget);
    buildSplitter->addWidget(outputWidget);
    buildSplitter->addWidget(buildButtonBar);
    buildSplitter->setStretchFactor(0, 1);
    buildSplitter->setStretchFactor(1, 0);
    buildSplitter->setStretchFactor(2, 0);
    buildSplitter->setStretchFactor(3, 0);
    buildSplitter->setSizes({512, 128, 128, 24});
    ui->editorAreaLayout->addWidget(fileEdit);

    mainSplitter = new QSplitter(Qt::Horizontal);
    mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
    mainSplitter->setLineWidth(0);
    mainSplitter->setContentsMargins(0, 0, 0, 0);
    mainSplitter->addWidget(ui->treeWidget);
    mainSplitter->addWidget(buildSplitter);
    mainSplitter->setStretchFactor(0, 0);
    mainSplitter->setStretchFactor(1, 1);
    mainSplitter->setSizes({192, 512});
    ui->centralLayout->addWidget(mainSplitter);
    ui->treeWidget->sortByColumn(0, Qt::AscendingOrder);

    projectManager = new ProjectManager(ui->treeWidget, fileEdit, this);
    // The window made every project it opened, so it frees each once closed.
    connect(projectManager, &ProjectManager::projectClosed, this,
            [](ProjectInterface* project) { project->deleteLater(); });
    projectToolBar = new QToolBar;
    projectToolBar->setObjectName(QStringLiteral("projectToolBar"));
    projectToolBar->setIconSize(QSize(24, 24));
    projectManager->setProgressBar(progressBar);
    projectManager->setIssueWidget(issueWidget);
    projectManager->setOutputWidget(outputWidget);
    projectManager->setProjectMenu(ui->menuProject);
    projectManager->setProjectToolBar(projectToolBar);

    ui->toolBar->setIconSize(QSize(24, 24));
    ui->toolBar->addAction(ui->actFileNew);
    ui->toolBar->addAction(ui->actFileOpen);
    ui->toolBar->addAction(ui->actFileSave);
    ui->toolBar->addAction(ui->actFileClose);
    ui->toolBar->addSeparator();
    ui->toolBar->addAction(ui->actUndo);
    ui->toolBar->addAction(ui->actRedo);
    ui->toolBar->addSeparator();
    ui->toolBar->addWidget(projectToolBar);

    CodeEdit* codeEdit = fileEdit->codeEdit();
    findDialog = new FindDialog(codeEdit);
    goToDialog = new GoToDialog(codeEdit);
    // The dialogs are windows of the main window: they stay above it, close
    // with it, and never keep the program running once it is closed.
    findDialog->setParent(this, Qt::Tool);
    goToDialog->setParent(this, Qt::Tool);
    settingWindow->setParent(this, settingWindow->windowFlags() | Qt::Dialog);

    // The edit actions take the platform's keys, the same the editor answers.
    ui->actUndo->setShortcuts(QKeySequence::Undo);
    // Ctrl+Y redoes as well, as on the program's other platforms, where
    // this platform's keys for redo lack it.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    ui->actRedo->setShortcuts(redoKeys);
    ui->actCut->setShortcuts(QKeySequence::Cut);
    ui->actCopy->setShortcuts(QKeySequence::Copy);
    ui->actPaste->setShortcuts(QKeySequence::Paste);
    ui->actSelectAll->setShortcuts(QKeySequence::SelectAll);
    // Their keys reach the editor only while it has the keyboard: pressed in
    // the project tree they would change a file the user is not working on,
    // and in the output pane copy the editor's text instead of the output's.
    // The menu entries still act on the editor.
    for (QAction* action : {ui->actUndo, ui->actRedo, ui->actCut, ui->actCopy, ui->actPaste, ui->actSelectAll}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        codeEdit->addAction(action);
    }

    connect(ui->actFileNew, SIGNAL(triggered()), fileEdit, SLOT(fileNew()));
    connect(ui->actFileSave, SIGNAL(triggered()), fileEdit, SLOT(fileSave()));
    connect(ui->actFileSaveAs, SIGNAL(triggered()), fileEdit, SLOT(fileSaveAs()));
    connect(ui->actFileClose, SIGNAL(triggered()), fileEdit, SLOT(fileClose()));
    connect(ui->actFileCloseAll, SIGNAL(triggered()), fileEdit, SLOT(fileCloseAll()));
    fileEdit->setUpFormatMenus(ui->menuFileReopenEncoding, ui->menuFileSaveEncoding, ui->menuFileLineEnd);
    connect(ui->actProjectClose, SIGNAL(triggered()), projectManager, SLOT(projectClose()));
    connect(ui->actUndo, SIGNAL(triggered()), codeEdit, SLOT(undo()));
    connect(ui->actRedo, SIGNAL(triggered()), codeEdit, SLOT(redo()));
    connect(ui->actCut, SIGNAL(triggered()), codeEdit, SLOT(cut()));
    connect(ui->actCopy, SIGNAL(triggered()), codeEdit, SLOT(copy()));
    connect(ui->actPaste, SIGNAL(triggered()), codeEdit, SLOT(paste()));
    connect(ui->actSelectAll, SIGNAL(triggered()), codeEdit, SLOT(selectAll()));
    // The edit actions are on while there is something for them to act on.
    const auto updateEditActions = [this, codeEdit] {
        const bool shown = fileEdit->count() > 0 && codeEdit->document();
        ui->actUndo->setEnabled(shown && codeEdit->document()->isUndoAvailable());
        ui->actRedo->setEnabled(shown && codeEdit->document()->isRedoAvailable());
        const bool selected = shown && codeEdit->textCursor().hasSelection();
        ui->actCut->setEnabled(selected);
        ui->actCopy->setEnabled(selected);
        ui->actPaste->setEnabled(shown);
        ui->actSelectAll->setEnabled(shown);
    };
    connect(codeEdit, &QPlainTextEdit::undoAvailable, this, updateEditActions);
    connect(codeEdit, &QPlainTextEdit::redoAvailable, this, updateEditActions);
    connect(codeEdit, &QPlainTextEdit::copyAvailable, this, updateEditActions);
    connect(codeEdit, &CodeEdit::documentChanged, this, updateEditActions);
    connect(fileEdit, QOverload<int>::of(&FileEdit::fileOpened), this, updateEditActions);
    connect(fileEdit, QOverload<int>::of(&FileEdit::fileClosed), this, updateEditActions);
    updateEditActions();
    connect(ui->actFind, SIGNAL(triggered()), findDialog, SLOT(show()));
    connect(ui->actFindNext, SIGNAL(triggered()), findDialog, SLOT(find()));
    connect(ui->actGoTo, SIGNAL(triggered()), goToDialog, SLOT(show()));
    connect(ui->actOptions, SIGNAL(triggered()), settingWindow, SLOT(show()));
    connect(ui->actQuit, SIGNAL(triggered()), this, SLOT(close()));
    connect(new QShortcut(QKeySequence(Qt::Key_F6), this), SIGNAL(activated()), this, SLOT(focusNextPane()));
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this), SIGNAL(activated()), this,
            SLOT(focusPreviousPane()));
    connect(skinLoader, SIGNAL(loaded()), this, SLOT(applySkin()));
    connect(buildIssuesButton, SIGNAL(clicked()), this, SLOT(toggleBuildIssues()));
    connect(buildOutputButton, SIGNAL(clicked()), this, SLOT(toggleBuildOutput()));

    // Every way of opening a file ends in fileOpened(); the keyboard goes to
    // the text, as it does after a new file.
    connect(fileEdit, SIGNAL(fileOpened(int)), this, SLOT(focusEditor()));
    connect(ui->actFileNew, SIGNAL(triggered()), this, SLOT(focusEditor()));
    connect(codeEdit, SIGNAL(cursorPositionChanged()), this, SLOT(updatePosition()));
    connect(windowTextTimer, SIGNAL(timeout()), this, SLOT(updateWindowTexts()));
    connect(codeEdit, SIGNAL(documentChanged(QTextDocument*)), this, SLOT(scheduleWindowTexts()));
    connect(codeEdit, SIGNAL(modificationChanged(bool)), this, SLOT(scheduleWindowTexts()));
    connect(fileEdit, SIGNAL(fileOpened(int)), this, SLOT(scheduleWindowTexts()));
    connect(fileEdit, SIGNAL(fileSaved(int)), this, SLOT(scheduleWindowTexts()));
    connect(fileEdit, SIGNAL(fileClosed(int)), this, SLOT(scheduleWindowTexts()));
    connect(fileEdit, SIGNAL(fileFormatChanged(int)), this, SLOT(scheduleWindowTexts()));
    connect(fileEdit, SIGNAL(fileRenamed(int)), this, SLOT(scheduleWindowTexts()));
    // Projects come and go with their rows in the tree, whichever way they
    // are opened or closed; the title names the current file's project.
    connect(ui->treeWidget->model(), SIGNAL(rowsInserted(QModelIndex, int, int)), this, SLOT(scheduleWindowTexts()));
    connect(ui->treeWidget->model(), SIGNAL(rowsRemoved(QModelIndex, int, int)), this, SLOT(scheduleWindowTexts()));
    connect(projectManager, SIGNAL(statusMessage(QString)), ui->statusBar, SLOT(showMessage(QString)));
    connect(fileEdit, SIGNAL(openFailed(QString, QString)), this, SLOT(reportOpenFailure(QString, QString)));
    connect(projectManager, SIGNAL(projectCreated(ProjectInterface*, QString)), this,
            SLOT(addCreatedProject(ProjectInterface*, QString)));

    loadHighlightTemplateList();
    loadProjectPluginList();
    loadRecentProjectList();

    restoreWindowGeometry();
    skinLoader->loadSkin(settingLoader->skin());

    issueWidget->hide();
    outputWidget->hide();
    setAcceptDrops(true);
    updateWindowTexts();

    // Unsaved work is copied into the recovery folder; what a program that
    // did not close left there is offered once the window shows.
    recoveryStore = new RecoveryStore(AppFolders::current().recoveryFolder(), this);
    fileEdit->setRecoveryStore(recoveryStore);
    // Without its folder the store keeps nothing: the user is told, once,
    // that unsaved work is not kept safe in this run.
    if (!recoveryStore->isActive()) {
        statusBar()->showMessage(tr("Unsaved work is not kept safe in this run: the folder %1 cannot be written.")
                                     .arg(QDir::toNativeSeparators(recoveryStore->rootPath())));
    }
    QTimer::singleShot(0, this, [this] { RecoveryDialog::offer(recoveryStore, fileEdit, this); });
}

MainWindow::~MainWindow()
{
    const QList<ProjectInterface*> openProjects = projectManager->openProjects();
    delete fileEdit;
    delete projectManager;
    qDeleteAll(openProjects);
    delete findDialog;
    delete goToDialog;
    delete settingWindow;
    delete buildIssuesButton;
    delete buildOutputButton;
    delete issueWidget;
    delete buildSplitter;
    delete progressBar;
    delete mainSplitter;
    delete projectToolBar;
    delete ui;
    writeLog(QStringLiteral("Main window closed."));
}

void MainWindow::restoreWindowGeometry()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int screenWidth = screen.width();
    const int screenHeight = screen.height();

    int width = settingLoader->windowWidth();
    if (width > screenWidth || width <= 0)
        width = this->width();
    int height = settingLoader->windowHeight();
    if (height > screenHeight || height <= 0)
        height = this->height();

    setGeometry((screenWidth - width) / 2, (screenHeight - height) / 2, width, height);
    if (settingLoader->windowIsMaximized())
        showMaximized();
}

void MainWindow::saveWindowGeometry()
{
    QByteArray content;
    if (!readRegularFile(settingsFile(), content) || content.isEmpty())
        return;

    // A file that does not hold a JSON object is the user's to mend: writing
    // the window keys alone over it would throw its content away.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;

    QJsonObject object = document.object();
    object.insert(QStringLiteral("WindowWidth"), geometry().width());
    object.insert(QStringLiteral("WindowHeight"), geometry().height());
    object.insert(QStringLiteral("WindowIsMaximized"), isMaximized());
    writeFileAtomically(settingsFile(), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void MainWindow::applySkin()
{
    // Set on the application, the style sheet reaches every window: the
    // dialogs, message boxes, file dialogs and the completion list too. The
    // same sheet again changes nothing; another one gives every widget back
    // the font it had when the first was applied, which the output pane,
    // given the editor's font for a build, does not keep.
    const QString styleSheet = skinLoader->styleSheet();
    if (qApp->styleSheet() != styleSheet) {
        const QFont outputFont = outputWidget->font();
        qApp->setStyleSheet(styleSheet);
        outputWidget->setFont(outputFont);
    }

    const QString iconPath = QStringLiteral(":/icons/") + skinLoader->iconPack();
    const QList<QPair<QAction*, const char*>> icons = {
        {ui->actFileNew, "/filenew.png"},         {ui->actFileOpen, "/fileopen.png"},
        {ui->actFileSave, "/save.png"},           {ui->actFileSaveAs, "/saveas.png"},
        {ui->actFileClose, "/close.png"},         {ui->actFileCloseAll, "/closeall.png"},
        {ui->actProjectClose, "/projectclose.png"}, {ui->actCopy, "/copy.png"},
        {ui->actUndo, "/undo.png"},               {ui->actRedo, "/redo.png"},
        {ui->actFind, "/search.png"},             {ui->actOptions, "/options.png"},
        {ui->actAbout, "/about.png"},
    };
    for (const auto& icon : icons)
        icon.first->setIcon(QIcon(iconPath + QLatin1String(icon.second)));
}

void MainWindow::toggleBuildOutput()
{
    issueWidget->hide();
    outputWidget->setVisible(outputWidget->isHidden());
}

void MainWindow::toggleBuildIssues()
{
    outputWidget->hide();
    issueWidget->setVisible(issueWidget->isHidden());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The session is taken while the tabs are still there.
    saveSession();
    // A cancelled question about a modified tab, or a modified tab whose save
    // was asked for but did not happen, keeps the window open, so the user's
    // changes are never dropped by a close.
    if (!fileEdit->fileCloseAll()) {
        event->ignore();
        return;
    }
    findDialog->hide();
    goToDialog->hide();
    saveWindowGeometry();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl& url : event->mimeData()->urls())
        openPath(url.toLocalFile());
}

QString MainWindow::projectPluginFor(const QString& path) const
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? path : path.mid(dot + 1);
    for (const QString& name : pluginLoader->pluginNames()) {
        ProjectInterface* plugin = pluginLoader->plugin(name);
        if (plugin && plugin->projectExtension() == extension)
            return name;
    }
    return QString();
}

void MainWindow::openPath(QString path)
{
    if (path.isEmpty())
        return;
    const QString name = projectPluginFor(path);
    if (name.isEmpty()) {
        fileEdit->fileOpen(path);
        return;
    }
    ProjectInterface* project = pluginLoader->createProject(name);
    if (!project)
        return;
    projectManager->projectOpen(project, path);
    addRecentProject(path, name);
    saveRecentProjectList();
}

void MainWindow::openLocations(const QList<FileLocation>& locations)
{
    QStringList missing;
    for (const FileLocation& location : locations) {
        const QFileInfo info(location.path);
        if (!info.exists()) {
            missing << QDir::toNativeSeparators(location.path);
            continue;
        }
        openPath(location.path);
        const int index = tabOf(location.path);
        if (location.line <= 0 || index < 0 || index != fileEdit->currentIndex())
            continue;
        CodeEdit* codeEdit = fileEdit->codeEdit();
        QTextDocument* document = fileEdit->currentDocument();
        if (!document || document != codeEdit->document())
            continue;
        // A line past the end means the last line, a column past the end of
        // its line the line's end.
        QTextCursor cursor(document);
        cursor.setPosition(CodeEdit::positionAt(document, location.line - 1, qMax(0, location.column - 1)));
        codeEdit->setTextCursor(cursor);
        codeEdit->centerCursor();
    }
    if (missing.size() == 1)
        reportOpenFailure(missing.first(), tr("it does not exist"));
    else if (!missing.isEmpty())
        statusBar()->showMessage(tr("Not opened, not there: %1").arg(missing.join(QStringLiteral(", "))), 30000);
}

void MainWindow::bringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

QString MainWindow::openFileFilter() const
{
    // "*" and not "*.*": most scripts and many other files have no extension.
    QString filter = tr("All files (*)");
    for (const QString& name : pluginLoader->pluginNames()) {
        if (ProjectInterface* plugin = pluginLoader->plugin(name))
            filter += QStringLiteral(";;") + name + QStringLiteral(" (*.") + plugin->projectExtension()
                + QLatin1Char(')');
    }
    return filter;
}

void MainWindow::on_actFileOpen_triggered()
{
    openPath(QFileDialog::getOpenFileName(this, tr("Open file..."), QString(), openFileFilter()));
}

void MainWindow::loadProjectPluginList()
{
    for (const QString& name : pluginLoader->pluginNames())
        addProjectPlugin(name);
    writeLog(QStringLiteral("Project plugin list loaded."));
}

void MainWindow::addProjectPlugin(QString name)
{
    const QIcon icon = projectIcon(name);

    auto* newAction = new QAction(icon, name, this);
    ui->menuProjectNew->addAction(newAction);
    connect(newAction, SIGNAL(triggered()), this, SLOT(newProject()));

    ProjectInterface* plugin = pluginLoader->plugin(name);
    if (plugin && plugin->canCompileFile()) {
        auto* compileAction = new QAction(icon, name, this);
        ui->menuFileCompile->addAction(compileAction);
        connect(compileAction, SIGNAL(triggered()), this, SLOT(compileFile()));
    }
}

void MainWindow::newProject()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    if (ProjectInterface* project = pluginLoader->createProject(action->text())) {
        newProjectPlugins.insert(project, action->text());
        projectManager->projectNew(project);
    }
}

void MainWindow::compileFile()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    ProjectInterface* plugin = pluginLoader->plugin(action->text());
    const QString path = fileEdit->filePath(fileEdit->currentIndex());
    if (path.isEmpty()) {
        ui->statusBar->showMessage(tr("Nothing compiled: save the file first."));
        return;
    }
    projectManager->projectCompile(plugin, path);
}

void MainWindow::addCreatedProject(ProjectInterface* project, QString path)
{
    const QString name = newProjectPlugins.value(project);
    if (name.isEmpty())
        return;
    addRecentProject(path, name);
    saveRecentProjectList();
}

void MainWindow::loadRecentProjectList()
{
    RecentProjectList stored;
    if (!stored.read(recentProjectsFile()))
        return;
    // The menu lists them by path; the file keeps the order they were opened in.
    QList<RecentProjectList::Entry> byPath = stored.entries();
    std::sort(byPath.begin(), byPath.end(),
              [](const RecentProjectList::Entry& a, const RecentProjectList::Entry& b) { return a.path < b.path; });
    for (const RecentProjectList::Entry& entry : qAsConst(byPath))
        addRecentProject(entry.path, entry.pluginName);
    recentList = stored;
    writeLog(QStringLiteral("Recent project list loaded."));
}

void MainWindow::addRecentProject(QString path, QString name)
{
    if (path.isEmpty() || name.isEmpty())
        return;
    const QIcon icon = projectIcon(name);
    recentProjects.insert(path, name);
    recentList.add(path, name);

    auto* action = new QAction(icon, path, this);
    action->setToolTip(path);
    connect(action, SIGNAL(triggered()), this, SLOT(openRecentProject()));
    ui->menuProjectRecent->addAction(action);
}

void MainWindow::saveRecentProjectList()
{
    if (recentProjects.isEmpty())
        return;
    // Another copy of the program may have written the file since it was
    // read here: the project opened just now goes on top of what the file
    // holds, so that neither copy drops the projects the other opened.
    RecentProjectList stored;
    if (!recentList.entries().isEmpty() && stored.read(recentProjectsFile())) {
        const RecentProjectList::Entry latest = recentList.entries().first();
        stored.add(latest.path, latest.pluginName);
        recentList = stored;
    }
    // Only the ten projects opened last go to the file; the menu keeps all.
    recentList.write(recentProjectsFile());
}

void MainWindow::openRecentProject()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->text();
    if (ProjectInterface* project = pluginLoader->createProject(recentProjects.value(path)))
        projectManager->projectOpen(project, path);
}

void MainWindow::openProjectOfPlugin()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = projectManager->projectOpen(pluginLoader->createProject(action->text()));
    if (path.isEmpty())
        return;
    addRecentProject(path, action->text());
    saveRecentProjectList();
}

void MainWindow::loadHighlightTemplateList()
{
    addHighlightTemplate(QStringLiteral("None"));
    for (const QString& name : templateLoader->templateNames())
        addHighlightTemplate(name);
    writeLog(QStringLiteral("Highligh templates loaded."));
}

void MainWindow::addHighlightTemplate(QString name)
{
    auto* action = new QAction(name, this);
    ui->menuSet_Highlighter->addAction(action);
    connect(action, SIGNAL(triggered()), this, SLOT(setHighlightTemplate()));
}

void MainWindow::setHighlightTemplate()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    QString name = action->text();
    if (name == QLatin1String("None"))
        name = QLatin1String("");
    CodeEdit* codeEdit = fileEdit->codeEdit();
    codeEdit->setDocumentHighlightTemplate(codeEdit->document(), name);
    // The choice is kept for the file and comes back when it is opened again.
    if (const FileTab* tab = fileEdit->tab(fileEdit->currentIndex()); tab && tab->document == codeEdit->document())
        TemplateChooser::instance()->setChoice(tab->file->path(), name);
    scheduleWindowTexts();
}

void MainWindow::on_actAbout_triggered()
{
    // A window of the main window, centred on it; it closes with it.
    auto* about = new QLabel(this, Qt::Dialog);
    about->setObjectName(QStringLiteral("aboutLabel"));
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setText(tr("Hello,\nIt's just a test Quorvane version.\n\n") + QString(32, QLatin1Char('-'))
                   + QLatin1Char('\n') + tr("Copyright (c) 2026 the Quorvane developers"));
    about->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    about->setFixedSize(320, 160);
    about->setStyleSheet(skinLoader->styleSheet());
    about->show();
    // Moved once shown, when its frame is known: the frame is what is centred.
    QRect frame = about->frameGeometry();
    frame.moveCenter(frameGeometry().center());
    about->move(frame.topLeft());
}

void MainWindow::reportOpenFailure(QString path, QString reason)
{
    statusBar()->showMessage(tr("Cannot open %1: %2.").arg(QDir::toNativeSeparators(path), reason), 30000);
}

void MainWindow::focusNextPane()
{
    focusPane(1);
}

void MainWindow::focusPreviousPane()
{
    focusPane(-1);
}

void MainWindow::focusPane(int step)
{
    // Only within this window, not from a tool window over it.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() != this)
        return;
    QList<QWidget*> panes;
    for (QWidget* pane : {static_cast<QWidget*>(fileEdit->codeEdit()), static_cast<QWidget*>(ui->treeWidget),
                          static_cast<QWidget*>(issueWidget), static_cast<QWidget*>(outputWidget)}) {
        if (pane->isVisible())
            panes << pane;
    }
    if (panes.isEmpty())
        return;
    int current = -1;
    for (int i = 0; i < panes.size(); ++i) {
        if (panes.at(i)->hasFocus() || panes.at(i)->isAncestorOf(QApplication::focusWidget()))
            current = i;
    }
    // From anywhere else, F6 goes to the first pane and Shift+F6 to the last.
    const int next = current < 0 ? (step > 0 ? 0 : panes.size() - 1)
                                 : (current + step + panes.size()) % panes.size();
    panes.at(next)->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::focusEditor()
{
    CodeEdit* codeEdit = fileEdit->codeEdit();
    if (!fileEdit->isHidden())
        codeEdit->setFocus(Qt::OtherFocusReason);
}

void MainWindow::updatePosition()
{
    const QTextCursor cursor = fileEdit->codeEdit()->textCursor();
    const QString text = tr("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1);
    // The label keeps one size while the cursor moves: room for every line
    // number of the document and four-digit columns, more only when the text
    // needs it. A label whose size can change makes the status bar lay out
    // and repaint all its widgets on each move.
    const QFontMetrics metrics = positionLabel->fontMetrics();
    const QMargins margins = positionLabel->contentsMargins();
    const int lines = cursor.document() ? cursor.document()->blockCount() : 1;
    const QString room = tr("Ln %1, Col %2").arg(QString(QString::number(lines).size(), QLatin1Char('0')),
                                                 QStringLiteral("0000"));
    const auto textWidth = [&metrics](const QString& shown) {
        return qMax(metrics.horizontalAdvance(shown), metrics.boundingRect(shown).width());
    };
    if (room != positionRoomText || positionLabel->font() != positionRoomFont) {
        positionRoomText = room;
        positionRoomFont = positionLabel->font();
        positionRoomWidth = textWidth(room);
    }
    // A text no longer than the room's has no more digits in either number.
    const int needed = text.size() > room.size() ? qMax(positionRoomWidth, textWidth(text)) : positionRoomWidth;
    const int width = needed + margins.left() + margins.right();
    const int height = metrics.height() + margins.top() + margins.bottom();
    if (positionLabel->minimumWidth() < width || positionLabel->maximumWidth() > width
        || positionLabel->minimumHeight() != height || positionLabel->maximumHeight() != height)
        positionLabel->setFixedSize(width, height);
    positionLabel->setText(text);
}

void MainWindow::scheduleWindowTexts()
{
    // Many signals of one step (opening a project file, say) come in a row;
    // the texts are made once, when the step is done and the template is set.
    windowTextTimer->start();
}

QString MainWindow::projectNameOf(const QString& path) const
{
    if (path.isEmpty())
        return QString();
    for (ProjectInterface* project : projectManager->openProjects()) {
        if (project->fileIndex(path) >= 0)
            return project->name();
    }
    return QString();
}

void MainWindow::updateWindowTexts()
{
    const QString application = QStringLiteral("Quorvane");
    const FileTab* tab = fileEdit->tab(fileEdit->currentIndex());
    const bool shown = tab && tab->document;
    for (QLabel* label : {positionLabel, templateLabel, encodingLabel, lineEndLabel})
        label->setVisible(shown);
    if (!shown) {
        setWindowTitle(application);
        return;
    }

    const QString separator = QStringLiteral(" \u2014 ");
    QString title = tab->title;
    if (tab->document->isModified())
        title += QLatin1Char('*');
    const QString project = projectNameOf(tab->file->path());
    if (!project.isEmpty())
        title += separator + project;
    setWindowTitle(title + separator + application);

    updatePosition();
    const QString name = fileEdit->codeEdit()->documentHighlightTemplate(tab->document);
    templateLabel->setText(name.isEmpty() ? tr("None") : name);
    encodingLabel->setText(QString::fromLatin1(tab->file->encoding())
                           + (tab->file->byteOrderMark() ? tr(" BOM") : QString()));
    lineEndLabel->setText(lineEndName(tab->file->lineEnd()));
}

void MainWindow::saveSession()
{
    if (!savesSession)
        return;
    QJsonArray files;
    CodeEdit* codeEdit = fileEdit->codeEdit();
    QString current;
    for (int i = 0; i < fileEdit->count(); ++i) {
        const FileTab* tab = fileEdit->tab(i);
        if (!tab || tab->file->path().isEmpty())
            continue;
        const QString path = QFileInfo(tab->file->path()).absoluteFilePath();
        QJsonObject file;
        file.insert(QStringLiteral("Path"), path);
        file.insert(QStringLiteral("Line"), codeEdit->documentCursorLine(tab->document));
        files.append(file);
        if (i == fileEdit->currentIndex())
            current = path;
    }
    // A project open twice comes back once.
    QJsonArray projects;
    for (ProjectInterface* project : projectManager->openProjects()) {
        const QString path = projectManager->projectPath(project);
        if (!path.isEmpty() && !projects.contains(QFileInfo(path).absoluteFilePath()))
            projects.append(QFileInfo(path).absoluteFilePath());
    }
    QJsonObject session;
    session.insert(QStringLiteral("Projects"), projects);
    session.insert(QStringLiteral("Files"), files);
    session.insert(QStringLiteral("Current"), current);
    writeFileAtomically(sessionFile(), QJsonDocument(session).toJson(QJsonDocument::Indented));
}

void MainWindow::restoreSession()
{
    QByteArray content;
    if (!readRegularFile(sessionFile(), content))
        return;
    const QJsonObject session = QJsonDocument::fromJson(content).object();

    const auto openDocuments = [this] {
        QSet<const QTextDocument*> documents;
        for (int i = 0; i < fileEdit->count(); ++i)
            documents << fileEdit->document(i);
        return documents;
    };
    // Tabs already open (recovered work) are left as they are.
    const QSet<const QTextDocument*> openBefore = openDocuments();

    QStringList missing;
    QStringList projectPaths;
    for (const QJsonValue& value : session.value(QStringLiteral("Projects")).toArray()) {
        const QString path = value.toString();
        if (path.isEmpty() || projectPaths.contains(path))
            continue;
        projectPaths << path;
        if (!QFileInfo(path).isFile()) {
            missing << QFileInfo(path).fileName();
            continue;
        }
        const QString name = projectPluginFor(path);
        if (ProjectInterface* project = name.isEmpty() ? nullptr : pluginLoader->createProject(name))
            projectManager->projectOpen(project, path);
    }

    // Opening a project opens its main file.
    const QSet<const QTextDocument*> openedByProjects = openDocuments() - openBefore;

    CodeEdit* codeEdit = fileEdit->codeEdit();
    QStringList restored;
    for (const QJsonValue& value : session.value(QStringLiteral("Files")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("Path")).toString();
        if (path.isEmpty())
            continue;
        if (!QFileInfo(path).isFile()) {
            missing << QFileInfo(path).fileName();
            continue;
        }
        // A file of an open project opens as one, with the project's template.
        bool opened = false;
        for (ProjectInterface* project : projectManager->openProjects()) {
            const int index = project->fileIndex(path);
            if (index >= 0) {
                projectManager->projectFileOpen(project, index);
                const int tab = tabOf(path);
                opened = tab >= 0 && tab == fileEdit->currentIndex();
                break;
            }
        }
        if (!opened && !fileEdit->fileOpen(path))
            continue;
        restored << path;
        QTextDocument* document = fileEdit->currentDocument();
        const int line = entry.value(QStringLiteral("Line")).toInt();
        if (document && document == codeEdit->document() && line > 0 && line < document->blockCount()) {
            codeEdit->setTextCursor(QTextCursor(document->findBlockByNumber(line)));
            codeEdit->centerCursor();
        }
    }

    // A project's main file whose tab was closed before the session ended
    // does not come back open, and the tabs come back in their order.
    QStringList restoredFiles;
    for (const QString& path : qAsConst(restored))
        restoredFiles << QFileInfo(path).canonicalFilePath();
    for (int i = fileEdit->count() - 1; i >= 0; --i) {
        const QTextDocument* document = fileEdit->document(i);
        if (document && openedByProjects.contains(document) && !document->isModified()
            && !restoredFiles.contains(QFileInfo(fileEdit->filePath(i)).canonicalFilePath()))
            fileEdit->fileClose(i);
    }
    for (int target = 0; target < restored.size() && target < fileEdit->count(); ++target) {
        const int from = tabOf(restored.at(target));
        if (from > target)
            fileEdit->moveTab(from, target);
    }

    const int current = tabOf(session.value(QStringLiteral("Current")).toString());
    if (current >= 0)
        fileEdit->fileOpen(fileEdit->filePath(current));
    if (!missing.isEmpty())
        statusBar()->showMessage(
            tr("Not reopened, no longer there: %1").arg(missing.join(QStringLiteral(", "))), 30000);
}

int MainWindow::tabOf(const QString& path) const
{
    if (path.isEmpty())
        return -1;
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (int i = 0; i < fileEdit->count(); ++i) {
        if (QFileInfo(fileEdit->filePath(i)).canonicalFilePath() == wanted)
            return i;
    }
    return -1;
}
