#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "realprogram.h"

// Starts the real program, headless, from a working directory other than its
// own and checks that it works in its own directory.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The user's own folders, where a program in a folder it can write puts
    // nothing.
    QTemporaryDir userFolders;

    static bool writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    // Starts the program in app headless, from the directory workingDirectory
    // (the test's own when empty).
    void startProgram(QProcess& program, const QString& app, const QStringList& arguments,
                      const QString& workingDirectory = QString())
    {
        program.setWorkingDirectory(workingDirectory);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        keepRuntimeInside(environment, app);
        for (const QString variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            environment.insert(variable, userFolders.path() + QLatin1Char('/') + variable);
        program.setProcessEnvironment(environment);
        program.start(app + "/quorvane", arguments);
    }

    // The log's messages without their time stamps, once the program has
    // logged an opened file or 20 seconds have passed; the program is ended.
    static QStringList messagesAfterOpening(QProcess& program, const QString& app)
    {
        const QString logPath = app + "/logs/" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + ".log";
        QElapsedTimer timer;
        timer.start();
        while (!readFile(logPath).contains("File opened.") && timer.elapsed() < 20000)
            QTest::qWait(100);
        // Whatever else the start opens is logged in the same turn.
        QTest::qWait(300);
        program.kill();
        program.waitForFinished();
        QStringList messages;
        for (const QByteArray& line : readFile(logPath).split('\n')) {
            if (!line.isEmpty())
                messages << QString::fromUtf8(line.mid(int(strlen("[HH:mm]"))));
        }
        return messages;
    }

private slots:
    void worksInItsOwnDirectory()
    {
        QTemporaryDir appDir;
        QTemporaryDir elsewhere;
        const QString app = appDir.path();
        QVERIFY(copyRealProgram(app));
        QFile notes(app + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("relative to the program\n");
        notes.close();
        // The last session is not restored when a path is given.
        QVERIFY(writeFile(app + "/other.txt", "from the last session\n"));
        QVERIFY(writeFile(app + "/configs/session.json",
                          "{\"Files\": [{\"Path\": \"" + app.toUtf8() + "/other.txt\", \"Line\": 0}]}"));

        QProcess program;
        // A relative path that names nothing where the program was started is
        // resolved against the program's directory.
        startProgram(program, app, {QStringLiteral("notes.txt")}, elsewhere.path());
        QVERIFY(program.waitForStarted());

        const QStringList messages = messagesAfterOpening(program, app);
        const QStringList expected = {
            QStringLiteral("Setting loader initialized."),
            app + "/configs/config.json",
            QStringLiteral("Project manager initialized."),
            QStringLiteral("Highligh templates loaded."),
            QStringLiteral("Project plugin list loaded."),
            QStringLiteral("File opened."),
        };
        QCOMPARE(messages, expected);
        QVERIFY(QFile::exists(app + "/configs/config.json"));
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void opensARelativePathFromWhereItWasStarted_data()
    {
        QTest::addColumn<bool>("alsoBesideTheProgram");
        QTest::newRow("only where started") << false;
        // Beside the program the name is a folder, which opens no file.
        QTest::newRow("also beside the program") << true;
    }

    void opensARelativePathFromWhereItWasStarted()
    {
        QFETCH(bool, alsoBesideTheProgram);
        QTemporaryDir appDir;
        QTemporaryDir started;
        const QString app = appDir.path();
        QVERIFY(copyRealProgram(app));
        QVERIFY(QDir(started.path()).mkdir(QStringLiteral("src")));
        QVERIFY(writeFile(started.path() + "/src/small.c", "int x;\n"));
        if (alsoBesideTheProgram)
            QVERIFY(QDir(app).mkpath(QStringLiteral("src/small.c")));

        QProcess program;
        startProgram(program, app, {QStringLiteral("src/small.c")}, started.path());
        QVERIFY(program.waitForStarted());
        QVERIFY(messagesAfterOpening(program, app).contains(QStringLiteral("File opened.")));
    }

    // Without a path the files of the last session come back.
    void restoresTheLastSession()
    {
        QTemporaryDir appDir;
        const QString app = appDir.path();
        QVERIFY(copyRealProgram(app));
        QVERIFY(writeFile(app + "/first.txt", "one\n"));
        QVERIFY(writeFile(app + "/second.txt", "two\n"));
        const QByteArray dir = app.toUtf8();
        QVERIFY(writeFile(app + "/configs/session.json",
                          "{\"Files\": [{\"Path\": \"" + dir + "/first.txt\", \"Line\": 0}, {\"Path\": \"" + dir
                              + "/second.txt\", \"Line\": 0}], \"Current\": \"" + dir + "/first.txt\"}"));

        QProcess program;
        startProgram(program, app, QStringList());
        QVERIFY(program.waitForStarted());
        // Two files, then the first made current again.
        QCOMPARE(messagesAfterOpening(program, app).filter(QStringLiteral("File opened.")).size(), 3);
    }

    // Run last: none of the starts above wrote in the user's folders.
    void writesNothingInTheUsersFolders()
    {
        QVERIFY(QDir(userFolders.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
