#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "highlight/skinloader.h"
#include "project/createprojectdialog.h"
#include "project/inputdialog.h"
#include "quorvane_project/projectinterface.h"
#include "project/projectmanager.h"
#include "project/projectpluginloader.h"
#include "projecttestsupport.h"
#include "testappdir.h"

using namespace ProjectTestSupport;

namespace {
// The manager with its lookups opened up and its file dialogs answered.
class TestManager : public ProjectManager
{
public:
    using ProjectManager::currentFileIndex;
    using ProjectManager::currentProject;
    using ProjectManager::ProjectManager;

    QStringList filesToAdd;
    QString projectFile;
    QString askedFilter;

protected:
    QString askProjectFile(const QString& filter) override
    {
        askedFilter = filter;
        return projectFile;
    }
    QStringList askFilesToAdd() override { return filesToAdd; }
};

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList texts(const QList<QAction*>& actions)
{
    QStringList list;
    for (QAction* action : actions)
        list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}
} // namespace

// The project manager driven through real projects of the test plug-in, in a
// window that stands in for the main window.
class TestProjectManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actionsInMenuAndToolBar();
    void treeSortsGroupsAndSkipsEmptyName();
    void treeIgnoresBadIndicesAndUnknownGroups();
    void removedFileHasNoItem();
    void sameProjectFileOpenedTwice();
    void closeAllWithNothingOpen();
    void mainFileOpensWithTemplateAndCompletions();
    void absoluteFileNameOpensAsIs();
    void completionsRefreshedAfterSave();
    void saveOfForeignFileOnlyAsks();
    void saveAllSkipsEmptyGroup();
    void newFileProposal_data();
    void newFileProposal();
    void newFileCreatesGroupFolder();
    void newFileRefusesExistingName();
    void newFileRefusedByProjectIsRemoved();
    void newProjectCreatesEmptyProjectFile();
    void newProjectNeverEmptiesExistingFile();
    void openProjectAsksWithExtension();
    void addFilesInOrder();
    void renameOnDiskAndReAdd();
    void renameRefusals_data();
    void renameRefusals();
    void removeNeedsActiveTree();
    void setMainFile();
    void contextMenuByItemKind_data();
    void contextMenuByItemKind();
    void buildSavesAndStarts();
    void buildWhileBuildingDoesNothing();
    void buildWithoutCurrentProjectDoesNothing();
    void statusWithoutStart();
    void issueListAndColours();
    void buildWithoutIssuesKeepsListHidden();
    void issueClickLines_data();
    void issueClickLines();

private:
    // A new project of the test plug-in with the given properties, whose
    // project file lies in a fresh folder, opened through the manager.
    ProjectInterface* openProject(const QVariantMap& properties, const QString& fileName = QStringLiteral("demo.tpj"));
    ProjectInterface* newProject(const QVariantMap& properties);
    QString freshFolder();
    QTreeWidgetItem* item(const QString& text) const;
    QStringList children(QTreeWidgetItem* parent) const;
    QStringList completionWords() const;
    QStringList calls(ProjectInterface* project) const { return project->property("calls").toStringList(); }
    void activate();
    InputDialog* shownInputDialog(const QString& title) const;

    std::unique_ptr<TestAppDir> appDir;
    std::unique_ptr<QWidget> window;
    QTreeWidget* tree = nullptr;
    FileEdit* fileEdit = nullptr;
    QListWidget* issues = nullptr;
    QPlainTextEdit* output = nullptr;
    QProgressBar* progress = nullptr;
    TestManager* manager = nullptr;
    QList<ProjectInterface*> projects;
    int folders = 0;
};

void TestProjectManager::initTestCase()
{
    appDir.reset(new TestAppDir);
    QVERIFY(QDir().mkpath(QStringLiteral("plugins/projects")));
    QVERIFY(placeLibrary(QStringLiteral("test"), QStringLiteral("plugins/projects/test.so")));
    writeFile(QStringLiteral("templates/testlang.json"), R"({"Completion": ["templateword"]})");
    writeFile(QStringLiteral("skins/Test/style.css"), "QWidget { color: #101010; }");
    writeFile(QStringLiteral("skins/Test/config.json"), R"({"ICONSPACK": "dark"})");
    writeFile(QStringLiteral("skins/Test/editor.json"),
              R"({"ISSUE_WARNING": {"background-color": "#ffff00", "color": "#0000ff"},)"
              R"( "ISSUE_ERROR": {"color": "#ff0000"}})");
    QVERIFY(ProjectPluginLoader::instance()->plugin(QStringLiteral("test")));
}

void TestProjectManager::init()
{
    window.reset(new QWidget);
    QVBoxLayout* layout = new QVBoxLayout(window.get());
    tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    fileEdit = new FileEdit;
    issues = new QListWidget;
    output = new QPlainTextEdit;
    progress = new QProgressBar;
    for (QWidget* widget : {static_cast<QWidget*>(tree), static_cast<QWidget*>(fileEdit),
                            static_cast<QWidget*>(issues), static_cast<QWidget*>(output),
                            static_cast<QWidget*>(progress)})
        layout->addWidget(widget);
    window->resize(640, 800);
    window->show();
    issues->hide();
    progress->hide();

    manager = new TestManager(tree, fileEdit, window.get());
    manager->setProgressBar(progress);
    manager->setIssueWidget(issues);
    manager->setOutputWidget(output);
    SkinLoader::instance()->loadSkin(QStringLiteral("Test"));
}

void TestProjectManager::cleanup()
{
    window.reset();
    qDeleteAll(projects);
    projects.clear();
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->close();
}

ProjectInterface* TestProjectManager::newProject(const QVariantMap& properties)
{
    ProjectInterface* project = ProjectPluginLoader::instance()->createProject(QStringLiteral("test"));
    if (!project)
        return nullptr;
    projects.append(project);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        project->setProperty(it.key().toLatin1().constData(), it.value());
    return project;
}

ProjectInterface* TestProjectManager::openProject(const QVariantMap& properties, const QString& fileName)
{
    ProjectInterface* project = newProject(properties);
    if (!project)
        return nullptr;
    const QString folder = properties.contains(QStringLiteral("projectDirectory"))
        ? properties.value(QStringLiteral("projectDirectory")).toString()
        : freshFolder();
    const QString path = folder + QLatin1Char('/') + fileName;
    writeFile(path, "{}");
    manager->projectOpen(project, path);
    return project;
}

QString TestProjectManager::freshFolder()
{
    const QString folder = appDir->path() + QStringLiteral("/work/p") + QString::number(++folders);
    QDir().mkpath(folder);
    return folder;
}

QTreeWidgetItem* TestProjectManager::item(const QString& text) const
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

QStringList TestProjectManager::children(QTreeWidgetItem* parent) const
{
    QStringList list;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        list.append(parent->child(i)->text(0));
    return list;
}

QStringList TestProjectManager::completionWords() const
{
    QStringList words;
    const QAbstractItemModel* model = fileEdit->codeEdit()->completer()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        words.append(model->data(model->index(row, 0), Qt::UserRole).toString());
    return words;
}

void TestProjectManager::activate()
{
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(tree->isActiveWindow());
}

InputDialog* TestProjectManager::shownInputDialog(const QString& title) const
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        InputDialog* dialog = qobject_cast<InputDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

namespace {
// Two groups with their folders, two files in src and one in doc.
QVariantMap standardProject(const QString& name = QStringLiteral("demo"))
{
    return QVariantMap{
        {"projectName", name},
        {"groupNames", QStringList{"src", "doc"}},
        {"groupDirectories", QVariantMap{{"src", "src"}, {"doc", "doc"}}},
        {"groupExtensions", QVariantMap{{"src", "lua"}, {"doc", "txt"}}},
        {"groupTemplates", QVariantMap{{"src", "-- new\n"}}},
        {"suffixGroups", QVariantMap{{"lua", "src"}, {"txt", "doc"}}},
        {"defaultGroupName", "src"},
        {"initialFiles", QVariantList{QVariantMap{{"name", "main.lua"}, {"group", "src"}},
                                      QVariantMap{{"name", "util.lua"}, {"group", "src"}},
                                      QVariantMap{{"name", "readme.txt"}, {"group", "doc"}}}},
    };
}
} // namespace

void TestProjectManager::actionsInMenuAndToolBar()
{
    QMenu menu;
    menu.addAction(QStringLiteral("stale"));
    QToolBar toolBar;
    manager->setProjectMenu(&menu);
    manager->setProjectToolBar(&toolBar);
    QCOMPARE(texts(menu.actions()), QStringList({"New File", "Add File", "Set as main file", "-", "Remove File",
                                                 "Rename File", "-", "Build", "Run", "-", "Build Debug",
                                                 "Run Debug"}));
    QCOMPARE(texts(toolBar.actions()), QStringList({"New File", "Add File", "Remove File", "-", "Build", "Run", "-",
                                                    "Build Debug", "Run Debug"}));

    const QMap<QString, QString> shortcuts = {
        {"New File", "Ctrl+Shift+N"}, {"Add File", "Ctrl+E"}, {"Remove File", "Del"}, {"Rename File", "F2"},
        {"Set as main file", ""},     {"Build", "Ctrl+B"},    {"Build Debug", "Ctrl+Shift+B"},
        {"Run", "Ctrl+R"},            {"Run Debug", "Ctrl+Shift+R"},
    };
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        QCOMPARE(action->shortcut().toString(), shortcuts.value(action->text()));
        // The loaded skin names the dark pack; actions without an icon file have none.
        const bool hasIcon = action->text() != QLatin1String("Rename File") && action->text() != QLatin1String("Set as main file");
        QCOMPARE(!action->icon().isNull(), hasIcon);
    }
}

void TestProjectManager::treeSortsGroupsAndSkipsEmptyName()
{
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("groupNames"), QStringList{"src", "", "doc"});
    ProjectInterface* project = openProject(properties);
    QVERIFY(project);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("demo"));
    QCOMPARE(children(root), QStringList({"doc", "src"}));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList({"main.lua", "util.lua"}));
    QCOMPARE(children(item(QStringLiteral("doc"))), QStringList{"readme.txt"});
    QVERIFY(root->isExpanded());
    QCOMPARE(logMessages(appDir->path()).last(), QStringLiteral("Project demo loaded."));

    // The one-shot loading connections: a second projectLoading() builds nothing.
    emit project->projectLoading();
    QCOMPARE(tree->topLevelItemCount(), 1);
}

void TestProjectManager::treeIgnoresBadIndicesAndUnknownGroups()
{
    ProjectInterface* project = openProject(standardProject());
    QTreeWidgetItem* root = tree->topLevelItem(0);
    emit project->projectFileAdded(-1);
    const int stray = project->fileAdd(QStringLiteral("stray.bin"), QStringLiteral("assets"));
    QVERIFY(stray >= 0);
    QCOMPARE(children(root), QStringList({"doc", "src"}));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList({"main.lua", "util.lua"}));
    QVERIFY(!item(QStringLiteral("stray.bin")));
}

void TestProjectManager::removedFileHasNoItem()
{
    ProjectInterface* project = openProject(standardProject());
    QTreeWidgetItem* util = item(QStringLiteral("util.lua"));
    tree->setCurrentItem(util);
    const int index = manager->currentFileIndex();
    QCOMPARE(index, 1);
    QVERIFY(project->fileRemove(index));
    QVERIFY(!item(QStringLiteral("util.lua")));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList{"main.lua"});
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it) {
        tree->setCurrentItem(*it);
        QVERIFY(manager->currentFileIndex() != index);
    }
}

void TestProjectManager::sameProjectFileOpenedTwice()
{
    const QString folder = freshFolder();
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("projectDirectory"), folder);
    ProjectInterface* first = openProject(properties);
    ProjectInterface* second = openProject(properties);
    QVERIFY(first && second && first != second);
    QCOMPARE(tree->topLevelItemCount(), 2);

    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ProjectInterface* current = manager->currentProject();
    QVERIFY(current == first || current == second);
    QVERIFY(manager->projectClose());
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(logMessages(appDir->path()).last(), QStringLiteral("Project closed."));

    // The other project still has its whole tree and answers its signals.
    ProjectInterface* other = current == first ? second : first;
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(manager->currentProject(), other);
    other->fileAdd(QStringLiteral("more.lua"), QStringLiteral("src"));
    QVERIFY(item(QStringLiteral("more.lua")));
    // The closed one no longer reaches the tree.
    current->fileAdd(QStringLiteral("ghost.lua"), QStringLiteral("src"));
    QVERIFY(!item(QStringLiteral("ghost.lua")));
}

void TestProjectManager::closeAllWithNothingOpen()
{
    const int logged = logMessages(appDir->path()).size();
    QVERIFY(manager->projectCloseAll());
    QVERIFY(!manager->projectClose());
    QCOMPARE(logMessages(appDir->path()).size(), logged);

    openProject(standardProject(QStringLiteral("one")));
    openProject(standardProject(QStringLiteral("two")));
    QVERIFY(manager->projectCloseAll());
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(logMessages(appDir->path()).mid(logged).count(QStringLiteral("Project closed.")), 2);
}

void TestProjectManager::mainFileOpensWithTemplateAndCompletions()
{
    const QString folder = freshFolder();
    writeFile(folder + QStringLiteral("/src/util.lua"), "return {}\n");
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("projectDirectory"), folder);
    properties.insert(QStringLiteral("mainIndex"), 1);
    properties.insert(QStringLiteral("templateName"), QStringLiteral("testlang"));
    properties.insert(QStringLiteral("completionWords"), QStringList{"projectword|from the project"});
    openProject(properties);

    QCOMPARE(fileEdit->count(), 1);
    QCOMPARE(fileEdit->filePath(0), folder + QStringLiteral("/src/util.lua"));
    QCOMPARE(fileEdit->codeEdit()->document(), fileEdit->document(0));
    QCOMPARE(completionWords(), QStringList({"templateword", "projectword"}));
}

void TestProjectManager::absoluteFileNameOpensAsIs()
{
    const QString elsewhere = freshFolder() + QStringLiteral("/outside.lua");
    writeFile(elsewhere, "x = 1\n");
    ProjectInterface* project = openProject(standardProject());
    project->fileAdd(elsewhere, QStringLiteral("src"));
    QTreeWidgetItem* file = item(elsewhere);
    QVERIFY(file);
    tree->setCurrentItem(file);
    emit tree->itemDoubleClicked(file, 0);
    QCOMPARE(fileEdit->indexOf(elsewhere), 0);

    // An index the project does not know opens nothing, not even its folder.
    manager->projectFileOpen(project, 99);
    QCOMPARE(fileEdit->count(), 1);

    // A double click on a group opens nothing.
    tree->setCurrentItem(item(QStringLiteral("src")));
    emit tree->itemDoubleClicked(item(QStringLiteral("src")), 0);
    QCOMPARE(fileEdit->count(), 1);
}

void TestProjectManager::completionsRefreshedAfterSave()
{
    const QString folder = freshFolder();
    writeFile(folder + QStringLiteral("/src/main.lua"), "main\n");
    writeFile(folder + QStringLiteral("/src/util.lua"), "util\n");
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("projectDirectory"), folder);
    properties.insert(QStringLiteral("templateName"), QStringLiteral("testlang"));
    properties.insert(QStringLiteral("completionWords"), QStringList{"before"});
    ProjectInterface* project = openProject(properties);
    manager->projectFileOpen(project, 0);
    manager->projectFileOpen(project, 1);
    QCOMPARE(fileEdit->count(), 2);
    QCOMPARE(completionWords(), QStringList({"templateword", "before"}));

    project->setProperty("completionWords", QStringList{"after"});
    project->setProperty("calls", QStringList());
    QVERIFY(fileEdit->fileSave(1));
    QVERIFY(calls(project).contains(QStringLiteral("notifyFileSaved:1")));
    QCOMPARE(completionWords(), QStringList({"templateword", "after"}));
    // The other open file of the project got the new entries too.
    manager->projectFileOpen(project, 0);
    QCOMPARE(fileEdit->codeEdit()->document(), fileEdit->document(0));
    QCOMPARE(completionWords(), QStringList({"templateword", "after"}));
}

void TestProjectManager::saveOfForeignFileOnlyAsks()
{
    ProjectInterface* project = openProject(standardProject());
    const QString foreign = freshFolder() + QStringLiteral("/notes.txt");
    writeFile(foreign, "x\n");
    QVERIFY(fileEdit->fileOpen(foreign));
    project->setProperty("calls", QStringList());
    QVERIFY(fileEdit->fileSave(fileEdit->indexOf(foreign)));
    QCOMPARE(calls(project), QStringList{QStringLiteral("fileIndex:") + foreign});
}

void TestProjectManager::saveAllSkipsEmptyGroup()
{
    const QString folder = freshFolder();
    writeFile(folder + QStringLiteral("/src/main.lua"), "main\n");
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("projectDirectory"), folder);
    properties.insert(QStringLiteral("groupNames"), QStringList{"", "src", "doc"});
    ProjectInterface* project = openProject(properties);
    manager->projectFileOpen(project, 0);
    QSignalSpy saved(fileEdit, SIGNAL(fileSaved(QString)));
    project->setProperty("calls", QStringList());
    manager->projectFileSaveAll(project);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(calls(project).count(QStringLiteral("notifyFileSaved:0")), 1);
    QVERIFY(!calls(project).contains(QStringLiteral("fileList:")) || calls(project).count(QStringLiteral("fileList:")) == 1);
    QVERIFY(calls(project).contains(QStringLiteral("fileList:src")));
}

void TestProjectManager::newFileProposal_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("group extension") << QStringLiteral("lua") << QStringLiteral("file.lua");
    QTest::newRow("empty extension") << QString() << QStringLiteral("file.");
}

void TestProjectManager::newFileProposal()
{
    QFETCH(QString, extension);
    QFETCH(QString, proposal);
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("groupExtensions"), QVariantMap{{"src", extension}});
    openProject(properties);

    QVERIFY(!manager->projectFileNew()); // no current item
    tree->setCurrentItem(item(QStringLiteral("doc")));
    QVERIFY(manager->projectFileNew());
    InputDialog* dialog = shownInputDialog(QStringLiteral("Create new file"));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("textEdit"))->text(), proposal);
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton"))->text(), QStringLiteral("Create"));
}

void TestProjectManager::newFileCreatesGroupFolder()
{
    ProjectInterface* project = openProject(standardProject());
    const QString folder = project->directory();
    QVERIFY(!QDir(folder + QStringLiteral("/src")).exists());
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(manager->projectFileNew());
    InputDialog* dialog = shownInputDialog(QStringLiteral("Create new file"));
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("textEdit"))->setText(QStringLiteral("fresh.lua"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton")), Qt::LeftButton);

    QCOMPARE(readFile(folder + QStringLiteral("/src/fresh.lua")), QByteArray("-- new\n"));
    QVERIFY(calls(project).contains(QStringLiteral("fileAdd:fresh.lua:src")));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList({"fresh.lua", "main.lua", "util.lua"}));
}

void TestProjectManager::newFileRefusesExistingName()
{
    ProjectInterface* project = openProject(standardProject());
    const QString existing = project->directory() + QStringLiteral("/src/main.lua");
    writeFile(existing, "precious work\n");
    tree->setCurrentItem(item(QStringLiteral("src")));
    project->setProperty("calls", QStringList());
    QVERIFY(QMetaObject::invokeMethod(manager, "on_createFileDialog_accepted", Q_ARG(QString, QStringLiteral("main.lua"))));

    QCOMPARE(readFile(existing), QByteArray("precious work\n"));
    for (const QString& call : calls(project))
        QVERIFY2(!call.startsWith(QLatin1String("fileAdd")), qPrintable(call));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList({"main.lua", "util.lua"}));
}

// A new file the project refuses to list, such as one outside its folder, is
// not left on disk.
void TestProjectManager::newFileRefusedByProjectIsRemoved()
{
    ProjectInterface* project = openProject(standardProject());
    tree->setCurrentItem(item(QStringLiteral("src")));
    project->setProperty("failAdd", true);
    const QString outside = QFileInfo(project->directory()).absolutePath() + QStringLiteral("/stray.lua");
    QVERIFY(QMetaObject::invokeMethod(manager, "on_createFileDialog_accepted",
                                      Q_ARG(QString, QStringLiteral("../../stray.lua"))));
    project->setProperty("failAdd", false);
    QVERIFY(!calls(project).filter(QStringLiteral("fileAdd:../../stray.lua:")).isEmpty());
    QVERIFY(!QFile::exists(outside));
}

void TestProjectManager::newProjectCreatesEmptyProjectFile()
{
    ProjectInterface* project = newProject(QVariantMap{{"groupNames", QStringList{"src"}},
                                                       {"groupDirectories", QVariantMap{{"src", "src"}}}});
    QVERIFY(manager->projectNew(project));
    CreateProjectDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("CreateProjectDialog") && widget->isVisible())
            dialog = qobject_cast<CreateProjectDialog*>(widget);
    }
    QVERIFY(dialog);
    const QString workspace = freshFolder();
    dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("fresh"));
    dialog->findChild<QLineEdit*>(QStringLiteral("workspaceEdit"))->setText(workspace);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton")), Qt::LeftButton);

    const QString path = workspace + QStringLiteral("/fresh/fresh.tpj");
    QCOMPARE(readFile(path), QByteArray());
    QVERIFY(QDir(workspace + QStringLiteral("/fresh/src")).exists());
    QVERIFY(calls(project).contains(QStringLiteral("load:") + path));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("fresh"));
}

void TestProjectManager::newProjectNeverEmptiesExistingFile()
{
    ProjectInterface* project = newProject(QVariantMap());
    const QString path = freshFolder() + QStringLiteral("/old.tpj");
    writeFile(path, "{\"files\": 12}");
    QVERIFY(QMetaObject::invokeMethod(manager, "on_createProjectDialog_accepted", Q_ARG(ProjectInterface*, project),
                                      Q_ARG(QString, path)));
    QCOMPARE(readFile(path), QByteArray("{\"files\": 12}"));
    QVERIFY(calls(project).filter(QStringLiteral("load:")).isEmpty());
    QCOMPARE(tree->topLevelItemCount(), 0);
}

void TestProjectManager::openProjectAsksWithExtension()
{
    ProjectInterface* project = newProject(QVariantMap{{"extension", "xpj"}});
    QCOMPARE(manager->projectOpen(project), QString());
    QCOMPARE(manager->askedFilter, QStringLiteral("Project file (*.xpj)"));
    QVERIFY(calls(project).filter(QStringLiteral("load:")).isEmpty());

    manager->projectFile = freshFolder() + QStringLiteral("/chosen.xpj");
    writeFile(manager->projectFile, "{}");
    QCOMPARE(manager->projectOpen(project), manager->projectFile);
    QVERIFY(calls(project).contains(QStringLiteral("load:") + manager->projectFile));
    QCOMPARE(manager->projectOpen(nullptr), QString());
}

void TestProjectManager::addFilesInOrder()
{
    ProjectInterface* project = openProject(standardProject());
    QVERIFY(!manager->projectFileAdd()); // no current project
    tree->setCurrentItem(item(QStringLiteral("doc")));
    QVERIFY(!manager->projectFileAdd()); // nothing chosen

    const QString folder = freshFolder();
    manager->filesToAdd = QStringList{folder + "/c.txt", folder + "/a.lua", folder + "/b.lua"};
    project->setProperty("calls", QStringList());
    QVERIFY(manager->projectFileAdd());
    QStringList expected;
    for (const QString& path : qAsConst(manager->filesToAdd)) {
        const QString group = path.endsWith(QLatin1String(".txt")) ? QStringLiteral("doc") : QStringLiteral("src");
        expected << QStringLiteral("groupForFile:") + path << QStringLiteral("fileAdd:") + path + ':' + group;
    }
    QCOMPARE(calls(project), expected);
    QVERIFY(item(folder + "/a.lua"));
}

void TestProjectManager::renameOnDiskAndReAdd()
{
    ProjectInterface* project = openProject(standardProject());
    const QString folder = project->directory();
    writeFile(folder + QStringLiteral("/src/util.lua"), "util\n");
    activate();
    tree->setCurrentItem(item(QStringLiteral("util.lua")));
    QVERIFY(manager->projectFileRename());
    InputDialog* dialog = shownInputDialog(QStringLiteral("Rename file"));
    QVERIFY(dialog);
    QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("textEdit"));
    QCOMPARE(edit->text(), QStringLiteral("util.lua"));
    edit->setText(QStringLiteral("tools.lua"));
    project->setProperty("calls", QStringList());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton")), Qt::LeftButton);

    QVERIFY(!QFile::exists(folder + QStringLiteral("/src/util.lua")));
    QCOMPARE(readFile(folder + QStringLiteral("/src/tools.lua")), QByteArray("util\n"));
    QCOMPARE(calls(project), QStringList({"groupForFile:util.lua", "fileRemove:1", "fileAdd:tools.lua:src"}));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList({"main.lua", "tools.lua"}));
}

void TestProjectManager::renameRefusals_data()
{
    QTest::addColumn<bool>("absoluteName");
    QTest::addColumn<QString>("newName");
    QTest::newRow("onto an existing file") << false << QStringLiteral("main.lua");
    QTest::newRow("file added by absolute path") << true << QStringLiteral("other.lua");
}

void TestProjectManager::renameRefusals()
{
    QFETCH(bool, absoluteName);
    QFETCH(QString, newName);
    ProjectInterface* project = openProject(standardProject());
    const QString folder = project->directory();
    writeFile(folder + QStringLiteral("/src/main.lua"), "main\n");
    writeFile(folder + QStringLiteral("/src/util.lua"), "util\n");
    QString renamed = QStringLiteral("util.lua");
    if (absoluteName) {
        renamed = folder + QStringLiteral("/src/util.lua");
        project->fileAdd(renamed, QStringLiteral("src"));
    }
    tree->setCurrentItem(item(renamed));
    project->setProperty("calls", QStringList());
    QVERIFY(QMetaObject::invokeMethod(manager, "on_renameFileDialog_accepted", Q_ARG(QString, newName)));

    QCOMPARE(readFile(folder + QStringLiteral("/src/main.lua")), QByteArray("main\n"));
    QCOMPARE(readFile(folder + QStringLiteral("/src/util.lua")), QByteArray("util\n"));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/src/other.lua")));
    QCOMPARE(calls(project).filter(QStringLiteral("file")), QStringList());
    QVERIFY(item(renamed));
}

void TestProjectManager::removeNeedsActiveTree()
{
    ProjectInterface* project = openProject(standardProject());
    const int logged = logMessages(appDir->path()).size();
    tree->setCurrentItem(item(QStringLiteral("util.lua")));
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!tree->isActiveWindow());
    QVERIFY(!manager->projectFileRemove());
    QVERIFY(!manager->projectFileRename());

    activate();
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(!manager->projectFileRemove());
    QCOMPARE(logMessages(appDir->path()).size(), logged);

    tree->setCurrentItem(item(QStringLiteral("util.lua")));
    QVERIFY(manager->projectFileRemove());
    QVERIFY(calls(project).contains(QStringLiteral("fileRemove:1")));
    QVERIFY(!item(QStringLiteral("util.lua")));
    QCOMPARE(logMessages(appDir->path()).mid(logged), QStringList{"Removed file from project."});
}

void TestProjectManager::setMainFile()
{
    ProjectInterface* project = openProject(standardProject());
    tree->setCurrentItem(item(QStringLiteral("readme.txt")));
    QApplication::setActiveWindow(nullptr);
    manager->projectFileSetMain();
    QCOMPARE(project->mainFile(), -1);
    activate();
    manager->projectFileSetMain();
    QCOMPARE(project->mainFile(), 2);
}

void TestProjectManager::contextMenuByItemKind_data()
{
    QTest::addColumn<QString>("itemText"); // empty: the empty space below the items
    QTest::addColumn<QStringList>("entries"); // empty: no menu
    QTest::newRow("project") << QStringLiteral("demo")
                             << QStringList{"Close Project", "Build", "Build Debug", "Run", "Run Debug", "New File",
                                            "Add File"};
    QTest::newRow("group") << QStringLiteral("doc") << QStringList{"New File", "Add File"};
    QTest::newRow("file") << QStringLiteral("main.lua") << QStringList{"Remove File", "Rename File", "Set as main file"};
    QTest::newRow("empty space") << QString() << QStringList();
}

void TestProjectManager::contextMenuByItemKind()
{
    QFETCH(QString, itemText);
    QFETCH(QStringList, entries);
    openProject(standardProject());
    const QPoint pos = itemText.isEmpty() ? QPoint(5, tree->viewport()->height() - 2)
                                          : tree->visualItemRect(item(itemText)).center();
    QVERIFY(itemText.isEmpty() == !tree->itemAt(pos));

    bool shown = false;
    QStringList shownEntries;
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        shownEntries = texts(menu->actions());
        menu->close();
    });
    emit tree->customContextMenuRequested(pos);
    QCoreApplication::processEvents();
    QCOMPARE(shown, !entries.isEmpty());
    QCOMPARE(shownEntries, entries);
}

void TestProjectManager::buildSavesAndStarts()
{
    const QString folder = freshFolder();
    writeFile(folder + QStringLiteral("/src/main.lua"), "main\n");
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("projectDirectory"), folder);
    properties.insert(QStringLiteral("mainIndex"), 0);
    ProjectInterface* project = openProject(properties);
    fileEdit->codeEdit()->insertPlainText(QStringLiteral("-- edited\n"));
    tree->setCurrentItem(item(QStringLiteral("doc")));

    const QList<QPair<void (ProjectManager::*)(), QString>> starts = {
        {&ProjectManager::projectBuildRelease, "build:0"},
        {&ProjectManager::projectBuildDebug, "build:1"},
        {&ProjectManager::projectRun, "build:2"},
        {&ProjectManager::projectRunDebug, "build:3"},
    };
    for (const auto& start : starts) {
        (manager->*start.first)();
        QCOMPARE(calls(project).last(), start.second);
    }
    QCOMPARE(readFile(folder + QStringLiteral("/src/main.lua")), QByteArray("-- edited\nmain\n"));
    QCOMPARE(calls(project).indexOf(QStringLiteral("notifyFileSaved:0")) < calls(project).indexOf(QStringLiteral("build:0")),
             true);
}

void TestProjectManager::buildWhileBuildingDoesNothing()
{
    ProjectInterface* project = openProject(standardProject());
    tree->setCurrentItem(tree->topLevelItem(0));
    emit project->projectBuildStarted();
    project->setProperty("calls", QStringList());
    manager->projectBuildRelease();
    manager->projectRun();
    QCOMPARE(calls(project), QStringList()); // not even the save
    emit project->projectBuildFinished();
    manager->projectRun();
    QCOMPARE(calls(project).last(), QStringLiteral("build:2"));
}

void TestProjectManager::buildWithoutCurrentProjectDoesNothing()
{
    ProjectInterface* project = openProject(standardProject());
    project->setProperty("calls", QStringList());
    tree->setCurrentItem(nullptr);
    manager->projectRun();
    manager->projectBuildRelease();
    QCOMPARE(calls(project), QStringList());
}

void TestProjectManager::statusWithoutStart()
{
    ProjectInterface* project = openProject(standardProject());
    QVERIFY(progress->isHidden());
    emit project->projectBuildStatus(3, 10);
    QCOMPARE(progress->maximum(), 10);
    QCOMPARE(progress->value(), 3);
    QVERIFY(progress->isHidden());

    emit project->projectBuildStarted();
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->value(), 0);
    emit project->projectBuildFinished();
    QVERIFY(progress->isHidden());
}

void TestProjectManager::issueListAndColours()
{
    ProjectInterface* project = openProject(standardProject());
    project->setProperty("outputText", QStringLiteral("3 problems"));
    project->setProperty("issueList", QVariantList{
                                          QVariantMap{{"file", "/x"}, {"text", "note"}, {"line", 1}, {"type", 0}},
                                          QVariantMap{{"file", "/x"}, {"text", "warning"}, {"line", 2}, {"type", 1}},
                                          QVariantMap{{"file", "/x"}, {"text", "error"}, {"line", 3}, {"type", 2}},
                                          QVariantMap{{"file", "/x"}, {"text", "fatal"}, {"line", 4}, {"type", 3}},
                                      });
    output->setPlainText(QStringLiteral("old output"));
    project->setProperty("buildEmits", true);
    tree->setCurrentItem(tree->topLevelItem(0));
    manager->projectBuildRelease();

    QCOMPARE(output->toPlainText(), QStringLiteral("3 problems"));
    QVERIFY(issues->isVisible());
    QCOMPARE(issues->count(), 4);
    QCOMPARE(issues->item(0)->text(), QStringLiteral("note"));
    QVERIFY(!issues->item(0)->data(Qt::BackgroundRole).isValid());
    QVERIFY(!issues->item(0)->data(Qt::ForegroundRole).isValid());
    const QList<QPair<QColor, QColor>> colours = {
        {QColor("#ffff00"), QColor("#0000ff")}, // both from the skin
        {QColor(Qt::black), QColor("#ff0000")}, // no background: black
        {QColor(Qt::black), QColor(Qt::black)}, // no format at all
    };
    for (int row = 1; row < 4; ++row) {
        const QListWidgetItem* issue = issues->item(row);
        QCOMPARE(issue->background().style(), Qt::SolidPattern);
        QCOMPARE(issue->background().color(), colours.at(row - 1).first);
        QCOMPARE(issue->foreground().color(), colours.at(row - 1).second);
    }

    // A new skin recolours the list.
    writeFile(QStringLiteral("skins/Other/style.css"), "");
    writeFile(QStringLiteral("skins/Other/editor.json"), R"({"ISSUE_FATAL_ERROR": {"background-color": "#00ff00"}})");
    SkinLoader::instance()->loadSkin(QStringLiteral("Other"));
    QCOMPARE(issues->item(3)->background().color(), QColor("#00ff00"));
    QCOMPARE(issues->item(1)->background().color(), QColor(Qt::black));
    QVERIFY(!issues->item(0)->data(Qt::BackgroundRole).isValid());
}

void TestProjectManager::buildWithoutIssuesKeepsListHidden()
{
    ProjectInterface* project = openProject(standardProject());
    issues->addItem(QStringLiteral("stale"));
    output->setPlainText(QStringLiteral("old"));
    emit project->projectBuildStarted();
    QCOMPARE(issues->count(), 0);
    QVERIFY(output->toPlainText().isEmpty());
    project->setProperty("outputText", QStringLiteral("clean"));
    emit project->projectBuildFinished();
    QVERIFY(issues->isHidden());
    QCOMPARE(output->toPlainText(), QStringLiteral("clean"));
}

void TestProjectManager::issueClickLines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("block"); // where the cursor ends; the editor put it on block 2
    QTest::newRow("negative") << -1 << 2;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("four") << 4 << 3;
    QTest::newRow("last") << 5 << 4;
    QTest::newRow("beyond the end") << 6 << 2;
}

void TestProjectManager::issueClickLines()
{
    QFETCH(int, line);
    QFETCH(int, block);
    const QString file = freshFolder() + QStringLiteral("/code.lua");
    writeFile(file, "a\nb\nc\nd\ne");
    ProjectInterface* project = openProject(standardProject());
    project->setProperty("issueList", QVariantList{
                                          QVariantMap{{"file", file}, {"text", "here"}, {"line", line}, {"type", 2}},
                                          QVariantMap{{"file", "/no/such/file"}, {"text", "gone"}, {"line", 1}, {"type", 2}},
                                      });
    emit project->projectBuildStarted();
    emit project->projectBuildFinished();
    QCOMPARE(issues->count(), 2);

    QVERIFY(fileEdit->fileOpen(file));
    QTextCursor cursor(fileEdit->currentDocument()->findBlockByNumber(2));
    fileEdit->codeEdit()->setTextCursor(cursor);
    emit issues->itemClicked(issues->item(0));
    QCOMPARE(fileEdit->currentIndex(), fileEdit->indexOf(file));
    QCOMPARE(fileEdit->codeEdit()->textCursor().blockNumber(), block);
    QCOMPARE(fileEdit->codeEdit()->textCursor().positionInBlock(), 0);

    // A file that cannot be opened changes nothing; nor does an item of no build.
    emit issues->itemClicked(issues->item(1));
    QCOMPARE(fileEdit->count(), 1);
    QListWidgetItem foreign(QStringLiteral("foreign"));
    emit issues->itemClicked(&foreign);
    emit issues->itemClicked(nullptr);
    QCOMPARE(fileEdit->codeEdit()->textCursor().blockNumber(), block);
}

QTEST_MAIN(TestProjectManager)
#include "tst_projectmanager.moc"
