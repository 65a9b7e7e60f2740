/*
 * Runs TextFile against real files in the current directory, with an Answers object replying to
 * the questions a save can raise. The usual path is to write raw bytes, read them into a Content,
 * hand that to take so the file remembers encoding, line ends and disk state, then save and
 * compare the bytes on disk. Reading alone leaves the TextFile as it was; take, takeDiskAsSeen and
 * a save to its own path move what it knows. The tests share one directory, so each uses file
 * names of its own.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <sys/stat.h>

#include "editor/textfile.h"

#include "testappdir.h"

// A file read and written through TextFile alone, as a search over closed
// files does it: no tab, no document, no widget.
class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readKeepsFormatAndSavesSameBytes_data();
    void readKeepsFormatAndSavesSameBytes();
    void readRefusesWhatIsNoRegularFile();
    void readInAnEncodingChangesNothingUntilTaken();
    void saveAsksBeforeWritingOverUnseenChange();
    void saveAsksOnceBeforeWritingReadOnlyFile();
    void saveAsksBeforeChangingToUtf8();
    void failedSaveSaysWhyAndWritesNothing();
    void saveElsewhereIsACopy();
    void watchTellsOfChangesOnDisk();

private:
    // Truncates and rewrites the file in place and returns its absolute path, or a null string
    // when opening or writing falls short. The bytes are flushed when the local QFile is destroyed
    // on return, so the caller can look at the file at once.
    QString writeFile(const QString& name, const QByteArray& bytes);
    // A file that cannot be opened gives the text "<unreadable>" rather than empty bytes, so a
    // comparison cannot mistake it for an empty file.
    static QByteArray readBytes(const QString& path);
    // Reads the file and takes what was read, as opening it does; returns the
    // text, or a null string when it could not be read.
    static QString open(TextFile* file, const QByteArray& encoding = QByteArray());

    // Held as a member so that what initTestCase sets up lasts through all the tests.
    std::unique_ptr<TestAppDir> appDir;
};

namespace {
// An answerer that records each question and gives the same answer to all.
struct Answers {
    // Looked up at the time of each question, so a test can change it between two saves.
    bool answer = true;
    // Grows in step with targets, one entry for each question.
    QList<TextFile::Question> asked;
    QStringList targets;

    TextFile::Answerer answerer()
    {
        // The lambda holds a pointer to this object, so the Answers must outlive each call of the
        // function. Copies of the function still record into the same lists.
        return [this](TextFile::Question question, const QString&, const QString& target) {
            asked << question;
            targets << target;
            return answer;
        };
    }
};
} // namespace

void TestTextFile::initTestCase()
{
    appDir = std::make_unique<TestAppDir>(false);
}

QString TestTextFile::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir::current().absoluteFilePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QByteArray TestTextFile::readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString TestTextFile::open(TextFile* file, const QByteArray& encoding)
{
    TextFile::Content content;
    // NotInEncoding ends here as well as Unreadable, and in both cases nothing is taken.
    if (file->read(&content, encoding) != TextFile::ReadResult::Read)
        return QString();
    file->take(content);
    return content.text;
}

void TestTextFile::readKeepsFormatAndSavesSameBytes_data()
{
    // Column names and types must match the QFETCH lines of the test. The encoding is what read
    // must find by itself, since the test passes none.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<bool>("mixed");

    QTest::newRow("UTF-8, line feeds") << QByteArray("caf\xc3\xa9\nb\n") << QByteArray("UTF-8") << false
                                       << QStringLiteral("\n") << false;
    // The literal is split after the mark because a hex escape takes in as many hex digits as
    // follow: "\xbfa" would be read as one escape.
    QTest::newRow("UTF-8 with mark, CRLF") << QByteArray("\xef\xbb\xbf"
                                                         "a\r\nb\r\n")
                                           << QByteArray("UTF-8") << true << QStringLiteral("\r\n") << false;
    // One CRLF against two line feeds: the line feed is reported as the line end, and the text as
    // mixed.
    QTest::newRow("UTF-8, mixed ends") << QByteArray("caf\xc3\xa9\r\nb\nc\n") << QByteArray("UTF-8") << false
                                       << QStringLiteral("\n") << true;
    // The length must be given, since a QByteArray made from a plain literal stops at the first
    // NUL. Two bytes of mark and three characters of two bytes make 8.
    QTest::newRow("UTF-16LE with mark, CR") << QByteArray("\xff\xfe"
                                                          "a\0\r\0b\0",
        8) << QByteArray("UTF-16LE") << true << QStringLiteral("\r")
                                            << false;
}

void TestTextFile::readKeepsFormatAndSavesSameBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, mark);
    QFETCH(QString, lineEnd);
    QFETCH(bool, mixed);

    // The rows share this name; each one truncates what the row before left.
    const QString path = writeFile(QStringLiteral("round.txt"), bytes);
    TextFile file(path);
    TextFile::Content content;
    QCOMPARE(file.read(&content), TextFile::ReadResult::Read);
    QCOMPARE(content.encoding, encoding);
    QCOMPARE(content.byteOrderMark, mark);
    QCOMPARE(content.lineEnd, lineEnd);
    QCOMPARE(content.mixedLineEnds, mixed);
    // The size counts bytes on disk, mark included: 8 in the UTF-16 row, though its text has three
    // characters.
    QCOMPARE(content.disk.size, qint64(bytes.size()));
    file.take(content);
    QCOMPARE(file.encoding(), encoding);
    QCOMPARE(file.lineEnd(), lineEnd);
    QVERIFY(!file.changedOnDisk());

    // The text as read, line ends and all, is written back byte for byte,
    // without a question, and the file is then known as written.
    Answers answers;
    QCOMPARE(file.save(content.text, path, answers.answerer()), TextFile::SaveResult::Saved);
    QCOMPARE(answers.asked.size(), 0);
    QCOMPARE(readBytes(path), bytes);
    QVERIFY(!file.changedOnDisk());
    QCOMPARE(file.checkDisk(), TextFile::DiskCheck::Unchanged);
}

void TestTextFile::readRefusesWhatIsNoRegularFile()
{
    QDir().mkdir(QStringLiteral("folder"));
    const QString fifo = QDir::current().absoluteFilePath(QStringLiteral("pipe"));
    // mkfifo wants the path in the file system's own encoding, hence encodeName. It fails if the
    // name is already in use.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QList<QPair<QString, QString>> cases = {
        { QDir::current().absoluteFilePath(QStringLiteral("missing.txt")), QStringLiteral("it does not exist") },
        { QDir::current().absoluteFilePath(QStringLiteral("folder")), QStringLiteral("it is a folder") },
        // A pipe is never opened: reading it could wait for ever.
        { fifo, QStringLiteral("it is not a regular file") },
    };
    for (const auto& unreadable : cases) {
        TextFile file(unreadable.first);
        TextFile::Content content;
        QString why;
        QCOMPARE(file.read(&content, QByteArray(), &why), TextFile::ReadResult::Unreadable);
        QCOMPARE(why, unreadable.second);
        // Being on disk means being there as a regular file, so this is false for the folder and
        // the pipe too, though both exist.
        QVERIFY(!file.isOnDisk());
    }
    QCOMPARE(TextFile::whyNotWritable(fifo), QStringLiteral("it is not a regular file"));
    // An empty reason means the path can be written. A file that does not exist yet passes, as a
    // save may create it.
    QCOMPARE(TextFile::whyNotWritable(QDir::current().absoluteFilePath(QStringLiteral("new.txt"))), QString());
}

void TestTextFile::readInAnEncodingChangesNothingUntilTaken()
{
    // In UTF-8 the byte E9 opens a three-byte sequence, and the line feed after it cannot continue
    // one. In windows-1252 it is an e with an acute accent.
    const QString path = writeFile(QStringLiteral("latin.txt"), "caf\xe9\n");
    TextFile file(path);
    TextFile::Content content;
    QCOMPARE(file.read(&content, "UTF-8"), TextFile::ReadResult::NotInEncoding);
    QCOMPARE(file.read(&content, "windows-1252"), TextFile::ReadResult::Read);
    QCOMPARE(content.text, QString::fromUtf8("caf\u00e9\n"));
    // Read, but not yet taken: the file keeps what it knew.
    QCOMPARE(file.encoding(), QByteArray("UTF-8"));
    QVERIFY(!file.disk().exists);
    // Set before take to show that take clears it: a text just read in full is no longer a cut
    // one.
    file.setCutSource(path);
    file.take(content);
    QCOMPARE(file.encoding(), QByteArray("windows-1252"));
    QVERIFY(file.disk().exists);
    QCOMPARE(file.cutSource(), QString());
}

void TestTextFile::saveAsksBeforeWritingOverUnseenChange()
{
    const QString path = writeFile(QStringLiteral("changed.txt"), "mine\n");
    TextFile file(path);
    QCOMPARE(open(&file), QStringLiteral("mine\n"));
    // 15 bytes instead of 5, so the sizes differ even where the clock is too coarse to tell the
    // two writes apart.
    writeFile(QStringLiteral("changed.txt"), "theirs, longer\n");
    QVERIFY(file.changedOnDisk());

    Answers answers;
    answers.answer = false;
    QCOMPARE(file.save(QStringLiteral("mine, edited\n"), path, answers.answerer()), TextFile::SaveResult::Declined);
    // Comparing the whole list also proves that the question came once and no other came with it.
    QCOMPARE(answers.asked, QList<TextFile::Question> { TextFile::Question::OverwriteChanged });
    QCOMPARE(answers.targets, QStringList { path });
    QCOMPARE(readBytes(path), QByteArray("theirs, longer\n"));

    answers.answer = true;
    QCOMPARE(file.save(QStringLiteral("mine, edited\n"), path, answers.answerer()), TextFile::SaveResult::Saved);
    QCOMPARE(readBytes(path), QByteArray("mine, edited\n"));
    // What was written is what is known now: the next save asks nothing.
    answers.asked.clear();
    QCOMPARE(file.save(QStringLiteral("again\n"), path, answers.answerer()), TextFile::SaveResult::Saved);
    QCOMPARE(answers.asked.size(), 0);

    // Seen as it is on disk now, a change is written over without asking.
    writeFile(QStringLiteral("changed.txt"), "theirs again, longer\n");
    file.takeDiskAsSeen();
    QCOMPARE(file.save(QStringLiteral("last\n"), path, answers.answerer()), TextFile::SaveResult::Saved);
    QCOMPARE(answers.asked.size(), 0);
}

void TestTextFile::saveAsksOnceBeforeWritingReadOnlyFile()
{
    const QString path = writeFile(QStringLiteral("readonly.txt"), "old\n");
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    TextFile file(path);
    // With the disk state already known, the missing write permission is the one reason left to
    // ask.
    file.takeDiskAsSeen();
    Answers answers;
    answers.answer = false;
    QCOMPARE(file.save(QStringLiteral("new\n"), path, answers.answerer()), TextFile::SaveResult::Declined);
    QCOMPARE(answers.asked, QList<TextFile::Question> { TextFile::Question::OverwriteReadOnly });
    QCOMPARE(readBytes(path), QByteArray("old\n"));
    answers.answer = true;
    QCOMPARE(file.save(QStringLiteral("new\n"), path, answers.answerer()), TextFile::SaveResult::Saved);
    QCOMPARE(file.save(QStringLiteral("newer\n"), path, answers.answerer()), TextFile::SaveResult::Saved);
    // One question for the declined save and one for the accepted one. The third save asks
    // nothing, because consent to write a read-only file is remembered by the TextFile.
    QCOMPARE(answers.asked.size(), 2);
    QCOMPARE(readBytes(path), QByteArray("newer\n"));
    // The file stays what it was.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
}

void TestTextFile::saveAsksBeforeChangingToUtf8()
{
    const QString path = writeFile(QStringLiteral("euro.txt"), "caf\xe9\n");
    TextFile file(path);
    // The encoding is named rather than detected, because windows-1252 would also fit the byte E9
    // and has a euro sign, so no question would come up. ISO-8859-1 has none.
    const QString text = open(&file, "ISO-8859-1") + QString::fromUtf8("5 \u20ac\n");
    Answers answers;
    answers.answer = false;
    QCOMPARE(file.save(text, path, answers.answerer()), TextFile::SaveResult::Declined);
    QCOMPARE(answers.asked, QList<TextFile::Question> { TextFile::Question::SaveAsUtf8 });
    // Never a "?" in place of the character.
    QCOMPARE(readBytes(path), QByteArray("caf\xe9\n"));
    QCOMPARE(file.encoding(), QByteArray("ISO-8859-1"));

    answers.answer = true;
    QCOMPARE(file.save(text, path, answers.answerer()), TextFile::SaveResult::Saved);
    // The whole text changes encoding, not just the new line: the accented letter goes from the
    // one byte E9 to C3 A9.
    QCOMPARE(readBytes(path), QByteArray("caf\xc3\xa9\n5 \xe2\x82\xac\n"));
    QCOMPARE(file.encoding(), QByteArray("UTF-8"));
    QVERIFY(!file.byteOrderMark());
}

void TestTextFile::failedSaveSaysWhyAndWritesNothing()
{
    // The answer is yes throughout, so a failure below cannot come from a refusal. The last check
    // shows that no question was even put.
    Answers answers;
    QString error;
    QDir().mkdir(QStringLiteral("a folder"));
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("a folder"));
    TextFile onFolder(folder);
    QCOMPARE(onFolder.save(QStringLiteral("text"), folder, answers.answerer(), &error), TextFile::SaveResult::Failed);
    QCOMPARE(error, QStringLiteral("it is not a regular file"));
    QVERIFY(QFileInfo(folder).isDir());

    error.clear();
    const QString nowhere = QDir::current().absoluteFilePath(QStringLiteral("no such folder/file.txt"));
    TextFile inMissingFolder(nowhere);
    QCOMPARE(inMissingFolder.save(QStringLiteral("text"), nowhere, answers.answerer(), &error),
        TextFile::SaveResult::Failed);
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(nowhere));

    // A text cut at a NUL byte never goes over the file it was cut from.
    const QString cut = writeFile(QStringLiteral("cut.txt"), QByteArray("start\0rest", 10));
    TextFile recovered(cut);
    // Given with links resolved, while save gets the path as built; the two can differ when the
    // current directory lies behind a link.
    recovered.setCutSource(QFileInfo(cut).canonicalFilePath());
    QCOMPARE(recovered.save(QStringLiteral("start"), cut, answers.answerer(), &error), TextFile::SaveResult::Failed);
    // The string still holds the reason from the save before, so finding these words proves that
    // this save set its own.
    QVERIFY2(error.contains(QStringLiteral("NUL byte")), qPrintable(error));
    QCOMPARE(readBytes(cut), QByteArray("start\0rest", 10));
    QCOMPARE(answers.asked.size(), 0);
}

void TestTextFile::saveElsewhereIsACopy()
{
    const QString path = writeFile(QStringLiteral("original.txt"), "a\r\n");
    TextFile file(path);
    const QString text = open(&file);
    // A copy by value, so that it keeps the state from before the save.
    const TextFile::DiskState known = file.disk();
    const QString copy = QDir::current().absoluteFilePath(QStringLiteral("copy.txt"));
    // The temporary Answers lives until the end of this full expression, which covers the call.
    // The function must not be kept beyond it.
    QCOMPARE(file.save(text + QStringLiteral("b\r\n"), copy, Answers().answerer()), TextFile::SaveResult::Saved);
    QCOMPARE(readBytes(copy), QByteArray("a\r\nb\r\n"));
    QCOMPARE(file.path(), path);
    // Had the save moved the file over to the copy, the inode and hash would now be those of
    // copy.txt.
    QCOMPARE(file.disk().inode, known.inode);
    QCOMPARE(file.disk().hash, known.hash);
    QVERIFY(!file.changedOnDisk());
}

void TestTextFile::watchTellsOfChangesOnDisk()
{
    const QString path = writeFile(QStringLiteral("watched.txt"), "one\n");
    // Two files on one path share the system's watch; each is told.
    auto first = std::make_unique<TextFile>(path);
    TextFile second(path);
    for (TextFile* file : { first.get(), &second }) {
        // Sets the state that checkDisk compares with later.
        file->takeDiskAsSeen();
        file->watch();
    }
    // The spies must exist before the write, as they count only what is emitted after they are
    // made.
    QSignalSpy firstTold(first.get(), SIGNAL(lookDue()));
    QSignalSpy secondTold(&second, SIGNAL(lookDue()));
    writeFile(QStringLiteral("watched.txt"), "one, two\n");
    // The notice arrives through the event loop, which this macro keeps running until both have
    // been told or ten seconds are over. One write can bring several notices, so the test asks for
    // more than none, not for an exact count.
    QTRY_VERIFY_WITH_TIMEOUT(firstTold.count() > 0 && secondTold.count() > 0, 10000);
    QCOMPARE(second.checkDisk(), TextFile::DiskCheck::Changed);

    // The other going leaves the watch in place.
    first.reset();
    // Without this the change from the first write would still count, and the Changed below would
    // prove nothing about the second.
    second.takeDiskAsSeen();
    secondTold.clear();
    writeFile(QStringLiteral("watched.txt"), "one, two, three\n");
    QTRY_VERIFY_WITH_TIMEOUT(secondTold.count() > 0, 10000);
    QCOMPARE(second.checkDisk(), TextFile::DiskCheck::Changed);

    // Deleted, the file is told of through its folder; put back, it is
    // watched again.
    second.takeDiskAsSeen();
    secondTold.clear();
    QVERIFY(QFile::remove(path));
    QTRY_VERIFY_WITH_TIMEOUT(secondTold.count() > 0, 10000);
    QCOMPARE(second.checkDisk(), TextFile::DiskCheck::Removed);
    secondTold.clear();
    // The new content is 5 bytes where the deleted file had 16, so its return counts as a change
    // and not as the old file restored.
    writeFile(QStringLiteral("watched.txt"), "back\n");
    QTRY_VERIFY_WITH_TIMEOUT(secondTold.count() > 0, 10000);
    QCOMPARE(second.checkDisk(), TextFile::DiskCheck::Changed);
}

// Creates a QCoreApplication, which gives the watch its event loop without needing a display.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
