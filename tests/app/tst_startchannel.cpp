#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "realprogram.h"
#include "testfiles.h"

// One window: a second start of the real program hands its files to the
// editor running for the same user and settings and ends, unless asked for a
// new window; a copy with settings of its own, and another user, start
// editors of their own. Every program here runs headless with this test's
// own runtime folder.
class TestStartChannel : public QObject {
    Q_OBJECT

private:
    QTemporaryDir runtime;
    QTemporaryDir started; // the directory the starts are made from
    QList<QProcess*> programs;

    static QString logPath(const QString& folder)
    {
        return folder + QStringLiteral("/logs/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".log");
    }

    // How many lines of the log in folder hold message.
    static int logged(const QString& folder, const QString& message)
    {
        int count = 0;
        for (const QByteArray& line : readFile(logPath(folder)).split('\n')) {
            if (QString::fromUtf8(line).mid(int(strlen("[HH:mm]"))) == message)
                ++count;
        }
        return count;
    }

    int sockets() const
    {
        return QDir(runtime.path() + QStringLiteral("/quorvane"))
            .entryList({ QStringLiteral("*.socket") }, QDir::System)
            .size();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return environment;
    }

    // Starts the program in app with the arguments, from the start folder; it
    // is ended at the end of the test.
    QProcess* start(const QString& app, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& program = QString())
    {
        auto* process = new QProcess;
        programs << process;
        process->setWorkingDirectory(started.path());
        process->setProcessEnvironment(environment);
        if (program.isEmpty())
            process->start(app + QStringLiteral("/quorvane"), arguments);
        else
            process->start(program, arguments);
        return process;
    }

    QProcess* start(const QString& app, const QStringList& arguments) { return start(app, arguments, environment()); }

    // Starts the first editor in app and waits until it listens.
    QProcess* startListening(const QString& app)
    {
        const int before = sockets();
        QProcess* editor = start(app, {});
        if (!editor->waitForStarted())
            return nullptr;
        QElapsedTimer timer;
        timer.start();
        while (sockets() == before && editor->state() == QProcess::Running && timer.elapsed() < 60000)
            QTest::qWait(50);
        return sockets() > before ? editor : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(writeFile(started.path() + QStringLiteral("/one.txt"), "one\n"));
        QVERIFY(writeFile(started.path() + QStringLiteral("/two.lua"), "print(2)\nprint(3)\n"));
    }

    void cleanup()
    {
        for (QProcess* program : qAsConst(programs)) {
            program->kill();
            program->waitForFinished();
        }
        qDeleteAll(programs);
        programs.clear();
    }

    void secondStartHandsItsFilesOver()
    {
        QTemporaryDir app;
        QVERIFY(copyRealProgram(app.path()));
        QProcess* editor = startListening(app.path());
        QVERIFY(editor);

        QProcess* second = start(app.path(), { QStringLiteral("one.txt"), QStringLiteral("two.lua:2") });
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(logged(app.path(), QStringLiteral("File opened.")), 2, 30000);
        QCOMPARE(logged(app.path(), QStringLiteral("Files handed over to the running editor.")), 1);
        // One editor was built, and it still runs.
        QCOMPARE(logged(app.path(), QStringLiteral("Setting loader initialized.")), 1);
        QCOMPARE(editor->state(), QProcess::Running);

        // A start without files brings the window forward and ends too.
        QProcess* third = start(app.path(), {});
        QVERIFY(third->waitForFinished(60000));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(logged(app.path(), QStringLiteral("Setting loader initialized.")), 1);

        // --new-window starts an editor of its own, which keeps running.
        QProcess* separate = start(app.path(), { QStringLiteral("--new-window"), QStringLiteral("one.txt") });
        QTRY_COMPARE_WITH_TIMEOUT(logged(app.path(), QStringLiteral("File opened.")), 3, 30000);
        QCOMPARE(logged(app.path(), QStringLiteral("Setting loader initialized.")), 2);
        QCOMPARE(separate->state(), QProcess::Running);
    }

    // A copy of the program with settings of its own is another editor; so
    // is a start after the editor was killed, whose socket it then takes.
    void otherSettingsAndKilledEditorsStartTheirOwn()
    {
        QTemporaryDir app;
        QTemporaryDir otherApp;
        QVERIFY(copyRealProgram(app.path()));
        QVERIFY(copyRealProgram(otherApp.path()));
        QProcess* editor = startListening(app.path());
        QVERIFY(editor);

        QProcess* other = start(otherApp.path(), { QStringLiteral("one.txt") });
        QTRY_COMPARE_WITH_TIMEOUT(logged(otherApp.path(), QStringLiteral("File opened.")), 1, 30000);
        QCOMPARE(other->state(), QProcess::Running);
        QCOMPARE(logged(app.path(), QStringLiteral("File opened.")), 0);

        editor->kill();
        QVERIFY(editor->waitForFinished());
        QProcess* next = start(app.path(), { QStringLiteral("one.txt") });
        QTRY_COMPARE_WITH_TIMEOUT(logged(app.path(), QStringLiteral("File opened.")), 1, 30000);
        QCOMPARE(next->state(), QProcess::Running);
        QProcess* last = start(app.path(), { QStringLiteral("two.lua") });
        QVERIFY(last->waitForFinished(60000));
        QCOMPARE(last->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(logged(app.path(), QStringLiteral("File opened.")), 2, 30000);
    }

    // Another user given this user's runtime folder and the same settings
    // folder, so that only the folder's permissions stand between them, gets
    // an editor of its own.
    void anotherUserNeverReachesTheEditor()
    {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (::geteuid() != 0 || setpriv.isEmpty())
            QSKIP("needs root and setpriv to start the program as another user");
        QTemporaryDir place;
        QVERIFY(::chmod(QFile::encodeName(place.path()).constData(), 0755) == 0);
        const QString app = place.path() + QStringLiteral("/app");
        const QString shared = place.path() + QStringLiteral("/shared");
        const QString theirs = place.path() + QStringLiteral("/theirs");
        QVERIFY(QDir().mkpath(app) && QDir().mkpath(shared) && QDir().mkpath(theirs));
        QVERIFY(copyRealProgram(app));
        QVERIFY(::chmod(QFile::encodeName(app).constData(), 0555) == 0);
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(theirs).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(started.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(started.path() + QStringLiteral("/one.txt")).constData(), 0644) == 0);
        // The other user may look into the runtime folder: what keeps it out
        // is the folder the program makes in it.
        QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 0755) == 0);

        // Both keep settings in shared/quorvane, so both would use one socket.
        QProcessEnvironment mine = environment();
        mine.insert(QStringLiteral("XDG_CONFIG_HOME"), shared);
        mine.insert(QStringLiteral("XDG_STATE_HOME"), place.path() + QStringLiteral("/mine"));
        const int before = sockets();
        QProcess* editor = start(app, {}, mine);
        QTRY_VERIFY_WITH_TIMEOUT(sockets() > before, 60000);

        QProcessEnvironment others = mine;
        others.insert(QStringLiteral("XDG_STATE_HOME"), theirs);
        others.insert(QStringLiteral("HOME"), theirs);
        QProcess* stranger = start(app,
            { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                app + QStringLiteral("/quorvane"), QStringLiteral("one.txt") },
            others, setpriv);
        const QString theirLog = theirs + QStringLiteral("/quorvane");
        QTRY_COMPARE_WITH_TIMEOUT(logged(theirLog, QStringLiteral("File opened.")), 1, 30000);
        QCOMPARE(logged(theirLog,
                     QStringLiteral("No folder of this user's own for the channel between starts: later starts "
                                    "open editors of their own.")),
            1);
        QCOMPARE(stranger->state(), QProcess::Running);
        QCOMPARE(logged(place.path() + QStringLiteral("/mine/quorvane"), QStringLiteral("File opened.")), 0);
        QCOMPARE(editor->state(), QProcess::Running);
        ::chmod(QFile::encodeName(app).constData(), 0755);
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    }
};

QTEST_GUILESS_MAIN(TestStartChannel)
#include "tst_startchannel.moc"
