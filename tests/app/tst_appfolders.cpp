/*
 * Builds program folders with chosen mode bits under one temporary root, hands them with an
 * environment made by the test to AppFolders, and compares the paths it answers and the files it
 * makes. Test functions with a _data partner run once for each of its rows. The folders stay until
 * cleanupTestCase(), so each case needs a folder name of its own. Cases that need a folder of
 * another user's run only as root and are skipped otherwise.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "ground/appfolders.h"
#include "testfiles.h"

// Where the program keeps its files, decided from its folder and the XDG
// variables, on folders made for each case.
class TestAppFolders : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root;
    // Counts the runs of layout(), giving layout1, layout2 and so on. With one shared name, a
    // marker file written for one row would still be there for the next.
    int layouts = 0;

    // Uses lstat(), so a link is reported by its own mode and not its target's. The mask keeps the
    // permission, set-id and sticky bits and drops the file type. A path that cannot be read gives
    // 0, which fails a comparison with 0700.
    static mode_t modeOf(const QString& path)
    {
        struct stat status;
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    }

    // A new program folder with the given mode.
    QString programFolder(const QString& name, mode_t mode)
    {
        // The mode is set with chmod() after the folder exists, because a mode given at creation
        // is cut by the umask. An empty result means failure, which callers check before using the
        // path.
        const QString folder = root.path() + QLatin1Char('/') + name;
        if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), mode) != 0)
            return QString();
        return folder;
    }

private slots:
    // Qt Test calls this once, after the last test function. Only folders directly in root are
    // changed, which is where programFolder() makes them. The read-only config.json needs no
    // change, since removing a file takes write permission on its folder.
    void cleanupTestCase()
    {
        // The folders made read-only are given back their write bits, so
        // that the temporary folder can go.
        for (const QString& name : QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            ::chmod(QFile::encodeName(root.path() + QLatin1Char('/') + name).constData(), 0700);
    }

    // The mode bits decide, so that a folder whose write bits were taken
    // away is left alone by root too.
    void canWriteFollowsTheModeBits_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("writable");
        QTest::newRow("owner may write") << 0755 << true;
        QTest::newRow("read and enter only") << 0555 << false;
        // 0577 lets group and others write but leaves the owner with read and enter, so a check
        // that accepts just any write bit would fail here.
        QTest::newRow("others may write, not the owner") << 0577 << false;
    }

    void canWriteFollowsTheModeBits()
    {
        QFETCH(int, mode);
        QFETCH(bool, writable);
        // The mode is written in base 8 to name the folder, so 0755 gives mode755 and each row
        // gets its own.
        const QString folder = programFolder(QStringLiteral("mode%1").arg(mode, 0, 8), mode_t(mode));
        QVERIFY(!folder.isEmpty());
        QCOMPARE(AppFolders::canWrite(folder), writable);
        // A missing folder is not writable, even in the 0755 row where its parent is.
        QVERIFY(!AppFolders::canWrite(folder + QStringLiteral("/missing")));
    }

    // Run as root, a folder of another user's that only its owner may write
    // is not root's to fill.
    void canWriteLeavesAnotherUsersFolder()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        // 0755 is the mode the table above expects to be writable, so a refusal here can come only
        // from the owner.
        const QString folder = programFolder(QStringLiteral("others"), 0755);
        QVERIFY(!folder.isEmpty());
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        QVERIFY(!AppFolders::canWrite(folder));
    }

    void layout_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QStringList>("variables"); // NAME=value, HOME first
        QTest::addColumn<bool>("perUser");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("data");

        // These paths need not exist: layout() compares the strings and never calls prepare().
        const QStringList xdg = { QStringLiteral("HOME=/home/ann"), QStringLiteral("XDG_CONFIG_HOME=/x/config"),
            QStringLiteral("XDG_STATE_HOME=/x/state"), QStringLiteral("XDG_DATA_HOME=/x/data") };
        // The XDG variables are set here too but must have no effect. Settings and state share the
        // relative folder configs, and there is no data folder.
        QTest::newRow("writable: beside the program") << 0755 << false << xdg << false << "configs"
                                                      << "configs" << QString();
        QTest::newRow("read-only: XDG folders") << 0555 << false << xdg << true << "/x/config/quorvane"
                                                << "/x/state/quorvane"
                                                << "/x/data/quorvane";
        // The marker file outweighs the write bits: the same 0755 folder as in the first row now
        // gives the XDG folders.
        QTest::newRow("writable, marked per-user") << 0755 << true << xdg << true << "/x/config/quorvane"
                                                   << "/x/state/quorvane"
                                                   << "/x/data/quorvane";
        QTest::newRow("unset: under HOME")
            << 0555 << false << QStringList { QStringLiteral("HOME=/home/ann") } << true << "/home/ann/.config/quorvane"
            << "/home/ann/.local/state/quorvane"
            << "/home/ann/.local/share/quorvane";
        // An empty value and the relative ones, state and ./data, count as unset. The slash at the
        // end of HOME must not show up doubled in the results.
        QTest::newRow("empty or relative: under HOME")
            << 0555 << false
            << QStringList { QStringLiteral("HOME=/home/ann/"), QStringLiteral("XDG_CONFIG_HOME="),
                   QStringLiteral("XDG_STATE_HOME=state"), QStringLiteral("XDG_DATA_HOME=./data") }
            << true << "/home/ann/.config/quorvane"
            << "/home/ann/.local/state/quorvane"
            << "/home/ann/.local/share/quorvane";
    }

    // Checks the whole layout for one row: the three folders first, then the files and subfolders
    // derived from them.
    void layout()
    {
        QFETCH(int, mode);
        QFETCH(bool, marked);
        QFETCH(QStringList, variables);
        QFETCH(bool, perUser);
        QFETCH(QString, settings);
        QFETCH(QString, state);
        QFETCH(QString, data);

        // The folder starts as 0700 so that the marker can be written, and gets the row's mode
        // only afterwards.
        const QString folder = programFolder(QStringLiteral("layout%1").arg(++layouts), 0700);
        QVERIFY(!folder.isEmpty());
        if (marked)
            QVERIFY(writeFile(folder + QStringLiteral("/per-user.txt"), "per user\n"));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
        QProcessEnvironment environment;
        // Splits at the first equals sign and keeps the rest whole, so a value may contain further
        // ones. "XDG_CONFIG_HOME=" gives a variable that is set but empty, which is what its row
        // needs.
        for (const QString& variable : variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));

        const AppFolders folders(folder, environment);
        QCOMPARE(folders.isPerUser(), perUser);
        QCOMPARE(folders.programFolder(), folder);
        QCOMPARE(folders.settingsFolder(), settings);
        QCOMPARE(folders.stateFolder(), state);
        QCOMPARE(folders.dataFolder(), data);
        QCOMPARE(folders.filePath(AppFolders::Settings), settings + QStringLiteral("/config.json"));
        QCOMPARE(folders.pluginSettingsPath(QStringLiteral("Lua")), settings + QStringLiteral("/Lua.json"));
        // These files belong to the state folder, unlike config.json and the plug-in settings
        // above. The first row cannot tell the two apart, as both are configs there; the per-user
        // rows can.
        for (const auto& [file, name] : { std::pair(AppFolders::RecentProjects, "recentprojects.json"),
                 std::pair(AppFolders::Session, "session.json"),
                 std::pair(AppFolders::Highlighters, "highlighters.json"),
                 std::pair(AppFolders::PluginLoading, "pluginloading.json"),
                 std::pair(AppFolders::BrokenPlugins, "brokenplugins.json") })
            QCOMPARE(folders.filePath(file), state + QLatin1Char('/') + QLatin1String(name));
        if (perUser) {
            QCOMPARE(folders.logFolder(), state + QStringLiteral("/logs"));
            QCOMPARE(folders.recoveryFolder(), state + QStringLiteral("/recovery"));
            // The order matters: the user's own folder comes first, the one beside the program
            // second.
            QCOMPARE(folders.templateFolders(),
                QStringList({ data + QStringLiteral("/templates"), folder + QStringLiteral("/templates") }));
            QCOMPARE(folders.skinFolders(),
                QStringList({ data + QStringLiteral("/skins"), folder + QStringLiteral("/skins") }));
            QVERIFY(folders.description().contains(settings));
            QVERIFY(folders.description().contains(state));
        } else {
            // Relative, as they always were: taken from the current directory.
            QCOMPARE(folders.logFolder(), QStringLiteral("logs"));
            QCOMPARE(folders.recoveryFolder(), QStringLiteral("recovery"));
            QCOMPARE(folders.templateFolders(), QStringList({ QStringLiteral("templates") }));
            QCOMPARE(folders.skinFolders(), QStringList({ QStringLiteral("skins") }));
        }
    }

    // The user's folders are made private, and take the defaults beside the
    // program that they lack: settings, not the files of a run, and never
    // over a file the user has.
    void prepareFillsTheSettingsFromTheDefaults()
    {
        const QString folder = programFolder(QStringLiteral("filled"), 0700);
        QVERIFY(writeFile(folder + QStringLiteral("/configs/config.json"), "{\"FontSize\": 15}\n"));
        QVERIFY(writeFile(folder + QStringLiteral("/configs/Lua.json"), "{\"Interpreter\": \"lua5.4\"}\n"));
        // Python.json exists on both sides with different values, so the later check shows which
        // one was kept.
        QVERIFY(writeFile(folder + QStringLiteral("/configs/Python.json"), "{\"Interpreter\": \"site\"}\n"));
        QVERIFY(writeFile(folder + QStringLiteral("/configs/session.json"), "{}\n"));
        QVERIFY(writeFile(folder + QStringLiteral("/configs/notes.txt"), "not json\n"));
        // A read-only default tests that its copy still ends up writable for the user.
        QVERIFY(::chmod(QFile::encodeName(folder + QStringLiteral("/configs/config.json")).constData(), 0444) == 0);
        // Taking the write bits away is what makes this layout per-user. It comes after the
        // defaults are written, and configs itself keeps its own mode.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        const QString home = root.path() + QStringLiteral("/home");
        // Written before prepare(), so the settings folder already exists when it runs.
        QVERIFY(writeFile(home + QStringLiteral("/.config/quorvane/Python.json"), "{\"Interpreter\": \"mine\"}\n"));

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home);
        const AppFolders folders(folder, environment);
        QVERIFY(folders.isPerUser());
        QString error;
        QVERIFY2(folders.prepare(&error), qPrintable(error));
        QVERIFY(error.isEmpty());

        const QString settings = home + QStringLiteral("/.config/quorvane");
        QCOMPARE(readFile(settings + QStringLiteral("/config.json")), QByteArray("{\"FontSize\": 15}\n"));
        // Looks at the owner's read and write bits only. A copy that kept the default's 0444 would
        // give 0400 here and fail.
        QCOMPARE(modeOf(settings + QStringLiteral("/config.json")) & 0600, mode_t(0600));
        QCOMPARE(readFile(settings + QStringLiteral("/Lua.json")), QByteArray("{\"Interpreter\": \"lua5.4\"}\n"));
        QCOMPARE(readFile(settings + QStringLiteral("/Python.json")), QByteArray("{\"Interpreter\": \"mine\"}\n"));
        QVERIFY(!QFileInfo::exists(settings + QStringLiteral("/session.json")));
        QVERIFY(!QFileInfo::exists(settings + QStringLiteral("/notes.txt")));
        // The session file must not be carried over to the state folder either, where a session
        // would be kept.
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/state/quorvane/session.json")));
        // Made by prepare(): the user's alone. The settings folder was there.
        QCOMPARE(modeOf(home + QStringLiteral("/.local/state/quorvane")), mode_t(0700));
        // The parent folder was missing as well, so it must be made just as private as the one
        // inside it.
        QCOMPARE(modeOf(home + QStringLiteral("/.local/state")), mode_t(0700));
        // Asked again, nothing changes.
        QVERIFY(folders.prepare());
        // Had either call copied over the user's file, this would read "site".
        QCOMPARE(readFile(settings + QStringLiteral("/Python.json")), QByteArray("{\"Interpreter\": \"mine\"}\n"));
    }

    // With a plain file named .config, no folder can be made below it. That stops root too, whom
    // missing write bits would not.
    void prepareSaysWhyAFolderCannotBeMade()
    {
        const QString folder = programFolder(QStringLiteral("blocked"), 0555);
        const QString home = root.path() + QStringLiteral("/blockedhome");
        // A file where the settings folder goes.
        QVERIFY(writeFile(home + QStringLiteral("/.config"), "a file\n"));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home);
        const AppFolders folders(folder, environment);
        QString error;
        QVERIFY(!folders.prepare(&error));
        // The message must name the path in the way, and is printed if it does not.
        QVERIFY2(error.contains(home + QStringLiteral("/.config")), qPrintable(error));
    }

    // The folder of the channel between starts: the user's alone, or none.
    void privateRuntimeFolder_data()
    {
        // Holds one of the words nothing, link and chown, or else an octal mode that the test
        // converts.
        QTest::addColumn<QString>("before"); // what is at the folder's place
        QTest::addColumn<bool>("usable");
        QTest::newRow("made") << "nothing" << true;
        QTest::newRow("private already") << "0700" << true;
        QTest::newRow("others may enter") << "0755" << false;
        QTest::newRow("group may write") << "0770" << false;
        // The target is the user's own and has mode 0700, so only the link itself can be the
        // reason for the refusal.
        QTest::newRow("a link to a private folder") << "link" << false;
        QTest::newRow("another user's") << "chown" << false;
    }

    void privateRuntimeFolder()
    {
        QFETCH(QString, before);
        QFETCH(bool, usable);
        // Skips this row alone; the other rows run for any user.
        if (before == QLatin1String("chown") && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        // A new folder for each row, so nothing an earlier row put at the quorvane path is met
        // again.
        QTemporaryDir runtime;
        const QString folder = runtime.path() + QStringLiteral("/quorvane");
        const QByteArray path = QFile::encodeName(folder);
        if (before == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(runtime.path() + QStringLiteral("/elsewhere")));
            QVERIFY(::chmod(QFile::encodeName(runtime.path() + QStringLiteral("/elsewhere")).constData(), 0700) == 0);
            QVERIFY(QFile::link(runtime.path() + QStringLiteral("/elsewhere"), folder));
        } else if (before == QLatin1String("chown")) {
            QVERIFY(::mkdir(path.constData(), 0700) == 0);
            // The mode stays 0700, so the owner is all that is wrong with this folder.
            QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        } else if (before != QLatin1String("nothing")) {
            QVERIFY(::mkdir(path.constData(), 0700) == 0);
            // Read in base 8, "0770" becomes the mode 0770. chmod() is needed because mkdir()
            // obeys the umask, and 022 would cut 0770 to 0750.
            QVERIFY(::chmod(path.constData(), mode_t(before.toInt(nullptr, 8))) == 0);
        }

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), root.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        const AppFolders folders(root.path(), environment);
        // A folder that is refused gives an empty string, not another place to use instead.
        QCOMPARE(folders.privateRuntimeFolder(), usable ? folder : QString());
        // Says most for the row where nothing was there: the folder was then made by
        // privateRuntimeFolder() itself.
        if (usable)
            QCOMPARE(modeOf(folder), mode_t(0700));
    }

    // Without XDG_RUNTIME_DIR, a folder named after the user in the
    // temporary folder.
    void privateRuntimeFolderWithoutXdgRuntimeDir()
    {
        QTemporaryDir temporary;
        const QByteArray saved = qgetenv("TMPDIR");
        // Changed in the process itself, because the environment object passed to AppFolders
        // carries no TMPDIR.
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), root.path());
        const QString folder = AppFolders(root.path(), environment).privateRuntimeFolder();
        // Restored before the comparisons, since a failing QCOMPARE leaves the function at once
        // and later code would keep the changed value. A null value means the variable was not
        // set, which differs from set but empty.
        if (saved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
        // The name ends in the effective user id: for id 1000 the folder is quorvane-1000.
        QCOMPARE(folder, temporary.path() + QStringLiteral("/quorvane-") + QString::number(::geteuid()));
        QCOMPARE(modeOf(folder), mode_t(0700));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestAppFolders)
#include "tst_appfolders.moc"
