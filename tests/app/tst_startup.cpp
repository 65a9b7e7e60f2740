#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

private slots:
    void worksInItsOwnDirectory()
    {
        QTemporaryDir appDir;
        QTemporaryDir elsewhere;
        const QString app = appDir.path();
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_APP_DIR "/quorvane"), app + "/quorvane"));
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_APP_DIR "/libquorvane_project.so"), app + "/libquorvane_project.so"));
        QVERIFY(QDir(app).mkdir(QStringLiteral("configs")));
        QFile notes(app + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("relative to the program\n");
        notes.close();

        QProcess program;
        program.setWorkingDirectory(elsewhere.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        // A relative path is resolved against the program's directory.
        program.start(app + "/quorvane", {QStringLiteral("notes.txt")});
        QVERIFY(program.waitForStarted());

        const QString logPath = app + "/logs/" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + ".log";
        QElapsedTimer timer;
        timer.start();
        while (!readFile(logPath).contains("File opened.") && timer.elapsed() < 20000)
            QTest::qWait(100);
        program.kill();
        program.waitForFinished();

        const QList<QByteArray> lines = readFile(logPath).split('\n');
        QStringList messages;
        for (const QByteArray& line : lines) {
            if (!line.isEmpty())
                messages << QString::fromUtf8(line.mid(int(strlen("[HH:mm]"))));
        }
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
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
