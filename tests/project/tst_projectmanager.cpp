/*
 * Drives a ProjectManager through projects made by a test plug-in and checks the tree, the editor
 * tabs, the issue list, the output pane, the progress bar, the log and the disk. init() builds a
 * fresh window and manager for each test; openProject() sets properties on a new project, writes
 * its file and opens it. The project records the calls it receives in its "calls" property, which
 * tests compare with what they expect. To play a build, a test emits the project's own signals:
 * started first, then output or status, then finished. The projects outlive the window and are
 * deleted in cleanup().
 */
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPluginLoader>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "editor/codeedit.h"
#include "editor/filechangedbar.h"
#include "editor/fileedit.h"
#include "highlight/skinloader.h"
#include "project/buildpanel.h"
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

    // Empty until a test fills it in, which the manager sees as a dialog closed without a choice.
    // addFilesInOrder() and openProjectAsksWithExtension() check that case first and set an answer
    // afterwards.
    QStringList filesToAdd;
    QString projectFile;
    // Holds the filter of the latest askProjectFile() call, so a test can check which extension
    // was offered, for example "Project file (*.xpj)" for a project whose extension is xpj.
    QString askedFilter;

protected:
    QString askProjectFile(const QString& filter) override
    {
        askedFilter = filter;
        return projectFile;
    }
    QStringList askFilesToAdd() override { return filesToAdd; }
};

// Relative paths resolve against the current directory, which is how the skins and templates are
// placed. An existing file is replaced. A file that cannot be opened is passed over without a
// word, so the failure shows up only in the checks that read it later.
void writeFile(const QString& path, const QByteArray& content)
{
    // Opening a file for writing does not create its folder, so the folder is made first. Tests
    // rely on this to bring a project's src or doc folder into being simply by writing a file
    // there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Without the Text flag the bytes reach the disk unchanged on every platform.
    // buildSavesOnlyModifiedAndClearsEveryMark() needs that for its CRLF and Latin-1 content.
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A file that cannot be opened gives "<missing>", not an empty array, so that an empty file and an
// absent one compare differently. newProjectCreatesEmptyProjectFile() depends on it: it expects an
// empty result, which an absent file would not give.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Answers the next message box with button, from the event loop it runs, and
// returns where its text will be put.
std::shared_ptr<QString> answerQuestion(QMessageBox::StandardButton button)
{
    // The text is shared between the caller and the timer's function, so it stays valid even when
    // the caller drops the returned pointer, as removeNeedsActiveTree() does. It remains empty if
    // no message box was found.
    auto text = std::make_shared<QString>();
    // This must be queued before the call that opens the box, since that call blocks until the box
    // is answered. The zero timer then fires inside the box's own event loop. It has no context
    // object, so if no box opens it still fires in a later event loop.
    QTimer::singleShot(0, [text, button] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                *text = box->text();
                // The text is copied before the click because the click closes the box. The box
                // must have the requested button: button() returns null for one it lacks.
                box->button(button)->click();
                return;
            }
        }
    });
    return text;
}

// Separators become "-", so one list comparison covers the entries, their order and their
// grouping.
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
    // Qt Test calls these three by name: initTestCase() once before the first test, init() and
    // cleanup() around each test and around each row of a data-driven one. A function ending in
    // _data is not a test of its own; it supplies the rows for the test it is named after.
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
    void returnInTheTreeOpensTheFile_data();
    void returnInTheTreeOpensTheFile();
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
    void renameTakesTheOpenTabAlong();
    void renameNeverLosesTheFile_data();
    void renameNeverLosesTheFile();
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
    void buildTarget_data();
    void buildTarget();
    void runWithNoProjectSaysSo();
    void contextMenuBuildsClickedProject();
    void runSwitchesToOutputPane();
    void liveOutputShowsAtOnceInOrder();
    void terminalEscapesAreLeftOut_data();
    void terminalEscapesAreLeftOut();
    void outputFollowsEndUnlessScrolledUp();
    void tailStaysStillWhileRead();
    void outputBoundsWhatItShows_data();
    void outputBoundsWhatItShows();
    void stopReachesPluginAndEndsBuild_data();
    void stopReachesPluginAndEndsBuild();
    void closingABuildingProjectStopsIt_data();
    void closingABuildingProjectStopsIt();
    void resultInStatusBar_data();
    void resultInStatusBar();
    void issueActivationPutsKeyboardInEditor_data();
    void issueActivationPutsKeyboardInEditor();
    void nextAndPreviousIssueAcrossFiles();
    void buildSavesOnlyModifiedAndClearsEveryMark();
    void removeAsksFirst_data();
    void removeAsksFirst();
    void compileReportsResult_data();
    void compileReportsResult();
    void pluginBuiltBeforeStopStillWorks();

private:
    // A new project of the test plug-in with the given properties, whose
    // project file lies in a fresh folder, opened through the manager.
    ProjectInterface* openProject(const QVariantMap& properties, const QString& fileName = QStringLiteral("demo.tpj"));
    // Creates a project and sets its properties without opening it, for tests that hand the
    // project to the manager themselves. The result belongs to the fixture, so callers must not
    // delete it.
    ProjectInterface* newProject(const QVariantMap& properties);
    QString freshFolder();
    // Gives null both when no item has this text and when several do. With two standard projects
    // open, "src" exists twice, so such tests reach items through topLevelItem() and child() or
    // with findItems().
    QTreeWidgetItem* item(const QString& text) const;
    QStringList children(QTreeWidgetItem* parent) const;
    QStringList completionWords() const;
    // Entries have the form "method:arguments", such as "fileRemove:1" or "build:0", in the order
    // the calls came. Tests set the property to an empty list just before the step they examine,
    // so that calls made while opening the project do not count.
    QStringList calls(ProjectInterface* project) const { return project->property("calls").toStringList(); }
    void activate();
    InputDialog* shownInputDialog(const QString& title) const;
    QAction* action(const QString& text) const;
    // Output pane lines, each with its line break.
    QStringList outputLines() const { return output->toPlainText().split(QLatin1Char('\n')); }

    // Created once in initTestCase() and kept for the whole run. The folders made by freshFolder()
    // and the log that logMessages() reads are found through its path.
    std::unique_ptr<TestAppDir> appDir;
    // Owns the widgets below through its layout. The plain pointers to them dangle from cleanup()
    // until the next init() sets them again, so they may be used only inside a test.
    std::unique_ptr<QWidget> window;
    QTreeWidget* tree = nullptr;
    FileEdit* fileEdit = nullptr;
    QListWidget* issues = nullptr;
    QPlainTextEdit* output = nullptr;
    QProgressBar* progress = nullptr;
    TestManager* manager = nullptr;
    // Each project a test created, opened or not. The manager does not delete projects, not even
    // on close, so tests can still emit signals from a closed one; cleanup() frees them.
    QList<ProjectInterface*> projects;
    // Counts up over the whole run and is not reset between tests, so no test gets a folder that
    // an earlier one has filled.
    int folders = 0;
};

void TestProjectManager::initTestCase()
{
    // The steps below use relative paths, so this has to come first. A failed check in this
    // function makes Qt Test skip the tests, since none of them could work without the plug-in.
    appDir.reset(new TestAppDir);
    QVERIFY(QDir().mkpath(QStringLiteral("plugins/projects")));
    QVERIFY(placeLibrary(QStringLiteral("test"), QStringLiteral("plugins/projects/test.so")));
    writeFile(QStringLiteral("templates/testlang.json"), R"({"Completion": ["templateword"]})");
    // The last file gives colours for warnings and errors only, the error entry has no background,
    // and fatal errors have no entry. issueListAndColours() uses these gaps to check what stands
    // in for a missing colour.
    writeFile(QStringLiteral("skins/Test/style.css"), "QWidget { color: #101010; }");
    writeFile(QStringLiteral("skins/Test/config.json"), R"({"ICONSPACK": "dark"})");
    writeFile(QStringLiteral("skins/Test/editor.json"),
              R"({"ISSUE_WARNING": {"background-color": "#ffff00", "color": "#0000ff"},)"
              R"( "ISSUE_ERROR": {"color": "#ff0000"}})");
    // Loads the plug-in once here, so a library that is absent or cannot be loaded is reported at
    // the start and not as a null project in each test.
    QVERIFY(ProjectPluginLoader::instance()->plugin(QStringLiteral("test")));
}

void TestProjectManager::init()
{
    window.reset(new QWidget);
    QVBoxLayout* layout = new QVBoxLayout(window.get());
    tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    // Sorting by name makes the child order predictable: a project that lists src before doc shows
    // doc first. The expected lists in the tests are written in this sorted order.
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
    // The window has to be on screen, because isVisible() is true for a child only if its
    // ancestors are shown too. Without this, the checks that a bar or list appears could not
    // succeed.
    window->show();
    // The list and the bar start hidden, so a test that finds one visible knows that the manager
    // showed it.
    issues->hide();
    progress->hide();

    manager = new TestManager(tree, fileEdit, window.get());
    manager->setProgressBar(progress);
    manager->setIssueWidget(issues);
    manager->setOutputWidget(output);
    // Loaded anew for each test because the loader is shared by the whole process and
    // issueListAndColours() leaves another skin active. Loading it after the manager exists also
    // lets the manager take its icons and colours from it.
    SkinLoader::instance()->loadSkin(QStringLiteral("Test"));
}

void TestProjectManager::cleanup()
{
    // The window goes first, and its widgets with it, while the projects they may still refer to
    // are alive. Deleting the projects first would turn that round.
    window.reset();
    qDeleteAll(projects);
    projects.clear();
    // Dialogs a test left open are closed here. newFileProposal(), for one, never accepts its
    // dialog, and shownInputDialog() in a later test could otherwise find it by its title.
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->close();
}

ProjectInterface* TestProjectManager::newProject(const QVariantMap& properties)
{
    ProjectInterface* project = ProjectPluginLoader::instance()->createProject(QStringLiteral("test"));
    // Null is passed on to the caller. Tests that check the pointer then fail with a clear message
    // at that line.
    if (!project)
        return nullptr;
    projects.append(project);
    // The test plug-in is configured through Qt properties, with the map's keys as property names.
    // They are set before the project is opened, so that loading already sees the groups, files
    // and main file.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        project->setProperty(it.key().toLatin1().constData(), it.value());
    return project;
}

ProjectInterface* TestProjectManager::openProject(const QVariantMap& properties, const QString& fileName)
{
    ProjectInterface* project = newProject(properties);
    if (!project)
        return nullptr;
    // A test that needs files on disk before the project opens makes the folder itself and names
    // it in projectDirectory; otherwise a fresh one is used. The same key also reaches the project
    // as a property through newProject().
    const QString folder = properties.contains(QStringLiteral("projectDirectory"))
        ? properties.value(QStringLiteral("projectDirectory")).toString()
        : freshFolder();
    const QString path = folder + QLatin1Char('/') + fileName;
    // The project file is written anew with each call, so opening the same path twice, as
    // sameProjectFileOpenedTwice() does, starts from the same content both times.
    writeFile(path, "{}");
    manager->projectOpen(project, path);
    return project;
}

QString TestProjectManager::freshFolder()
{
    // The counter is raised before use, so the first folder is work/p1, the next work/p2. Tests
    // that climb out of a project with ".." land in work, which the projects share.
    const QString folder = appDir->path() + QStringLiteral("/work/p") + QString::number(++folders);
    QDir().mkpath(folder);
    return folder;
}

QTreeWidgetItem* TestProjectManager::item(const QString& text) const
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    // Returning the first of several matches would let a test pass or fail on the wrong item, so
    // an ambiguous text counts as not found.
    return found.size() == 1 ? found.first() : nullptr;
}

QStringList TestProjectManager::children(QTreeWidgetItem* parent) const
{
    QStringList list;
    // A null parent gives an empty list, so a failed item() lookup ends in a readable comparison
    // failure instead of a crash.
    for (int i = 0; parent && i < parent->childCount(); ++i)
        list.append(parent->child(i)->text(0));
    return list;
}

QStringList TestProjectManager::completionWords() const
{
    QStringList words;
    const QAbstractItemModel* model = fileEdit->codeEdit()->completer()->model();
    // Reads the word itself from the user role, in model order. The order matters to the tests:
    // words of the language template are expected before those of the project.
    for (int row = 0; row < model->rowCount(); ++row)
        words.append(model->data(model->index(row, 0), Qt::UserRole).toString());
    return words;
}

void TestProjectManager::activate()
{
    // Removing, renaming and setting the main file need the tree's window to be active, so tests
    // of these call activate() first. A failed check in here ends only this helper: the test is
    // marked as failed, but the caller runs on.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(tree->isActiveWindow());
}

InputDialog* TestProjectManager::shownInputDialog(const QString& title) const
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        InputDialog* dialog = qobject_cast<InputDialog*>(widget);
        // A dialog that was closed may still be among the top-level widgets, hence the visibility
        // check. The title tells the "Create new file" dialog from the "Rename file" one, which
        // share the class.
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

QAction* TestProjectManager::action(const QString& text) const
{
    // Looks among the manager's child objects, so actions are found without a menu or tool bar
    // having been set. Separators have no text and do not match a name.
    for (QAction* candidate : manager->findChildren<QAction*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

namespace {
// Two groups with their folders, two files in src and one in doc.
QVariantMap standardProject(const QString& name = QStringLiteral("demo"))
{
    // The files get their indices in list order: main.lua is 0, util.lua 1 and readme.txt 2. Tests
    // rely on these numbers in entries such as "fileRemove:1" and in mainIndex. None of the three
    // is created on disk; a test that opens or renames one has to write it first.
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
    // An entry that was there before must be gone afterwards: the list compared below does not
    // contain it, so setProjectMenu() has to clear the menu it is given.
    menu.addAction(QStringLiteral("stale"));
    QToolBar toolBar;
    manager->setProjectMenu(&menu);
    manager->setProjectToolBar(&toolBar);
    QCOMPARE(texts(menu.actions()), QStringList({"New File", "Add File", "Set as main file", "-", "Remove File",
                                                 "Rename File", "-", "Build", "Run", "-", "Build Debug",
                                                 "Run Debug", "-", "Stop", "-", "Next Issue", "Previous Issue"}));
    QCOMPARE(texts(toolBar.actions()), QStringList({"New File", "Add File", "Remove File", "-", "Build", "Run", "-",
                                                    "Build Debug", "Run Debug", "-", "Stop"}));

    const QMap<QString, QString> shortcuts = {
        {"New File", "Ctrl+Shift+N"}, {"Add File", "Ctrl+E"}, {"Remove File", "Del"}, {"Rename File", "F2"},
        {"Set as main file", ""},     {"Build", "Ctrl+B"},    {"Build Debug", "Ctrl+Shift+B"},
        {"Run", "Ctrl+R"},            {"Run Debug", "Ctrl+Shift+R"}, {"Stop", "Ctrl+F2"},
        {"Next Issue", "F4"},         {"Previous Issue", "Shift+F4"},
    };
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        // An unknown text would give an empty shortcut, but the exact list checked above rules
        // that out. "Set as main file" is listed with an empty string because it has no shortcut.
        QCOMPARE(action->shortcut().toString(), shortcuts.value(action->text()));
        // The loaded skin names the dark pack; actions without an icon file have none.
        const bool hasIcon = !QStringList({"Rename File", "Set as main file", "Next Issue", "Previous Issue"})
                                  .contains(action->text());
        QCOMPARE(!action->icon().isNull(), hasIcon);
    }
}

void TestProjectManager::treeSortsGroupsAndSkipsEmptyName()
{
    QVariantMap properties = standardProject();
    // Three names go in, two groups come out: the empty name gets no item, and the rest are
    // sorted, so doc stands before src although it was named last.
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
    // The project accepts the file and returns a valid index, but "assets" is not among its
    // groups. The tree has no parent for it and leaves it out, rather than hanging it under
    // another group.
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
    // The index is taken before the removal, because the item it is read from disappears with the
    // file.
    const int index = manager->currentFileIndex();
    QCOMPARE(index, 1);
    QVERIFY(project->fileRemove(index));
    QVERIFY(!item(QStringLiteral("util.lua")));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList{"main.lua"});
    QTreeWidgetItemIterator it(tree);
    // Walks the whole tree, root and groups included, to show that no remaining item leads to
    // index 1. It also shows that indices do not move up: readme.txt, at index 2, must not become
    // 1 when util.lua goes.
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

    // A group is selected, not the root, so currentProject() has to find the project from an item
    // further down. Which of the two roots belongs to which project is not fixed, so the test asks
    // the manager and works out the other one.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ProjectInterface* current = manager->currentProject();
    QVERIFY(current == first || current == second);
    // Closing without an argument closes the current project. The object stays alive, which the
    // last step needs when it adds a file to the closed project.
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
    // Closing everything succeeds when there is nothing to close, while closing the current
    // project reports false because there is none. Neither writes to the log.
    QVERIFY(manager->projectCloseAll());
    QVERIFY(!manager->projectClose());
    QCOMPARE(logMessages(appDir->path()).size(), logged);

    openProject(standardProject(QStringLiteral("one")));
    openProject(standardProject(QStringLiteral("two")));
    QVERIFY(manager->projectCloseAll());
    QCOMPARE(tree->topLevelItemCount(), 0);
    // Only messages after the remembered count are looked at, since the log keeps growing over the
    // whole test run. Two projects must leave two entries.
    QCOMPARE(logMessages(appDir->path()).mid(logged).count(QStringLiteral("Project closed.")), 2);
}

void TestProjectManager::mainFileOpensWithTemplateAndCompletions()
{
    const QString folder = freshFolder();
    // The main file has to be on disk before the project opens, because opening the project opens
    // this file in a tab straight away.
    writeFile(folder + QStringLiteral("/src/util.lua"), "return {}\n");
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("projectDirectory"), folder);
    // Index 1 is util.lua, so a manager that simply opened the first file would fail here.
    properties.insert(QStringLiteral("mainIndex"), 1);
    properties.insert(QStringLiteral("templateName"), QStringLiteral("testlang"));
    // The part before the bar is the word that gets completed; the text after it does not appear
    // among the words compared below.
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
    // The double click is played by emitting the tree's signal. The item is also made current
    // first, as a real click would do.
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

// Return and Enter in the tree open the current file as a double click does;
// on a group they open nothing but fold or unfold it.
void TestProjectManager::returnInTheTreeOpensTheFile_data()
{
    // The key is kept as an int, a type Qt Test can store in a column without registration, and is
    // turned back into Qt::Key when pressed.
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestProjectManager::returnInTheTreeOpensTheFile()
{
    QFETCH(int, key);
    const QString elsewhere = freshFolder() + QStringLiteral("/outside.lua");
    writeFile(elsewhere, "x = 1\n");
    ProjectInterface* project = openProject(standardProject());
    project->fileAdd(elsewhere, QStringLiteral("src"));
    // Key presses go to the focused widget of the active window, so both have to be arranged
    // before the first one.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    tree->setFocus();
    QTreeWidgetItem* group = item(QStringLiteral("src"));
    tree->setCurrentItem(group);
    const bool expanded = group->isExpanded();
    QTest::keyClick(tree, Qt::Key(key));
    QCOMPARE(fileEdit->count(), 0);
    // The state is compared with the one before, so the test does not depend on whether the group
    // starts open. The first press flips it and the second restores it, so a key handled twice in
    // one press would be noticed.
    QCOMPARE(group->isExpanded(), !expanded);
    QTest::keyClick(tree, Qt::Key(key));
    QCOMPARE(group->isExpanded(), expanded);
    tree->setCurrentItem(item(elsewhere));
    QTest::keyClick(tree, Qt::Key(key));
    QCOMPARE(fileEdit->indexOf(elsewhere), 0);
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
    // Opened last, util.lua is the current tab and sits at tab 1, which here is also its index in
    // the project. The main.lua tab stays in the background.
    manager->projectFileOpen(project, 1);
    QCOMPARE(fileEdit->count(), 2);
    QCOMPARE(completionWords(), QStringList({"templateword", "before"}));

    // The words change behind the manager's back. Only the save makes it ask the project again, so
    // the old words would still be offered if saving did not refresh them.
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
    // The list must hold this one entry: the manager asks whether the saved file belongs to the
    // project and, since it does not, sends no save notice.
    QCOMPARE(calls(project), QStringList{QStringLiteral("fileIndex:") + foreign});
}

void TestProjectManager::saveAllSkipsEmptyGroup()
{
    const QString folder = freshFolder();
    writeFile(folder + QStringLiteral("/src/main.lua"), "main\n");
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("projectDirectory"), folder);
    // The empty name comes first, so a loop that stopped at it instead of passing over it would
    // never reach src, and the edited file would stay unsaved.
    properties.insert(QStringLiteral("groupNames"), QStringList{"", "src", "doc"});
    ProjectInterface* project = openProject(properties);
    manager->projectFileOpen(project, 0);
    fileEdit->codeEdit()->insertPlainText(QStringLiteral("-- edited\n"));
    QSignalSpy saved(fileEdit, SIGNAL(fileSaved(QString)));
    project->setProperty("calls", QStringList());
    manager->projectFileSaveAll(project);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(calls(project).count(QStringLiteral("notifyFileSaved:0")), 1);
    // The entry for the empty group may appear once or not at all. Asking for that list is
    // allowed; asking for it repeatedly is not.
    QVERIFY(!calls(project).contains(QStringLiteral("fileList:")) || calls(project).count(QStringLiteral("fileList:")) == 1);
    QVERIFY(calls(project).contains(QStringLiteral("fileList:src")));
}

void TestProjectManager::newFileProposal_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("group extension") << QStringLiteral("lua") << QStringLiteral("file.lua");
    // An empty extension still leaves the dot, so the proposal is "file." and not "file".
    QTest::newRow("empty extension") << QString() << QStringLiteral("file.");
}

void TestProjectManager::newFileProposal()
{
    QFETCH(QString, extension);
    QFETCH(QString, proposal);
    QVariantMap properties = standardProject();
    // Replaces the whole extension map, so doc has no entry left. The proposal expected with doc
    // selected thus takes its ending from src, the default group.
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
    // Makes sure the folder is really absent, so that finding the new file later proves that the
    // manager created it.
    QVERIFY(!QDir(folder + QStringLiteral("/src")).exists());
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(manager->projectFileNew());
    InputDialog* dialog = shownInputDialog(QStringLiteral("Create new file"));
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("textEdit"))->setText(QStringLiteral("fresh.lua"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton")), Qt::LeftButton);

    // The content comes from the template of the src group, "-- new" and a line break. A new file
    // in a group without a template has no such text to start from.
    QCOMPARE(readFile(folder + QStringLiteral("/src/fresh.lua")), QByteArray("-- new\n"));
    QVERIFY(calls(project).contains(QStringLiteral("fileAdd:fresh.lua:src")));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList({"fresh.lua", "main.lua", "util.lua"}));
    // The new file opens in a tab, ready for typing.
    QCOMPARE(fileEdit->filePath(fileEdit->currentIndex()), folder + QStringLiteral("/src/fresh.lua"));
}

void TestProjectManager::newFileRefusesExistingName()
{
    ProjectInterface* project = openProject(standardProject());
    const QString existing = project->directory() + QStringLiteral("/src/main.lua");
    writeFile(existing, "precious work\n");
    tree->setCurrentItem(item(QStringLiteral("src")));
    project->setProperty("calls", QStringList());
    // Calls the slot by name, as the dialog's accept would, without showing a dialog. QVERIFY
    // checks only that a slot of this name and signature was found and called; whether the file
    // was created is judged by the checks after it.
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
    // From the group folder work/pN/src, the name ../../stray.lua leads two levels up to
    // work/stray.lua, next to the project folder.
    const QString outside = QFileInfo(project->directory()).absolutePath() + QStringLiteral("/stray.lua");
    QVERIFY(QMetaObject::invokeMethod(manager, "on_createFileDialog_accepted",
                                      Q_ARG(QString, QStringLiteral("../../stray.lua"))));
    project->setProperty("failAdd", false);
    // The project must have been asked to add the file. Without this check the test would also
    // pass if the name had been turned down earlier and no file ever written.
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
        // The dialog is looked up by its object name and must be visible, since the manager opens
        // it without returning it.
        if (widget->objectName() == QLatin1String("CreateProjectDialog") && widget->isVisible())
            dialog = qobject_cast<CreateProjectDialog*>(widget);
    }
    QVERIFY(dialog);
    const QString workspace = freshFolder();
    dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("fresh"));
    dialog->findChild<QLineEdit*>(QStringLiteral("workspaceEdit"))->setText(workspace);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton")), Qt::LeftButton);

    // The name is used twice: for the folder inside the workspace and for the file in it, so
    // "fresh" gives fresh/fresh.tpj.
    const QString path = workspace + QStringLiteral("/fresh/fresh.tpj");
    // The file must exist and be empty; readFile() would give "<missing>" for an absent one. The
    // project is then loaded from this empty file, so a plug-in has to accept one.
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
    // Accepts the dialog for a path that is already taken. The old content must survive, the
    // project must not be loaded, and the tree must stay empty. The type written in Q_ARG has to
    // match the slot's signature as text.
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
    // A null project is turned down with the same empty result as a cancelled dialog.
    QCOMPARE(manager->projectOpen(nullptr), QString());
}

void TestProjectManager::addFilesInOrder()
{
    ProjectInterface* project = openProject(standardProject());
    QVERIFY(!manager->projectFileAdd()); // no current project
    tree->setCurrentItem(item(QStringLiteral("doc")));
    QVERIFY(!manager->projectFileAdd()); // nothing chosen

    const QString folder = freshFolder();
    // The order is neither alphabetical nor by group, so the comparison below would notice if the
    // manager sorted the files or collected them by group.
    manager->filesToAdd = QStringList{folder + "/c.txt", folder + "/a.lua", folder + "/b.lua"};
    project->setProperty("calls", QStringList());
    QVERIFY(manager->projectFileAdd());
    QStringList expected;
    for (const QString& path : qAsConst(manager->filesToAdd)) {
        const QString group = path.endsWith(QLatin1String(".txt")) ? QStringLiteral("doc") : QStringLiteral("src");
        // Each file is handled completely before the next: its group is asked for, then it is
        // added. For c.txt that gives "groupForFile:" with the path, followed by "fileAdd:" with
        // the path and doc.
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
    // Changed: the file's group is the one it is listed in, not asked for.
    QCOMPARE(calls(project), QStringList({"fileRemove:1", "fileAdd:tools.lua:src"}));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList({"main.lua", "tools.lua"}));

    // A file listed in another group than its name suggests is renamed in
    // its own folder, not in the one its name points to.
    writeFile(folder + QStringLiteral("/src/notes.txt"), "listed\n");
    writeFile(folder + QStringLiteral("/doc/notes.txt"), "not in the project\n");
    // By its ending the file would belong to doc, but it is listed in src. A file of the same name
    // lies in doc as a bait: if the folder were chosen by the ending, that one would be renamed.
    project->fileAdd(QStringLiteral("notes.txt"), QStringLiteral("src"));
    tree->setCurrentItem(item(QStringLiteral("notes.txt")));
    QVERIFY(QMetaObject::invokeMethod(manager, "on_renameFileDialog_accepted", Q_ARG(QString, QStringLiteral("todo.txt"))));
    QCOMPARE(readFile(folder + QStringLiteral("/src/todo.txt")), QByteArray("listed\n"));
    QCOMPARE(readFile(folder + QStringLiteral("/doc/notes.txt")), QByteArray("not in the project\n"));
    QCOMPARE(children(item(QStringLiteral("src"))), QStringList({"main.lua", "todo.txt", "tools.lua"}));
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
        // The relative util.lua is still listed beside this entry, but its text differs, so item()
        // finds each of them without ambiguity.
        project->fileAdd(renamed, QStringLiteral("src"));
    }
    tree->setCurrentItem(item(renamed));
    project->setProperty("calls", QStringList());
    QVERIFY(QMetaObject::invokeMethod(manager, "on_renameFileDialog_accepted", Q_ARG(QString, newName)));

    QCOMPARE(readFile(folder + QStringLiteral("/src/main.lua")), QByteArray("main\n"));
    QCOMPARE(readFile(folder + QStringLiteral("/src/util.lua")), QByteArray("util\n"));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/src/other.lua")));
    // Neither fileRemove nor fileAdd may have been called: a refusal has to come before the
    // project is changed, or the file would be lost from the tree while still on disk.
    QCOMPARE(calls(project).filter(QStringLiteral("file")), QStringList());
    QVERIFY(item(renamed));
}

void TestProjectManager::renameTakesTheOpenTabAlong()
{
    ProjectInterface* project = openProject(standardProject());
    const QString folder = project->directory();
    const QString oldPath = folder + QStringLiteral("/src/util.lua");
    const QString newPath = folder + QStringLiteral("/src/tools.lua");
    writeFile(oldPath, "util\n");
    QVERIFY(fileEdit->fileOpen(oldPath));
    const int index = fileEdit->indexOf(oldPath);
    QTextCursor cursor(fileEdit->document(index));
    cursor.movePosition(QTextCursor::End);
    // The edit makes the document modified without saving it, so the rename has to move the disk
    // content "util" and keep the unsaved "edited" line in the tab.
    cursor.insertText(QStringLiteral("edited\n"));
    QSignalSpy renamed(fileEdit, SIGNAL(fileRenamed(int)));
    project->setMainFile(1);
    QCOMPARE(project->fileName(1), QStringLiteral("util.lua"));

    tree->setCurrentItem(item(QStringLiteral("util.lua")));
    QVERIFY(QMetaObject::invokeMethod(manager, "on_renameFileDialog_accepted", Q_ARG(QString, QStringLiteral("tools.lua"))));

    QCOMPARE(fileEdit->filePath(index), newPath);
    QCOMPARE(fileEdit->indexOf(oldPath), -1);
    QCOMPARE(renamed.count(), 1);
    // The main file stays the main file under its new name.
    QVERIFY(project->mainFile() >= 0);
    // The name is looked up through mainFile() instead of a fixed index, because removing and
    // adding the file may give it another one.
    QCOMPARE(project->fileName(project->mainFile()), QStringLiteral("tools.lua"));
    // The renamed file stays the tree's current item.
    QCOMPARE(tree->currentItem(), item(QStringLiteral("tools.lua")));
    QTabBar* tabBar = fileEdit->findChild<QTabBar*>();
    QCOMPARE(tabBar->tabText(index), QStringLiteral("tools.lua*"));
    QVERIFY(fileEdit->document(index)->isModified());
    // Once the disk has been looked at again, the renamed file is the tab's
    // own: no notice of a file gone or changed.
    QTest::qWait(500);
    QVERIFY(!fileEdit->changedBar()->isVisibleTo(fileEdit));
    QVERIFY(fileEdit->fileSave(index));
    // Saving after the rename must write to the new path and hold both lines. The check after it
    // makes sure the save did not bring the old file back.
    QCOMPARE(readFile(newPath), QByteArray("util\nedited\n"));
    QVERIFY(!QFile::exists(oldPath));
}

void TestProjectManager::renameNeverLosesTheFile_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("refusal"); // project property set true, or "refusedName"
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("diskAsked"); // whether the file system was asked to rename
    // The group folder is src, so two steps up lead next to the project folder. The message names
    // the target as it was typed, not as a resolved path.
    QTest::newRow("out through ..") << "../../escape.lua" << QString()
                                    << "Cannot rename util.lua to ../../escape.lua: it would leave the project folder."
                                    << false;
    // The path looks as if it stayed inside src, but "out" is a link to a folder elsewhere. It can
    // be recognised only by following the link, not by comparing path texts.
    QTest::newRow("out through a link") << "out/util.lua" << QString()
                                        << "Cannot rename util.lua to out/util.lua: it would leave the project folder."
                                        << false;
    QTest::newRow("onto an existing file") << "main.lua" << QString()
                                           << "Cannot rename util.lua to main.lua: a file of that name already exists."
                                           << false;
    QTest::newRow("project refuses the name") << "tools.lua" << "refusedName"
                                              << "util.lua was not renamed: the project did not take the new name."
                                              << true;
    // Here the step that fails is taking the old entry out, before the new name is offered. The
    // file was already renamed on disk by then, so it has to be moved back.
    QTest::newRow("project cannot let go") << "tools.lua" << "failRemove"
                                           << "util.lua was not renamed: the project did not take the new name."
                                           << true;
}

// A rename that would take the file out of the project's folder, or that the
// project cannot record, leaves the file, its tab and the project as they
// were.
void TestProjectManager::renameNeverLosesTheFile()
{
    QFETCH(QString, newName);
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    QFETCH(bool, diskAsked);
    ProjectInterface* project = openProject(standardProject());
    const QString folder = project->directory();
    const QString oldPath = folder + QStringLiteral("/src/util.lua");
    writeFile(folder + QStringLiteral("/src/main.lua"), "main\n");
    writeFile(oldPath, "util\n");
    const QString outside = freshFolder();
    // The link is made for each row, though just one row goes through it. The folder it points to
    // is checked at the end and must have stayed empty.
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/src/out")));
    QVERIFY(fileEdit->fileOpen(oldPath));
    project->setMainFile(1);
    // The refusedName property holds the name to turn down, whereas the other one is a plain
    // switch. Rows with an empty refusal leave the project willing, so there the manager itself
    // must say no.
    if (refusal == QLatin1String("refusedName"))
        project->setProperty("refusedName", newName);
    else if (!refusal.isEmpty())
        project->setProperty(qPrintable(refusal), true);

    tree->setCurrentItem(item(QStringLiteral("util.lua")));
    QSignalSpy status(manager, SIGNAL(statusMessage(QString)));
    QSignalSpy renamed(fileEdit, SIGNAL(fileRenamed(int)));
    QVERIFY(QMetaObject::invokeMethod(manager, "on_renameFileDialog_accepted", Q_ARG(QString, newName)));

    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toString(), message);
    QCOMPARE(readFile(oldPath), QByteArray("util\n"));
    QCOMPARE(readFile(folder + QStringLiteral("/src/main.lua")), QByteArray("main\n"));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/src/tools.lua")));
    QVERIFY(!QFile::exists(QFileInfo(folder).absolutePath() + QStringLiteral("/escape.lua")));
    QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList());
    // The tab went to the new name and back, or nowhere.
    QCOMPARE(renamed.count(), diskAsked ? 2 : 0);
    QVERIFY(fileEdit->indexOf(oldPath) >= 0);
    QVERIFY(item(QStringLiteral("util.lua")));
    QCOMPARE(tree->currentItem(), item(QStringLiteral("util.lua")));
    QVERIFY(project->mainFile() >= 0);
    // The main file was set to util.lua before the attempt. Undoing the rename has to restore this
    // too, even if the entry was removed and added again on the way.
    QCOMPARE(project->fileName(project->mainFile()), QStringLiteral("util.lua"));
}

void TestProjectManager::removeNeedsActiveTree()
{
    ProjectInterface* project = openProject(standardProject());
    const int logged = logMessages(appDir->path()).size();
    tree->setCurrentItem(item(QStringLiteral("util.lua")));
    // With no active window, the remove and rename commands must do nothing although a file is
    // selected. Their keys, Del and F2, are also useful while something other than the tree is in
    // use.
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!tree->isActiveWindow());
    QVERIFY(!manager->projectFileRemove());
    QVERIFY(!manager->projectFileRename());

    activate();
    // The tree is active now, but the root is not a file, so there is nothing to remove. No
    // message box may appear, for none would be answered here.
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(!manager->projectFileRemove());
    QCOMPARE(logMessages(appDir->path()).size(), logged);

    tree->setCurrentItem(item(QStringLiteral("util.lua")));
    // The answer is queued first, because projectFileRemove() does not return before its question
    // is answered. The question's text is not needed here, so the returned pointer is dropped.
    answerQuestion(QMessageBox::Yes);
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
    // A project without a main file reports -1, so the command had no effect while the window was
    // inactive. The same call after activate() sets index 2, readme.txt.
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
    // Two pixels above the bottom edge there should be no item, as the short tree does not fill
    // the view. The next check confirms this, so that a taller tree does not quietly turn this row
    // into a test of an item.
    const QPoint pos = itemText.isEmpty() ? QPoint(5, tree->viewport()->height() - 2)
                                          : tree->visualItemRect(item(itemText)).center();
    QVERIFY(itemText.isEmpty() == !tree->itemAt(pos));

    bool shown = false;
    QStringList shownEntries;
    // Declared after the variables the timer writes to, so it is destroyed before them and cancels
    // a timer that has not fired yet. Without it, a late call could write to variables that are
    // gone.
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
    // When no menu opened, no nested event loop ran the timer. Running it now lets it find that
    // there is no menu and leaves shown at false.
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

    // The number after "build:" is the mode: 0 release build, 1 debug build, 2 run, 3 debug run.
    // The four can be started one after another because this project sends no start signal, so the
    // manager does not consider it to be building.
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
    // The text was inserted at the cursor, which is at the start of the freshly opened file, so it
    // comes before "main". That it is on disk shows that the start saved the open file.
    QCOMPARE(readFile(folder + QStringLiteral("/src/main.lua")), QByteArray("-- edited\nmain\n"));
    QCOMPARE(calls(project).indexOf(QStringLiteral("notifyFileSaved:0")) < calls(project).indexOf(QStringLiteral("build:0")),
             true);
}

void TestProjectManager::buildWhileBuildingDoesNothing()
{
    ProjectInterface* project = openProject(standardProject());
    tree->setCurrentItem(tree->topLevelItem(0));
    // The start signal alone puts the manager into the building state; no build was asked for.
    // Until the finish signal comes, further starts are turned away before they save or call
    // anything.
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
    // A status without a start still updates the numbers, 3 of 10, but does not bring up the bar.
    // Only the start signal shows it.
    emit project->projectBuildStatus(3, 10);
    QCOMPARE(progress->maximum(), 10);
    QCOMPARE(progress->value(), 3);
    QVERIFY(progress->isHidden());

    emit project->projectBuildStarted();
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->value(), 0);
    // Busy until the first status says how far the build is.
    QCOMPARE(progress->maximum(), 0);
    emit project->projectBuildStatus(1, 4);
    QCOMPARE(progress->maximum(), 4);
    QCOMPARE(progress->value(), 1);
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
    // With this property set the project sends its signals during the build call itself, so the
    // issue list is filled when projectBuildRelease() returns and the test emits nothing.
    project->setProperty("buildEmits", true);
    tree->setCurrentItem(tree->topLevelItem(0));
    manager->projectBuildRelease();

    QCOMPARE(output->toPlainText(), QStringLiteral("3 problems"));
    QVERIFY(issues->isVisible());
    QCOMPARE(issues->count(), 4);
    QCOMPARE(issues->item(0)->text(), QStringLiteral("note"));
    // A type 0 issue is a plain note and keeps the list's own colours. The roles have to be unset,
    // not black, or notes would be hard to read on a dark skin.
    QVERIFY(!issues->item(0)->data(Qt::BackgroundRole).isValid());
    QVERIFY(!issues->item(0)->data(Qt::ForegroundRole).isValid());
    // One pair per coloured row, background first. Row 1 is the warning, row 2 the error and row 3
    // the fatal one, hence the row - 1 below.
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
    // The existing items must change without a new build. The fatal issue now gets its green,
    // while the warning falls back to black because this skin has no entry for it.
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
    // The start signal empties the list and the output pane, so nothing of an earlier build can be
    // mistaken for a result of this one.
    emit project->projectBuildStarted();
    QCOMPARE(issues->count(), 0);
    QVERIFY(output->toPlainText().isEmpty());
    project->setProperty("outputText", QStringLiteral("clean"));
    // Nothing was sent while the build ran, so the pane is filled from the project's output() at
    // the end. With no issues to show, the list stays hidden.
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
    // Block 2 is not the target of a valid row, so a cursor still there shows that the click did
    // not move it.
    QTextCursor cursor(fileEdit->currentDocument()->findBlockByNumber(2));
    fileEdit->codeEdit()->setTextCursor(cursor);
    emit issues->itemClicked(issues->item(0));
    QCOMPARE(fileEdit->currentIndex(), fileEdit->indexOf(file));
    QCOMPARE(fileEdit->codeEdit()->textCursor().blockNumber(), block);
    QCOMPARE(fileEdit->codeEdit()->textCursor().positionInBlock(), 0);

    // A file that cannot be opened changes nothing; nor does an item of no build.
    emit issues->itemClicked(issues->item(1));
    QCOMPARE(fileEdit->count(), 1);
    // An item that no build put in the list carries no issue, and neither does a null one. Both
    // must be ignored without a crash or a cursor move.
    QListWidgetItem foreign(QStringLiteral("foreign"));
    emit issues->itemClicked(&foreign);
    emit issues->itemClicked(nullptr);
    QCOMPARE(fileEdit->codeEdit()->textCursor().blockNumber(), block);
}

void TestProjectManager::runWithNoProjectSaysSo()
{
    QSignalSpy status(manager, SIGNAL(statusMessage(QString)));
    manager->projectRun();
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.last().first().toString(), QStringLiteral("Nothing run: no project is open."));
}

void TestProjectManager::buildTarget_data()
{
    QTest::addColumn<QString>("openFile"); // "a", "b", "both", "foreign" or empty: nothing open
    QTest::addColumn<QString>("selected"); // project selected in the tree, or empty
    QTest::addColumn<QString>("built");    // project that builds, or empty
    QTest::newRow("current document's project over the tree") << "a" << "b" << "a";
    QTest::newRow("document of no project: the tree's") << "foreign" << "b" << "b";
    QTest::newRow("nothing open: the tree's") << "" << "a" << "a";
    QTest::newRow("file in both: the selected one") << "both" << "b" << "b";
    // Both projects hold the file and the tree gives no hint, so either may build. The value "ab"
    // stands for "one of the two" and is treated separately at the end of the test.
    QTest::newRow("file in both, none selected: the first") << "both" << "" << "ab";
    QTest::newRow("nothing open, nothing selected") << "" << "" << "";
}

void TestProjectManager::buildTarget()
{
    QFETCH(QString, openFile);
    QFETCH(QString, selected);
    QFETCH(QString, built);
    const QString folder = freshFolder();
    writeFile(folder + QStringLiteral("/a/src/main.lua"), "a\n");
    writeFile(folder + QStringLiteral("/b/src/main.lua"), "b\n");
    const QString shared = folder + QStringLiteral("/shared.lua");
    writeFile(shared, "shared\n");
    const QString foreign = freshFolder() + QStringLiteral("/notes.txt");
    writeFile(foreign, "notes\n");
    QMap<QString, ProjectInterface*> byName;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        QVariantMap properties = standardProject(name);
        properties.insert(QStringLiteral("projectDirectory"), folder + QLatin1Char('/') + name);
        byName.insert(name, openProject(properties, name + QStringLiteral(".tpj")));
        // The shared file is added by its absolute path to both projects. The call list is emptied
        // afterwards, so what it holds later comes from opening the file and building.
        byName.value(name)->fileAdd(shared, QStringLiteral("src"));
        byName.value(name)->setProperty("calls", QStringList());
    }
    if (openFile == QLatin1String("foreign"))
        QVERIFY(fileEdit->fileOpen(foreign));
    else if (openFile == QLatin1String("both"))
        QVERIFY(fileEdit->fileOpen(shared));
    else if (!openFile.isEmpty())
        manager->projectFileOpen(byName.value(openFile), 0);
    // Clears the selection first, so rows without a selected project really have none. The loop
    // then picks a group of the wanted project, since a project counts as selected through its
    // children as well.
    tree->setCurrentItem(nullptr);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == selected)
            tree->setCurrentItem(tree->topLevelItem(i)->child(0));
    }

    QSignalSpy status(manager, SIGNAL(statusMessage(QString)));
    manager->projectBuildRelease();
    // With nothing to build, the status bar says why.
    if (built.isEmpty())
        QCOMPARE(status.last().first().toString(),
                 QStringLiteral("Nothing built: choose a project in the project tree."));
    QString builders;
    for (const QString& name : byName.keys()) {
        if (calls(byName.value(name)).contains(QStringLiteral("build:0")))
            builders += name;
    }
    // Two projects holding the file: the one that comes first in the
    // manager's order, which is not the order they were opened in.
    if (built == QLatin1String("ab"))
        QCOMPARE(builders.size(), 1);
    else
        QCOMPARE(builders, built);
}

void TestProjectManager::contextMenuBuildsClickedProject()
{
    const QString folder = freshFolder();
    writeFile(folder + QStringLiteral("/a/src/main.lua"), "a\n");
    QMap<QString, ProjectInterface*> byName;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        QVariantMap properties = standardProject(name);
        properties.insert(QStringLiteral("projectDirectory"), folder + QLatin1Char('/') + name);
        byName.insert(name, openProject(properties, name + QStringLiteral(".tpj")));
    }
    // Makes a file of project a the current document. By the rule checked in buildTarget(), a
    // build would now go to a, so only the menu opened on b can send it to b.
    manager->projectFileOpen(byName.value(QStringLiteral("a")), 0);
    QTreeWidgetItem* rootB = tree->findItems(QStringLiteral("b"), Qt::MatchExactly).value(0);
    QVERIFY(rootB);
    tree->setCurrentItem(rootB);

    QObject guard;
    QTimer::singleShot(0, &guard, [] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* entry : menu->actions()) {
            // Triggered while the menu is still open, as a user's click would be. The choice of
            // the clicked project needs to hold only for as long as the menu runs.
            if (entry->text() == QLatin1String("Build"))
                entry->trigger();
        }
        menu->close();
    });
    emit tree->customContextMenuRequested(tree->visualItemRect(rootB).center());
    QCoreApplication::processEvents();
    QVERIFY(calls(byName.value(QStringLiteral("b"))).contains(QStringLiteral("build:0")));
    QVERIFY(!calls(byName.value(QStringLiteral("a"))).contains(QStringLiteral("build:0")));

    // The Build action outside the menu follows the open file again.
    manager->projectBuildRelease();
    // The project picked by the menu must not be remembered. If it were, this build would go to b
    // again.
    QVERIFY(calls(byName.value(QStringLiteral("a"))).contains(QStringLiteral("build:0")));
}

void TestProjectManager::runSwitchesToOutputPane()
{
    ProjectInterface* project = openProject(standardProject());
    tree->setCurrentItem(tree->topLevelItem(0));
    output->hide();
    issues->show();
    // A plain build leaves the panes as they are. Only a run brings the output to the front and
    // hides the issues, because there the program's text is what one waits for.
    manager->projectBuildRelease();
    QVERIFY(output->isHidden());
    QVERIFY(issues->isVisible());
    for (auto start : {&ProjectManager::projectRun, &ProjectManager::projectRunDebug}) {
        output->hide();
        issues->show();
        (manager->*start)();
        QVERIFY(output->isVisible());
        QVERIFY(issues->isHidden());
    }
    QCOMPARE(calls(project).filter(QStringLiteral("build:")), QStringList({"build:0", "build:2", "build:3"}));
}

void TestProjectManager::terminalEscapesAreLeftOut_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("shown");
    const QString esc(QChar(0x1b));
    // Both sequences are cut out completely, from the escape to the closing m, so "red" and " b"
    // remain in place around the gap.
    QTest::newRow("colours") << QStringList{"a" + esc + "[1;31mred" + esc + "[0m b\n"} << "ared b\n";
    // The first cut falls inside the numbers, the second right after the escape. The filter has to
    // remember an unfinished sequence until the next piece arrives, or "2m" and "[0m" would show
    // up as text.
    QTest::newRow("a sequence cut between two pieces")
        << QStringList{"x" + esc + "[3", "2mgreen" + esc, "[0m\n"} << "xgreen\n";
    // A title runs from escape and ] to its end mark, which is either the bell character or an
    // escape followed by a backslash. Both forms appear here, and only "text" and "!" are left.
    QTest::newRow("window title") << QStringList{esc + "]0;title\a" + "text" + esc + "]2;t" + esc + "\\!\n"}
                                  << "text!\n";
    // A line break cannot be part of such a sequence. The escape and the bracket are dropped, but
    // the break and the text after it are kept, so a broken sequence does not swallow the
    // following lines.
    QTest::newRow("not a sequence") << QStringList{"a" + esc + "[\nb\n"} << "a\nb\n";
    QTest::newRow("a lone escape at the end is dropped") << QStringList{"end" + esc} << "end";
}

// Colours and titles meant for a terminal are left out of the output pane.
void TestProjectManager::terminalEscapesAreLeftOut()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, shown);
    ProjectInterface* project = openProject(standardProject());
    emit project->projectBuildStarted();
    for (const QString& piece : pieces)
        emit project->projectBuildOutput(piece);
    emit project->projectBuildFinished();
    QCOMPARE(output->toPlainText(), shown);
}

void TestProjectManager::liveOutputShowsAtOnceInOrder()
{
    ProjectInterface* project = openProject(standardProject());
    output->setFont(QFont(QStringLiteral("Sans Serif")));
    emit project->projectBuildStarted();
    // The pane was given another font before the start; the start signal sets it to the editor's
    // font, which keeps columns in the output lined up.
    QCOMPARE(output->font(), fileEdit->codeEdit()->font());

    emit project->projectBuildOutput(QStringLiteral("first line\n"));
    // Shown before any event is processed.
    QCOMPARE(output->toPlainText(), QStringLiteral("first line\n"));
    emit project->projectBuildOutput(QStringLiteral("from stderr\n"));
    emit project->projectBuildOutput(QStringLiteral("second "));
    emit project->projectBuildOutput(QStringLiteral("half\n"));
    const QString expected = QStringLiteral("first line\nfrom stderr\nsecond half\n");
    // The first piece shows at once, but later ones may be gathered and shown together a little
    // later, hence the repeated comparison. The two halves have to join to one line, with no break
    // between them.
    QTRY_COMPARE(output->toPlainText(), expected);

    // The text sent live stays; output() at the end does not replace it.
    project->setProperty("outputText", QStringLiteral("summary only"));
    // The end of a build also displays what was still waiting. Text from output() is used only if
    // nothing came live, which the second build below shows.
    emit project->projectBuildFinished();
    QCOMPARE(output->toPlainText(), expected);

    // A build that sends nothing live shows output() as before.
    emit project->projectBuildStarted();
    emit project->projectBuildFinished();
    QCOMPARE(output->toPlainText(), QStringLiteral("summary only"));
}

void TestProjectManager::outputFollowsEndUnlessScrolledUp()
{
    ProjectInterface* project = openProject(standardProject());
    // A low pane makes 200 lines overflow it, so that there is something to scroll.
    output->resize(output->width(), 120);
    emit project->projectBuildStarted();
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    emit project->projectBuildOutput(lines);
    QScrollBar* bar = output->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolls away from the end, as a reader would. The new text must be added below without
    // moving the view, and the end of the build must not move it either.
    bar->setValue(10);
    emit project->projectBuildOutput(lines);
    emit project->projectBuildFinished();
    QVERIFY(output->toPlainText().endsWith(QStringLiteral("line 199\n")));
    QCOMPARE(bar->value(), 10);

    emit project->projectBuildStarted();
    emit project->projectBuildOutput(lines);
    // Being at the end when text arrives is what makes the view follow it, so the bar is put there
    // explicitly before the next piece.
    bar->setValue(bar->maximum());
    emit project->projectBuildOutput(lines);
    emit project->projectBuildFinished();
    QCOMPARE(bar->value(), bar->maximum());
}

// Once the head is full, the tail is shown again on each flush; a reader
// scrolled up into it sees it hold still until back at the end.
void TestProjectManager::tailStaysStillWhileRead()
{
    ProjectInterface* project = openProject(standardProject());
    output->resize(output->width(), 120);
    emit project->projectBuildStarted();
    const QString filler = QString(63, QLatin1Char('h')) + QLatin1Char('\n');
    // Each filler line has 64 characters with its break. Dividing headLength by 64 rounds down, so
    // one line more makes sure the head is full and what follows goes to the tail.
    emit project->projectBuildOutput(filler.repeated(BuildPanel::headLength / filler.size() + 1));
    const auto numbered = [](const QString& word) {
        QString text;
        for (int i = 0; i < 500; ++i)
            text += word + QString::number(i) + QLatin1Char('\n');
        return text;
    };
    emit project->projectBuildOutput(numbered(QStringLiteral("first ")));
    QTRY_VERIFY(output->toPlainText().endsWith(QStringLiteral("first 499\n")));

    QScrollBar* bar = output->verticalScrollBar();
    bar->setValue(bar->maximum() - 100);
    // Takes the text of the top visible line. The bar's value would not be enough, as the tail's
    // text could be exchanged under an unchanged scroll position.
    const QString read = output->cursorForPosition(QPoint(0, 0)).block().text();
    QVERIFY(read.startsWith(QStringLiteral("first ")));
    emit project->projectBuildOutput(numbered(QStringLiteral("second ")));
    // Waits long enough for a delayed refresh to happen. Only then does an unchanged top line mean
    // that the refresh was held back, not that it was still to come.
    QTest::qWait(400);
    QCOMPARE(output->cursorForPosition(QPoint(0, 0)).block().text(), read);
    QVERIFY(!output->toPlainText().contains(QStringLiteral("second ")));

    // Back at the end, the tail catches up; so it does when the run ends.
    bar->setValue(bar->maximum());
    QTRY_VERIFY(output->toPlainText().endsWith(QStringLiteral("second 499\n")));
    // Scrolled up once more, to show that the end of the run does not wait for the reader: it
    // displays the rest wherever the view stands.
    bar->setValue(bar->maximum() - 100);
    emit project->projectBuildOutput(numbered(QStringLiteral("third ")));
    emit project->projectBuildFinished();
    QVERIFY(output->toPlainText().endsWith(QStringLiteral("third 499\n")));
}

void TestProjectManager::outputBoundsWhatItShows_data()
{
    QTest::addColumn<bool>("live");
    QTest::newRow("sent as it came") << true;
    QTest::newRow("read at the end") << false;
}

void TestProjectManager::outputBoundsWhatItShows()
{
    QFETCH(bool, live);
    ProjectInterface* project = openProject(standardProject());

    // Everything after a NUL shows, the NUL as a visible mark.
    const QString withNul = QStringLiteral("before") + QChar(0) + QStringLiteral("after\n");
    emit project->projectBuildStarted();
    if (live)
        emit project->projectBuildOutput(withNul);
    project->setProperty("outputText", withNul);
    emit project->projectBuildFinished();
    QCOMPARE(output->toPlainText(), QStringLiteral("before") + QLatin1String(BuildPanel::nulMark) + QStringLiteral("after\n"));

    // 100 MB on one line: lines of bounded length, a bounded total with a note
    // of what was cut, and the very end still there.
    const QString block(1 << 20, QLatin1Char('x'));
    const int blocks = 100;
    emit project->projectBuildStarted();
    if (live) {
        for (int i = 0; i < blocks; ++i)
            emit project->projectBuildOutput(block);
        emit project->projectBuildOutput(QStringLiteral("THE END"));
    } else {
        project->setProperty("outputText", block.repeated(blocks) + QStringLiteral("THE END"));
    }
    emit project->projectBuildFinished();
    // Lets go of the large text, which the project would otherwise hold until cleanup().
    project->setProperty("outputText", QString());

    const QString shown = output->toPlainText();
    // The allowance of 1000 characters is for the note about the cut and for the line breaks added
    // to long lines.
    QVERIFY2(shown.size() < BuildPanel::headLength + BuildPanel::tailLength + 1000, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.endsWith(QStringLiteral("THE END")));
    // The 7 is the length of "THE END". What is not shown is the whole text less the head and the
    // tail, so the note has to give an exact number, not an estimate.
    const qint64 notShown = qint64(blocks) * block.size() + 7 - BuildPanel::headLength - BuildPanel::tailLength;
    QVERIFY2(shown.contains(QStringLiteral("[... %1 characters of output not shown ...]").arg(notShown)),
             qPrintable(shown.mid(BuildPanel::headLength, 200)));
    int longest = 0;
    for (QTextBlock line = output->document()->begin(); line.isValid(); line = line.next())
        longest = qMax(longest, line.length() - 1);
    QCOMPARE(longest, BuildPanel::maximumLineLength);
}

void TestProjectManager::stopReachesPluginAndEndsBuild_data()
{
    QTest::addColumn<bool>("pluginFinishes");
    // In the first row the project sends its finish signal when told to stop; in the second it
    // stays silent. The manager has to end the build state in both.
    QTest::newRow("plug-in finishes the build") << true;
    QTest::newRow("plug-in ignores the stop") << false;
}

void TestProjectManager::stopReachesPluginAndEndsBuild()
{
    QFETCH(bool, pluginFinishes);
    ProjectInterface* project = openProject(standardProject());
    project->setProperty("stopFinishes", pluginFinishes);
    tree->setCurrentItem(tree->topLevelItem(0));
    QAction* stop = action(QStringLiteral("Stop"));
    QVERIFY(stop);
    QVERIFY(!stop->isEnabled());
    QSignalSpy status(manager, SIGNAL(statusMessage(QString)));

    manager->projectRun();
    // projectRun() only asks the project to start. This project sends no signals by itself here,
    // so the test sends the start and a first status to get a visible, running build.
    emit project->projectBuildStarted();
    emit project->projectBuildStatus(1, 4);
    QVERIFY(progress->isVisible());
    QVERIFY(stop->isEnabled());
    // Build and Run wait for the end, and look it.
    for (const QString& name : {QStringLiteral("Build"), QStringLiteral("Run")})
        QVERIFY(!action(name)->isEnabled());
    stop->trigger();
    QVERIFY(calls(project).contains(QStringLiteral("stop")));
    QVERIFY(progress->isHidden());
    QVERIFY(!stop->isEnabled());
    for (const QString& name : {QStringLiteral("Build"), QStringLiteral("Run")})
        QVERIFY(action(name)->isEnabled());
    QCOMPARE(status.last().first().toString(), QStringLiteral("Stopped"));
    // Checked only where the project finishes after the stop, as the pane is filled at the finish.
    // The status bar must say "Stopped" in both rows.
    if (pluginFinishes)
        QVERIFY(output->toPlainText().contains(QStringLiteral("Stopped")));

    // The build state is over: the next run starts.
    project->setProperty("calls", QStringList());
    // If the manager still took the project to be building, this call would be turned away and the
    // list would stay empty.
    manager->projectRun();
    QCOMPARE(calls(project).filter(QStringLiteral("build:")), QStringList{"build:2"});
}

// Closing a project while it builds or runs stops it and frees the editor for
// the next build of another project.
void TestProjectManager::closingABuildingProjectStopsIt_data()
{
    // The same two kinds of project matter here, so the rows are shared. The column name must stay
    // pluginFinishes in both tests, as each fetches it by that name.
    stopReachesPluginAndEndsBuild_data();
}

void TestProjectManager::closingABuildingProjectStopsIt()
{
    QFETCH(bool, pluginFinishes);
    ProjectInterface* project = openProject(standardProject());
    ProjectInterface* other = openProject(standardProject(), QStringLiteral("other.tpj"));
    project->setProperty("stopFinishes", pluginFinishes);
    QAction* stop = action(QStringLiteral("Stop"));
    QSignalSpy status(manager, SIGNAL(statusMessage(QString)));
    tree->setCurrentItem(item(project->name()));
    manager->projectRun();
    emit project->projectBuildStarted();
    QVERIFY(stop->isEnabled());

    QVERIFY(manager->projectClose(project));
    QVERIFY(calls(project).contains(QStringLiteral("stop")));
    QVERIFY(progress->isHidden());
    QVERIFY(!stop->isEnabled());
    QCOMPARE(status.last().first().toString(), QStringLiteral("Stopped"));
    // What the closed project says afterwards changes nothing.
    const int messages = status.count();
    // A closed project may still be alive and go on sending signals. They must not enable Stop
    // again or write a message, or a project no longer in the tree would block the next build.
    emit project->projectBuildStarted();
    emit project->projectBuildFinished();
    QVERIFY(!stop->isEnabled());
    QCOMPARE(status.count(), messages);

    tree->setCurrentItem(tree->topLevelItem(0));
    other->setProperty("calls", QStringList());
    manager->projectRun();
    QCOMPARE(calls(other).filter(QStringLiteral("build:")), QStringList{"build:2"});
}

void TestProjectManager::resultInStatusBar_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariantList>("issueList");
    QTest::addColumn<int>("exitCode"); // negative: the run reports none
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("issueTexts");
    const QVariantMap error{{"file", "/x"}, {"text", "bad"}, {"line", 1}, {"type", 2}};
    const QVariantMap fatal{{"file", "/x"}, {"text", "worse"}, {"line", 1}, {"type", 3}};
    const QVariantMap warning{{"file", "/x"}, {"text", "odd"}, {"line", 1}, {"type", 1}};
    // A fatal issue counts as an error, which gives 2 errors beside the 1 warning. The word takes
    // its singular form at exactly 1, so zero reads "0 errors".
    QTest::newRow("build with issues") << 0 << QVariantList{error, warning, fatal} << -1
                                       << "Build finished: 2 errors, 1 warning" << QStringList{"bad", "odd", "worse"};
    // A clean build puts one line into the issue list to say so. A clean run, in the next row,
    // leaves the list empty.
    QTest::newRow("clean debug build") << 1 << QVariantList() << -1 << "Build finished: 0 errors, 0 warnings"
                                       << QStringList{"No errors or warnings."};
    QTest::newRow("run with exit code") << 2 << QVariantList() << 0 << "Run ended: exit code 0" << QStringList();
    // Once an exit code is known, the message gives that instead of the counts, even though the
    // run reported an error. The last row shows the counts being used when no code came.
    QTest::newRow("failed run") << 3 << QVariantList{error} << 1 << "Run ended: exit code 1" << QStringList{"bad"};
    QTest::newRow("run without exit code") << 2 << QVariantList{error} << -1 << "Run ended: 1 error, 0 warnings"
                                           << QStringList{"bad"};
}

void TestProjectManager::resultInStatusBar()
{
    QFETCH(int, mode);
    QFETCH(QVariantList, issueList);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, issueTexts);
    ProjectInterface* project = openProject(standardProject());
    project->setProperty("issueList", issueList);
    tree->setCurrentItem(tree->topLevelItem(0));
    QSignalSpy status(manager, SIGNAL(statusMessage(QString)));
    const QList<void (ProjectManager::*)()> starts = {&ProjectManager::projectBuildRelease,
                                                       &ProjectManager::projectBuildDebug, &ProjectManager::projectRun,
                                                       &ProjectManager::projectRunDebug};
    (manager->*starts.at(mode))();
    emit project->projectBuildStarted();
    // The code has to arrive between start and finish, because the finish signal is what writes
    // the message. A negative value in the row means that the signal is not sent at all.
    if (exitCode >= 0)
        emit project->projectRunExited(exitCode);
    emit project->projectBuildFinished();
    QCOMPARE(status.last().first().toString(), message);
    QStringList shown;
    for (int row = 0; row < issues->count(); ++row)
        shown << issues->item(row)->text();
    QCOMPARE(shown, issueTexts);

    // A start of a build the manager did not ask for, such as problems found
    // while loading, says only what it found.
    emit project->projectBuildStarted();
    emit project->projectBuildFinished();
    QVERIFY(!status.last().first().toString().startsWith(QStringLiteral("Build")));
}

void TestProjectManager::issueActivationPutsKeyboardInEditor_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Return") << true;
}

void TestProjectManager::issueActivationPutsKeyboardInEditor()
{
    QFETCH(bool, byKey);
    const QString file = freshFolder() + QStringLiteral("/code.lua");
    writeFile(file, "a\nb\nc\n");
    ProjectInterface* project = openProject(standardProject());
    project->setProperty("issueList", QVariantList{QVariantMap{{"file", file}, {"text", "here"}, {"line", 3}, {"type", 2}}});
    emit project->projectBuildStarted();
    emit project->projectBuildFinished();
    QVERIFY(issues->isVisible());
    // A widget gets the keyboard focus only in an active window. The list is given the focus
    // first, so that finding it in the editor afterwards proves that it moved.
    activate();
    issues->setFocus();
    QTRY_VERIFY(issues->hasFocus());

    if (byKey) {
        // The Return key acts on the current row, so one has to be chosen; a mouse click picks its
        // row by position.
        issues->setCurrentRow(0);
        QTest::keyClick(issues, Qt::Key_Return);
    } else {
        QTest::mouseClick(issues->viewport(), Qt::LeftButton, Qt::NoModifier,
                          issues->visualItemRect(issues->item(0)).center());
    }
    QCOMPARE(fileEdit->filePath(fileEdit->currentIndex()), file);
    QCOMPARE(fileEdit->codeEdit()->textCursor().blockNumber(), 2);
    QTRY_VERIFY(fileEdit->codeEdit()->hasFocus());
}

void TestProjectManager::nextAndPreviousIssueAcrossFiles()
{
    const QString folder = freshFolder();
    const QString first = folder + QStringLiteral("/first.lua");
    const QString second = folder + QStringLiteral("/second.lua");
    writeFile(first, "1\n2\n3\n4\n");
    writeFile(second, "1\n2\n");
    ProjectInterface* project = openProject(standardProject());
    project->setProperty("issueList", QVariantList{
                                          QVariantMap{{"file", first}, {"text", "a"}, {"line", 2}, {"type", 2}},
                                          QVariantMap{{"file", second}, {"text", "b"}, {"line", 1}, {"type", 1}},
                                          QVariantMap{{"file", first}, {"text", "c"}, {"line", 4}, {"type", 2}},
                                      });
    tree->setCurrentItem(tree->topLevelItem(0));
    manager->projectBuildRelease();
    emit project->projectBuildStarted();
    emit project->projectBuildFinished();

    QAction* next = action(QStringLiteral("Next Issue"));
    QAction* previous = action(QStringLiteral("Previous Issue"));
    QVERIFY(next && previous);
    auto place = [this] {
        // Gives the place as "file:line" with the line counted from 1, so it can be compared
        // directly with the issue's own line.
        return QFileInfo(fileEdit->filePath(fileEdit->currentIndex())).fileName() + QLatin1Char(':')
            + QString::number(fileEdit->codeEdit()->textCursor().blockNumber() + 1);
    };
    QStringList visited;
    // Four steps over three issues: the first starts at the top of the list, and the fourth wraps
    // round from the last issue to the first.
    for (int i = 0; i < 4; ++i) {
        next->trigger();
        visited << place();
    }
    QCOMPARE(visited, QStringList({"first.lua:2", "second.lua:1", "first.lua:4", "first.lua:2"}));
    QCOMPARE(issues->currentRow(), 0);
    visited.clear();
    for (int i = 0; i < 2; ++i) {
        previous->trigger();
        visited << place();
    }
    // Going back from the first issue wraps to the last one, first.lua:4, and then to the one in
    // the middle.
    QCOMPARE(visited, QStringList({"first.lua:4", "second.lua:1"}));

    // A clean build has nothing to go to.
    project->setProperty("issueList", QVariantList());
    manager->projectBuildRelease();
    emit project->projectBuildStarted();
    emit project->projectBuildFinished();
    const int tabs = fileEdit->count();
    // After a clean build the steps must not open a tab or move the cursor, so the place reached
    // before is still the current one.
    next->trigger();
    previous->trigger();
    QCOMPARE(fileEdit->count(), tabs);
    QCOMPARE(place(), QStringLiteral("second.lua:1"));
}

void TestProjectManager::buildSavesOnlyModifiedAndClearsEveryMark()
{
    const QString folder = freshFolder();
    // Bytes a save would change: Latin-1, CRLF and no final line break.
    const QByteArray untouched("caf\xe9\r\nend");
    writeFile(folder + QStringLiteral("/src/main.lua"), "main\n");
    writeFile(folder + QStringLiteral("/src/util.lua"), "util\n");
    writeFile(folder + QStringLiteral("/doc/readme.txt"), untouched);
    QVariantMap properties = standardProject();
    properties.insert(QStringLiteral("projectDirectory"), folder);
    ProjectInterface* project = openProject(properties);
    // Opening in this order puts readme.txt at tab 0, main.lua at tab 1 and util.lua at tab 2. Tab
    // numbers and project indices therefore differ, and mixing them up would save or unmark the
    // wrong file.
    for (int index : {2, 0, 1}) {
        manager->projectFileOpen(project, index);
        if (index != 2)
            fileEdit->codeEdit()->insertPlainText(QStringLiteral("-- edited\n"));
    }
    QTabBar* tabBar = fileEdit->findChild<QTabBar*>();
    QCOMPARE(tabBar->tabText(2), QStringLiteral("util.lua*"));
    QCOMPARE(tabBar->tabText(1), QStringLiteral("main.lua*"));
    project->setProperty("calls", QStringList());

    manager->projectBuildRelease();
    // Two save notices and no third: the unmodified readme.txt is passed over. They come in the
    // order of the project's files, 0 before 1.
    QCOMPARE(calls(project).filter(QStringLiteral("notifyFileSaved")), QStringList({"notifyFileSaved:0", "notifyFileSaved:1"}));
    QCOMPARE(readFile(folder + QStringLiteral("/src/main.lua")), QByteArray("-- edited\nmain\n"));
    QCOMPARE(readFile(folder + QStringLiteral("/src/util.lua")), QByteArray("-- edited\nutil\n"));
    // If the file had been saved although nobody had edited it, its encoding or line ends could
    // have changed. Comparing the raw bytes shows that it was left alone.
    QCOMPARE(readFile(folder + QStringLiteral("/doc/readme.txt")), untouched);
    QCOMPARE(tabBar->tabText(0), QStringLiteral("readme.txt"));
    // This tab is in the background, as util.lua was opened last. Its mark has to go as well, not
    // just that of the current tab.
    QCOMPARE(tabBar->tabText(1), QStringLiteral("main.lua"));
    QCOMPARE(tabBar->tabText(2), QStringLiteral("util.lua"));
}

void TestProjectManager::removeAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestProjectManager::removeAsksFirst()
{
    QFETCH(bool, yes);
    ProjectInterface* project = openProject(standardProject());
    activate();
    tree->setCurrentItem(item(QStringLiteral("readme.txt")));
    const std::shared_ptr<QString> question = answerQuestion(yes ? QMessageBox::Yes : QMessageBox::No);
    // One value decides all the checks: with No the call returns false, the project is not told to
    // remove index 2 and the item stays; with Yes each of these is the opposite.
    QCOMPARE(manager->projectFileRemove(), yes);
    QVERIFY2(question->contains(QStringLiteral("readme.txt")), qPrintable(*question));
    QCOMPARE(calls(project).contains(QStringLiteral("fileRemove:2")), yes);
    QCOMPARE(item(QStringLiteral("readme.txt")) == nullptr, yes);
}

void TestProjectManager::compileReportsResult_data()
{
    QTest::addColumn<QVariantList>("issueList");
    QTest::addColumn<QString>("message");
    // With no issues, the message is the last line of the output text. With an issue, the text of
    // that issue is shown after "Not compiled: ", although the output text is the same in both
    // rows.
    QTest::newRow("written") << QVariantList() << "Compiled: wrote /w/x.luac.";
    QTest::newRow("refused") << QVariantList{QVariantMap{{"file", "/w/x.lua"}, {"text", "x.lua:3: bad"}, {"line", 3}, {"type", 2}}}
                             << "Not compiled: x.lua:3: bad";
}

void TestProjectManager::compileReportsResult()
{
    QFETCH(QVariantList, issueList);
    QFETCH(QString, message);
    // This is the plug-in's root object, shared by the whole test run, and not a project made for
    // this test. Its properties are therefore remembered here and put back below.
    ProjectInterface* root = ProjectPluginLoader::instance()->plugin(QStringLiteral("test"));
    const QVariantMap before{{"buildEmits", root->property("buildEmits")},
                             {"issueList", root->property("issueList")},
                             {"outputText", root->property("outputText")}};
    root->setProperty("buildEmits", true);
    root->setProperty("issueList", issueList);
    root->setProperty("outputText", QStringLiteral("Compiling /w/x.lua.\nCompiled: wrote /w/x.luac.\n"));
    QSignalSpy status(manager, SIGNAL(statusMessage(QString)));
    output->hide();
    manager->projectCompile(root, QStringLiteral("/w/x.lua"));
    // Restored before the first check, because a failing check returns from the function at once
    // and would leave the changed values to the tests that follow.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        root->setProperty(it.key().toLatin1().constData(), it.value());

    QVERIFY(calls(root).contains(QStringLiteral("compileFile:/w/x.lua")));
    QCOMPARE(status.last().first().toString(), message);
    QVERIFY(output->isVisible());
    // A successful compile leaves the list empty; the line a clean build adds there is not
    // expected here.
    QCOMPARE(issues->count(), issueList.size());
}

void TestProjectManager::pluginBuiltBeforeStopStillWorks()
{
    // The loader is local, but its destructor does not unload the library. The code of the project
    // therefore stays available until cleanup() deletes the project, after this function has
    // ended.
    QPluginLoader loader(QStringLiteral(EARLIER_PLUGIN));
    auto* root = qobject_cast<ProjectInterface*>(loader.instance());
    QVERIFY2(root, qPrintable(loader.errorString()));
    ProjectInterface* project = root->create();
    QVERIFY(project);
    // The project comes straight from the plug-in and not from newProject(), so it has to be added
    // to the fixture's list by hand to be freed.
    projects.append(project);
    const QString path = freshFolder() + QStringLiteral("/old.epj");
    writeFile(path, "");
    manager->projectOpen(project, path);
    QCOMPARE(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0));
    QSignalSpy status(manager, SIGNAL(statusMessage(QString)));

    manager->projectBuildRelease();
    // This plug-in completes its build within the call, so the output and the result are there
    // without the test emitting a signal.
    QCOMPARE(output->toPlainText(), QStringLiteral("built the earlier way\n"));
    QCOMPARE(status.last().first().toString(), QStringLiteral("Build finished: 0 errors, 0 warnings"));

    // stop() reaches the earlier plug-in's reserved place, which does nothing;
    // the editor still ends the build state.
    emit project->projectBuildStarted();
    QVERIFY(progress->isVisible());
    // Called directly on the project, the stop changes nothing and the bar stays. Through
    // projectStop() the manager ends the build state by itself, so it must not wait for an answer
    // from the plug-in.
    project->stop();
    QVERIFY(progress->isVisible());
    manager->projectStop();
    QVERIFY(progress->isHidden());
    QCOMPARE(status.last().first().toString(), QStringLiteral("Stopped"));
}

// Supplies main() with the QApplication the widgets need and runs the slots of the class. The
// include after it is required because a class with Q_OBJECT is defined in this source file, so
// its generated code has to be compiled along with it.
QTEST_MAIN(TestProjectManager)
#include "tst_projectmanager.moc"
