#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

#include "quorvane_project/projectinterface.h"
#include "project/projectpluginloader.h"
#include "projecttestsupport.h"
#include "testappdir.h"

using namespace ProjectTestSupport;

namespace {
// A loader of its own over the current directory, leaving the singleton alone.
class FixtureLoader : public ProjectPluginLoader
{
};
} // namespace

class TestProjectPluginLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void scan_data();
    void scan();
    void brokenPluginIsSkippedAtTheNextStart_data();
    void brokenPluginIsSkippedAtTheNextStart();
    void markerOfAnotherStartBlamesNobody();
    void workingDirectoryWhileLoading();
    void createProject();
    void instanceIsOneLoader();

private:
    // Makes a fresh directory named name with plugins/projects holding files
    // ("fileName=kind"), makes it current and builds a loader over it.
    std::unique_ptr<FixtureLoader> loaderOver(const QString& name, const QStringList& files,
                                              bool withFolder = true);
    QString directoryOf(const QString& name) const { return appDir->path() + QLatin1Char('/') + name; }

    std::unique_ptr<TestAppDir> appDir;
    int scenarios = 0;
};

void TestProjectPluginLoader::initTestCase()
{
    appDir.reset(new TestAppDir);
}

void TestProjectPluginLoader::cleanup()
{
    QDir::setCurrent(appDir->path());
}

std::unique_ptr<FixtureLoader> TestProjectPluginLoader::loaderOver(const QString& name, const QStringList& files,
                                                                   bool withFolder)
{
    const QString directory = directoryOf(name);
    const QString folder = directory + QStringLiteral("/plugins/projects");
    if (!QDir().mkpath(withFolder ? folder : directory))
        return nullptr;
    for (const QString& file : files) {
        const QStringList parts = file.split(QLatin1Char('='));
        if (!placeLibrary(parts.value(1), folder + QLatin1Char('/') + parts.value(0)))
            return nullptr;
    }
    QDir::setCurrent(directory);
    return std::unique_ptr<FixtureLoader>(new FixtureLoader);
}

void TestProjectPluginLoader::scan_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("attempted"); // libraries named in the log before loading
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QString>("failure"); // part of the last log line; empty: no failure logged

    QTest::newRow("order ignores case, suffix is exact")
        << QStringList { "C.so=test", "readme.txt=text", "b.so=other", "D.SO=test", "A.so=test", "e.so.bak=test",
               "f.So=test" }
        << true << QStringList { "A", "b", "C" } << QStringList { "A", "b", "C" } << QStringList { "A", "C" }
        << QString();
    QTest::newRow("base name before the last dot") << QStringList { "x.y.so=test" } << true << QStringList { "x.y" }
                                                   << QStringList { "x.y" } << QStringList { "x.y" } << QString();
    QTest::newRow("empty name stops loading")
        << QStringList { "!a.so=test", ".so=text", "b.so=test" } << true << QStringList { "!a", "", "b" }
        << QStringList { "!a" } << QStringList { "!a" } << QString();
    QTest::newRow("a library that is no plug-in stops loading")
        << QStringList { "a.so=test", "b.so=plain", "c.so=test" } << true << QStringList { "a", "b", "c" }
        << QStringList { "a", "b" } << QStringList { "a" } << QStringLiteral("/b.so");
    QTest::newRow("a file that is no library stops loading")
        << QStringList { "a.so=text", "b.so=test" } << true << QStringList { "a", "b" } << QStringList { "a" }
        << QStringList() << QStringLiteral("/a.so");
    QTest::newRow("a file named so is looked for as so.so")
        << QStringList { "so=test" } << true << QStringList { "so" } << QStringList { "so" } << QStringList()
        << QStringLiteral("not found");
    QTest::newRow("no plug-in folder") << QStringList() << false << QStringList() << QStringList() << QStringList()
                                       << QString();
}

void TestProjectPluginLoader::scan()
{
    QFETCH(QStringList, files);
    QFETCH(bool, withFolder);
    QFETCH(QStringList, names);
    QFETCH(QStringList, attempted);
    QFETCH(QStringList, loaded);
    QFETCH(QString, failure);

    const std::unique_ptr<FixtureLoader> loader
        = loaderOver(QStringLiteral("scan") + QString::number(++scenarios), files, withFolder);
    QVERIFY(loader);

    QCOMPARE(loader->pluginNames(), names);
    QStringList found;
    for (const QString& name : names) {
        if (loader->plugin(name))
            found.append(name);
    }
    QCOMPARE(found, loaded);

    QStringList expected;
    for (const QString& name : attempted)
        expected.append(QStringLiteral("Loading project plugin ") + QDir::currentPath()
            + QStringLiteral("/plugins/projects/") + name + QStringLiteral(".so"));
    QStringList log = logMessages(QDir::currentPath());
    if (!failure.isEmpty()) {
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().contains(failure), qPrintable(log.last()));
        log.removeLast();
    }
    QCOMPARE(log, expected);
    // Nothing is left to mark a library as having ended the start.
    QVERIFY(!QFile::exists(QStringLiteral("configs/pluginloading.json")));
}

// A library that brings the start down is named in the log, which the start
// wrote just before loading it, and left out of the next starts until replaced.
void TestProjectPluginLoader::brokenPluginIsSkippedAtTheNextStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("crashes") << QStringLiteral("crash");
    QTest::newRow("never returns") << QStringLiteral("spin");
}

void TestProjectPluginLoader::brokenPluginIsSkippedAtTheNextStart()
{
    QFETCH(QString, kind);
    const QString directory = directoryOf(QStringLiteral("broken-") + kind);
    const QString folder = directory + QStringLiteral("/plugins/projects");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(directory + QStringLiteral("/configs")));
    for (const QString& file :
        { QStringLiteral("a.so=test"), QStringLiteral("bad.so=") + kind, QStringLiteral("z.so=test") }) {
        const QStringList parts = file.split(QLatin1Char('='));
        QVERIFY(placeLibrary(parts.value(1), folder + QLatin1Char('/') + parts.value(0)));
    }
    const QString loading = QStringLiteral("Loading project plugin ") + folder + QStringLiteral("/bad.so");
    const auto start = [&directory](QProcess& host) {
        host.setProgram(QStringLiteral(LOADER_HOST));
        host.setWorkingDirectory(directory);
        // Under AddressSanitizer a crash must stay a crash, not become its report's exit code.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0"));
        host.setProcessEnvironment(environment);
        host.start(QIODevice::ReadOnly);
        return host.waitForStarted();
    };

    QProcess first;
    QVERIFY(start(first));
    if (kind == QLatin1String("spin")) {
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(directory).contains(loading), 10000);
        first.kill();
    }
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    QCOMPARE(logMessages(directory).last(), loading);

    const QString skipped = QStringLiteral("Project plugin ") + folder + QStringLiteral("/bad.so is skipped");
    for (int next = 0; next < 2; ++next) {
        QProcess host;
        QVERIFY(start(host));
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.readAllStandardOutput(), QByteArray("a loaded\nbad absent\nz loaded\n"));
        const QStringList log = logMessages(directory);
        QCOMPARE(log.last(), QStringLiteral("Loading project plugin ") + folder + QStringLiteral("/z.so"));
        QVERIFY2(log.at(log.size() - 2).startsWith(skipped), qPrintable(log.join(QLatin1Char('\n'))));
    }

    // A new library in its place is loaded again.
    QVERIFY(placeLibrary(QStringLiteral("test"), folder + QStringLiteral("/bad.so")));
    QProcess fixed;
    QVERIFY(start(fixed));
    QVERIFY(fixed.waitForFinished(10000));
    QCOMPARE(fixed.readAllStandardOutput(), QByteArray("a loaded\nbad loaded\nz loaded\n"));
}

// Two editors may start at once: the marker of the one still loading does not
// make the other blame its library.
void TestProjectPluginLoader::markerOfAnotherStartBlamesNobody()
{
    const QString directory = directoryOf(QStringLiteral("two-starts"));
    const QString folder = directory + QStringLiteral("/plugins/projects");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(directory + QStringLiteral("/configs")));
    QVERIFY(placeLibrary(QStringLiteral("test"), folder + QStringLiteral("/a.so")));
    const QFileInfo library(folder + QStringLiteral("/a.so"));
    const QJsonObject stamp{{QStringLiteral("Size"), QString::number(library.size())},
                            {QStringLiteral("Modified"), QString::number(library.lastModified().toMSecsSinceEpoch())}};
    QFile marker(directory + QStringLiteral("/configs/pluginloading.json"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    // This test plays the editor still loading a.so.
    marker.write(QJsonDocument(QJsonObject{{QStringLiteral("Plugin"), QStringLiteral("a")},
                                           {QStringLiteral("File"), stamp},
                                           {QStringLiteral("Process"), QString::number(QCoreApplication::applicationPid())}})
                     .toJson());
    marker.close();

    QProcess host;
    host.setProgram(QStringLiteral(LOADER_HOST));
    host.setWorkingDirectory(directory);
    host.start(QIODevice::ReadOnly);
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.readAllStandardOutput(), QByteArray("a loaded\n"));
    QVERIFY(!QFile::exists(directory + QStringLiteral("/configs/brokenplugins.json")));
}

void TestProjectPluginLoader::workingDirectoryWhileLoading()
{
    const std::unique_ptr<FixtureLoader> loader = loaderOver(QStringLiteral("cwd"), {"p.so=test"});
    QVERIFY(loader);
    const QString directory = directoryOf(QStringLiteral("cwd"));
    QCOMPARE(QDir::currentPath(), directory);
    ProjectInterface* root = loader->plugin(QStringLiteral("p"));
    QVERIFY(root);
    QCOMPARE(root->property("loadDirectory").toString(), directory + QStringLiteral("/plugins/projects"));
}

void TestProjectPluginLoader::createProject()
{
    const std::unique_ptr<FixtureLoader> loader = loaderOver(QStringLiteral("create"), {"p.so=test"});
    QVERIFY(loader);
    ProjectInterface* root = loader->plugin(QStringLiteral("p"));
    QVERIFY(root);

    std::unique_ptr<ProjectInterface> first(loader->createProject(QStringLiteral("p")));
    std::unique_ptr<ProjectInterface> second(loader->createProject(QStringLiteral("p")));
    QVERIFY(first);
    QVERIFY(second);
    QVERIFY(first.get() != second.get());
    QVERIFY(first.get() != root);
    QCOMPARE(root->property("createCount").toInt(), 2);
    // After the line naming the library before it loaded.
    QCOMPARE(logMessages(QDir::currentPath()).mid(1),
             QStringList({"Project plugin loaded.", "Project plugin loaded."}));

    root->setProperty("failCreate", true);
    QVERIFY(!loader->createProject(QStringLiteral("p")));
    QCOMPARE(root->property("createCount").toInt(), 3);
    QCOMPARE(logMessages(QDir::currentPath()).last(), QStringLiteral("Cannot load project plugin."));

    QVERIFY(!loader->plugin(QStringLiteral("missing")));
    QVERIFY(!loader->createProject(QStringLiteral("missing")));
    QVERIFY(!loader->createProject(QString()));
    QCOMPARE(logMessages(QDir::currentPath()).size(), 4);
}

void TestProjectPluginLoader::instanceIsOneLoader()
{
    QVERIFY(QDir().mkpath(QStringLiteral("plugins/projects")));
    QVERIFY(placeLibrary(QStringLiteral("test"), QStringLiteral("plugins/projects/single.so")));
    ProjectPluginLoader* loader = ProjectPluginLoader::instance();
    QVERIFY(loader);
    QCOMPARE(ProjectPluginLoader::instance(), loader);
    QCOMPARE(loader->pluginNames(), QStringList{"single"});
    QVERIFY(loader->plugin(QStringLiteral("single")));
}

QTEST_GUILESS_MAIN(TestProjectPluginLoader)
#include "tst_projectpluginloader.moc"
