/*
 * Checks the daily log: writeLog appends one line to logs/ under the current directory, in a file
 * named by the date. The log folder is removed before each test, so a test sees only the lines it
 * wrote itself. The message follows the time prefix directly, without a space, and the file is
 * read back as bytes to check the encoding and line ends.
 */
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include "ground/eventlog.h"
#include "testappdir.h"

class TestEventLog : public QObject
{
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;

    static QString todaysLog()
    {
        return QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".log");
    }

    // A missing log reads as empty, which then fails the comparison in the test, as even an empty
    // message leaves a line.
    static QByteArray readLog()
    {
        QFile file(todaysLog());
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    // The "[HH:mm]" prefixes a line may carry when written between before and after.
    static QStringList possiblePrefixes(const QDateTime& before, const QDateTime& after)
    {
        // The minute may turn between the two readings of the clock, say from 10:59 to 11:00, and
        // then either prefix is right.
        return {before.toString(QStringLiteral("[HH:mm]")), after.toString(QStringLiteral("[HH:mm]"))};
    }

private slots:
    void initTestCase() { appDir = new TestAppDir(false); }
    void cleanupTestCase() { delete appDir; }
    void init() { QDir(QStringLiteral("logs")).removeRecursively(); }

    void writesLineWithTimePrefix_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << QStringLiteral("Setting loader initialized.");
        QTest::newRow("empty") << QString();
        QTest::newRow("non-ascii") << QStringLiteral("Projekt \u00fcber \u65e5\u672c loaded.");
        // The line feed is kept as it is, so one message may fill two lines of the log, and only
        // the first has a prefix.
        QTest::newRow("embedded line feed") << QStringLiteral("first\nsecond");
    }

    void writesLineWithTimePrefix()
    {
        QFETCH(QString, message);
        const QDateTime before = QDateTime::currentDateTime();
        writeLog(message);
        const QDateTime after = QDateTime::currentDateTime();

        const QByteArray content = readLog();
        bool matched = false;
        for (const QString& prefix : possiblePrefixes(before, after))
            matched = matched || content == (prefix + message + QLatin1Char('\n')).toUtf8();
        QVERIFY2(matched, content.constData());
        // The file must be plain UTF-8 without a byte order mark, and with bare line feeds on any
        // platform.
        QVERIFY(!content.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!content.contains('\r'));
    }

    void appendsToTheDaysFile()
    {
        writeLog(QStringLiteral("one"));
        writeLog(QStringLiteral("two"));
        const QList<QByteArray> lines = readLog().split('\n');
        // Two lines, each ended by a line feed, split into three parts with the last one empty.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith("]one"));
        QVERIFY(lines.at(1).endsWith("]two"));
        QVERIFY(lines.at(2).isEmpty());
        // Seven characters of prefix and three of message make 10, so nothing else may stand
        // between or around them.
        QCOMPARE(lines.at(0).size(), int(strlen("[HH:mm]one")));
        QCOMPARE(QDir(QStringLiteral("logs")).entryList(QDir::Files), QStringList{QFileInfo(todaysLog()).fileName()});
    }

    void failsSilentlyWhenLogsCannotBeCreated()
    {
        // A plain file takes the name the folder needs, so the folder cannot be made. The call
        // must return quietly and leave that file in place.
        QFile blocker(QStringLiteral("logs"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        writeLog(QStringLiteral("dropped"));
        QVERIFY(QFileInfo(QStringLiteral("logs")).isFile());
        // Removed here because init() clears only a folder of that name, and the file would block
        // the log for a later test.
        QVERIFY(QFile::remove(QStringLiteral("logs")));
    }
};

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
