/*
 * Tests how the settings store reads configs/config.json: the file made at the first start,
 * content it ignores, the fallback for each key, and things in the file's place that it must not
 * read. The store is one instance for the whole process, so its values carry over from test to
 * test, and each later test first loads a file of its own. Qt Test runs the slots in the order
 * they are declared, and the first one must stay first because it checks what the first call to
 * instance() leaves on disk and in the log. The loaded() signal tells whether a load took effect.
 */
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "ground/settingloader.h"
#include "testappdir.h"

class TestSettingLoader : public QObject {
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;

    // Truncates, so that shorter content leaves no tail of the longer one before it. The configs
    // folder must exist, as opening a file does not make it.
    static void writeSettings(const QByteArray& content)
    {
        QFile file(QStringLiteral("configs/config.json"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // The values of the default file, which ignoresEmptyContent() also writes before each of its
    // rows.
    static void verifyDefaults(SettingLoader* settings)
    {
        QCOMPARE(settings->skin(), QStringLiteral("Light"));
        QCOMPARE(settings->font().family(), QStringLiteral("Courier"));
        QCOMPARE(settings->font().pointSize(), 12);
        QVERIFY(settings->autoIndent());
        QVERIFY(settings->autoInsert());
        QCOMPARE(settings->defHighlightTemplate(), QStringLiteral("Pawn"));
        QCOMPARE(settings->windowWidth(), 0);
        QCOMPARE(settings->windowHeight(), 0);
        QVERIFY(!settings->windowIsMaximized());
    }

private slots:
    void initTestCase() { appDir = new TestAppDir(true); }
    void cleanupTestCase() { delete appDir; }

    void firstStartCopiesTheDefaultFile()
    {
        SettingLoader* settings = SettingLoader::instance();

        QFile copy(QStringLiteral("configs/config.json"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QFile original(QStringLiteral(QUORVANE_SOURCE_DIR "/resources/config.json"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), original.readAll());
        // The copy must be writable by its owner whatever the mode of the original, because the
        // settings are written to it again.
        QVERIFY(copy.permissions() & QFileDevice::WriteOwner);
        QVERIFY(copy.permissions() & QFileDevice::ReadOwner);

        verifyDefaults(settings);

        QFile log(QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + ".log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        QVERIFY(lines.size() >= 2);
        // Only the end is compared: what stands before the "]" is not the same at every run.
        QVERIFY(lines.at(0).endsWith("]Setting loader initialized."));
        QVERIFY(lines.at(1).endsWith("]" + (QDir::currentPath() + "/configs/config.json").toUtf8()));
    }

    // Content that gives no object, or an empty one, changes nothing.
    void ignoresEmptyContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not json") << QByteArray("{\"Skin\": \"Dark\",");
        QTest::newRow("array") << QByteArray("[\"Skin\"]");
    }

    void ignoresEmptyContent()
    {
        QFETCH(QByteArray, content);
        SettingLoader* settings = SettingLoader::instance();
        // Brings the store to known values first, so that a row does not depend on what the rows
        // before it left.
        writeSettings(QByteArray(R"({"Skin": "Light", "Font": "Courier", "FontSize": 12, "AutoIndent": true,)"
                                 R"( "AutoInsert": true, "DefHighlightTemplate": "Pawn"})"));
        settings->load();
        writeSettings(content);
        // Created after the first load, so it counts only the load of the content under test.
        QSignalSpy spy(settings, SIGNAL(loaded()));
        settings->load();
        QCOMPARE(spy.count(), 0);
        verifyDefaults(settings);
    }

    void readsEveryKeyWithTypedFallbacks()
    {
        SettingLoader* settings = SettingLoader::instance();
        writeSettings(R"({"Skin": "Dark", "Font": "Monospace", "FontSize": 15, "AutoIndent": false,)"
                      R"( "AutoInsert": true, "DefHighlightTemplate": "C", "WindowWidth": 900,)"
                      R"( "WindowHeight": 700, "WindowIsMaximized": true, "Other": 1})");
        QSignalSpy spy(settings, SIGNAL(loaded()));
        settings->load();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(settings->skin(), QStringLiteral("Dark"));
        QCOMPARE(settings->font().family(), QStringLiteral("Monospace"));
        QCOMPARE(settings->font().pointSize(), 15);
        QVERIFY(!settings->autoIndent());
        QVERIFY(settings->autoInsert());
        QCOMPARE(settings->defHighlightTemplate(), QStringLiteral("C"));
        QCOMPARE(settings->windowWidth(), 900);
        QCOMPARE(settings->windowHeight(), 700);
        QVERIFY(settings->windowIsMaximized());

        // Wrong types give the fallbacks, and absent keys reset their members.
        writeSettings(R"({"Skin": 3, "FontSize": "15", "AutoInsert": "true", "WindowWidth": 12.5})");
        settings->load();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(settings->skin(), QString());
        QCOMPARE(settings->font().family(), QString());
        // The size was given as the string "15", which is no number, so the application font's
        // size is used and not the 15 from the load before.
        QCOMPARE(settings->font().pointSize(), QGuiApplication::font().pointSize());
        QVERIFY(!settings->font().bold());
        QVERIFY(!settings->font().italic());
        // The string "true" is not a boolean and gives false, although the value before was true.
        QVERIFY(!settings->autoInsert());
        QVERIFY(!settings->autoIndent());
        QCOMPARE(settings->defHighlightTemplate(), QString());
        // 12.5 is a number but not a whole one, so toInt() gives its default instead of rounding
        // to 12 or 13.
        QCOMPARE(settings->windowWidth(), 0);
        QCOMPARE(settings->windowHeight(), 0);
        QVERIFY(!settings->windowIsMaximized());
    }

    // Something other than a regular file in the settings file's place is not
    // read: a FIFO would block the start until some program wrote to it.
    void fileThatIsNoRegularFileIsNotRead_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("FIFO") << false;
        QTest::newRow("link to a FIFO") << true;
    }

    void fileThatIsNoRegularFileIsNotRead()
    {
        QFETCH(bool, throughLink);
        SettingLoader* settings = SettingLoader::instance();
        writeSettings(R"({"Skin": "Dark"})");
        settings->load();
        const QString path = QDir::currentPath() + QStringLiteral("/configs/config.json");
        // Without the link the FIFO takes the place of config.json itself. With it, config.json is
        // a link to a FIFO elsewhere, so the kind of file has to be judged by the link's target.
        const QString fifo = throughLink ? QDir::currentPath() + QStringLiteral("/settings.fifo") : path;
        QVERIFY(QFile::remove(path));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        if (throughLink)
            QVERIFY(QFile::link(fifo, path));

        // Should the load wait for a writer, one comes after a while and offers settings.
        std::atomic<bool> loading { true };
        // Looks every 10 ms whether the load is over, for at most about 3 seconds. It keeps a load
        // that does block from hanging the whole test.
        std::thread writer([&loading, fifo] {
            for (int waited = 0; loading && waited < 3000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // With O_NONBLOCK, opening a FIFO for writing fails at once if nobody has it open for
            // reading. The thread therefore ends without writing when the load never opened it.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                // The array ends with a zero byte that is not part of the JSON, hence the 1 taken
                // off its size below.
                const char offered[] = R"({"Skin": "FromTheFifo"})";
                (void)!::write(fd, offered, sizeof offered - 1);
                ::close(fd);
            }
        });
        QSignalSpy spy(settings, SIGNAL(loaded()));
        settings->load();
        // Cleared before join(), or the thread would sleep out its full 3 seconds in each row.
        loading = false;
        writer.join();

        QCOMPARE(spy.count(), 0);
        QCOMPARE(settings->skin(), QStringLiteral("Dark"));
        // The next writeSettings() needs the name free to make a regular file; opening the FIFO
        // for writing would block it. Without a link both names are the same, and the second
        // removal just fails.
        QFile::remove(path);
        QFile::remove(fifo);
    }

    void missingConfigsFolderLeavesEverythingAsItWas()
    {
        SettingLoader* settings = SettingLoader::instance();
        writeSettings(R"({"Skin": "Dark"})");
        settings->load();
        QVERIFY(QDir(QStringLiteral("configs")).removeRecursively());
        QSignalSpy spy(settings, SIGNAL(loaded()));
        settings->load();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(settings->skin(), QStringLiteral("Dark"));
        // A load must not bring the folder or the default file back; only the values already in
        // memory stay.
        QVERIFY(!QFile::exists(QStringLiteral("configs/config.json")));
        // Made again so that a test added after this one can write its settings.
        QVERIFY(QDir().mkdir(QStringLiteral("configs")));
    }
};

QTEST_MAIN(TestSettingLoader)
#include "tst_settingloader.moc"
