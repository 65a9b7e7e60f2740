/*
 * Drives a real main window through its menus and openPath() and checks what two copies of one
 * test plug-in, the menus and configs/recentprojects.json show afterwards. All slots share one
 * window, one work folder and the two plug-in objects, whose properties serve both as counters to
 * read and as switches to set. Qt Test runs the slots in the order they are declared, and state
 * carries over: the createCount values and the Recent menu build up from slot to slot, so moving a
 * slot or opening another project early changes what later slots see.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

#include "app/mainwindow.h"
#include "app/recentprojectlist.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "project/createprojectdialog.h"
#include "quorvane_project/projectinterface.h"
#include "project/projectpluginloader.h"
#include "testappdir.h"

namespace {

// Replaces the whole content of the file. A failed open is recorded as a test failure, but QVERIFY
// returns from this helper only, so the calling slot goes on. The folder must already exist, as
// QFile does not make it.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QStringList entries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// Finds the first action whose text is exactly this one, or null. Callers use the result at once,
// so the text must be in the menu; if it is there twice, the earlier action is taken.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The test plug-in keeps a log of its calls in a property, one string a call, such as
// "compileFile:" followed by the path.
QStringList calls(ProjectInterface* root)
{
    return root->property("calls").toStringList();
}

} // namespace

// The menus fed from data, with two copies of the test plug-in named Alpha and
// Beta (both open *.tpj files) and a file that is no library named Broken.
class TestMainWindowMenus : public QObject
{
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;
    MainWindow* window = nullptr;
    ProjectInterface* alpha = nullptr;
    ProjectInterface* beta = nullptr;

    QMenu* menu(const char* name) { return window->findChild<QMenu*>(QLatin1String(name)); }
    FileEdit* fileEdit() { return window->findChild<FileEdit*>(); }

private slots:
    void initTestCase()
    {
        // Made before all else, because the relative paths below need their folder, and nothing
        // here makes configs before the project list is written into it.
        appDir = new TestAppDir(true);
        QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/skins"), QStringLiteral("skins")));
        QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"), QStringLiteral("templates")));
        QVERIFY(QDir().mkpath(QStringLiteral("plugins/projects")));
        // The same library is copied under two names. The plug-ins are later looked up by these
        // file names without the suffix.
        QVERIFY(QFile::copy(QStringLiteral(TEST_PROJECT_PLUGIN), QStringLiteral("plugins/projects/Alpha.so")));
        QVERIFY(QFile::copy(QStringLiteral(TEST_PROJECT_PLUGIN), QStringLiteral("plugins/projects/Beta.so")));
        QVERIFY(QDir().mkpath(QStringLiteral("icons/projects")));
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        // Only Alpha gets a picture, so that pluginMenus() can check an entry with an icon and one
        // without.
        QVERIFY(icon.save(QStringLiteral("icons/projects/Alpha.png")));
        // A recent project whose plug-in value is not a string is skipped.
        writeFile(QStringLiteral("configs/recentprojects.json"), R"({"old/one.tpj": "Beta", "old/two.tpj": 5})");

        // Made only once plug-ins, templates, icon and project list are in place, because its
        // menus are checked against them.
        window = new MainWindow;
        window->show();
        alpha = ProjectPluginLoader::instance()->plugin(QStringLiteral("Alpha"));
        beta = ProjectPluginLoader::instance()->plugin(QStringLiteral("Beta"));
        // The counts are compared per plug-in, so the two copies must give two separate objects.
        QVERIFY(alpha && beta && alpha != beta);
    }

    void cleanupTestCase()
    {
        // The tabs are closed while the window that owns the editor still exists; the work folder
        // goes last, after all that used it.
        fileEdit()->fileCloseAll();
        delete window;
        delete appDir;
    }

    void pluginMenus()
    {
        QCOMPARE(entries(menu("menuProjectNew")), QStringList({"Alpha", "Beta"}));
        QCOMPARE(entries(menu("menuFileCompile")), QStringList({"Alpha", "Beta"}));
        QVERIFY(!entry(menu("menuProjectNew"), "Alpha")->icon().isNull());
        QVERIFY(entry(menu("menuProjectNew"), "Beta")->icon().isNull());
        QVERIFY(!entry(menu("menuFileCompile"), "Alpha")->icon().isNull());
    }

    void recentProjectsSkipNonStringValues()
    {
        // Of the two stored members only the one with the string "Beta" gets an entry;
        // old/two.tpj, with the number 5, gets none.
        QCOMPARE(entries(menu("menuProjectRecent")), QStringList({"old/one.tpj"}));
        QCOMPARE(entry(menu("menuProjectRecent"), "old/one.tpj")->toolTip(), QStringLiteral("old/one.tpj"));
    }

    void highlighterMenu()
    {
        // "None" stands first and does not come from a file. The rest is built from the folder
        // itself, sorted without regard to case, with the suffix cut off: C.json gives "C". Adding
        // a template therefore needs no change here.
        QStringList expected = {QStringLiteral("None")};
        expected << QDir(QStringLiteral("templates")).entryList({"*.json"}, QDir::Files, QDir::Name | QDir::IgnoreCase)
                        .replaceInStrings(QRegularExpression("\\.json$"), QString());
        QCOMPARE(entries(menu("menuSet_Highlighter")), expected);
    }

    void dotInFolderOpensAsFile()
    {
        // The dot is in the folder's name and the file has no extension. Taking all that follows
        // the last dot of the path would give "tpj/readme", so only the file name may decide.
        QVERIFY(QDir().mkpath(QStringLiteral("my.tpj")));
        writeFile(QStringLiteral("my.tpj/readme"), "plain text\n");
        const int before = alpha->property("createCount").toInt();
        window->openPath(QDir::current().absoluteFilePath(QStringLiteral("my.tpj/readme")));
        // An unchanged count shows that no project was asked for, and the tab's path below shows
        // that the file was opened as text instead.
        QCOMPARE(alpha->property("createCount").toInt(), before);
        QCOMPARE(fileEdit()->filePath(fileEdit()->currentIndex()), QDir::current().absoluteFilePath("my.tpj/readme"));
        fileEdit()->fileCloseAll();
    }

    void firstMatchingPluginWinsAndNullProjectsStop()
    {
        writeFile(QStringLiteral("first.tpj"), "{}");
        const int betaBefore = beta->property("createCount").toInt();
        window->openPath(QStringLiteral("first.tpj"));
        // An exact count, not a difference: no slot before this one may let Alpha make a project.
        // Both plug-ins open *.tpj, and Alpha alone is asked.
        QCOMPARE(alpha->property("createCount").toInt(), 1);
        QCOMPARE(beta->property("createCount").toInt(), betaBefore);
        QVERIFY(entries(menu("menuProjectRecent")).contains("first.tpj"));
        // The file is read while the window is still open, so the project must be stored on
        // opening and not at exit. If the file cannot be opened, the empty array leads to an empty
        // string and the comparison fails.
        QCOMPARE(QJsonDocument::fromJson([] {
                     QFile file(QStringLiteral("configs/recentprojects.json"));
                     return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                 }()).object().value("first.tpj").toString(),
                 QStringLiteral("Alpha"));

        // A plug-in that refuses to make a project stops the opening there.
        alpha->setProperty("failCreate", true);
        const int recentBefore = menu("menuProjectRecent")->actions().size();
        const int treeBefore = window->findChild<QTreeWidget*>("treeWidget")->topLevelItemCount();
        window->openPath(QStringLiteral("second.tpj"));
        // Switched back before the checks, because a failed QCOMPARE leaves the slot at once and
        // the later slots would meet a plug-in that still refuses.
        alpha->setProperty("failCreate", false);
        // The refused attempt is counted too, so Alpha goes from 1 to 2. Beta stays as it was: a
        // refusal is not passed on to the next plug-in.
        QCOMPARE(alpha->property("createCount").toInt(), 2);
        QCOMPARE(beta->property("createCount").toInt(), betaBefore);
        QCOMPARE(menu("menuProjectRecent")->actions().size(), recentBefore);
        QCOMPARE(window->findChild<QTreeWidget*>("treeWidget")->topLevelItemCount(), treeBefore);
    }

    void twelveProjectsKeepTenInTheFile()
    {
        // Starts the file afresh. The window's menu keeps its entries, which is why they are
        // counted relative to before.
        QFile::remove(QStringLiteral("configs/recentprojects.json"));
        const int before = menu("menuProjectRecent")->actions().size();
        // The numbers are padded to two digits, p00 to p11, so that order by name equals order of
        // opening; unpadded, p10 would sort before p2. The files are not written to disk, so the
        // name alone has to lead to the plug-in.
        for (int i = 0; i < 12; ++i)
            window->openPath(QStringLiteral("p%1.tpj").arg(i, 2, 10, QLatin1Char('0')));
        // The limit of ten holds for the file, while the menu of a running window grows by all
        // twelve.
        QCOMPARE(menu("menuProjectRecent")->actions().size(), before + 12);

        QFile file(QStringLiteral("configs/recentprojects.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // QJsonObject sorts its keys, so this tells which ten are stored but not their order in
        // the file. With p00 and p01 dropped, the first key is p02 and the last p11.
        const QStringList keys = QJsonDocument::fromJson(file.readAll()).object().keys();
        QCOMPARE(keys.size(), 10);
        // The ten projects opened last, not first.tpj or old/one.tpj from before.
        QCOMPARE(keys.first(), QStringLiteral("p02.tpj"));
        QCOMPARE(keys.last(), QStringLiteral("p11.tpj"));

        // Opening a listed project again adds a menu entry but leaves the file as it was.
        const QByteArray content = [] {
            QFile f(QStringLiteral("configs/recentprojects.json"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        window->openPath(QStringLiteral("p11.tpj"));
        QCOMPARE(entries(menu("menuProjectRecent")).count("p11.tpj"), 2);
        QFile again(QStringLiteral("configs/recentprojects.json"));
        QVERIFY(again.open(QIODevice::ReadOnly));
        // p11 was already the project opened last, so putting it first again must give the same
        // bytes.
        QCOMPARE(again.readAll(), content);
    }

    // Two copies of the program running at once keep each other's projects.
    void projectsOfAnotherCopyStay()
    {
        // Both windows live at once and open projects in turn. If a window stored only what it
        // knew itself, y1 would be lost when x2 is written.
        MainWindow other;
        window->openPath(QStringLiteral("x1.tpj"));
        other.openPath(QStringLiteral("y1.tpj"));
        window->openPath(QStringLiteral("x2.tpj"));
        // Read with the list class, since a QJsonObject would sort the keys and lose the order
        // that is checked here.
        RecentProjectList stored;
        QVERIFY(stored.read(QStringLiteral("configs/recentprojects.json")));
        QStringList paths;
        for (const RecentProjectList::Entry& entry : stored.entries())
            paths << entry.path;
        // Newest first; only the first three are compared, as older projects follow them. The
        // extra parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(paths.mid(0, 3), (QStringList{"x2.tpj", "y1.tpj", "x1.tpj"}));
    }

    // A project opened now is recorded even when its path sorts before all
    // others, and the next start lists it.
    void projectOpenedLastIsRecorded()
    {
        // Thirteen projects are opened in all. The file keeps a-first and the nine before it, q11
        // down to q03, so q02 is the newest one that falls out.
        for (int i = 0; i < 12; ++i)
            window->openPath(QStringLiteral("q%1.tpj").arg(i, 2, 10, QLatin1Char('0')));
        window->openPath(QStringLiteral("a-first.tpj"));
        QFile file(QStringLiteral("configs/recentprojects.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(object.size(), 10);
        QCOMPARE(object.value(QStringLiteral("a-first.tpj")).toString(), QStringLiteral("Alpha"));
        QVERIFY(!object.contains(QStringLiteral("q02.tpj")));
        QVERIFY(object.contains(QStringLiteral("q03.tpj")));

        // A new window stands for the next start. Its menu must list the stored projects in the
        // order of keys(), that is by path and not by time of opening.
        MainWindow next;
        QStringList expected = object.keys();
        QCOMPARE(entries(next.findChild<QMenu*>(QStringLiteral("menuProjectRecent"))), expected);
        fileEdit()->fileCloseAll();
    }

    void setHighlighterNoneAndBack()
    {
        writeFile(QStringLiteral("code.c"), "int main(void) { return 0; }\n");
        window->openPath(QDir::current().absoluteFilePath(QStringLiteral("code.c")));
        CodeEdit* codeEdit = fileEdit()->codeEdit();
        // Counts the format ranges laid over the first line, which is where a syntax highlighter
        // puts its colours. The count is 0 when nothing is coloured.
        auto formatsOfFirstLine = [codeEdit] {
            QCoreApplication::processEvents(); // a newly attached highlighter colours from the event loop
            return codeEdit->document()->firstBlock().layout()->formats().size();
        };

        entry(menu("menuSet_Highlighter"), "C")->trigger();
        QVERIFY(formatsOfFirstLine() > 0);
        entry(menu("menuSet_Highlighter"), "None")->trigger();
        QCOMPARE(formatsOfFirstLine(), 0);
        // Chosen a second time to show that "None" does not keep a highlighter from being attached
        // again.
        entry(menu("menuSet_Highlighter"), "C")->trigger();
        QVERIFY(formatsOfFirstLine() > 0);
        fileEdit()->fileCloseAll();
    }

    void compileAsNeedsASavedTab()
    {
        QAction* compile = entry(menu("menuFileCompile"), "Alpha");
        // Picks the compile calls out of Alpha's log. The log is not cleared in between, so each
        // check sees all the compile calls made so far.
        auto compileCalls = [this] { return calls(alpha).filter(QStringLiteral("compileFile:")); };

        compile->trigger(); // no tab
        QVERIFY(compileCalls().isEmpty());
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Nothing compiled: save the file first."));
        fileEdit()->fileNew(); // unsaved tab
        compile->trigger();
        QVERIFY(compileCalls().isEmpty());
        fileEdit()->fileCloseAll();

        writeFile(QStringLiteral("unit.c"), "int x;\n");
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("unit.c"));
        window->openPath(path);
        compile->trigger();
        // Exactly one call after three triggers: those without a tab and with an unsaved tab never
        // reached the plug-in. The saved file is handed over with its absolute path.
        QCOMPARE(compileCalls(), QStringList({"compileFile:" + path}));
        QVERIFY(calls(beta).filter(QStringLiteral("compileFile:")).isEmpty());

        // The plug-in's result reaches the status bar.
        alpha->setProperty("buildEmits", true);
        // The text ends in a line break that the status bar must not show. For unit.c the message
        // ends in "unit.cc." and nothing follows the full stop.
        alpha->setProperty("outputText", QStringLiteral("Compiled: wrote ") + path + QStringLiteral("c.\n"));
        compile->trigger();
        alpha->setProperty("buildEmits", false);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Compiled: wrote ") + path + QStringLiteral("c."));
        fileEdit()->fileCloseAll();
    }

    void newProjectGoesIntoRecentProjects()
    {
        entry(menu("menuProjectNew"), "Beta")->trigger();
        CreateProjectDialog* dialog = nullptr;
        // The code goes on right after trigger(), so the dialog must not hold it up there. It is
        // looked for among the top-level windows, and hidden ones are passed over.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && qobject_cast<CreateProjectDialog*>(widget))
                dialog = qobject_cast<CreateProjectDialog*>(widget);
        }
        QVERIFY(dialog);
        const QString workspace = QDir::current().absoluteFilePath(QStringLiteral("workspace"));
        QVERIFY(QDir().mkpath(workspace));
        dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("fresh"));
        dialog->findChild<QLineEdit*>(QStringLiteral("workspaceEdit"))->setText(workspace);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton")), Qt::LeftButton);

        // The name serves twice, as the new folder and as the stem of the project file: "fresh"
        // gives workspace/fresh/fresh.tpj.
        const QString path = workspace + QStringLiteral("/fresh/fresh.tpj");
        QVERIFY(QFile::exists(path));
        QVERIFY(entries(menu("menuProjectRecent")).contains(path));
        // The entry remembers the plug-in that made the project, not the first
        // one with its extension.
        const int alphaBefore = alpha->property("createCount").toInt();
        // Taken after the project was made, so that the making itself does not count and reopening
        // adds exactly one to Beta.
        const int betaBefore = beta->property("createCount").toInt();
        entry(menu("menuProjectRecent"), path)->trigger();
        QCOMPARE(alpha->property("createCount").toInt(), alphaBefore);
        QCOMPARE(beta->property("createCount").toInt(), betaBefore + 1);
    }

    void recentEntryReopensWithItsPlugin()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("old")));
        writeFile(QStringLiteral("old/one.tpj"), "{}");
        const int before = beta->property("createCount").toInt();
        // This entry dates from the start of the window. The stored file has long dropped the
        // project, but the menu still has it, along with its plug-in Beta, although Alpha comes
        // first for *.tpj.
        entry(menu("menuProjectRecent"), "old/one.tpj")->trigger();
        QCOMPARE(beta->property("createCount").toInt(), before + 1);
    }
};

// Makes a full QApplication, which the widgets need. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMainWindowMenus)
#include "tst_mainwindowmenus.moc"
