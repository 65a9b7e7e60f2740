/*
 * Drives the Lua and Python project plug-ins through ProjectInterface and checks the signals,
 * issues, output, project files on disk and processes that result. The plug-ins are loaded once; a
 * typical test takes the texts of its language from fixture(), writes a project folder with them,
 * gets a project object from newProject(), calls load() and then looks at what build() leaves in
 * issues() and output(). Most tests run once for each language. The temporary folder, the loaders
 * and each plug-in's root object with its settings are shared by all tests, so a changed setting
 * has to be put back and a project name used by several rows means a folder used again.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include "quorvane_project/projectinterface.h"
#include "testappdir.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <sys/types.h>

// Records the order in which a project's signals arrive.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    // The recorder sees only signals sent after it is made. A test that wants the signals of
    // load() builds it before that call; one that wants only later ones builds it afterwards.
    explicit SignalRecorder(ProjectInterface* project)
    {
        // These connections are matched by text at run time: a signature that differs from the
        // interface compiles, prints a warning and leaves its event out of the list.
        connect(project, SIGNAL(projectLoading()), this, SLOT(loading()));
        connect(project, SIGNAL(projectLoaded()), this, SLOT(loaded()));
        connect(project, SIGNAL(projectFileAdded(int)), this, SLOT(fileAdded(int)));
        connect(project, SIGNAL(projectFileRemovedPre(int)), this, SLOT(fileRemovedPre(int)));
        connect(project, SIGNAL(projectBuildStarted()), this, SLOT(buildStarted()));
        connect(project, SIGNAL(projectBuildFinished()), this, SLOT(buildFinished()));
    }

    // One entry for each signal in order of arrival, with the file index where the signal carries
    // one, as in "added 2". Tests compare the whole list, so an extra or repeated signal fails as
    // surely as a missing one.
    QStringList events;

public slots:
    void loading() { events << QStringLiteral("loading"); }
    void loaded() { events << QStringLiteral("loaded"); }
    void fileAdded(int index) { events << QStringLiteral("added %1").arg(index); }
    void fileRemovedPre(int index) { events << QStringLiteral("removed %1").arg(index); }
    void buildStarted() { events << QStringLiteral("started"); }
    void buildFinished() { events << QStringLiteral("finished"); }
};

// What a test writes in each language.
struct Fixture
{
    // "Lua" or "Python". The same word is the key in loaders, the base name of the shared library,
    // the folder that holds the projects and the name of the settings file; in lower case it ends
    // the greeting a run prints.
    QString plugin;
    // Without a dot, as is suffix; the code that builds file names puts the dot in.
    QString extension;
    QString suffix;
    QString mainSource;   // prints "hello from <language>" using the util module
    QString utilSource;   // util.name(), and util.fail() raising at line 6
    QString failingMain;  // calls util.fail()
    QString failMessage;  // what the issue of that failure says
    QString syntaxError;  // an error at line 3
    QString strictSource; // a warning at line strictLine in the stricter build
    // Counted from 1 in strictSource: 2 for Lua, where the undefined name is used, and 1 for
    // Python, where the unused import stands.
    int strictLine;
    // A word the text of the warning must contain, so that a warning about something else on the
    // same line does not pass.
    QString strictWord;
    QString endlessSource; // starts "sleep <sessionSleep>" in a session of its own in the
                           // background, then runs "sleep <sleepArgument>" and loops for ever
    QString sleepArgument;
    // Differs from sleepArgument in its seconds, so that sleepRunning() can tell the child in its
    // own session from the one in the foreground.
    QString sessionSleep;
};

// An argument of sleep no other program on the machine uses: seconds, then this
// process's id and variant in the fraction.
static QString uniqueSleep(int seconds, int variant)
{
    // With process id 4321, uniqueSleep(96, 1) gives "96.43211", a little over 96 seconds. The
    // variant keeps the two languages apart: the Lua fixture uses 1 and the Python one 2.
    return QStringLiteral("%1.%2%3").arg(seconds).arg(QCoreApplication::applicationPid()).arg(variant);
}

// The texts of one language. A name other than "Lua" gets the Python texts. The values depend only
// on the plug-in and the process id, so calling this again in another row gives the same sleep
// arguments.
static Fixture fixture(const QString& plugin)
{
    if (plugin == QLatin1String("Lua")) {
        return Fixture{
            plugin,
            QStringLiteral("luaproj"),
            QStringLiteral("lua"),
            QStringLiteral("local util = require(\"util\")\nprint(\"hello from \" .. util.name())\n"),
            QStringLiteral("local M = {}\nfunction M.name()\n    return \"lua\"\nend\nfunction M.fail()\n"
                           "    error(\"broken on purpose\")\nend\nreturn M\n"),
            QStringLiteral("local util = require(\"util\")\nutil.fail()\n"),
            QStringLiteral("broken on purpose"),
            QStringLiteral("local a = 1\nlocal b = 2\nlocal c = = 3\n"),
            QStringLiteral("local a = 1\nprint(a, undefinedThing)\n"),
            2,
            QStringLiteral("undefinedThing"),
            QStringLiteral("os.execute(\"setsid sleep %1 &\")\nos.execute(\"sleep %2\")\nwhile true do end\n")
                .arg(uniqueSleep(96, 1), uniqueSleep(97, 1)),
            uniqueSleep(97, 1),
            uniqueSleep(96, 1)};
    }
    return Fixture{
        plugin,
        QStringLiteral("pyproj"),
        QStringLiteral("py"),
        QStringLiteral("import util\nprint(\"hello from \" + util.name())\n"),
        QStringLiteral("def name():\n    return \"python\"\n\n\ndef fail():\n    raise RuntimeError(\"broken on purpose\")\n"),
        QStringLiteral("import util\nutil.fail()\n"),
        QStringLiteral("RuntimeError: broken on purpose"),
        QStringLiteral("a = 1\nb = 2\nc = = 3\n"),
        QStringLiteral("import os\n\nprint(1)\n"),
        1,
        QStringLiteral("'os'"),
        QStringLiteral("import subprocess\nsubprocess.Popen([\"sleep\", \"%1\"], start_new_session=True)\n"
                       "subprocess.run([\"sleep\", \"%2\"])\nwhile True:\n    pass\n")
            .arg(uniqueSleep(96, 2), uniqueSleep(97, 2)),
        uniqueSleep(97, 2),
        uniqueSleep(96, 2)};
}

// Qt Test finds the private slots by itself and runs them in the order declared, with
// initTestCase() first and cleanupTestCase() last. A slot named like a test with "_data" added
// supplies its rows. Helpers therefore stay out of the slots section, where they would be taken
// for tests.
class TestScriptPlugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void loadProject_data();
    void loadProject();
    void addRemoveRenamePersist_data();
    void addRemoveRenamePersist();
    void pathOutsideProjectIsRefused_data();
    void pathOutsideProjectIsRefused();
    void linkLeadingOutsideIsRefused_data();
    void linkLeadingOutsideIsRefused();
    void outsideChangeIsNotWrittenOver_data();
    void outsideChangeIsNotWrittenOver();
    void rewriteKeepsUnknownContent_data();
    void rewriteKeepsUnknownContent();
    void fifoInPlaceOfInputIsNotRead_data();
    void fifoInPlaceOfInputIsNotRead();
    void syntaxErrorBecomesIssue_data();
    void syntaxErrorBecomesIssue();
    void strictBuildWarns_data();
    void strictBuildWarns();
    void strictLuaBuildPastManyConstants();
    void runShowsOutput_data();
    void runShowsOutput();
    void fileNamedLikeAnOptionIsRunAsAFile_data();
    void fileNamedLikeAnOptionIsRunAsAFile();
    void hugeRunOutputIsShortened_data();
    void hugeRunOutputIsShortened();
    void runErrorPointsIntoProject_data();
    void runErrorPointsIntoProject();
    void pythonTracebacks_data();
    void pythonTracebacks();
    void deletedFileIsReported_data();
    void deletedFileIsReported();
    void completionsFollowSavedFiles_data();
    void completionsFollowSavedFiles();
    void compileFileWritesByteCodeBeside_data();
    void compileFileWritesByteCodeBeside();
    void examplesBuildCleanAndRun_data();
    void examplesBuildCleanAndRun();
    void malformedProjectFileIsLeftAlone_data();
    void malformedProjectFileIsLeftAlone();
    void missingInterpreter_data();
    void missingInterpreter();
    void runEndsWithEveryProcessItStarted_data();
    void runEndsWithEveryProcessItStarted();
    void runOutputArrivesLiveAndStopEndsIt_data();
    void runOutputArrivesLiveAndStopEndsIt();
    void outputAfterNulIsKept_data();
    void outputAfterNulIsKept();

private:
    void addPluginRows();
    ProjectInterface* root(const QString& plugin);
    ProjectInterface* newProject(const QString& plugin);
    // A project folder "name" with the project file listing files (name -> group
    // and text), the first one the main file.
    QString writeProject(const Fixture& language, const QString& name,
                         const QList<QPair<QString, QPair<QString, QString>>>& files);
    QString simpleProject(const Fixture& language, const QString& name, const QString& mainSource);
    static QJsonObject readJson(const QString& path);
    static QStringList listedFiles(const QString& projectPath);
    // Runs one build to its end; the timeout is in milliseconds. The tests use mode 0 to check the
    // files, 1 for the stricter check, and 2 and 3 to run the program.
    bool build(ProjectInterface* project, int mode, int timeout = 20000);
    void setPageValue(const QString& plugin, const QString& editName, const QString& value);
    static bool sleepRunning(const QString& argument);

    // Made in initTestCase() and deleted last in cleanupTestCase(), because the folders of all the
    // projects lie below its path.
    TestAppDir* appDir = nullptr;
    // From plug-in name to its loader, which this object owns. It is filled once, and root()
    // relies on finding its key here.
    QMap<QString, QPluginLoader*> loaders;
    // Each project newProject() made. The guarded pointers matter because one test deletes its
    // project itself: the entry then turns null, and deleting null at the end does nothing.
    QList<QPointer<ProjectInterface>> projects;
};

// Loads both plug-ins once for the whole run. A failed check in this slot makes Qt Test skip the
// tests, so they can take the loaders and root objects for granted.
void TestScriptPlugins::initTestCase()
{
    appDir = new TestAppDir;
    for (const QString& plugin : {QStringLiteral("Lua"), QStringLiteral("Python")}) {
        // QUORVANE_APP_DIR has to be a string literal, since it is joined with the text after it
        // at compile time.
        auto* loader = new QPluginLoader(QStringLiteral(QUORVANE_APP_DIR "/plugins/projects/") + plugin
                                         + QStringLiteral(".so"));
        QVERIFY2(loader->load(), qPrintable(loader->errorString()));
        loaders.insert(plugin, loader);
        // A library can load and still have a root object of another interface; the cast then
        // gives null, and the run stops here rather than at the first use of root().
        QVERIFY(qobject_cast<ProjectInterface*>(loader->instance()));
    }
}

// The order matters: the projects go first, while the loaders and the folder that holds their
// files still exist.
void TestScriptPlugins::cleanupTestCase()
{
    for (const QPointer<ProjectInterface>& project : qAsConst(projects))
        delete project.data();
    // Deleting a QPluginLoader does not unload its library, so the plug-in code stays mapped until
    // the process ends.
    qDeleteAll(loaders);
    delete appDir;
}

// Gives a "_data" slot one column and two rows, so its test runs once for "Lua" and once for
// "Python". The column name must match the variable in QFETCH(QString, plugin).
void TestScriptPlugins::addPluginRows()
{
    QTest::addColumn<QString>("plugin");
    QTest::newRow("Lua") << QStringLiteral("Lua");
    QTest::newRow("Python") << QStringLiteral("Python");
}

// The object the plug-in itself exports, from which projects are created. The loader hands out the
// same object again on later calls, so what a test changes through its settings page lasts into
// the next tests. The name must be a key of loaders, for a missing one would give a null loader.
ProjectInterface* TestScriptPlugins::root(const QString& plugin)
{
    return qobject_cast<ProjectInterface*>(loaders.value(plugin)->instance());
}

// Creates a project and notes it for deletion in cleanupTestCase(). A test can thus leave early on
// a failed check without freeing anything, and its projects live on until the end of the run.
ProjectInterface* TestScriptPlugins::newProject(const QString& plugin)
{
    ProjectInterface* project = root(plugin)->create();
    projects.append(project);
    return project;
}

QString TestScriptPlugins::writeProject(const Fixture& language, const QString& name,
                                        const QList<QPair<QString, QPair<QString, QString>>>& files)
{
    const QString folder = appDir->path() + QLatin1Char('/') + language.plugin + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    QJsonArray entries;
    QString main;
    for (const auto& file : files) {
        const QString group = file.second.first;
        // These folder names have to agree with the plug-in's own mapping from group to folder, or
        // the listed files would not be found. A group other than "Sources" and "Tests" goes to
        // "data".
        const QString sub = group == QLatin1String("Sources") ? QStringLiteral("src")
            : group == QLatin1String("Tests")                 ? QStringLiteral("tests")
                                                              : QStringLiteral("data");
        QDir().mkpath(folder + QLatin1Char('/') + sub);
        // Declared inside the loop, so each file is flushed and closed before the next one is
        // written.
        QFile out(folder + QLatin1Char('/') + sub + QLatin1Char('/') + file.first);
        if (out.open(QIODevice::WriteOnly))
            out.write(file.second.second.toUtf8());
        // An entry holds the name relative to the folder of its group, such as "main.lua", while
        // MainFile is relative to the project folder, such as "src/main.lua".
        entries.append(QJsonObject{{QStringLiteral("File"), file.first}, {QStringLiteral("Group"), group}});
        if (main.isEmpty())
            main = sub + QLatin1Char('/') + file.first;
    }
    const QJsonObject object{{QStringLiteral("Name"), name},
                             {QStringLiteral("MainFile"), main},
                             {QStringLiteral("Files"), entries}};
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + language.extension;
    QFile out(path);
    // The file is closed, and so complete on disk, when the function returns and the caller loads
    // it.
    if (out.open(QIODevice::WriteOnly))
        out.write(QJsonDocument(object).toJson());
    return path;
}

// The usual project of two source files. Their order is part of the deal: the main file gets index
// 0 and the util module index 1, and several tests use these numbers directly.
QString TestScriptPlugins::simpleProject(const Fixture& language, const QString& name, const QString& mainSource)
{
    return writeProject(language, name,
                        {{QStringLiteral("main.") + language.suffix, {QStringLiteral("Sources"), mainSource}},
                         {QStringLiteral("util.") + language.suffix, {QStringLiteral("Sources"), language.utilSource}}});
}

// A missing, malformed or non-object file gives an empty object, so a lookup yields an empty value
// and the comparison in the test fails with a readable message. QJsonDocument may change how
// numbers are spelled, so a test about exact digits has to compare bytes instead.
QJsonObject TestScriptPlugins::readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The entries as they stand on disk, in file order and in the form "Sources/main.lua". Reading the
// file rather than asking the project object shows what was really saved.
QStringList TestScriptPlugins::listedFiles(const QString& projectPath)
{
    QStringList names;
    for (const QJsonValue& entry : readJson(projectPath).value(QStringLiteral("Files")).toArray())
        names << entry.toObject().value(QStringLiteral("Group")).toString() + QLatin1Char('/')
                + entry.toObject().value(QStringLiteral("File")).toString();
    return names;
}

// Returns true only if the build starts at once, is still going when build() returns, and then
// finishes exactly once within the timeout. The events are handled while waiting, so the issues
// and the output can be read right after it.
bool TestScriptPlugins::build(ProjectInterface* project, int mode, int timeout)
{
    // Both spies must exist before build() is called: the start is announced inside that call, and
    // a later spy would miss it.
    QSignalSpy started(project, SIGNAL(projectBuildStarted()));
    QSignalSpy finished(project, SIGNAL(projectBuildFinished()));
    project->build(mode);
    if (started.count() != 1)
        return false;
    // The build never finishes inside build(): the editor is not blocked.
    if (finished.count() != 0)
        return false;
    // wait() ends at the first finish signal after it begins; the count then also rejects a build
    // that announced its end twice.
    return finished.wait(timeout) && finished.count() == 1;
}

// Changes a setting as a user would, through the line edit on the page, and then checks that it
// reached the settings file. A failed check returns from this helper only, not from the test that
// called it, though the test is still marked as failed.
void TestScriptPlugins::setPageValue(const QString& plugin, const QString& editName, const QString& value)
{
    QWidget* page = root(plugin)->settingsWidget();
    QVERIFY(page);
    // The page has to be the same widget on each call, since the tests fetch it anew whenever they
    // look for one of its fields.
    QCOMPARE(root(plugin)->settingsWidget(), page);
    auto* edit = page->findChild<QLineEdit*>(editName);
    QVERIFY(edit);
    edit->setText(value);
    // setText() alone does not count as finished editing. The Return key makes the line edit
    // report it, and the file is read straight afterwards, so saving must not be put off to a
    // later event.
    QTest::keyClick(edit, Qt::Key_Return);
    const QJsonObject saved = readJson(QStringLiteral("configs/") + plugin + QStringLiteral(".json"));
    // Two fields are known here: "interpreterEdit" is saved under "Interpreter", and another name
    // is looked up under "Compiler".
    QCOMPARE(saved.value(editName == QLatin1String("interpreterEdit") ? QStringLiteral("Interpreter")
                                                                       : QStringLiteral("Compiler"))
                 .toString(),
             value);
}

// Looks through /proc for a process whose command line is exactly sleep with this argument. A
// shell that merely has the words in its own command does not match, and neither does a process
// that has ended but is not yet collected, since its command line reads as empty.
bool TestScriptPlugins::sleepRunning(const QString& argument)
{
    // The kernel ends each argument with a NUL, so for "96.75" the bytes are sleep, NUL, 96.75,
    // NUL. The NUL is added as a character, because as a string it would be empty.
    const QByteArray wanted = QByteArray("sleep") + '\0' + argument.toLatin1() + '\0';
    // The listing also holds folders that are no process, and a process may end between listing
    // and opening. Such entries fail to open or do not match, and are passed over.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll() == wanted)
            return true;
    }
    return false;
}

void TestScriptPlugins::loadProject_data()
{
    addPluginRows();
}

// Checks what a loaded project tells about itself. The files are listed with their groups mixed,
// so the indices 0 to 4 can only come from the order in the project file, not from sorting by
// group.
void TestScriptPlugins::loadProject()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString s = language.suffix;
    const QString path = writeProject(language, QStringLiteral("load"),
                                      {{QStringLiteral("main.") + s, {QStringLiteral("Sources"), language.mainSource}},
                                       {QStringLiteral("test_main.") + s, {QStringLiteral("Tests"), QString()}},
                                       {QStringLiteral("words.txt"), {QStringLiteral("Resources"), QString()}},
                                       {QStringLiteral("util.") + s, {QStringLiteral("Sources"), language.utilSource}},
                                       {QStringLiteral("table.") + s, {QStringLiteral("Resources"), QString()}}});
    // The answers about extension, groups and templates are asked before load(), so they have to
    // come from the language and not from a project file.
    ProjectInterface* project = newProject(plugin);
    QCOMPARE(project->projectExtension(), language.extension);
    QCOMPARE(project->highlightTemplate(), plugin);
    QCOMPARE(project->groups(), (QStringList{QStringLiteral("Sources"), QStringLiteral("Tests"), QStringLiteral("Resources")}));
    QCOMPARE(project->defaultGroup(), QStringLiteral("Sources"));
    QCOMPARE(project->groupDirectory(QStringLiteral("Tests")), QStringLiteral("tests"));
    QCOMPARE(project->groupExtension(QStringLiteral("Sources")), s);
    QVERIFY(!project->groupTemplate(QStringLiteral("Sources")).isEmpty());

    SignalRecorder recorder(project);
    project->load(path);
    // Files are announced one by one between the two load signals. No build signal follows, which
    // also shows that nothing was reported as an issue.
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("loading"), QStringLiteral("added 0"), QStringLiteral("added 1"),
                                           QStringLiteral("added 2"), QStringLiteral("added 3"), QStringLiteral("added 4"),
                                           QStringLiteral("loaded")}));

    const QString folder = QFileInfo(path).absolutePath();
    QCOMPARE(project->name(), QStringLiteral("load"));
    QCOMPARE(project->directory(), folder);
    QCOMPARE(project->fileName(1), QStringLiteral("test_main.") + s);
    QCOMPARE(project->fileGroup(1), QStringLiteral("Tests"));
    QCOMPARE(project->fileGroup(2), QStringLiteral("Resources"));
    QCOMPARE(project->mainFile(), 0);
    // Lookup goes by full path, with ".." resolved first. The same name directly in the project
    // folder is a different file and gives -1.
    QCOMPARE(project->fileIndex(folder + QStringLiteral("/src/util.") + s), 3);
    QCOMPARE(project->fileIndex(folder + QStringLiteral("/tests/../src/util.") + s), 3);
    QCOMPARE(project->fileIndex(folder + QStringLiteral("/util.") + s), -1);
    // An empty group means all groups, and true asks for full paths. With "Sources" and false, the
    // list below holds the stored names main and util only.
    QCOMPARE(project->fileList(QString(), true),
             (QStringList{folder + QStringLiteral("/src/main.") + s, folder + QStringLiteral("/tests/test_main.") + s,
                          folder + QStringLiteral("/data/words.txt"), folder + QStringLiteral("/src/util.") + s,
                          folder + QStringLiteral("/data/table.") + s}));
    QCOMPARE(project->fileList(QStringLiteral("Sources"), false),
             (QStringList{QStringLiteral("main.") + s, QStringLiteral("util.") + s}));

    // New files find their group by name or by folder.
    QCOMPARE(project->groupForFile(QStringLiteral("helper.") + s), QStringLiteral("Sources"));
    // The start "test_" together with the language's suffix leads to "Tests"; the suffix alone
    // leads to "Sources", and a foreign suffix to "Resources". A full path below a group's folder
    // is decided by that folder, so a source file in data counts as a resource.
    QCOMPARE(project->groupForFile(QStringLiteral("test_helper.") + s), QStringLiteral("Tests"));
    QCOMPARE(project->groupForFile(QStringLiteral("notes.md")), QStringLiteral("Resources"));
    QCOMPARE(project->groupForFile(folder + QStringLiteral("/data/other.") + s), QStringLiteral("Resources"));
    // A listed file's stored name gives its own group, whatever its suffix says.
    QCOMPARE(project->groupForFile(QStringLiteral("table.") + s), QStringLiteral("Resources"));
    QVERIFY(project->issues().isEmpty());
}

void TestScriptPlugins::addRemoveRenamePersist_data()
{
    addPluginRows();
}

// Follows one project through adding, removing, renaming and choosing the main file, and checks
// after these steps that the file on disk agrees with the object in memory.
void TestScriptPlugins::addRemoveRenamePersist()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString s = language.suffix;
    const QString path = simpleProject(language, QStringLiteral("edit"), language.mainSource);
    const QString folder = QFileInfo(path).absolutePath();
    ProjectInterface* project = newProject(plugin);
    project->load(path);
    // Made after load(), so the list starts with the first change and not with the two files
    // already there.
    SignalRecorder recorder(project);

    // Add a file by its name in the group folder, and one by full path.
    QFile(folder + QStringLiteral("/src/extra.") + s).open(QIODevice::WriteOnly);
    // The project starts with indices 0 and 1, so the first new file gets 2.
    QCOMPARE(project->fileAdd(QStringLiteral("extra.") + s, QStringLiteral("Sources")), 2);
    QDir().mkpath(folder + QStringLiteral("/tests"));
    QFile(folder + QStringLiteral("/tests/test_x.") + s).open(QIODevice::WriteOnly);
    QCOMPARE(project->fileAdd(folder + QStringLiteral("/tests/test_x.") + s, QStringLiteral("Tests")), 3);
    // A full path is cut down to the name within its group's folder before it is stored.
    QCOMPARE(project->fileName(3), QStringLiteral("test_x.") + s);
    // Adding a listed file again gives its index and no signal.
    QCOMPARE(project->fileAdd(QStringLiteral("extra.") + s, QStringLiteral("Sources")), 2);
    QCOMPARE(listedFiles(path), (QStringList{QStringLiteral("Sources/main.") + s, QStringLiteral("Sources/util.") + s,
                                             QStringLiteral("Sources/extra.") + s, QStringLiteral("Tests/test_x.") + s}));

    // Removing keeps the other indices.
    QVERIFY(project->fileRemove(1));
    // An index that has been removed is no longer valid: a second removal fails, and the name at
    // that index is empty. The files after it keep their numbers, so indices held by the editor go
    // on pointing at the same files.
    QVERIFY(!project->fileRemove(1));
    QCOMPARE(project->fileName(1), QString());
    QCOMPARE(project->fileName(2), QStringLiteral("extra.") + s);
    QCOMPARE(project->fileIndex(folder + QStringLiteral("/tests/test_x.") + s), 3);
    QVERIFY(!listedFiles(path).contains(QStringLiteral("Sources/util.") + s));

    // Renaming as the editor does it: on disk, then remove and add.
    QVERIFY(QFile::rename(folder + QStringLiteral("/src/extra.") + s, folder + QStringLiteral("/src/renamed.") + s));
    QVERIFY(project->fileRemove(2));
    // The new file gets 4 although 1 and 2 are free. Handing out a freed index would let an old
    // reference point at another file.
    QCOMPARE(project->fileAdd(QStringLiteral("renamed.") + s, QStringLiteral("Sources")), 4);
    // Five signals for five real changes: neither the repeated adding of extra nor the failed
    // second removal appears.
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("added 2"), QStringLiteral("added 3"), QStringLiteral("removed 1"),
                                           QStringLiteral("removed 2"), QStringLiteral("added 4")}));

    project->setMainFile(4);
    QCOMPARE(project->mainFile(), 4);
    QCOMPARE(readJson(path).value(QStringLiteral("MainFile")).toString(), QStringLiteral("src/renamed.") + s);

    // A fresh project object reads back what was saved.
    ProjectInterface* reopened = newProject(plugin);
    reopened->load(path);
    // On loading, the gaps left by removed files close: renamed has index 4 in the first object
    // and index 2 here. The comparison below therefore goes by name and not by number.
    QCOMPARE(reopened->fileList(QString(), false),
             (QStringList{QStringLiteral("main.") + s, QStringLiteral("test_x.") + s, QStringLiteral("renamed.") + s}));
    QCOMPARE(reopened->fileName(reopened->mainFile()), QStringLiteral("renamed.") + s);

    // Removing the main file leaves the project without one.
    QVERIFY(project->fileRemove(4));
    QCOMPARE(project->mainFile(), -1);
    // A missing key reads as an empty string as well, so it does not matter here whether the key
    // is emptied or dropped.
    QCOMPARE(readJson(path).value(QStringLiteral("MainFile")).toString(), QString());
}

void TestScriptPlugins::pathOutsideProjectIsRefused_data()
{
    addPluginRows();
}

// A file outside the project folder is turned down whether it is named in the project file, by
// full path or by a relative path. The entry in the project file is ignored, but not deleted.
void TestScriptPlugins::pathOutsideProjectIsRefused()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("outside"), language.mainSource);
    const QString outsider = appDir->path() + QStringLiteral("/stray.") + language.suffix;
    QFile(outsider).open(QIODevice::WriteOnly);

    // A project file naming a file outside the folder keeps the entry but does not use it.
    QJsonObject object = readJson(path);
    QJsonArray files = object.value(QStringLiteral("Files")).toArray();
    // Names are relative to the group's folder. From Lua/outside/src the three steps up lead to
    // outside, then Lua, then the temporary folder itself, where the stray file lies.
    files.append(QJsonObject{{QStringLiteral("File"), QStringLiteral("../../../stray.") + language.suffix},
                             {QStringLiteral("Group"), QStringLiteral("Sources")}});
    object.insert(QStringLiteral("Files"), files);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(object).toJson());
    // Closing flushes the text; without it load() could read a file that is still incomplete.
    out.close();

    ProjectInterface* project = newProject(plugin);
    // Set up before load(), because load() reports the refused entry by announcing a finished
    // build before it returns.
    QSignalSpy finished(project, SIGNAL(projectBuildFinished()));
    project->load(path);
    QCOMPARE(project->fileList(QString(), true).size(), 2);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(project->issues().size(), 1);
    QVERIFY(project->issues().first().text.contains(QStringLiteral("outside the project folder")));

    QCOMPARE(project->fileAdd(outsider, QStringLiteral("Sources")), -1);
    QCOMPARE(project->fileAdd(QStringLiteral("../../../stray.") + language.suffix, QStringLiteral("Sources")), -1);
    // One finish signal came from load() and one from each refused fileAdd(). The list still holds
    // a single issue, so each report replaces the one before it.
    QCOMPARE(finished.count(), 3);
    QCOMPARE(project->issues().size(), 1);
    // Type 2 marks an error here, as it does for a syntax error; type 1 is a warning in the strict
    // build, and type 3 goes with a damaged project file or a program that cannot be started.
    QCOMPARE(project->issues().first().type, 2);
    QVERIFY(project->output().contains(QStringLiteral("outside the project folder")));

    // A later save writes the kept entry back unchanged.
    QFile(QFileInfo(path).absolutePath() + QStringLiteral("/src/new.") + language.suffix).open(QIODevice::WriteOnly);
    QVERIFY(project->fileAdd(QStringLiteral("new.") + language.suffix, QStringLiteral("Sources")) >= 0);
    // The text is the group, a slash and the stored name, and not a path to follow: the kept entry
    // must come back letter for letter.
    QVERIFY(listedFiles(path).contains(QStringLiteral("Sources/../../../stray.") + language.suffix));
}

// What a link inside the project leads to decides whether it is part of it.
void TestScriptPlugins::linkLeadingOutsideIsRefused_data()
{
    QTest::addColumn<QString>("link");   // made inside the project folder
    QTest::addColumn<QString>("target"); // relative to the folder holding the project folder
    QTest::addColumn<QString>("listed"); // the file the project lists
    QTest::addColumn<bool>("accepted");
    QTest::newRow("file linked outside") << "src/main.lua" << "secret.lua" << "main.lua" << false;
    // Here the whole source folder is a link, so the file itself is an ordinary one and only a
    // folder on the way to it leads outside.
    QTest::newRow("folder linked outside") << "src" << "elsewhere" << "main.lua" << false;
    // The target does not exist, so it cannot be resolved like an existing file; the link still
    // has to count as leading outside.
    QTest::newRow("link to a missing file outside") << "src/main.lua" << "missing.lua" << "main.lua" << false;
    QTest::newRow("file linked inside") << "src/main.lua" << "links/src/real.lua" << "main.lua" << true;
}

// Replaces a file or folder inside a project by a link and checks that the place it leads to
// decides, and not the path it is listed under.
void TestScriptPlugins::linkLeadingOutsideIsRefused()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, listed);
    QFETCH(bool, accepted);
    const Fixture language = fixture(QStringLiteral("Lua"));
    const QString base = appDir->path() + QStringLiteral("/Lua");
    // The rows share one project folder. A link left by the row before would make writeProject()
    // write through it into the file outside, so everything is cleared first.
    QDir(base + QStringLiteral("/links")).removeRecursively();
    QDir(base + QStringLiteral("/elsewhere")).removeRecursively();
    QFile::remove(base + QStringLiteral("/secret.lua"));
    // real.lua is listed first, which makes it the main file and gives the last row a target
    // within the project.
    const QString path = writeProject(language, QStringLiteral("links"),
                                      {{QStringLiteral("real.lua"), {QStringLiteral("Sources"), language.mainSource}},
                                       {listed, {QStringLiteral("Sources"), language.mainSource}}});
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray secret("return \"kept outside\"\n");
    for (const QString& outside : {base + QStringLiteral("/secret.lua"), base + QStringLiteral("/elsewhere/main.lua")}) {
        QDir().mkpath(QFileInfo(outside).absolutePath());
        QFile out(outside);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(secret);
    }
    const QString linkPath = folder + QLatin1Char('/') + link;
    // A link cannot be made where something already exists. For "src" the whole folder goes,
    // together with real.lua; otherwise only the one file does.
    if (link == QLatin1String("src"))
        QVERIFY(QDir(linkPath).removeRecursively());
    else
        QVERIFY(QFile::remove(linkPath));
    // The first argument is what the link leads to and the second is where the link is made. The
    // target need not exist, which the row with the missing file depends on.
    QVERIFY(QFile::link(base + QLatin1Char('/') + target, linkPath));

    ProjectInterface* project = newProject(QStringLiteral("Lua"));
    project->load(path);
    const QString listedPath = folder + QStringLiteral("/src/") + listed;
    // The listed path is the same in all rows, so the outcome depends only on where the link
    // leads.
    QCOMPARE(project->fileIndex(listedPath) >= 0, accepted);
    if (accepted) {
        QVERIFY(project->issues().isEmpty());
        return;
    }
    QVERIFY2(project->output().contains(listed + QStringLiteral(" lies outside the project folder")),
             qPrintable(project->output()));
    // Nor can it be added later, by either name.
    QCOMPARE(project->fileAdd(listedPath, QStringLiteral("Sources")), -1);
    QCOMPARE(project->fileAdd(listed, QStringLiteral("Sources")), -1);
    QVERIFY(!project->fileList(QString(), true).contains(listedPath));
    QFile in(base + QStringLiteral("/secret.lua"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    // The content must be unchanged after loading and after both refused additions.
    QCOMPARE(in.readAll(), secret);
}

void TestScriptPlugins::outsideChangeIsNotWrittenOver_data()
{
    addPluginRows();
}

// The project file is rewritten only as this project last read or wrote it:
// a change made since, by another program or by the same project open a
// second time, is kept, and the operation is refused until the project is
// opened again.
void TestScriptPlugins::outsideChangeIsNotWrittenOver()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString s = language.suffix;
    const QString path = simpleProject(language, QStringLiteral("shared"), language.mainSource);
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString& name : {QStringLiteral("a."), QStringLiteral("b."), QStringLiteral("c.")})
        QFile(folder + QStringLiteral("/src/") + name + s).open(QIODevice::WriteOnly);
    // Both objects read the same file, so at this point they agree on what it holds.
    ProjectInterface* first = newProject(plugin);
    first->load(path);
    ProjectInterface* second = newProject(plugin);
    second->load(path);

    // Each project goes on from its own writes.
    QVERIFY(first->fileAdd(QStringLiteral("a.") + s, QStringLiteral("Sources")) >= 0);
    // The second addition shows that a project takes its own last write as the known state. If it
    // compared with what load() read, it would refuse from here on.
    QVERIFY(first->fileAdd(QStringLiteral("b.") + s, QStringLiteral("Sources")) >= 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray afterFirst = file.readAll();
    file.close();

    // The second one never read those writes: it refuses, and says why.
    const int mainBefore = second->mainFile();
    // The file c exists on disk and is not listed, so the changed project file is the only ground
    // for refusing it.
    QCOMPARE(second->fileAdd(QStringLiteral("c.") + s, QStringLiteral("Sources")), -1);
    QVERIFY(!second->fileRemove(0));
    second->setMainFile(1);
    // setMainFile() returns nothing, so a refusal shows only in the value having stayed as it was.
    QCOMPARE(second->mainFile(), mainBefore);
    QVERIFY(second->issues().first().text.contains(QStringLiteral("changed on disk")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), afterFirst);
    file.close();

    // An edit made by another program survives too.
    QJsonObject edited = readJson(path);
    edited.insert(QStringLiteral("Extra"), QStringLiteral("keep me"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(edited).toJson());
    file.close();
    // The first project wrote the file last, yet it is refused too: what counts is whether the
    // content has changed since, not who wrote before.
    QCOMPARE(first->fileAdd(QStringLiteral("c.") + s, QStringLiteral("Sources")), -1);
    QCOMPARE(readJson(path).value(QStringLiteral("Extra")).toString(), QStringLiteral("keep me"));

    // Opened again, a project takes the change in and writes it back.
    second->load(path);
    QVERIFY(second->fileAdd(QStringLiteral("c.") + s, QStringLiteral("Sources")) >= 0);
    QCOMPARE(readJson(path).value(QStringLiteral("Extra")).toString(), QStringLiteral("keep me"));
    QCOMPARE(listedFiles(path), (QStringList{QStringLiteral("Sources/main.") + s, QStringLiteral("Sources/util.") + s,
                                             QStringLiteral("Sources/a.") + s, QStringLiteral("Sources/b.") + s,
                                             QStringLiteral("Sources/c.") + s}));
}

// A rewrite of the project file keeps what the project does not know: keys at
// any level, and numbers exactly as they were written.
void TestScriptPlugins::rewriteKeepsUnknownContent_data()
{
    QTest::addColumn<QByteArray>("projectFile");
    QTest::addColumn<QByteArrayList>("kept"); // texts found in the rewritten file
    // The expected texts include the space after the colon, so they also fix how the rewritten
    // file is laid out.
    QTest::newRow("unknown key of an entry")
        << QByteArray(R"({"Name": "keep", "Files": [{"File": "main.lua", "Group": "Sources", "Tag": "first"}]})")
        << QByteArrayList{R"("Tag": "first")"};
    QTest::newRow("nested object of an entry")
        << QByteArray(R"({"Files": [{"File": "main.lua", "Group": "Sources", "Meta": {"Owner": {"Id": "x"}}}]})")
        << QByteArrayList{R"("Owner": {)", R"("Id": "x")"};
    // Doubles hold whole numbers exactly up to 2^53, that is 9007199254740992. This number is far
    // above that and would lose its last digits on the way through one.
    QTest::newRow("integer above 2^53 at the top")
        << QByteArray(R"({"Build": 12345678901234567891, "Files": [{"File": "main.lua", "Group": "Sources"}]})")
        << QByteArrayList{"12345678901234567891"};
    // This is 2^53 + 1, the first whole number a double cannot hold; it would come back as
    // 9007199254740992.
    QTest::newRow("integer above 2^53 in an entry")
        << QByteArray(R"({"Files": [{"File": "main.lua", "Group": "Sources", "Id": 9007199254740993}]})")
        << QByteArrayList{"9007199254740993"};
    // The values would survive as doubles but not their spelling: 1.50 would turn into 1.5 and
    // -2e3 into -2000.
    QTest::newRow("numbers spelled their own way")
        << QByteArray(R"({"Files": [{"File": "main.lua", "Group": "Sources", "Ratio": [1.50, -2e3, 0.1]}]})")
        << QByteArrayList{"1.50", "-2e3", "0.1"};
}

// Loads the row's project file, makes one change to force a rewrite, and looks for the expected
// texts in the bytes written.
void TestScriptPlugins::rewriteKeepsUnknownContent()
{
    QFETCH(QByteArray, projectFile);
    QFETCH(QByteArrayList, kept);
    const Fixture language = fixture(QStringLiteral("Lua"));
    // Used for the source files it puts on disk. Its project file is replaced at once by the text
    // of the row, which lists main.lua but not util.lua, so that util.lua can be added later.
    const QString path = simpleProject(language, QStringLiteral("unknown"), language.mainSource);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(projectFile);
    out.close();

    ProjectInterface* project = newProject(QStringLiteral("Lua"));
    project->load(path);
    QVERIFY(project->fileIndex(QFileInfo(path).absolutePath() + QStringLiteral("/src/main.lua")) >= 0);
    QVERIFY(project->fileAdd(QStringLiteral("util.lua"), QStringLiteral("Sources")) >= 0);

    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray written = in.readAll();
    // Makes sure the file was really rewritten. Without this the next checks would pass on the old
    // file, which holds the same texts.
    QVERIFY2(written.contains("util.lua"), written.constData());
    for (const QByteArray& text : kept)
        QVERIFY2(written.contains(text), written.constData());
}

// Inputs are read only when they are regular files: a FIFO in their place
// would block the editor until some program wrote to it.
void TestScriptPlugins::fifoInPlaceOfInputIsNotRead_data()
{
    QTest::addColumn<QString>("fifo"); // relative to the project folder
    QTest::newRow("project file") << "fifo.luaproj";
    QTest::newRow("listed source file") << "src/util.lua";
}

// Puts a FIFO in place of a file and checks that load() neither waits on it nor takes it without
// an issue. A helper thread frees load() if it does wait, so that a failure shows as a failed
// check and not as a test that hangs.
void TestScriptPlugins::fifoInPlaceOfInputIsNotRead()
{
    QFETCH(QString, fifo);
    const Fixture language = fixture(QStringLiteral("Lua"));
    const QString path = simpleProject(language, QStringLiteral("fifo"), language.mainSource);
    const QString fifoPath = QFileInfo(path).absolutePath() + QLatin1Char('/') + fifo;
    QVERIFY(QFile::remove(fifoPath));
    QVERIFY(::mkfifo(QFile::encodeName(fifoPath).constData(), 0600) == 0);

    // Should the load wait for a writer, one comes after a while.
    std::atomic<bool> loading{true};
    // Set only if the writer found a reader at the FIFO, which means that load() had opened it.
    std::atomic<bool> rescued{false};
    // Waits until load() is done or about three seconds have passed, then tries to open the FIFO.
    // From here to join() there must be no QVERIFY: its early return would destroy a running
    // std::thread, which ends the program.
    std::thread writer([&loading, &rescued, fifoPath] {
        for (int waited = 0; loading && waited < 3000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Opening a FIFO for writing without blocking fails when nobody has it open for reading.
        // So a valid descriptor proves there is a reader, and closing it again gives that reader
        // an end of file.
        const int fd = ::open(QFile::encodeName(fifoPath).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            rescued = true;
            ::close(fd);
        }
    });
    ProjectInterface* project = newProject(QStringLiteral("Lua"));
    project->load(path);
    loading = false;
    // The thread uses both flags by reference, so it has to end before they go out of scope, and
    // before rescued is read.
    writer.join();
    QVERIFY(!rescued);
    QVERIFY(!project->issues().isEmpty());
    // The next row writes its project into the same folder, and opening a left-over FIFO for
    // writing would block there.
    QFile::remove(fifoPath);
}

void TestScriptPlugins::syntaxErrorBecomesIssue_data()
{
    addPluginRows();
}

void TestScriptPlugins::syntaxErrorBecomesIssue()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    // The project lies deep enough that its paths exceed the length Lua keeps in messages.
    const QString path = writeProject(
        language, QStringLiteral("syntax-with-a-rather-long-folder-name-to-outgrow-short-chunk-names"),
        {{QStringLiteral("main.") + language.suffix, {QStringLiteral("Sources"), language.mainSource}},
         {QStringLiteral("broken.") + language.suffix, {QStringLiteral("Sources"), language.syntaxError}},
         {QStringLiteral("util.") + language.suffix, {QStringLiteral("Sources"), language.utilSource}}});
    ProjectInterface* project = newProject(plugin);
    project->load(path);
    // Counts the progress signals, which carry the number of files done and the total.
    QSignalSpy status(project, SIGNAL(projectBuildStatus(int, int)));
    QVERIFY(build(project, 0));

    const QList<ProjectIssue> issues = project->issues();
    QCOMPARE(issues.size(), 1);
    // The issue must carry the full path although the path is too long for Lua's own message, so
    // it cannot simply be copied from there.
    QCOMPARE(issues.first().file, QFileInfo(path).absolutePath() + QStringLiteral("/src/broken.") + language.suffix);
    QCOMPARE(issues.first().line, 3);
    QCOMPARE(issues.first().type, 2);
    QVERIFY(!issues.first().text.isEmpty());
    QVERIFY(project->output().contains(QStringLiteral("1 error")));
    // Three files give three steps, ending with (3, 3). The broken file is the second one, so
    // checking goes on after an error.
    QCOMPARE(status.count(), 3);
    QCOMPARE(status.last(), (QList<QVariant>{3, 3}));
}

void TestScriptPlugins::strictBuildWarns_data()
{
    addPluginRows();
}

// Builds the same source twice: the normal check accepts it and the strict one gives exactly one
// warning. That single issue also shows that known names such as print are not reported.
void TestScriptPlugins::strictBuildWarns()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("strict"), language.strictSource);
    ProjectInterface* project = newProject(plugin);
    project->load(path);

    QVERIFY(build(project, 0));
    QCOMPARE(project->issues().size(), 0);

    QVERIFY(build(project, 1));
    const QList<ProjectIssue> issues = project->issues();
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues.first().type, 1);
    QCOMPARE(issues.first().line, language.strictLine);
    QCOMPARE(issues.first().file, QFileInfo(path).absolutePath() + QStringLiteral("/src/main.") + language.suffix);
    QVERIFY2(issues.first().text.contains(language.strictWord), qPrintable(issues.first().text));
}

// Past 255 constants in a function, Lua reaches globals through registers;
// the strict build follows them there too.
void TestScriptPlugins::strictLuaBuildPastManyConstants()
{
    QString source = QStringLiteral("local t = {\n");
    for (int i = 0; i < 300; ++i)
        source += QStringLiteral("  \"s%1\",\n").arg(i);
    source += QStringLiteral("}\n"                          // line 302
                             "counter = 0\n"                // 303
                             "function bump()\n"            // 304
                             "  counter = counter + 1\n"    // 305
                             "  print(undefined_inside)\n"  // 306
                             "end\n"                        // 307
                             "print(undefined_after, #t)\n" // 308
                             "bump()\n");
    const QString path = simpleProject(fixture(QStringLiteral("Lua")), QStringLiteral("constants"), source);
    ProjectInterface* project = newProject(QStringLiteral("Lua"));
    project->load(path);

    QVERIFY(build(project, 1));
    QStringList found;
    for (const ProjectIssue& issue : project->issues())
        found << QString::number(issue.line) + QLatin1Char(' ') + issue.text;
    // The order in which the issues come is not part of the check. Sorting as text is enough,
    // because both line numbers have three digits.
    found.sort();
    // counter and bump are globals the source assigns itself, and print belongs to Lua, so only
    // the two names without a definition remain.
    QCOMPARE(found, (QStringList{"306 main.lua:306: undefined global 'undefined_inside'",
                                 "308 main.lua:308: undefined global 'undefined_after'"}));
}

void TestScriptPlugins::runShowsOutput_data()
{
    addPluginRows();
}

void TestScriptPlugins::runShowsOutput()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("run"), language.mainSource);
    ProjectInterface* project = newProject(plugin);
    project->load(path);

    // Both modes run the main file, and from a correct program both must give the same greeting,
    // exit code and empty issue list.
    for (int mode : {2, 3}) {
        QVERIFY(build(project, mode));
        QVERIFY2(project->output().contains(QStringLiteral("hello from ") + plugin.toLower()),
                 qPrintable(project->output()));
        QVERIFY(project->output().contains(QStringLiteral("exit code 0")));
        QCOMPARE(project->issues().size(), 0);
    }
}

void TestScriptPlugins::fileNamedLikeAnOptionIsRunAsAFile_data()
{
    addPluginRows();
}

// A main file in the project folder whose name begins with '-' is run and
// checked as a file; the code in its name never runs.
void TestScriptPlugins::fileNamedLikeAnOptionIsRunAsAFile()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString folder = appDir->path() + QLatin1Char('/') + plugin + QStringLiteral("/dash");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/src")));
    // Handed over bare, such a name would be read as the option -e or -c with code behind it, and
    // the code would create a file INJECTED. The "--" and "#" near the end turn the suffix into a
    // comment, so the code would be valid as it stands.
    const QString name = plugin == QLatin1String("Lua")
        ? QStringLiteral("-eio.open('INJECTED','w')--.lua")
        : QStringLiteral("-cimport pathlib;pathlib.Path('INJECTED').touch()#.py");
    {
        // The block closes the file before it is loaded and run; the one around the project file
        // below does the same.
        QFile main(folder + QLatin1Char('/') + name);
        QVERIFY(main.open(QIODevice::WriteOnly));
        main.write("print(\"the main file ran\")\n");
    }
    // "../" leads from the source folder back to the project folder, which still counts as inside.
    // MainFile is relative to the project folder and so begins directly with the dash.
    const QJsonObject object{{QStringLiteral("Name"), QStringLiteral("dash")},
                             {QStringLiteral("MainFile"), name},
                             {QStringLiteral("Files"),
                              QJsonArray{QJsonObject{{QStringLiteral("File"), QStringLiteral("../") + name},
                                                     {QStringLiteral("Group"), QStringLiteral("Sources")}}}}};
    const QString path = folder + QStringLiteral("/dash.") + language.extension;
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(object).toJson());
    }
    ProjectInterface* project = newProject(plugin);
    project->load(path);
    // The "src/.." in the middle is gone: the path is stored in its short form.
    QCOMPARE(project->fileList(QString(), true), QStringList{folder + QLatin1Char('/') + name});
    QCOMPARE(project->mainFile(), 0);

    QVERIFY(build(project, 0));
    QCOMPARE(project->issues().size(), 0);
    QVERIFY(build(project, 2));
    QVERIFY2(project->output().contains(QStringLiteral("the main file ran")), qPrintable(project->output()));
    QVERIFY(project->output().contains(QStringLiteral("exit code 0")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/INJECTED")));
}

void TestScriptPlugins::hugeRunOutputIsShortened_data()
{
    addPluginRows();
}

// A run that writes far more than is worth keeping. The start and the end of the output must
// survive and the middle may go, because the traceback that yields the issue comes last.
void TestScriptPlugins::hugeRunOutputIsShortened()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    // About 12 MB of output, then a failure whose traceback must survive.
    const QString source = plugin == QLatin1String("Lua")
        ? QStringLiteral("for i = 1, 1000000 do io.write(\"line \", i, \"\\n\") end\nlocal util = require(\"util\")\nutil.fail()\n")
        : QStringLiteral("import sys\nimport util\nsys.stdout.write(\"\".join(f\"line {i}\\n\" for i in range(1, 1000001)))\n"
                         "util.fail()\n");
    const QString path = simpleProject(language, QStringLiteral("huge"), source);
    ProjectInterface* project = newProject(plugin);
    project->load(path);

    // Given 30 seconds instead of the usual 20, as the large output takes time to pass through.
    QVERIFY(build(project, 2, 30000));
    const QString output = project->output();
    // size() counts the characters of the QString and not bytes; for this plain text the two are
    // the same.
    QVERIFY2(output.size() < 2 * 1024 * 1024, qPrintable(QString::number(output.size())));
    QVERIFY(output.contains(QStringLiteral("line 1\n")));
    QVERIFY(output.contains(QStringLiteral("shortened")));
    QVERIFY(output.contains(QStringLiteral("broken on purpose")));
    QCOMPARE(project->issues().size(), 1);
    QCOMPARE(project->issues().first().line, 6);
}

void TestScriptPlugins::runErrorPointsIntoProject_data()
{
    addPluginRows();
}

// The main file only calls util.fail(), so the issue has to name the place where the error was
// raised, not the call in the main file.
void TestScriptPlugins::runErrorPointsIntoProject()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("failing"), language.failingMain);
    ProjectInterface* project = newProject(plugin);
    project->load(path);

    QVERIFY(build(project, 2));
    const QList<ProjectIssue> issues = project->issues();
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues.first().file, QFileInfo(path).absolutePath() + QStringLiteral("/src/util.") + language.suffix);
    QCOMPARE(issues.first().line, 6);
    // For Lua the whole text is "util.lua:6: broken on purpose"; for Python it is "util.py:6:
    // RuntimeError: broken on purpose". The file is given by its short name here and by its full
    // path in the file field.
    QCOMPARE(issues.first().text, QStringLiteral("util.") + language.suffix + QStringLiteral(":6: ") + language.failMessage);
    QVERIFY(project->output().contains(QStringLiteral("broken on purpose")));
}

void TestScriptPlugins::pythonTracebacks_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");

    // Code in no file ("<string>", "<frozen ...>") is passed over for the
    // innermost frame in a file of the project.
    QTest::newRow("exec") << "def f():\n    exec(\"x = 1\\ny = x / 0\")\nf()\n" << 2
                          << "ZeroDivisionError: division by zero";
    QTest::newRow("import machinery") << "import importlib\nimportlib.import_module(\"no_such_module_here\")\n" << 2
                                      << "ModuleNotFoundError: No module named 'no_such_module_here'";
    // A message over several lines is named by its first, with its type.
    QTest::newRow("message over lines") << "raise ValueError(\"first line\\nsecond line\")\n" << 1
                                        << "ValueError: first line";
    QTest::newRow("chained") << "try:\n    1 / 0\nexcept ZeroDivisionError:\n    raise KeyError(\"k\")\n" << 4
                             << "KeyError: 'k'";
    // ExceptionGroup is built in from Python 3.11 on; an older interpreter would give a NameError
    // instead. The nested ValueError is printed too, but the issue names the group.
    QTest::newRow("exception group") << "raise ExceptionGroup(\"eg\", [ValueError(1)])\n" << 1
                                     << "ExceptionGroup: eg (1 sub-exception)";
}

// Runs a main file that fails in a special way and expects one issue, placed in main.py at the
// line of the row. For the chained row the text is "main.py:4: KeyError: 'k'".
void TestScriptPlugins::pythonTracebacks()
{
    QFETCH(QString, source);
    QFETCH(int, line);
    QFETCH(QString, text);
    const Fixture language = fixture(QStringLiteral("Python"));
    const QString path = simpleProject(language, QStringLiteral("traceback"), source);
    ProjectInterface* project = newProject(QStringLiteral("Python"));
    project->load(path);

    QVERIFY(build(project, 2));
    const QList<ProjectIssue> issues = project->issues();
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues.first().file, QFileInfo(path).absolutePath() + QStringLiteral("/src/main.py"));
    QCOMPARE(issues.first().line, line);
    QCOMPARE(issues.first().text, QStringLiteral("main.py:%1: ").arg(line) + text);
}

void TestScriptPlugins::deletedFileIsReported_data()
{
    addPluginRows();
}

// A listed file that has gone from disk keeps its entry and its index, and is reported both on
// loading and on building.
void TestScriptPlugins::deletedFileIsReported()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("deleted"), language.mainSource);
    const QString util = QFileInfo(path).absolutePath() + QStringLiteral("/src/util.") + language.suffix;
    QVERIFY(QFile::remove(util));

    ProjectInterface* project = newProject(plugin);
    project->load(path);
    QCOMPARE(project->fileIndex(util), 1);
    QCOMPARE(project->issues().size(), 1);
    QCOMPARE(project->issues().first().file, util);

    QVERIFY(build(project, 0));
    // Still one issue and not two: the build starts a new list and does not add to the one load()
    // left.
    QCOMPARE(project->issues().size(), 1);
    QCOMPARE(project->issues().first().file, util);
    QVERIFY(project->issues().first().text.contains(QStringLiteral("not found")));
}

void TestScriptPlugins::completionsFollowSavedFiles_data()
{
    addPluginRows();
}

// Completions come from what the project last read. A change on disk shows up only after
// notifyFileSaved() has been called for that file.
void TestScriptPlugins::completionsFollowSavedFiles()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("complete"), language.mainSource);
    ProjectInterface* project = newProject(plugin);
    project->load(path);

    const QString dash = QString(QChar(0x2014));
    // The detail of a name found in the project gives its kind, an em dash and the file, as in
    // "function — util.lua". Names of the language itself carry a fixed text instead.
    const CompletionEntry fail{QStringLiteral("fail"), QStringLiteral("function ") + dash + QStringLiteral(" util.") + language.suffix};
    QList<CompletionEntry> entries = project->completions();
    QVERIFY(entries.contains(fail));
    QVERIFY(entries.contains(CompletionEntry{QStringLiteral("print"), plugin == QLatin1String("Lua")
                                                                          ? QStringLiteral("Lua standard library")
                                                                          : QStringLiteral("Python built-in")}));

    const QString util = QFileInfo(path).absolutePath() + QStringLiteral("/src/util.") + language.suffix;
    QFile file(util);
    QVERIFY(file.open(QIODevice::Append));
    // In Lua this lands after "return M", where the language allows no further statement, so the
    // names must be found without the file being able to compile.
    file.write(plugin == QLatin1String("Lua") ? "function later()\nend\n" : "\n\nclass Later:\n    pass\n");
    file.close();
    QVERIFY(!project->completions().contains(CompletionEntry{QStringLiteral("later"), fail.detail}));
    project->notifyFileSaved(project->fileIndex(util));
    entries = project->completions();
    if (plugin == QLatin1String("Lua"))
        QVERIFY(entries.contains(CompletionEntry{QStringLiteral("later"), fail.detail}));
    else
        QVERIFY(entries.contains(CompletionEntry{QStringLiteral("Later"), QStringLiteral("class ") + dash + QStringLiteral(" util.py")}));
}

void TestScriptPlugins::compileFileWritesByteCodeBeside_data()
{
    addPluginRows();
}

// Compiles single files through the plug-in's root object, with no project loaded into it. A good
// file gets its byte code next to it, and a broken one gets an issue and no byte code.
void TestScriptPlugins::compileFileWritesByteCodeBeside()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("compile"), language.mainSource);
    const QString folder = QFileInfo(path).absolutePath() + QStringLiteral("/src/");
    ProjectInterface* compiler = root(plugin);
    QVERIFY(compiler->canCompileFile());

    // One spy serves both compilations, since wait() looks for a new signal each time and not at
    // those already counted.
    QSignalSpy finished(compiler, SIGNAL(projectBuildFinished()));
    compiler->compileFile(folder + QStringLiteral("util.") + language.suffix);
    QVERIFY(finished.wait(20000));
    QVERIFY2(compiler->issues().isEmpty(), qPrintable(compiler->output()));
    // The name is that of the source with a "c" added: util.luac or util.pyc.
    QVERIFY(QFileInfo(folder + QStringLiteral("util.") + language.suffix + QLatin1Char('c')).size() > 0);

    QFile broken(folder + QStringLiteral("broken.") + language.suffix);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(language.syntaxError.toUtf8());
    broken.close();
    compiler->compileFile(broken.fileName());
    QVERIFY(finished.wait(20000));
    QCOMPARE(compiler->issues().size(), 1);
    QCOMPARE(compiler->issues().first().line, 3);
    QVERIFY(!QFile::exists(broken.fileName() + QLatin1Char('c')));
}

void TestScriptPlugins::examplesBuildCleanAndRun_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("example");
    QTest::newRow("Lua") << QStringLiteral("Lua") << QStringLiteral("lua-demo/lua-demo.luaproj");
    QTest::newRow("Python") << QStringLiteral("Python") << QStringLiteral("python-demo/python-demo.pyproj");
}

void TestScriptPlugins::examplesBuildCleanAndRun()
{
    QFETCH(QString, plugin);
    QFETCH(QString, example);
    // The examples are built in a copy, so that the source folder stays as it is. Both rows copy
    // to the same place, so the second one meets the files of the first.
    const QString copy = appDir->path() + QStringLiteral("/examples");
    QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/examples"), copy));
    ProjectInterface* project = newProject(plugin);
    project->load(copy + QLatin1Char('/') + example);
    QCOMPARE(project->fileList(QString(), false).size(), 4);
    QVERIFY(project->issues().isEmpty());
    // The examples have to pass the strict check without a single warning, and not only the normal
    // one.
    for (int mode : {0, 1}) {
        QVERIFY(build(project, mode));
        QVERIFY2(project->issues().isEmpty(), qPrintable(project->output()));
    }
    QVERIFY(build(project, 2));
    QVERIFY2(project->output().contains(QStringLiteral("Hello, Ada!")), qPrintable(project->output()));
    QVERIFY(project->issues().isEmpty());
}

void TestScriptPlugins::malformedProjectFileIsLeftAlone_data()
{
    addPluginRows();
}

// A project file that cannot be understood must not be overwritten, because what is in it would be
// lost. An empty one holds nothing to lose and counts as a new project.
void TestScriptPlugins::malformedProjectFileIsLeftAlone()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString folder = appDir->path() + QLatin1Char('/') + plugin + QStringLiteral("/malformed");
    QDir().mkpath(folder + QStringLiteral("/src"));
    const QString path = folder + QStringLiteral("/malformed.") + language.extension;
    const QByteArray damaged("{\n  \"Name\": \"malformed\",\n  \"Files\": [\n    {\"File\": \"main\"\n");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(damaged);
    out.close();

    ProjectInterface* project = newProject(plugin);
    SignalRecorder recorder(project);
    project->load(path);
    // The loading still ends with its usual signal, and the trouble is then reported in the form
    // of a build that starts and finishes. No file is announced.
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("loading"), QStringLiteral("loaded"), QStringLiteral("started"),
                                           QStringLiteral("finished")}));
    QCOMPARE(project->issues().size(), 1);
    QCOMPARE(project->issues().first().file, path);
    QCOMPARE(project->issues().first().type, 3);
    QVERIFY(project->issues().first().line >= 4);

    // The file to be added really exists, so the refusal can only come from the damaged project
    // file.
    QFile(folder + QStringLiteral("/src/main.") + language.suffix).open(QIODevice::WriteOnly);
    QCOMPARE(project->fileAdd(QStringLiteral("main.") + language.suffix, QStringLiteral("Sources")), -1);
    QVERIFY(project->fileList(QString(), true).isEmpty());
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), damaged);

    // A project file holding JSON that is not an object is left alone too.
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("[1, 2]");
    out.close();
    ProjectInterface* other = newProject(plugin);
    other->load(path);
    QCOMPARE(other->fileAdd(QStringLiteral("main.") + language.suffix, QStringLiteral("Sources")), -1);
    // The reader is still open and stands at the end of the damaged text, so it has to go back to
    // the start to see the new content.
    QVERIFY(in.seek(0));
    QCOMPARE(in.readAll(), QByteArray("[1, 2]"));

    // An empty project file, as the editor creates for a new project, is a new project.
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.close();
    ProjectInterface* fresh = newProject(plugin);
    fresh->load(path);
    QVERIFY(fresh->issues().isEmpty());
    // The same file that was refused twice is taken here and gets index 0. As the first source
    // file it also becomes the main file without being asked for.
    QCOMPARE(fresh->fileAdd(QStringLiteral("main.") + language.suffix, QStringLiteral("Sources")), 0);
    QCOMPARE(fresh->mainFile(), 0);
    QCOMPARE(readJson(path).value(QStringLiteral("MainFile")).toString(), QStringLiteral("src/main.") + language.suffix);
}

void TestScriptPlugins::missingInterpreter_data()
{
    addPluginRows();
}

void TestScriptPlugins::missingInterpreter()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("missing"), language.mainSource);
    ProjectInterface* project = newProject(plugin);
    project->load(path);
    // The settings belong to the root object all tests share, so the values in use are kept here
    // and put back at the end.
    const QString interpreter = root(plugin)->settingsWidget()->findChild<QLineEdit*>(QStringLiteral("interpreterEdit"))->text();
    const QString compiler = root(plugin)->settingsWidget()->findChild<QLineEdit*>(QStringLiteral("compilerEdit"))->text();

    // One value is a path that does not exist and the other a bare command name that has to be
    // searched for, so both ways of failing to start are set up at once.
    setPageValue(plugin, QStringLiteral("interpreterEdit"), QStringLiteral("/nonexistent/interpreter"));
    setPageValue(plugin, QStringLiteral("compilerEdit"), QStringLiteral("no-such-compiler-here"));
    // Checking and running must both end in the ordinary way with one issue of type 3, and not
    // leave the build hanging.
    for (int mode : {0, 2}) {
        QVERIFY(build(project, mode));
        QCOMPARE(project->issues().size(), 1);
        QCOMPARE(project->issues().first().type, 3);
        QVERIFY2(project->issues().first().text.contains(QStringLiteral(": Cannot start ")),
                 qPrintable(project->issues().first().text));
        QVERIFY(project->output().contains(QStringLiteral("Cannot start ")));
    }
    setPageValue(plugin, QStringLiteral("interpreterEdit"), interpreter);
    setPageValue(plugin, QStringLiteral("compilerEdit"), compiler);
    // The project was loaded before the settings changed. That it works again shows the settings
    // are read for each build and not only at load().
    QVERIFY(build(project, 2));
    QVERIFY(project->issues().isEmpty());
}

void TestScriptPlugins::runEndsWithEveryProcessItStarted_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("ending");
    // Two languages with four endings each make eight rows, named for instance "Python editor
    // killed".
    for (const QString& plugin : { QStringLiteral("Lua"), QStringLiteral("Python") }) {
        for (const QString& ending : { QStringLiteral("time limit"), QStringLiteral("project deleted"),
                 QStringLiteral("application quits"), QStringLiteral("editor killed") })
            QTest::newRow(qPrintable(plugin + QLatin1Char(' ') + ending)) << plugin << ending;
    }
}

// Starts a program that leaves one child in the foreground and one in a session of its own, then
// ends the run in the way of the row and expects both to vanish. The second child is the hard one:
// it is outside the process group of the program, so a signal to that group does not reach it.
void TestScriptPlugins::runEndsWithEveryProcessItStarted()
{
    QFETCH(QString, plugin);
    QFETCH(QString, ending);
    const Fixture language = fixture(plugin);
    const QString path = simpleProject(language, QStringLiteral("endless"), language.endlessSource);
    const auto bothSleepsRunning
        = [&] { return sleepRunning(language.sleepArgument) && sleepRunning(language.sessionSleep); };
    const auto noSleepRunning
        = [&] { return !sleepRunning(language.sleepArgument) && !sleepRunning(language.sessionSleep); };
    // The rows of one language use the same sleep arguments, so a process that survived an earlier
    // row is caught here and not mistaken for one of this row.
    QVERIFY(noSleepRunning());

    if (ending == QLatin1String("editor killed")) {
        // An editor of its own, killed without a chance to clean up.
        QProcess editor;
        // This ending needs a second process, since killing the one that holds the plug-in must
        // not end the test itself.
        editor.setProgram(QStringLiteral(RUN_HOST));
        editor.setArguments(
            { QStringLiteral(QUORVANE_APP_DIR "/plugins/projects/") + plugin + QStringLiteral(".so"), path });
        editor.setProcessChannelMode(QProcess::ForwardedChannels);
        editor.start();
        QVERIFY(editor.waitForStarted());
        // Waiting for both children first matters: had they not started yet, their absence
        // afterwards would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(bothSleepsRunning(), 8000);
        ::kill(static_cast<pid_t>(editor.processId()), SIGKILL);
        QVERIFY(editor.waitForFinished());
        // SIGKILL leaves the editor no chance to act, so the children are ended from elsewhere and
        // may take a moment; hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(noSleepRunning(), 3000);
        return;
    }

    ProjectInterface* project = newProject(plugin);
    project->load(path);
    auto* limit = root(plugin)->settingsWidget()->findChild<QSpinBox*>(QStringLiteral("timeLimitSpinBox"));
    QVERIFY(limit);
    const int before = limit->value();
    // In the other endings the limit is set to 60 seconds, well beyond the waits of 8 and 3
    // seconds, so that it cannot be what ended the processes.
    limit->setValue(ending == QLatin1String("time limit") ? 3 : 60);
    // Puts the limit back on each way out, including the early return of a failed check.
    const auto restoreLimit = qScopeGuard([limit, before] { limit->setValue(before); });
    QSignalSpy finished(project, SIGNAL(projectBuildFinished()));
    // Called directly and not through the helper, which would wait for the end of a program that
    // loops for ever.
    project->build(2);
    QTRY_VERIFY_WITH_TIMEOUT(bothSleepsRunning(), 8000);
    if (ending == QLatin1String("time limit")) {
        QVERIFY(finished.wait(10000));
        QVERIFY2(project->output().contains(QStringLiteral("time limit of 3 seconds")), qPrintable(project->output()));
        QCOMPARE(project->issues().size(), 1);
        // Checked once and without polling: when the end of the build is announced, the processes
        // have to be gone already.
        QVERIFY(noSleepRunning());
        return;
    }
    if (ending == QLatin1String("project deleted")) {
        // The run is still going at this moment, so the destructor has to end it. The entry in
        // projects turns null, and cleanupTestCase() does not delete the project again.
        delete project;
    } else {
        // Projects the editor never deletes end their runs when the application quits.
        QObject* runner = project->findChild<QObject*>(QStringLiteral("stepRunner"));
        QVERIFY(runner);
        // Calls the slot by name, as really quitting would end the test. Both the object name
        // "stepRunner" and the slot name are plain text, so renaming either one fails here and not
        // at compile time.
        QVERIFY(QMetaObject::invokeMethod(runner, "on_application_aboutToQuit"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(noSleepRunning(), 3000);
}

void TestScriptPlugins::runOutputArrivesLiveAndStopEndsIt_data()
{
    addPluginRows();
}

// Follows a run while it is going: the output must arrive piece by piece and in the order written,
// and stop() must end the program together with the child it waits for.
void TestScriptPlugins::runOutputArrivesLiveAndStopEndsIt()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    // Standard output and error in turn, a pause between them so that their
    // order is the order written, then a child that would outlive the run.
    const QString source = plugin == QLatin1String("Lua")
        ? QStringLiteral("print(\"first\")\nos.execute(\"sleep 0.3\")\nio.stderr:write(\"second\\n\")\n"
                         "os.execute(\"sleep 0.3\")\nprint(\"third\")\nos.execute(\"sleep 96.75\")\nwhile true do end\n")
        : QStringLiteral("import subprocess, sys, time\nprint(\"first\")\ntime.sleep(0.3)\nsys.stderr.write(\"second\\n\")\n"
                         "time.sleep(0.3)\nprint(\"third\")\nsubprocess.run([\"sleep\", \"96.75\"])\nwhile True:\n    pass\n");
    const QString path = simpleProject(language, QStringLiteral("live"), source);
    ProjectInterface* project = newProject(plugin);
    project->load(path);
    QSignalSpy finished(project, SIGNAL(projectBuildFinished()));
    QString live;
    connect(project, &ProjectInterface::projectBuildOutput, this, [&live](const QString& text) { live += text; });

    project->build(2);
    QTRY_VERIFY_WITH_TIMEOUT(live.contains(QStringLiteral("third\n")), 10000);
    // The text has arrived although the build is not over, so the output is not held back until
    // the end.
    QCOMPARE(finished.count(), 0);
    QVERIFY2(live.contains(QStringLiteral("first\nsecond\nthird\n")), qPrintable(live));
    // The child has to be seen before stop() is called, or its absence later would say nothing.
    QTRY_VERIFY_WITH_TIMEOUT(sleepRunning(QStringLiteral("96.75")), 5000);

    project->stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    // Killed with its whole group; the kernel may take a moment to remove it.
    QTRY_VERIFY_WITH_TIMEOUT(!sleepRunning(QStringLiteral("96.75")), 3000);
    QVERIFY2(live.endsWith(QStringLiteral("Stopped\n")), qPrintable(live));
    // What was sent in pieces must add up to exactly what is kept, including the closing line
    // about the stop.
    QCOMPARE(project->output(), live);
    // A stop asked for by the user is no error and leaves no issue.
    QVERIFY(project->issues().isEmpty());

    // Stopping when nothing runs does nothing; the project builds again.
    project->stop();
    QVERIFY(build(project, 0));
}

void TestScriptPlugins::outputAfterNulIsKept_data()
{
    addPluginRows();
}

// A NUL in a program's output must not cut off what follows it, neither in the text kept nor in
// the text sent live.
void TestScriptPlugins::outputAfterNulIsKept()
{
    QFETCH(QString, plugin);
    const Fixture language = fixture(plugin);
    // The source holds a backslash and a zero, not a NUL itself; the interpreter turns the pair
    // into a NUL when it runs the line.
    const QString source = plugin == QLatin1String("Lua") ? QStringLiteral("io.write(\"before\\0after\\n\")\n")
                                                          : QStringLiteral("import sys\nsys.stdout.write(\"before\\0after\\n\")\n");
    const QString path = simpleProject(language, QStringLiteral("nul"), source);
    ProjectInterface* project = newProject(plugin);
    project->load(path);
    QString live;
    connect(project, &ProjectInterface::projectBuildOutput, this, [&live](const QString& text) { live += text; });
    QVERIFY(build(project, 2));
    // The NUL is put in as a single character between two strings, so the expected text is 13
    // characters long with the line end.
    const QString written = QStringLiteral("before") + QChar(0) + QStringLiteral("after\n");
    QVERIFY2(project->output().contains(written), qPrintable(project->output()));
    QVERIFY(live.contains(written));
}

// With Qt Widgets in use this makes a QApplication, which the settings pages need. The include
// after it brings in the meta-object code of the two Q_OBJECT classes; it has to follow them
// because they are defined in this source and not in a header.
QTEST_MAIN(TestScriptPlugins)
#include "tst_scriptplugins.moc"
