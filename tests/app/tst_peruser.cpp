/*
 * Checks where settings, log, templates, skins, session and recovery copies go when the program
 * folder is read-only. The first slot builds a program folder and a user's tree under one
 * temporary root, points the XDG variables at that tree and records a listing of the program
 * folder. The slots after it ask the shared loaders and AppFolders, then kill a child process with
 * unsaved work and let a new window recover it. The order matters: the environment is set before
 * the loaders are first used, and the last slot compares the program folder with the listing taken
 * at the start.
 */
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <sys/stat.h>

#include "app/mainwindow.h"
#include "app/recoverydialog.h"
#include "editor/fileedit.h"
#include "ground/appfolders.h"
#include "ground/settingloader.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"
#include "testfiles.h"

// The program run from a folder it cannot write, as a system-wide install is
// for a normal user: this test process is such a program. Its settings, log,
// session and recovery copies go to a temporary XDG tree, the defaults beside
// the program fill the user's settings, the user's own templates and skins
// come first, and nothing is written beside the program. The mode bits decide
// what cannot be written, so the test means the same run as root.
class TestPerUser : public QObject {
    Q_OBJECT

private:
    // Deletes the whole tree when the test object is destroyed, program folder and user's folders
    // alike.
    QTemporaryDir root;
    QString program;
    QStringList programBefore;

    QString xdg(const QString& path) const { return root.path() + QStringLiteral("/xdg/") + path; }

    // Every entry under folder, with its size and time.
    static QStringList listing(const QString& folder)
    {
        // Hidden and system entries count as well, so a dot file or a lock file left beside the
        // program would show up.
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size()) + QLatin1Char(' ')
                    + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
        }
        // The iterator promises no order, so the entries are sorted to make two listings
        // comparable.
        entries.sort();
        return entries;
    }

    QString logPath() const
    {
        // One log file a day, named by date: 5 March 2024 would give 20240305.log.
        return xdg(QStringLiteral("state/quorvane/logs/")) + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".log");
    }

private slots:
    void initTestCase()
    {
        program = root.path() + QStringLiteral("/program");
        // The size 15 and the other values here exist only beside the program, so a loader that
        // reports them must have taken them from there.
        QVERIFY(writeFile(program + QStringLiteral("/configs/config.json"),
            "{\"Skin\": \"Light\", \"Font\": \"Courier\", \"FontSize\": 15, \"AutoIndent\": true,"
            " \"AutoInsert\": true, \"DefHighlightTemplate\": \"Pawn\"}\n"));
        QVERIFY(writeFile(program + QStringLiteral("/templates/Site.json"), "{\"Extensions\": [\"site\"]}\n"));
        // Shared exists in both places with different extensions, "theirs" here and "mine" in the
        // user's folder, which shows later whose version is used.
        QVERIFY(writeFile(program + QStringLiteral("/templates/Shared.json"), "{\"Extensions\": [\"theirs\"]}\n"));
        QVERIFY(writeFile(program + QStringLiteral("/skins/Light/style.css"), "QWidget {}\n"));
        QVERIFY(
            writeFile(xdg(QStringLiteral("data/quorvane/templates/Shared.json")), "{\"Extensions\": [\"mine\"]}\n"));
        QVERIFY(writeFile(xdg(QStringLiteral("data/quorvane/templates/Mine.json")), "{\"Extensions\": [\"own\"]}\n"));
        QVERIFY(writeFile(xdg(QStringLiteral("data/quorvane/skins/Mine/style.css")), "QWidget {}\n"));
        // Comes after the last file is written, since from here on an ordinary user can add
        // nothing to this folder. Only the folder itself is changed, not the folders in it.
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0555) == 0);
        QVERIFY(QDir().mkpath(xdg(QStringLiteral("run"))));

        // Before anything asks where the files go.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg(QStringLiteral("config"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(xdg(QStringLiteral("state"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg(QStringLiteral("data"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg(QStringLiteral("run"))));
        QVERIFY(QDir::setCurrent(program));
        // Taken after the set-up and before any loader runs, so every later difference comes from
        // the program's own code.
        programBefore = listing(program);
        QVERIFY(!programBefore.isEmpty());
    }

    void cleanupTestCase()
    {
        // The current folder must not be one that is about to be deleted, and the owner needs
        // write permission back for its entries to be removed.
        QDir::setCurrent(QDir::tempPath());
        ::chmod(QFile::encodeName(program).constData(), 0700);
    }

    void decidesOnTheUsersFolders()
    {
        QVERIFY(!AppFolders::canWrite(program));
        const AppFolders& folders = AppFolders::current();
        QVERIFY(folders.isPerUser());
        QCOMPARE(folders.programFolder(), program);
        QCOMPARE(folders.settingsFolder(), xdg(QStringLiteral("config/quorvane")));
        QCOMPARE(folders.stateFolder(), xdg(QStringLiteral("state/quorvane")));
    }

    void settingsComeFromTheDefaultsBesideTheProgram()
    {
        SettingLoader* settings = SettingLoader::instance();
        QCOMPARE(settings->font().pointSize(), 15);
        const QString file = xdg(QStringLiteral("config/quorvane/config.json"));
        // The user's file starts as an exact copy of the defaults, byte for byte.
        QCOMPARE(readFile(file), readFile(program + QStringLiteral("/configs/config.json")));
        // The window's size is saved into this copy later, so its owner must be allowed to write
        // it.
        QVERIFY(QFileInfo(file).permissions() & QFileDevice::WriteOwner);
    }

    void logSaysOnceWhichFoldersAreUsed()
    {
        const QString log = QString::fromUtf8(readFile(logPath()));
        // Exactly one, although the folders have been asked for several times by now.
        QCOMPARE(log.count(QStringLiteral("The program folder %1 cannot be written").arg(program)), 1);
        QVERIFY(log.contains(AppFolders::current().description()));
        // The settings loader names the file it reads.
        QVERIFY(log.contains(QStringLiteral("]%1\n").arg(xdg(QStringLiteral("config/quorvane/config.json")))));
    }

    void templatesAndSkinsOfTheUsersOwnComeFirst()
    {
        HighlightTemplateLoader* templates = HighlightTemplateLoader::instance();
        QCOMPARE(templates->templateNames(),
            QStringList({ QStringLiteral("Mine"), QStringLiteral("Shared"), QStringLiteral("Site") }));
        // The user's Shared claims "mine"; the template called Mine claims "own". The match goes
        // by the extensions listed in a template, not by its name.
        QCOMPARE(templates->templateForFile(QStringLiteral("a.mine"), QString()), QStringLiteral("Shared"));
        // The user's Shared replaces the program's as a whole. The two are not merged, so "theirs"
        // belongs to no template any more.
        QVERIFY(templates->templateForFile(QStringLiteral("a.theirs"), QString()).isNull());
        QCOMPARE(templates->templateForFile(QStringLiteral("a.site"), QString()), QStringLiteral("Site"));
        QCOMPARE(SkinLoader::instance()->skinNames(), QStringList({ QStringLiteral("Light"), QStringLiteral("Mine") }));
    }

    // Unsaved work of a program killed in the middle of it is kept in the
    // user's state folder and offered at the next start; the window's size
    // and the session then go to the user's folders too.
    void unsavedWorkComesBackAfterAKill()
    {
        const QString path = root.path() + QStringLiteral("/files/poem.txt");
        QVERIFY(writeFile(path, "alpha\nbeta\n"));
        QProcess child;
        // The child inherits the XDG variables set above, so its recovery copy lands in the tree
        // that this process looks at.
        child.start(QStringLiteral(RECOVERY_CHILD), { program, path, QStringLiteral(" gamma") });
        QVERIFY(child.waitForStarted());
        QByteArray output;
        // Output may arrive in pieces, so it is collected until the whole word is there. Each wait
        // may take 30 seconds.
        while (!output.contains("copied\n")) {
            QVERIFY2(child.waitForReadyRead(30000), "the child wrote no recovery copy");
            output += child.readAllStandardOutput();
        }
        QStringList copies;
        QDirIterator it(xdg(QStringLiteral("state/quorvane/recovery")), { QStringLiteral("*.recovery") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            copies << it.next();
        QCOMPARE(copies.size(), 1);
        // Ends the child at once with no chance to tidy up, so the recovery copy stays behind.
        child.kill();
        QVERIFY(child.waitForFinished());

        // The next start offers it; Recover puts it into the file's tab.
        bool offered = false;
        QTimer answerer;
        // A modal dialog may run its own event loop and hold up the code below, so a timer started
        // before the window is made looks for it and answers it. The flag makes sure that the
        // button is clicked only once.
        connect(&answerer, &QTimer::timeout, this, [&offered] {
            auto* dialog = qobject_cast<RecoveryDialog*>(QApplication::activeModalWidget());
            if (offered || !dialog || !dialog->isVisible())
                return;
            offered = true;
            dialog->findChild<QPushButton*>(QStringLiteral("recoverButton"))->click();
        });
        answerer.start(10);
        auto* window = new MainWindow(nullptr);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(offered, 30000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        auto* fileEdit = window->findChild<FileEdit*>();
        QCOMPARE(fileEdit->count(), 1);
        // The child's " gamma" is back at the end of the first line, while the file on disk still
        // holds "alpha" alone there.
        QCOMPARE(fileEdit->document(0)->toPlainText(), QStringLiteral("alpha gamma\nbeta\n"));
        // Saved so that no unsaved change is left in the tab when the window closes.
        QVERIFY(fileEdit->fileSave(0));

        QVERIFY(window->close());
        delete window;
        const QJsonObject session
            = QJsonDocument::fromJson(readFile(xdg(QStringLiteral("state/quorvane/session.json")))).object();
        QVERIFY(session.value(QStringLiteral("Current")).toString().endsWith(QStringLiteral("/poem.txt")));
        const QJsonObject settings
            = QJsonDocument::fromJson(readFile(xdg(QStringLiteral("config/quorvane/config.json")))).object();
        // The defaults written by initTestCase() have no such member, so it can only have been
        // added by saving to the user's file.
        QVERIFY(settings.contains(QStringLiteral("WindowWidth")));
    }

    // Has to stay the last slot, so that the listing covers all that the others did, including the
    // start and the close of a window.
    void nothingIsWrittenBesideTheProgram() { QCOMPARE(listing(program), programBefore); }
};

QTEST_MAIN(TestPerUser)
#include "tst_peruser.moc"
