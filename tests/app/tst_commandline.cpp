/*
 * Checks the handling of a command line in three stages: the parser alone, a window given
 * ready-made locations, and the real program run as a child process. The table-driven tests take
 * their rows from the function of the same name ending in _data. Two folders are shared, the one
 * counted as the start folder and the one of the program, and the rows rely on which names exist
 * in them. A location counts line and column from 1, with 0 for none given, while the text cursor
 * counts from 0.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "testappdir.h"
#include "testfiles.h"

// The command line as desktop programs take it: several files, each at a
// line and column, the options, and paths taken from where the program was
// started.
class TestCommandLine : public QObject {
    Q_OBJECT

private:
    // Null until initTestCase makes it, and cleanupTestCase deletes it, so shown() may only run in
    // between.
    TestAppDir* appDir = nullptr;
    // Lives as long as the test object and takes its folder away with it. What one test writes
    // here is still there for the next.
    QTemporaryDir started;

    // The locations as "path line column" with the start folder as S/ and
    // the program folder as P/.
    QStringList shown(const QList<FileLocation>& locations) const
    {
        QStringList texts;
        for (const FileLocation& location : locations) {
            QString path = location.path;
            // The slash in the prefix keeps a sibling folder such as /tmp/ab from passing for
            // /tmp/a. The extra 1 drops that slash: with /tmp/a, mid(7) of /tmp/a/main.lua leaves
            // main.lua.
            if (path.startsWith(started.path() + QLatin1Char('/')))
                path = QStringLiteral("S/") + path.mid(started.path().size() + 1);
            else if (path.startsWith(appDir->path() + QLatin1Char('/')))
                path = QStringLiteral("P/") + path.mid(appDir->path().size() + 1);
            texts << QStringLiteral("%1 %2 %3").arg(path).arg(location.line).arg(location.column);
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        appDir = new TestAppDir;
        QVERIFY(writeFile(started.path() + QStringLiteral("/main.lua"), "print(1)\n"));
        QVERIFY(writeFile(started.path() + QStringLiteral("/src/util.py"), "x = 1\n"));
        // This name has to exist on disk: it is what lets the rows below tell a colon and number
        // in a file name from a line number.
        QVERIFY(writeFile(started.path() + QStringLiteral("/notes:3"), "a file whose name ends in :3\n"));
        QVERIFY(writeFile(started.path() + QStringLiteral("/-dash.txt"), "a name like an option\n"));
        QVERIFY(writeFile(started.path() + QStringLiteral("/a b.txt"), "a space\n"));
        // Written to the program folder alone, so that only a second look there can find it.
        QVERIFY(writeFile(appDir->path() + QStringLiteral("/beside.txt"), "beside the program\n"));
    }

    void cleanupTestCase() { delete appDir; }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("locations");
        QTest::addColumn<QString>("flags"); // h, v, n for help, version, new window
        QTest::addColumn<QString>("error");

        QTest::newRow("nothing") << QStringList() << QStringList() << ""
                                 << "";
        QTest::newRow("several files") << QStringList { "main.lua", "src/util.py" }
                                       << QStringList { "S/main.lua 0 0", "S/src/util.py 0 0" } << ""
                                       << "";
        QTest::newRow("line") << QStringList { "main.lua:12" } << QStringList { "S/main.lua 12 0" } << ""
                              << "";
        QTest::newRow("line and column") << QStringList { "src/util.py:3:7" } << QStringList { "S/src/util.py 3 7" }
                                         << ""
                                         << "";
        QTest::newRow("a name ending in :3 is itself")
            << QStringList { "notes:3" } << QStringList { "S/notes:3 0 0" } << ""
            << "";
        QTest::newRow("that name at a line") << QStringList { "notes:3:9" } << QStringList { "S/notes:3 9 0" } << ""
                                             << "";
        QTest::newRow("missing file") << QStringList { "gone.lua" } << QStringList { "S/gone.lua 0 0" } << ""
                                      << "";
        // A file that is not there still yields its location with the place intact. Reporting it
        // is left to the window, which is tested further down.
        QTest::newRow("missing file at a line and column")
            << QStringList { "gone.lua:4:2" } << QStringList { "S/gone.lua 4 2" } << ""
            << "";
        // A suffix that is no number stays part of the name, here giving a file called main.lua:x.
        QTest::newRow("not numbers") << QStringList { "main.lua:x" } << QStringList { "S/main.lua:x 0 0" } << ""
                                     << "";
        // The number does not fit a 32-bit int. The expected 999999999 does, and lies far past the
        // end of an ordinary file, so the cursor ends up at the last line.
        QTest::newRow("a huge line is the end")
            << QStringList { "main.lua:99999999999999" } << QStringList { "S/main.lua 999999999 0" } << ""
            << "";
        QTest::newRow("absolute") << QStringList { started.path() + "/main.lua:2" } << QStringList { "S/main.lua 2 0" }
                                  << ""
                                  << "";
        // The path starts with a slash, so the URL has three in a row and an empty host. Its %20
        // must come back as a space.
        QTest::newRow("file URL") << QStringList { "file://" + started.path() + "/a%20b.txt" }
                                  << QStringList { "S/a b.txt 0 0" } << ""
                                  << "";
        // The start folder comes first and the program folder second. A name found in neither,
        // like gone.lua above, is placed in the start folder.
        QTest::newRow("beside the program when not where started")
            << QStringList { "beside.txt" } << QStringList { "P/beside.txt 0 0" } << ""
            << "";
        QTest::newRow("help") << QStringList { "--help" } << QStringList() << "h"
                              << "";
        QTest::newRow("short help and version") << QStringList { "-h", "-v" } << QStringList() << "hv"
                                                << "";
        QTest::newRow("version") << QStringList { "--version" } << QStringList() << "v"
                                 << "";
        QTest::newRow("new window with a file")
            << QStringList { "--new-window", "main.lua" } << QStringList { "S/main.lua 0 0" } << "n"
            << "";
        // The unknown option sets the error but does not stop the reading: the file after it is
        // still listed.
        QTest::newRow("unknown option") << QStringList { "--frobnicate", "main.lua" }
                                        << QStringList { "S/main.lua 0 0" } << ""
                                        << "unknown option --frobnicate";
        // Behind the double dash even --help is a file name, so the flags stay empty and no such
        // file needs to exist.
        QTest::newRow("after -- a dash is a file")
            << QStringList { "--", "-dash.txt", "--help" } << QStringList { "S/-dash.txt 0 0", "S/--help 0 0" } << ""
            << "";
        QTest::newRow("a lone dash is a file") << QStringList { "-" } << QStringList { "S/- 0 0" } << ""
                                               << "";
        QTest::newRow("empty arguments are skipped")
            << QStringList { "", "main.lua" } << QStringList { "S/main.lua 0 0" } << ""
            << "";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, locations);
        QFETCH(QString, flags);
        QFETCH(QString, error);

        // The first entry stands for the program's own name, as in argv, and no row expects it
        // among the locations. Both folders are passed in, so the result does not hang on the
        // current directory of the test.
        const CommandLine commandLine(
            QStringList { QStringLiteral("quorvane") } + arguments, started.path(), appDir->path());
        QCOMPARE(shown(commandLine.locations()), locations);
        // A letter missing from the flags demands false, so a row also fails when an option is
        // reported that was not given.
        QCOMPARE(commandLine.asksHelp(), flags.contains(QLatin1Char('h')));
        QCOMPARE(commandLine.asksVersion(), flags.contains(QLatin1Char('v')));
        QCOMPARE(commandLine.asksNewWindow(), flags.contains(QLatin1Char('n')));
        QCOMPARE(commandLine.error(), error);
    }

    // The window opens each file, at its line and column; a place past the
    // end is the end, and a file not there is named in the status bar.
    void windowOpensTheLocations_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("cursorLine"); // from 0
        QTest::addColumn<int>("cursorColumn");
        QTest::newRow("no place") << 0 << 0 << 0 << 0;
        QTest::newRow("line") << 3 << 0 << 2 << 0;
        QTest::newRow("line and column") << 2 << 4 << 1 << 3;
        // The second line is bravo, five characters long, so column 80 stops at position 5 and
        // does not run over into charlie.
        QTest::newRow("column past the line's end") << 2 << 80 << 1 << 5;
        QTest::newRow("line past the end") << 40 << 1 << 4 << 0;
    }

    void windowOpensTheLocations()
    {
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, cursorLine);
        QFETCH(int, cursorColumn);
        const QString first = started.path() + QStringLiteral("/first.txt");
        const QString second = started.path() + QStringLiteral("/second.txt");
        QVERIFY(writeFile(first, "one\n"));
        QVERIFY(writeFile(second, "alpha\nbravo\ncharlie\ndelta\n"));

        MainWindow window;
        window.show();
        auto* fileEdit = window.findChild<FileEdit*>();
        // The first file has no place and the second has the one under test. That shows the place
        // goes to the right file and the last file opened is the current one.
        QList<FileLocation> locations = { { first, 0, 0 }, { second, line, column } };
        window.openLocations(locations);
        QCOMPARE(fileEdit->count(), 2);
        QCOMPARE(fileEdit->filePath(fileEdit->currentIndex()), second);
        const QTextCursor cursor = fileEdit->codeEdit()->textCursor();
        QCOMPARE(cursor.blockNumber(), cursorLine);
        QCOMPARE(cursor.positionInBlock(), cursorColumn);
        QVERIFY(!window.statusBar()->currentMessage().contains(QStringLiteral("not there")));
        fileEdit->fileCloseAll();
    }

    void windowNamesTheFilesNotThere()
    {
        MainWindow window;
        window.show();
        auto* fileEdit = window.findChild<FileEdit*>();
        const QString present = started.path() + QStringLiteral("/main.lua");
        const QString gone = started.path() + QStringLiteral("/gone.lua");
        // A single missing file gets a full sentence with the reason, and no empty tab is made for
        // it. The line number 3 plays no part in the message.
        window.openLocations({ { gone, 3, 0 } });
        QCOMPARE(fileEdit->count(), 0);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Cannot open %1: it does not exist.").arg(gone));

        // The file that exists stands between two that do not, so a missing one must not stop
        // those after it. The message then lists the missing ones in the order given.
        window.openLocations(
            { { gone, 0, 0 }, { present, 0, 0 }, { started.path() + QStringLiteral("/lost.py"), 0, 0 } });
        QCOMPARE(fileEdit->count(), 1);
        // Both paths go in through one call of arg, which fills the markers in a single pass. A
        // percent sign in the first path is thus not taken for a marker.
        QCOMPARE(window.statusBar()->currentMessage(),
            QStringLiteral("Not opened, not there: %1, %2").arg(gone, started.path() + QStringLiteral("/lost.py")));
        fileEdit->fileCloseAll();
    }

    // --help and --version answer at once, also without a display; an
    // unknown option is refused with a hint.
    void realProgramAnswers_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        // Only the first line of the output is compared, so the option list below it may change
        // freely.
        QTest::newRow("help") << "--help" << 0 << "Usage: quorvane [OPTION]... [FILE[:LINE[:COLUMN]]]..."
                              << "";
        QTest::newRow("version") << "--version" << 0 << "Quorvane " QUORVANE_VERSION << "";
        QTest::newRow("unknown option") << "--frobnicate" << 2 << ""
                                        << "quorvane: unknown option --frobnicate";
    }

    void realProgramAnswers()
    {
        QFETCH(QString, argument);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Help and version must not need a display; the refusal comes after
        // the application object took its own options, so it gets one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Qt's xcb platform cannot start without a display and ends the program. An exit code of 0
        // under it therefore shows that help and version were answered before the application
        // object was made.
        environment.insert(
            QStringLiteral("QT_QPA_PLATFORM"), exitCode == 0 ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUORVANE_APP_DIR "/quorvane"), { argument });
        // This is false when the program could not be started as well as when it runs longer than
        // 60 seconds.
        QVERIFY(program.waitForFinished(60000));
        // Has to come before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString standardOutput = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString standardError = QString::fromLocal8Bit(program.readAllStandardError());
        // An empty expectation demands that nothing at all was printed, so the refusal must not
        // reach standard output.
        if (output.isEmpty())
            QVERIFY(standardOutput.isEmpty());
        else
            QCOMPARE(standardOutput.section(QLatin1Char('\n'), 0, 0), output);
        // Qt may say a thing or two on standard error as well.
        if (!errors.isEmpty())
            QVERIFY2(
                standardError.contains(errors + QStringLiteral("\nTry quorvane --help.\n")), qPrintable(standardError));
    }
};

// The tests above build a MainWindow, so a full widget application is needed, which this macro
// creates when the widgets module is in use.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
