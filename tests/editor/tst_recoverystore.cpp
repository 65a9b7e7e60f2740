/*
 * Checks that unsaved text gets a copy on disk, that the copy goes once nothing is unsaved, and
 * that copies left by an ended program are offered to the next one. Many tests join a FileEdit to
 * a RecoveryStore with setRecoveryStore, edit its documents, and read the copy back with copyAt
 * while the event loop runs, because writing follows the edit later. Others lay out session
 * folders by hand and let a new store claim them with takeLeftOver and let go of them with
 * releaseLeftOver. All of them use the one relative folder "recovery", which cleanup removes after
 * each test.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <random>

#include "editor/fileedit.h"
#include "editor/filetab.h"
#include "editor/recoverystore.h"
#include "editor/textfilecodec.h"
#include "boxanswerer.h"
#include "testappdir.h"

namespace {

// A missing file and an empty one both give an empty array. Where the difference matters, the
// tests ask QFile::exists as well.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folder first, so a test can write straight into a session folder that does not exist
// yet. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The copy on disk at path, or a copy with an empty file name when there is
// none or it cannot be read.
RecoveryCopy copyAt(const QString& path)
{
    RecoveryCopy copy;
    // With no readable copy the text stays empty too, so a test that polls with QTRY_COMPARE
    // simply tries again until the expected text is there.
    if (RecoveryStore::decode(readFile(path), &copy))
        copy.file = path;
    return copy;
}

// Edits through a cursor of its own, as an editor does, so the change can be undone and marks the
// document as modified.
void typeAtEnd(QTextDocument* document, const QString& text)
{
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

// Every entry under the recovery folder, relative to it.
QStringList recoveryEntries()
{
    // Goes one level deep, which covers the session folders and the files in them. Hidden entries
    // are listed too, so an empty list means that really nothing is left; a missing folder gives
    // an empty list as well.
    QStringList entries;
    QDir root(QStringLiteral("recovery"));
    for (const QString& entry : root.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        entries << entry;
        if (QFileInfo(root.filePath(entry)).isDir()) {
            for (const QString& inner :
                QDir(root.filePath(entry)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                entries << entry + QLatin1Char('/') + inner;
        }
    }
    return entries;
}

} // namespace

class TestRecoveryStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { appDir = new TestAppDir; }
    // QTest runs this after each test function and each data row. Without it a session left by one
    // row would be offered to the store of the next and upset its counts.
    void cleanup() { QDir(QStringLiteral("recovery")).removeRecursively(); }
    void cleanupTestCase() { delete appDir; }

    void encodeKeepsEverything_data();
    void encodeKeepsEverything();
    void damagedCopyIsRefused_data();
    void damagedCopyIsRefused();
    void copyFollowsTheTyping();
    void copyRecordsTheTab();
    void copyFollowsEveryKindOfEdit_data();
    void copyFollowsEveryKindOfEdit();
    void adoptingNeverStopsTheCopies();
    void copyGoesWhenNothingIsUnsaved_data();
    void copyGoesWhenNothingIsUnsaved();
    void copyOfRunningStoreIsLeftAlone();
    void unreadableCopyIsKeptAside();
    void sessionOfAGoneProgramIsOffered_data();
    void sessionOfAGoneProgramIsOffered();
    void recoveredTextIsModifiedAndNotWritten();

private:
    // Files made here are outside the folder that cleanup removes and stay until the end of the
    // run, so a test that needs certain content on disk writes it first.
    QString filesPath(const QString& name) const { return appDir->path() + QStringLiteral("/files/") + name; }

    TestAppDir* appDir = nullptr;
};

void TestRecoveryStore::encodeKeepsEverything_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<QString>("text");

    QTest::newRow("untitled, empty") << QString() << QByteArray("UTF-8") << false << "\n" << QString();
    QTest::newRow("file, lines") << "/tmp/a b/ß.c" << QByteArray("UTF-8") << false << "\n"
                                 << "int main()\n{\n\treturn 0;\n}\n";
    // The text holds plain "\n" although the line end is "\r\n": the line end is kept beside the
    // text and not put into it. The no-break space and the character beyond 16 bits must come back
    // unchanged.
    QTest::newRow("windows file, bom") << "/srv/x.txt" << QByteArray("UTF-16LE") << true << "\r\n"
                                       << QString::fromUtf8("\xc3\xa4\xc2\xa0no-break\n\xf0\x9f\x98\x80\n\n");
    QTest::newRow("old mac file") << "/srv/y.txt" << QByteArray("ISO-8859-1") << false << "\r"
                                  << "no line end at the end";
    // The length is given because a C string would end at the NUL: 6 + 1 + 9 + 1 + 5 + 1 = 23
    // characters.
    QTest::newRow("NUL characters") << "/srv/z.dat" << QByteArray("UTF-8") << false << "\n"
                                    << QString::fromLatin1("before\0after NUL\nline2\n", 23);
    // Converted a piece at a time; a surrogate pair where two pieces meet
    // stays one character.
    QString large(TextFileCodec::piece + 10, QLatin1Char('x'));
    // Two characters make way for the two halves of one surrogate pair, so the length stays piece
    // + 10. The first half is the last unit of the first piece, the second half the first unit of
    // the next.
    large.replace(TextFileCodec::piece - 1, 2, QString::fromUtf8("\xf0\x9f\x98\x80"));
    QTest::newRow("larger than a piece") << "/srv/big.txt" << QByteArray("UTF-8") << false << "\n" << large;
}

void TestRecoveryStore::encodeKeepsEverything()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, byteOrderMark);
    QFETCH(QString, lineEnd);
    QFETCH(QString, text);

    RecoveryCopy copy;
    copy.path = path;
    copy.title = QStringLiteral("title");
    copy.encoding = encoding;
    copy.byteOrderMark = byteOrderMark;
    copy.lineEnd = lineEnd;
    copy.cutSource = path;
    // The odd 890 milliseconds show whether the time is kept to the millisecond, and UTC keeps the
    // comparison free of the local time zone.
    copy.written = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    copy.text = text;

    RecoveryCopy read;
    QVERIFY(RecoveryStore::decode(RecoveryStore::encode(copy), &read));
    QCOMPARE(read.path, path);
    QCOMPARE(read.isUntitled(), path.isEmpty());
    QCOMPARE(read.title, copy.title);
    QCOMPARE(read.encoding, encoding);
    QCOMPARE(read.byteOrderMark, byteOrderMark);
    QCOMPARE(read.lineEnd, lineEnd);
    QCOMPARE(read.cutSource, path);
    QCOMPARE(read.written, copy.written);
    QCOMPARE(read.text, text);
}

void TestRecoveryStore::damagedCopyIsRefused_data()
{
    RecoveryCopy copy;
    copy.path = QStringLiteral("/tmp/file.txt");
    copy.written = QDateTime::currentDateTimeUtc();
    copy.text = QStringLiteral("first line\nsecond line\n");
    const QByteArray good = RecoveryStore::encode(copy);
    // Two lines come before the text in an encoded copy, so the text starts after the second line
    // break. The rows below count from here to damage either the text or the header.
    const int body = good.indexOf('\n', good.indexOf('\n') + 1) + 1;

    QTest::addColumn<QByteArray>("bytes");
    QByteArray changed = good;
    // The fourth byte of the text, the "s" of "first", becomes "X". The length stays the same, so
    // comparing lengths would not notice it.
    changed[body + 3] = 'X';
    QTest::newRow("a byte of the text changed") << changed;
    QTest::newRow("cut short in the text") << good.left(good.size() - 4);
    QTest::newRow("cut short in the header") << good.left(body - 10);
    QTest::newRow("bytes appended") << good + "more";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another kind of file") << QByteArray("{ \"path\": \"/tmp/file.txt\" }\nfirst line\n");
    QByteArray header = good;
    // Depends on how encode spells this entry, without spaces. If that spelling changed, nothing
    // would be replaced, the copy would still decode, and this row would fail.
    header.replace("\"lineEnd\":\"\\n\"", "\"lineEnd\":\"x\"");
    QTest::newRow("line end unknown") << header;
}

void TestRecoveryStore::damagedCopyIsRefused()
{
    QFETCH(QByteArray, bytes);
    RecoveryCopy copy;
    QVERIFY(!RecoveryStore::decode(bytes, &copy));
}

void TestRecoveryStore::copyFollowsTheTyping()
{
    const QString path = filesPath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(path, "notes\n"));
    FileEdit edit;
    RecoveryStore store;
    // The first number is the quiet time in milliseconds after the last edit, the second the
    // longest that steady typing can put a copy off.
    store.setDelays(150, 600);
    edit.setRecoveryStore(&store);
    QVERIFY(edit.fileOpen(path));
    QVERIFY(edit.fileNew());
    QTextDocument* file = edit.document(0);
    QTextDocument* untitled = edit.document(1);

    typeAtEnd(file, QStringLiteral("more\nand more"));
    typeAtEnd(untitled, QStringLiteral("scratch"));
    // Nothing is written at once: the copy waits for a quiet moment.
    QVERIFY(!QFile::exists(store.copyFile(file)));
    QTRY_VERIFY(QFile::exists(store.copyFile(file)) && QFile::exists(store.copyFile(untitled)));
    store.flush();
    RecoveryCopy copy = copyAt(store.copyFile(file));
    QCOMPARE(copy.path, path);
    QCOMPARE(copy.title, QStringLiteral("notes.txt"));
    QCOMPARE(copy.text, QStringLiteral("notes\nmore\nand more"));
    QVERIFY(qAbs(copy.written.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    copy = copyAt(store.copyFile(untitled));
    QVERIFY(copy.isUntitled());
    QCOMPARE(copy.title, QStringLiteral("New File"));
    QCOMPARE(copy.text, QStringLiteral("scratch"));

    // Typing faster than the quiet time still writes while it goes on.
    const int before = store.copiesWritten();
    QElapsedTimer typing;
    typing.start();
    int keys = 0;
    while (typing.elapsed() < 1500) {
        typeAtEnd(file, QString::number(++keys % 10));
        QTest::qWait(30);
    }
    store.flush();
    QVERIFY2(store.copiesWritten() - before >= 2, qPrintable(QString::number(store.copiesWritten() - before)));
    // A flush must not end the copying: one more edit after it has to reach the disk without
    // another flush.
    typeAtEnd(file, QStringLiteral("!"));
    QTRY_COMPARE(copyAt(store.copyFile(file)).text, file->toPlainText());
}

void TestRecoveryStore::copyRecordsTheTab()
{
    // A recovered tab takes the encoding and line end of its copy, and its
    // next copy records them again.
    FileEdit edit;
    RecoveryStore store;
    store.setDelays(20, 100);
    edit.setRecoveryStore(&store);
    RecoveryCopy recovered;
    // No test writes this file, so the encoding, byte order mark and line end checked below can
    // come from the copy alone and not from reading the disk.
    recovered.path = filesPath(QStringLiteral("latin.txt"));
    recovered.encoding = "ISO-8859-1";
    recovered.byteOrderMark = true;
    recovered.lineEnd = QStringLiteral("\r\n");
    recovered.text = QStringLiteral("line\n");
    const int index = edit.fileRecover(recovered);
    QCOMPARE(edit.tab(index)->file->encoding(), QByteArray("ISO-8859-1"));
    QCOMPARE(edit.tab(index)->file->byteOrderMark(), true);
    QCOMPARE(edit.tab(index)->file->lineEnd(), QStringLiteral("\r\n"));

    typeAtEnd(edit.document(index), QStringLiteral("typed"));
    // Waits for the typed text first. Once it is there, the copy on disk is one made after the
    // recovery, and its other fields can be checked.
    QTRY_COMPARE(copyAt(store.copyFile(edit.document(index))).text, QStringLiteral("line\ntyped"));
    const RecoveryCopy copy = copyAt(store.copyFile(edit.document(index)));
    QCOMPARE(copy.path, recovered.path);
    QCOMPARE(copy.encoding, recovered.encoding);
    QCOMPARE(copy.byteOrderMark, true);
    QCOMPARE(copy.lineEnd, recovered.lineEnd);
}

void TestRecoveryStore::copyFollowsEveryKindOfEdit_data()
{
    QTest::addColumn<int>("incrementalFrom");
    // 1 << 30 is 1073741824, far more than the text here can grow to, so the limit for writing
    // changes is not reached. With 0 every text is large enough for it.
    QTest::newRow("whole text each time") << (1 << 30);
    QTest::newRow("changes since the previous copy") << 0;
}

// Makes 80 rounds of edits and waits after each until the copy equals the document. A change that
// is recorded wrongly thus shows up in the round that made it, before later edits can hide it.
void TestRecoveryStore::copyFollowsEveryKindOfEdit()
{
    QFETCH(int, incrementalFrom);
    FileEdit edit;
    RecoveryStore store;
    store.setDelays(0, 0);
    store.setIncrementalFrom(incrementalFrom);
    edit.setRecoveryStore(&store);
    QVERIFY(edit.fileNew());
    QTextDocument* document = edit.document(0);
    // Asked for once, before the first edit: a document's copy must stay at the same path through
    // all the rounds.
    const QString copyFile = store.copyFile(document);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1 of the text\n").arg(i);
    typeAtEnd(document, text);

    // The fixed seed makes each run do the same edits, so a failure can be repeated. The plain
    // remainder is used because the standard distributions may give other numbers with another
    // library.
    std::mt19937 random(13);
    // A position from 0 to length, both included. The + 1 also keeps an empty document from
    // dividing by zero.
    const auto at = [&](int length) { return int(random() % unsigned(length + 1)); };
    for (int step = 0; step < 80; ++step) {
        // One to three edits between two copies.
        const int edits = 1 + step % 3;
        for (int e = 0; e < edits; ++e) {
            // The count includes the separator at the end of the document, so one less is the last
            // position a cursor can take. It is taken anew for each edit, as the one before may
            // have changed it.
            const int length = document->characterCount() - 1;
            QTextCursor cursor(document);
            // Moves on with each round and each edit in it, so that different kinds follow each
            // other between two copies: round 1 does cases 1 and 2, round 2 does cases 2, 3 and 4.
            switch ((step + e) % 6) {
            case 0:
                cursor.setPosition(at(length));
                cursor.insertText(step % 2 ? QStringLiteral("x") : QStringLiteral("ab\ncd\n"));
                break;
            case 1:
                cursor.setPosition(at(length));
                // Removes up to 60 characters, held at the end of the text, since setPosition
                // refuses a position beyond it.
                cursor.setPosition(qMin(length, cursor.position() + at(60)), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 2:
                cursor.setPosition(at(length));
                // The second position may lie before the first or far from it, so this can replace
                // a large part of the text, selected in either direction.
                cursor.setPosition(at(length), QTextCursor::KeepAnchor);
                cursor.insertText(QStringLiteral("replaced\nover\nlines"));
                break;
            case 3:
                // A new cursor stands at position 0, so this inserts at the very start and moves
                // all the text after it.
                cursor.insertText(step % 2 ? QStringLiteral("\n") : QStringLiteral("first "));
                break;
            case 4:
                cursor.movePosition(QTextCursor::End);
                if (step % 2)
                    cursor.deletePreviousChar();
                else
                    cursor.insertText(QStringLiteral("\nlast"));
                break;
            default:
                document->undo();
                // Undo alone, or undo and redo, which brings the text back by two changes in a
                // row. Round 5 starts with this case, and 5 % 4 is 1, so it does both.
                if (step % 4 == 1)
                    document->redo();
                break;
            }
        }
        // A document that is back at its saved state has no copy, and the wait below could then
        // not succeed.
        QVERIFY(document->isModified());
        // The raw text keeps characters such as no-break spaces that toPlainText would turn into
        // others. It parts paragraphs with U+2029, which the copy holds as "\n".
        QString expected = document->toRawText();
        expected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        QTRY_COMPARE(copyAt(copyFile).text, expected);
    }
}

void TestRecoveryStore::adoptingNeverStopsTheCopies()
{
    // Copies taken over while one of the document's own is under way.
    FileEdit edit;
    RecoveryStore store;
    store.setDelays(0, 0);
    store.setIncrementalFrom(0);
    edit.setRecoveryStore(&store);
    RecoveryCopy left;
    left.written = QDateTime::currentDateTimeUtc();
    left.text = QStringLiteral("left over");
    // The recovered text is unsaved from the start, so the document already has reason for a copy
    // before the first edit.
    QTextDocument* document = edit.document(edit.fileRecover(left));
    for (int i = 0; i < 30; ++i) {
        const QString older = QStringLiteral("recovery/older/%1.recovery").arg(i);
        QVERIFY(writeFile(older, RecoveryStore::encode(left)));
        typeAtEnd(document, QString(i % 2 ? QStringLiteral("\n") : QStringLiteral("x")));
        // Lets the event loop run 0 to 3 times, so that adopt comes at different points of the
        // write that the edit has set off.
        for (int pass = 0; pass < i % 4; ++pass)
            QCoreApplication::processEvents();
        QVERIFY(store.adopt(document, older));
    }
    // A store that still believed a write to be under way would not write this last edit, and the
    // wait below would run out.
    typeAtEnd(document, QStringLiteral("end"));
    QString expected = document->toRawText();
    expected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QTRY_COMPARE(copyAt(store.copyFile(document)).text, expected);
}

void TestRecoveryStore::copyGoesWhenNothingIsUnsaved_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("saved") << "save";
    QTest::newRow("undone to the saved text") << "undo";
    QTest::newRow("closed, answered No") << "close no";
    QTest::newRow("closed, answered Yes") << "close yes";
}

void TestRecoveryStore::copyGoesWhenNothingIsUnsaved()
{
    QFETCH(QString, how);
    const QString path = filesPath(QStringLiteral("kept.txt"));
    QVERIFY(writeFile(path, "on disk\n"));
    // Declared outside the block, since the store is gone by the time it is checked.
    QString session;
    {
        FileEdit edit;
        RecoveryStore store;
        store.setDelays(20, 100);
        session = store.sessionPath();
        edit.setRecoveryStore(&store);
        QVERIFY(edit.fileOpen(path));
        QTextDocument* document = edit.document(0);
        const QString copyFile = store.copyFile(document);
        typeAtEnd(document, QStringLiteral("changed"));
        // The copy has to be there first; otherwise finding it gone later would say nothing.
        QTRY_VERIFY(QFile::exists(copyFile));

        if (how == QLatin1String("save")) {
            QVERIFY(edit.fileSave(0));
        } else if (how == QLatin1String("undo")) {
            // The text was typed in one insertion, so a single undo leads back to the text as it
            // was opened.
            document->undo();
            QVERIFY(!document->isModified());
        } else {
            // Must exist before fileClose, which asks about the unsaved text and returns only
            // after the answer.
            BoxAnswerer answerer(how.endsWith(QLatin1String("yes")) ? QMessageBox::Yes : QMessageBox::No);
            QVERIFY(edit.fileClose(0));
            QCOMPARE(edit.count(), 0);
        }
        store.flush();
        QVERIFY(!QFile::exists(copyFile));
        // Nor does a queued write bring it back.
        QTest::qWait(200);
        // 200 ms is longer than both delays given to the store, 20 and 100, so a write still
        // waiting would have had its turn by now.
        store.flush();
        QVERIFY(!QFile::exists(copyFile));
        // Saving and answering Yes put the typed text into the file. Undoing and answering No
        // leave the file as it was.
        QCOMPARE(readFile(path),
            QByteArray(
                how.endsWith(QLatin1String("yes")) || how == QLatin1String("save") ? "on disk\nchanged" : "on disk\n"));
    }
    // A store that ends with nothing unsaved leaves nothing behind.
    QVERIFY(!session.isEmpty());
    // Looks at the whole recovery folder, so neither the session's folder nor its lock may remain.
    QCOMPARE(recoveryEntries(), QStringList());
}

void TestRecoveryStore::copyOfRunningStoreIsLeftAlone()
{
    QString copyFile;
    QByteArray bytes;
    {
        // Made with new so that it can be deleted while the first store is still there; a local
        // object would be destroyed after that store.
        auto* edit = new FileEdit;
        RecoveryStore first;
        first.setDelays(20, 100);
        edit->setRecoveryStore(&first);
        QVERIFY(edit->fileNew());
        typeAtEnd(edit->document(0), QStringLiteral("first program's work"));
        copyFile = first.copyFile(edit->document(0));
        QTRY_VERIFY(QFile::exists(copyFile));
        first.flush();
        // Kept byte by byte, to show later that neither the second store nor the end of the first
        // one touched the copy.
        bytes = readFile(copyFile);

        // Another program started meanwhile finds nothing to take.
        RecoveryStore second;
        // Both stores live in this one process, so the sessions must differ by more than the
        // process they belong to.
        QVERIFY(second.sessionPath() != first.sessionPath());
        const RecoveryStore::LeftOver leftOver = second.takeLeftOver();
        QVERIFY(leftOver.copies.isEmpty());
        QVERIFY(leftOver.unreadable.isEmpty());
        second.releaseLeftOver();
        QCOMPARE(readFile(copyFile), bytes);

        // The editor goes away without closing its tab: the copy stays.
        delete edit;
    }
    QCOMPARE(readFile(copyFile), bytes);
    // The first store ended with its block, so its session now belongs to nobody and can be taken.
    RecoveryStore next;
    const RecoveryStore::LeftOver leftOver = next.takeLeftOver();
    QCOMPARE(leftOver.copies.size(), 1);
    QCOMPARE(leftOver.copies.first().text, QStringLiteral("first program's work"));
    QCOMPARE(leftOver.copies.first().file, copyFile);
    // While this store holds the session, a third one does not see it.
    RecoveryStore third;
    QVERIFY(third.takeLeftOver().copies.isEmpty());
    // Discarding the copy leaves the session without one. Releasing it afterwards removes the
    // empty folder as well, which the last check looks for.
    QVERIFY(next.discard(leftOver.copies.first()));
    next.releaseLeftOver();
    QVERIFY(!QFileInfo::exists(QFileInfo(copyFile).path()));
}

void TestRecoveryStore::unreadableCopyIsKeptAside()
{
    // A session whose program is gone, with one sound and two damaged copies.
    RecoveryCopy sound;
    sound.path = filesPath(QStringLiteral("sound.txt"));
    sound.written = QDateTime::currentDateTimeUtc();
    sound.text = QStringLiteral("sound");
    // No lock file is written beside this folder, which is enough for the store to treat its
    // program as gone.
    const QString session = QStringLiteral("recovery/20200101-000000-1");
    QByteArray cut = RecoveryStore::encode(sound);
    cut.chop(2);
    QVERIFY(writeFile(session + QStringLiteral("/1.recovery"), RecoveryStore::encode(sound)));
    QVERIFY(writeFile(session + QStringLiteral("/2.recovery"), cut));
    // The extra ending after ".recovery" is what a save leaves when it stops before its temporary
    // file gets the final name.
    QVERIFY(writeFile(session + QStringLiteral("/3.recovery.Xy12Zq"), "half written"));

    RecoveryStore store;
    const RecoveryStore::LeftOver leftOver = store.takeLeftOver();
    QCOMPARE(leftOver.copies.size(), 1);
    QCOMPARE(leftOver.copies.first().text, sound.text);
    QCOMPARE(leftOver.unreadable.size(), 2);
    const QString aside = QDir(QStringLiteral("recovery/unreadable")).absolutePath();
    for (const QString& file : leftOver.unreadable)
        QCOMPARE(QFileInfo(file).path(), aside);
    // The list follows the order of the file names, the second copy before the third. The contents
    // must be the same as before the move.
    QCOMPARE(readFile(leftOver.unreadable.at(0)), cut);
    QCOMPARE(readFile(leftOver.unreadable.at(1)), QByteArray("half written"));
    // Releasing is not deciding: the sound copy was not discarded, so it stays in its session for
    // the next store.
    store.releaseLeftOver();

    // The sound copy was not decided on: it is offered again, the damaged ones
    // are not, and nothing of them is lost.
    RecoveryStore again;
    const RecoveryStore::LeftOver second = again.takeLeftOver();
    QCOMPARE(second.copies.size(), 1);
    QVERIFY(second.unreadable.isEmpty());
    again.releaseLeftOver();
    QCOMPARE(QDir(aside).entryList(QDir::Files).size(), 2);
}

void TestRecoveryStore::sessionOfAGoneProgramIsOffered_data()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForStarted());
    // Read while the process is known to have started, because QProcess gives 0 once it has
    // finished. After the wait below the number belongs to a program that has ended.
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());

    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("offered");
    // An age of -1 means that no lock file is made at all, unlike the empty lock files of the last
    // two rows.
    QTest::newRow("no lock file") << QByteArray() << -1 << true;
    // The lock holds the process id, the program's name and the host's name, a line each, as
    // QLockFile writes them.
    QTest::newRow("lock of a program that ended")
        << QByteArray::number(endedPid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() + "\n"
        << 0 << true;
    QTest::newRow("lock left empty by a power cut") << QByteArray() << 3600 << true;
    // Differs from the row above in age alone. An empty lock names no process, so a new one may
    // belong to a program that is just starting, and its session must be left alone.
    QTest::newRow("lock just being made") << QByteArray() << 0 << false;
}

void TestRecoveryStore::sessionOfAGoneProgramIsOffered()
{
    QFETCH(QByteArray, lock);
    QFETCH(int, ageSeconds);
    QFETCH(bool, offered);

    RecoveryCopy copy;
    copy.written = QDateTime::currentDateTimeUtc();
    copy.text = QStringLiteral("left over");
    QVERIFY(writeFile(QStringLiteral("recovery/20200101-000000-7/1.recovery"), RecoveryStore::encode(copy)));
    if (ageSeconds >= 0) {
        QFile file(QStringLiteral("recovery/20200101-000000-7.lock"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lock);
        // Sets the time of the last change back by the age, so that 3600 makes the lock look an
        // hour old without any waiting.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }

    RecoveryStore store;
    const RecoveryStore::LeftOver leftOver = store.takeLeftOver();
    QCOMPARE(leftOver.copies.size(), offered ? 1 : 0);
    if (offered)
        QCOMPARE(leftOver.copies.first().text, copy.text);
    store.releaseLeftOver();
    // Holds for every row: a copy that was offered but not discarded stays on disk, just like one
    // that was not offered.
    QVERIFY(QFile::exists(QStringLiteral("recovery/20200101-000000-7/1.recovery")));
}

void TestRecoveryStore::recoveredTextIsModifiedAndNotWritten()
{
    const QString path = filesPath(QStringLiteral("recover.txt"));
    QVERIFY(writeFile(path, "saved\n"));
    RecoveryCopy copy;
    copy.path = path;
    copy.text = QStringLiteral("saved\nunsaved");

    FileEdit edit;
    QTabBar* tabBar = edit.findChild<QTabBar*>();
    // Takes index 0, so the recovered text must open as a second tab and become the current one.
    QVERIFY(edit.fileNew());
    int index = edit.fileRecover(copy);
    QCOMPARE(index, 1);
    QCOMPARE(edit.currentIndex(), 1);
    QCOMPARE(edit.filePath(1), path);
    QCOMPARE(tabBar->tabText(1), QStringLiteral("recover.txt*"));
    QCOMPARE(edit.document(1)->toPlainText(), copy.text);
    QVERIFY(edit.document(1)->isModified());
    QCOMPARE(readFile(path), QByteArray("saved\n"));

    // Into the tab of a file already open, as one edit that undo takes back.
    BoxAnswerer answerer(QMessageBox::No);
    QVERIFY(edit.fileClose(1));
    QVERIFY(edit.fileOpen(path));
    index = edit.indexOf(path);
    // The same index and an unchanged count show that the text went into the open tab and not into
    // another one.
    QCOMPARE(edit.fileRecover(copy), index);
    QCOMPARE(edit.count(), 2);
    QCOMPARE(edit.document(index)->toPlainText(), copy.text);
    QVERIFY(edit.document(index)->isModified());
    edit.document(index)->undo();
    QCOMPARE(edit.document(index)->toPlainText(), QStringLiteral("saved\n"));
    QCOMPARE(readFile(path), QByteArray("saved\n"));

    // A second copy of the same file, left by another program that edited it
    // too, opens beside the first as a new file: neither text is lost.
    edit.document(index)->redo();
    RecoveryCopy other = copy;
    other.text = QStringLiteral("saved\nedited elsewhere");
    const int otherIndex = edit.fileRecover(other);
    QCOMPARE(otherIndex, 2);
    QCOMPARE(edit.document(index)->toPlainText(), copy.text);
    QCOMPARE(edit.document(otherIndex)->toPlainText(), other.text);
    QVERIFY(edit.document(otherIndex)->isModified());
    // With no path, this tab is not tied to the file that the first tab already stands for.
    QCOMPARE(edit.filePath(otherIndex), QString());
    QCOMPARE(tabBar->tabText(otherIndex), QStringLiteral("New File*"));
    QCOMPARE(readFile(path), QByteArray("saved\n"));

    // An untitled copy opens as a new file.
    copy.path.clear();
    index = edit.fileRecover(copy);
    // The four tabs are the new file from the start, the reopened file, the second copy and this
    // one.
    QCOMPARE(edit.count(), 4);
    QCOMPARE(tabBar->tabText(index), QStringLiteral("New File*"));
}

QTEST_MAIN(TestRecoveryStore)
#include "tst_recoverystore.moc"
