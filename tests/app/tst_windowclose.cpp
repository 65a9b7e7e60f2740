/*
 * Starts a private Xvfb server once for the whole class, then runs a copied program on it for each
 * data row and sends it keys through xdotool. The display number read from the server reaches both
 * the program and xdotool through environment(), so initTestCase() has to succeed before anything
 * else can run. A row passes when the process exits with code 0 and its log ends with the closing
 * message.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "realprogram.h"

// Runs the real program on a virtual X server and drives it with xdotool:
// closing the main window ends the program, also while the Find window is
// open or was opened and closed again.
class TestWindowClose : public QObject
{
    Q_OBJECT

private:
    QProcess server;
    QString display;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        // Forces the X11 platform plugin, since xdotool only sees X windows; an inherited setting
        // could put the program elsewhere.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    // Runs xdotool with the arguments; returns its output, or a null array
    // when it failed or did not finish in time.
    QByteArray xdotool(const QStringList& arguments, int timeout = 15000)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(timeout)) {
            tool.kill();
            tool.waitForFinished();
            return QByteArray();
        }
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return QByteArray();
        // The added space keeps a successful result from being null even when the command prints
        // nothing, as windowfocus and key do. Callers can thus test isNull() for failure, but must
        // trim before using the output.
        return tool.readAllStandardOutput().trimmed() + ' ';
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("Xvfb and xdotool are needed to drive the real program");
        // The server writes its display number to its standard output once it
        // accepts clients.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        QVERIFY(server.waitForStarted());
        QByteArray number;
        // The number can arrive in pieces, so only the line feed shows it is complete. At most 100
        // waits of 100 ms bound this to about ten seconds; output of "99\n" gives the display
        // ":99".
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            server.waitForReadyRead(100);
            number += server.readAllStandardOutput();
        }
        QVERIFY2(number.contains('\n'), "Xvfb did not start");
        display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }

    void cleanupTestCase()
    {
        // The server was not started if initTestCase() skipped.
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished();
        }
    }

    void programEndsWithMainWindow_data()
    {
        QTest::addColumn<bool>("findOpen");
        QTest::newRow("Find open") << true;
        QTest::newRow("Find closed again") << false;
    }

    void programEndsWithMainWindow()
    {
        QFETCH(bool, findOpen);
        // Declared before the process, so the directory is removed only after the process object
        // is gone.
        QTemporaryDir appDir;
        const QString app = appDir.path();
        QVERIFY(copyRealProgram(app));
        QFile notes(app + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("find me\n");
        notes.close();

        QProcess program;
        QProcessEnvironment programEnvironment = environment();
        keepRuntimeInside(programEnvironment, app);
        program.setProcessEnvironment(programEnvironment);
        program.start(app + "/quorvane", {QStringLiteral("notes.txt")});
        QVERIFY(program.waitForStarted());

        const QByteArray window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^notes.txt"}).trimmed();
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        // The search prints one window id per line; the first is taken as the main window.
        const QString main = QString::fromLatin1(window.split('\n').first());
        QVERIFY(!xdotool({"windowfocus", "--sync", main}).isNull());
        QVERIFY(!xdotool({"key", "ctrl+f"}).isNull());
        QVERIFY2(!xdotool({"search", "--sync", "--onlyvisible", "--name", "^Find$"}).isNull(), "Find did not show");
        if (!findOpen) {
            QVERIFY(!xdotool({"key", "Escape"}).isNull());
            // Searches without --sync, which would wait for a match, and polls until the search
            // fails, up to 50 times. The check after the loop tells a closed window from used-up
            // tries.
            for (int i = 0; i < 50 && !xdotool({"search", "--onlyvisible", "--name", "^Find$"}).isNull(); ++i)
                QTest::qWait(100);
            QVERIFY(xdotool({"search", "--onlyvisible", "--name", "^Find$"}).isNull());
        }
        // Keys go to the window holding the focus, which may still be Find, so the main window
        // gets it back before Ctrl+Q.
        QVERIFY(!xdotool({"windowfocus", "--sync", main}).isNull());
        QVERIFY(!xdotool({"key", "ctrl+q"}).isNull());

        const bool ended = program.waitForFinished(15000);
        // Kills a program that hangs before the check, because a failing QVERIFY2 returns from the
        // function at once.
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, "the program kept running after its main window closed");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().right(4000).constData());
        const QString log = app + "/logs/" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + ".log";
        QVERIFY(readFile(log).contains("Application exited with code 0"));
        // As this message must be the log's last text, the exit code line has to come before it.
        QVERIFY(readFile(log).trimmed().endsWith("Main window closed."));
    }
};

// The test process needs no display of its own, as Xvfb starts only after main() runs.
QTEST_GUILESS_MAIN(TestWindowClose)
#include "tst_windowclose.moc"
