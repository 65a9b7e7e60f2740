#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

#include "ground/eventlog.h"
#include "ground/regularfile.h"
#include "ground/resourceinit.h"
#include "ground/settingloader.h"
#include "app/settingwindow.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "editor/finddialog.h"
#include "editor/gotodialog.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"
#include "ground/atomicwrite.h"
#include "quorvane_project/projectinterface.h"
#include "project/projectmanager.h"
#include "project/projectpluginloader.h"

namespace {

const char* const settingsFile = "configs/config.json";
const char* const recentProjectsFile = "configs/recentprojects.json";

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

    connect(ui->actFileNew, SIGNAL(triggered()), fileEdit, SLOT(fileNew()));
    connect(ui->actFileSave, SIGNAL(triggered()), fileEdit, SLOT(fileSave()));
    connect(ui->actFileSaveAs, SIGNAL(triggered()), fileEdit, SLOT(fileSaveAs()));
    connect(ui->actFileClose, SIGNAL(triggered()), fileEdit, SLOT(fileClose()));
    connect(ui->actFileCloseAll, SIGNAL(triggered()), fileEdit, SLOT(fileCloseAll()));
    connect(ui->actProjectClose, SIGNAL(triggered()), projectManager, SLOT(projectClose()));
    connect(ui->actUndo, SIGNAL(triggered()), codeEdit, SLOT(undo()));
    connect(ui->actRedo, SIGNAL(triggered()), codeEdit, SLOT(redo()));
    connect(ui->actCut, SIGNAL(triggered()), codeEdit, SLOT(cut()));
    connect(ui->actCopy, SIGNAL(triggered()), codeEdit, SLOT(copy()));
    connect(ui->actPaste, SIGNAL(triggered()), codeEdit, SLOT(paste()));
    connect(ui->actSelectAll, SIGNAL(triggered()), codeEdit, SLOT(selectAll()));
    connect(ui->actFind, SIGNAL(triggered()), findDialog, SLOT(show()));
    connect(ui->actFindNext, SIGNAL(triggered()), findDialog, SLOT(find()));
    connect(ui->actGoTo, SIGNAL(triggered()), goToDialog, SLOT(show()));
    connect(ui->actOptions, SIGNAL(triggered()), settingWindow, SLOT(show()));
    connect(skinLoader, SIGNAL(loaded()), this, SLOT(on_skinLoader_loaded()));
    connect(buildIssuesButton, SIGNAL(clicked()), this, SLOT(on_buildIssuesButton_clicked()));
    connect(buildOutputButton, SIGNAL(clicked()), this, SLOT(on_buildOutputButton_clicked()));

    loadHighlightTemplateList();
    loadProjectPluginList();
    loadRecentProjectList();

    restoreWindowGeometry();
    skinLoader->loadSkin(settingLoader->skin());

    issueWidget->hide();
    outputWidget->hide();
    setAcceptDrops(true);
}

MainWindow::~MainWindow()
{
    delete fileEdit;
    delete projectManager;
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
    if (!readRegularFile(QLatin1String(settingsFile), content) || content.isEmpty())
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
    writeFileAtomically(QLatin1String(settingsFile), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void MainWindow::on_skinLoader_loaded()
{
    const QString styleSheet = skinLoader->styleSheet();
    setStyleSheet(styleSheet);
    settingWindow->setStyleSheet(styleSheet);
    findDialog->setStyleSheet(styleSheet);
    goToDialog->setStyleSheet(styleSheet);

    const QString iconPath = QStringLiteral(":/icons/") + skinLoader->iconPack();
    const QList<QPair<QAction*, const char*>> icons = {
        {ui->actFileNew, "/filenew.png"},         {ui->actFileOpen, "/fileopen.png"},
        {ui->actFileSave, "/save.png"},           {ui->actFileSaveAs, "/save.png"},
        {ui->actFileClose, "/close.png"},         {ui->actFileCloseAll, "/close.png"},
        {ui->actProjectClose, "/projectclose.png"}, {ui->actCopy, "/copy.png"},
        {ui->actUndo, "/undo.png"},               {ui->actRedo, "/redo.png"},
        {ui->actFind, "/search.png"},             {ui->actOptions, "/options.png"},
        {ui->actAbout, "/about.png"},
    };
    for (const auto& icon : icons)
        icon.first->setIcon(QIcon(iconPath + QLatin1String(icon.second)));
}

void MainWindow::on_buildOutputButton_clicked()
{
    issueWidget->hide();
    outputWidget->setVisible(outputWidget->isHidden());
}

void MainWindow::on_buildIssuesButton_clicked()
{
    outputWidget->hide();
    issueWidget->setVisible(issueWidget->isHidden());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A modified tab whose save was asked for but did not happen keeps the
    // window open, so the user's changes are never dropped by a close.
    if (!fileEdit->fileCloseAll()) {
        event->ignore();
        return;
    }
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

void MainWindow::openPath(QString path)
{
    if (path.isEmpty())
        return;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? path : path.mid(dot + 1);

    for (const QString& name : pluginLoader->pluginNames()) {
        ProjectInterface* plugin = pluginLoader->plugin(name);
        if (!plugin || plugin->projectExtension() != extension)
            continue;
        ProjectInterface* project = pluginLoader->createProject(name);
        if (!project)
            return;
        projectManager->projectOpen(project, path);
        addRecentProject(path, name);
        saveRecentProjectList();
        return;
    }
    fileEdit->fileOpen(path);
}

QString MainWindow::openFileFilter() const
{
    QString filter = tr("All types (*.*)");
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
    connect(newAction, SIGNAL(triggered()), this, SLOT(on_actProjectNew_triggered()));

    ProjectInterface* plugin = pluginLoader->plugin(name);
    if (plugin && plugin->canCompileFile()) {
        auto* compileAction = new QAction(icon, name, this);
        ui->menuFileCompile->addAction(compileAction);
        connect(compileAction, SIGNAL(triggered()), this, SLOT(on_actFileCompile_triggered()));
    }
}

void MainWindow::on_actProjectNew_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    if (ProjectInterface* project = pluginLoader->createProject(action->text()))
        projectManager->projectNew(project);
}

void MainWindow::on_actFileCompile_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    ProjectInterface* plugin = pluginLoader->plugin(action->text());
    const QString path = fileEdit->filePath(fileEdit->currentIndex());
    if (plugin && !path.isEmpty())
        plugin->compileFile(path);
}

void MainWindow::loadRecentProjectList()
{
    RecentProjectList stored;
    if (!stored.read(QLatin1String(recentProjectsFile)))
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
    connect(action, SIGNAL(triggered()), this, SLOT(on_actRecentProjectOpen_triggered()));
    ui->menuProjectRecent->addAction(action);
}

void MainWindow::saveRecentProjectList()
{
    if (recentProjects.isEmpty())
        return;
    // Only the ten projects opened last go to the file; the menu keeps all.
    recentList.write(QLatin1String(recentProjectsFile));
}

void MainWindow::on_actRecentProjectOpen_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->text();
    if (ProjectInterface* project = pluginLoader->createProject(recentProjects.value(path)))
        projectManager->projectOpen(project, path);
}

void MainWindow::on_actProjectOpen_triggered()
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
    connect(action, SIGNAL(triggered()), this, SLOT(on_actSetHighlightTemplate_triggered()));
}

void MainWindow::on_actSetHighlightTemplate_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    QString name = action->text();
    if (name == QLatin1String("None"))
        name.clear();
    CodeEdit* codeEdit = fileEdit->codeEdit();
    codeEdit->setDocumentHighlightTemplate(codeEdit->document(), name);
}

void MainWindow::on_actAbout_triggered()
{
    auto* about = new QLabel;
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setText(tr("Hello,\nIt's just a test Quorvane version.\n\n") + QString(32, QLatin1Char('-'))
                   + QLatin1Char('\n') + tr("Copyright (c) 2026 the Quorvane developers"));
    about->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    about->setFixedSize(320, 160);
    about->setStyleSheet(skinLoader->styleSheet());
    about->show();
}
