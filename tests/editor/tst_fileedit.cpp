/*
 * Drives a FileEdit over real files in a scratch folder and checks what it shows as well as the
 * bytes, modes and links it leaves on disk. For each test, init empties the folder and builds a
 * new AnsweringFileEdit, whose file dialogs are answered from lists. Modal message boxes are
 * answered by a BoxAnswerer, which must exist before the call that raises the box, as that call
 * blocks until the box is closed. Changes made from outside reach the editor through the event
 * loop, so the tests wait for their effects instead of checking at once.
 */
#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "editor/codeedit.h"
#include "editor/filechangedbar.h"
#include "editor/fileedit.h"
#include "editor/filetab.h"
#include "editor/recoverycopy.h"
#include "editor/textfilecodec.h"
#include "highlight/skinloader.h"

#include "editorfixture.h"
#include "testappdir.h"

namespace {
// The marker tells a file that cannot be opened from an empty one. closingTabOfGoneFileAsks relies
// on it to show that a deleted file was not written again.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Types at the end of the current document, as a user would.
void typeAtEnd(FileEdit* edit, const QString& text)
{
    // The keys go to the widget and so pass through the editor's own key handling, into the tab in
    // view. Tests that change a tab out of view edit its document through a QTextCursor instead.
    edit->codeEdit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit->codeEdit(), text);
}
} // namespace

// A FileEdit whose file dialogs are answered from a list; an empty answer is a
// cancelled dialog.
class AnsweringFileEdit : public FileEdit
{
public:
    // Answers are taken from the front, one for each dialog. Once the list is empty, every further
    // dialog counts as cancelled.
    QStringList saveAnswers;
    QStringList openAnswers;
    // Counts cancelled dialogs too, so a test can tell a save that asked and was cancelled from
    // one that was refused before asking.
    int saveAsked = 0;

protected:
    QString askSaveFileName() override
    {
        ++saveAsked;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    QString askOpenFileName() override { return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst(); }
};

// Answers every modal message box that appears with the next button of a
// list, and records what each box said. NoButton stands for the Escape key,
// Close for the box's own close button.
class BoxAnswerer : public QObject
{
    Q_OBJECT

public:
    // A modal box runs an event loop of its own inside the call that raised it. The timer fires in
    // that loop every 5 ms, which is how a box gets its answer while the test function itself is
    // blocked.
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers)
        : answers(answers)
    {
        connect(&timer, SIGNAL(timeout()), this, SLOT(answer()));
        timer.start(5);
    }

    // Titles and texts grow together, one entry for each box met while answers were left. Their
    // size therefore tells how many questions were asked, and their order is the order of the
    // questions.
    QStringList titles;
    QStringList texts;
    // Called as each box shows, before it is answered.
    std::function<void()> onEachBox;
    bool defaultWasNo = true;
    // Holds the button that Return would press in each box, in the same order as the titles.
    QList<QMessageBox::StandardButton> defaultButtons;
    // Boxes that came when no answer was left; each was closed with Escape so
    // that the test fails instead of waiting for ever.
    QStringList unexpected;

private slots:
    // Runs at each tick, handles at most one box, and records what the box says before closing it.
    // The answer leaves the list before it is given, so each one serves a single box.
    void answer()
    {
        // The cast gives null when nothing modal is up and also when the modal widget is not a
        // message box; in both cases the next tick looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (answers.isEmpty()) {
            unexpected << box->windowTitle() + QStringLiteral(": ") + box->text();
            box->reject();
            return;
        }
        if (onEachBox)
            onEachBox();
        titles << box->windowTitle();
        texts << box->text();
        defaultButtons << box->standardButton(box->defaultButton());
        defaultWasNo = defaultWasNo && box->defaultButton() == box->button(QMessageBox::No);
        const QMessageBox::StandardButton answer = answers.takeFirst();
        if (answer == QMessageBox::NoButton) {
            // Sent as a key press and not by reject(), so that the box itself works out which of
            // its buttons Escape stands for, as it would for a user.
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        if (answer == QMessageBox::Close) {
            // QMessageBox treats being closed like Escape: it picks its escape button, and ignores
            // the request when it has none.
            box->close();
            return;
        }
        // Null when the box does not offer the expected button. The box has then been recorded in
        // titles already, and the entry in unexpected tells that its answer could not be given.
        QAbstractButton* button = box->button(answer);
        if (!button) {
            unexpected << QStringLiteral("no such button in: ") + box->text();
            box->reject();
            return;
        }
        button->click();
    }

private:
    // Answers still to give. Those left over when the test ends are not reported, so a test that
    // expects a certain number of boxes compares titles or texts as well.
    QList<QMessageBox::StandardButton> answers;
    // Ends with the answerer. A box raised after that would find nobody to answer it, so the scope
    // of an answerer has to enclose the call that raises the box.
    QTimer timer;
};

// QTest runs initTestCase once and init and cleanup around every test and every data row, so each
// row starts with an empty folder and an editor without tabs. Tests follow the order of the slots
// below, but none relies on what an earlier one left.
class TestFileEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newFilesAndTitles();
    void openDecodesUtf8_data();
    void openDecodesUtf8();
    void openFailures();
    void fileCutAtNulIsNeverWrittenOver();
    void recoveredTabKnowsItsFileOnDisk();
    void saveWritesUtf8WithoutBomAndLineFeeds();
    void reopeningKeepsModifiedState();
    void differentSpellingOpensSecondTab();
    void modifiedMarkFollowsEveryTab();
    void closingLeftOfCurrentKeepsDocument();
    void closingOnlyTabShowsEmptyDocument();
    void draggingTabKeepsRecordsInOrder();
    void keysSwitchTabs_data();
    void keysSwitchTabs();
    void closePrompt_data();
    void closePrompt();
    void closeAllAsksLastFirstAndReportsKeptTabs();
    void closeAllStopsWhenCancelled_data();
    void closeAllStopsWhenCancelled();
    void failedSaveKeepsFileOnDisk_data();
    void failedSaveKeepsFileOnDisk();
    void failedSaveOffersSaveAs();
    void closingAllSaysWhichTabsCouldNotBeSaved();
    void saveKeepsPermissionsAndLinks();
    void readOnlyFileAsksBeforeOverwrite();
    void saveWritesInPlaceWhereRenameCannot_data();
    void saveWritesInPlaceWhereRenameCannot();
    void saveAsRefusesNonRegularTargets_data();
    void saveAsRefusesNonRegularTargets();
    void unchangedFilesSaveIdenticalBytes_data();
    void unchangedFilesSaveIdenticalBytes();
    void textWithoutFormInItsEncodingAsksForUtf8();
    void formatMenusChangeWhatIsWritten();
    void changeOnDiskReloadsUnmodifiedTab_data();
    void changeOnDiskReloadsUnmodifiedTab();
    void fileWrittenWithoutPauseIsFollowed();
    void changeOnDiskToModifiedTabAsks();
    void keyboardGoesBackToTheText();
    void fileGoneFromDiskShowsBar_data();
    void fileGoneFromDiskShowsBar();
    void fileReplacedByFolderShowsBar();
    void folderMovedAwayIsNoticed_data();
    void folderMovedAwayIsNoticed();
    void closingTabOfGoneFileAsks_data();
    void closingTabOfGoneFileAsks();
    void failedReloadSaysSo();
    void reloadingALargeFileIsOneStepToUndo();
    void saveAsRenamesTab();
    void switchingTabsRestoresCursorAndScroll();
    void operationsAreLogged();

private:
    // An empty name gives the folder itself with a slash at the end, which init and openFailures
    // use.
    QString filePath(const QString& name) const { return appDir->path() + QStringLiteral("/files/") + name; }
    QString writeFile(const QString& name, const QByteArray& content);
    // Looks the tab bar up among the editor's children, since the tests read the titles and tool
    // tips that the user sees and not only the editor's own records.
    QTabBar* tabBar() const { return edit->findChild<QTabBar*>(); }

    TestAppDir* appDir = nullptr;
    // Null between tests; init creates it and cleanup deletes it.
    AnsweringFileEdit* edit = nullptr;
};

// The application folder comes first, since filePath builds on it. If writing the fixtures fails
// here, QTest runs none of the tests.
void TestFileEdit::initTestCase()
{
    appDir = new TestAppDir;
    QVERIFY(EditorFixture::writeAll());
    SkinLoader::instance()->loadSkin(QStringLiteral("One"));
}

void TestFileEdit::init()
{
    // Files left by the previous test would upset checks that list the whole folder, such as the
    // one for temporary files in failedSaveKeepsFileOnDisk.
    QDir(filePath(QString())).removeRecursively();
    QVERIFY(QDir().mkpath(filePath(QString())));
    edit = new AnsweringFileEdit;
    edit->resize(700, 500);
}

// QTest calls this after a failed test too. A failing QVERIFY returns from the test function at
// once, so the editor is deleted here and not at the end of each test.
void TestFileEdit::cleanup()
{
    delete edit;
    edit = nullptr;
}

// Returns the full path so that a call can stand inside fileOpen. Writing a name a second time is
// how the tests play another program that changes an open file.
QString TestFileEdit::writeFile(const QString& name, const QByteArray& content)
{
    const QString path = filePath(name);
    EditorFixture::writeFile(path, content);
    return path;
}

void TestFileEdit::newFilesAndTitles()
{
    // An editor without tabs hides itself, and the first tab shows it. isHidden() reads the
    // widget's own flag, so these checks need no window on the screen.
    QVERIFY(edit->isHidden());
    QVERIFY(edit->fileNew());
    QVERIFY(edit->fileNew());
    QVERIFY(!edit->isHidden());
    QCOMPARE(edit->count(), 2);
    QCOMPARE(edit->currentIndex(), 1);
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("New File"));
    QCOMPARE(tabBar()->tabText(1), QStringLiteral("New File"));
    // One CodeEdit serves all tabs and is given the document of the current one; each tab keeps a
    // separate document.
    QCOMPARE(edit->codeEdit()->document(), edit->document(1));
    QVERIFY(edit->document(0) != edit->document(1));
    QCOMPARE(edit->filePath(0), QString());
    // An index without a tab gives an empty path, the same as a new file does.
    QCOMPARE(edit->filePath(5), QString());

    // Saving a file without a path asks for one; cancelling saves nothing.
    QVERIFY(!edit->fileSave(0));
    QCOMPARE(edit->saveAsked, 1);
    // With two tabs, -1 and 2 lie just outside the range 0 to 1. Such an index is refused before
    // any dialog, which the unchanged count of 1 below shows.
    QVERIFY(!edit->fileSave(-1));
    QVERIFY(!edit->fileSave(2));
    QVERIFY(!edit->fileClose(2));
    QCOMPARE(edit->saveAsked, 1);

    // The open dialog cancelled opens nothing.
    QVERIFY(!edit->fileOpen());
    // Answers the next open dialog; the file then lands behind the two new ones, as tab 2.
    edit->openAnswers << writeFile(QStringLiteral("a.txt"), "a");
    QVERIFY(edit->fileOpen());
    QCOMPARE(edit->count(), 3);
    QCOMPARE(tabBar()->tabText(2), QStringLiteral("a.txt"));
    QCOMPARE(tabBar()->tabToolTip(2), filePath(QStringLiteral("a.txt")));
}

void TestFileEdit::openDecodesUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // c3 bc is "ü", c3 9f is "ß" and e2 82 ac is "€", so these 11 bytes become 7 characters.
    QTest::newRow("utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f \xe2\x82\xac\n") << QString::fromUtf8("gr\u00fc\u00df \u20ac\n");
    // The document holds plain line feeds whatever the file has. The file's own line ends are kept
    // beside the text; unchangedFilesSaveIdenticalBytes checks that they come back.
    QTest::newRow("crlf line ends") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n");
    // NUL characters are kept, and the user is told: the text after them is no longer dropped.
    QTest::newRow("text after NUL is kept") << QByteArray("abc\0def", 7) << QString::fromLatin1("abc\0def", 7);
    // The length has to be given: built from the literal alone, the array would end at the NUL,
    // here with no bytes at all.
    QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QString::fromLatin1("\0abc", 4);
    // The byte ff occurs nowhere in UTF-8, so the whole file is read one byte to a character, and
    // ff becomes U+00FF. The literal is split because "b" would otherwise be taken as another
    // digit of the hex escape.
    QTest::newRow("invalid UTF-8 is read byte for byte") << QByteArray("a\xff" "b") << QStringLiteral("a\u00ffb");
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TestFileEdit::openDecodesUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    const QString path = writeFile(QStringLiteral("in.txt"), bytes);
    // Each opening is announced twice, once with the tab's index and once with the path; both
    // overloads are watched.
    QSignalSpy openedIndex(edit, SIGNAL(fileOpened(int)));
    QSignalSpy openedPath(edit, SIGNAL(fileOpened(QString)));
    // A NUL brings up exactly one box, so one answer is prepared for it. For the other rows the
    // list is empty, and any box at all lands in unexpected.
    const bool holdsNul = bytes.contains('\0');
    BoxAnswerer answerer(holdsNul ? QList<QMessageBox::StandardButton>{QMessageBox::Ok}
                                  : QList<QMessageBox::StandardButton>{});
    QVERIFY(edit->fileOpen(path));
    // Waiting lets the box come after fileOpen has returned. For rows without NUL the two lists
    // are empty and the comparison holds at once.
    QTRY_COMPARE(answerer.texts, holdsNul ? QStringList{QStringLiteral("%1 holds NUL characters. The editor keeps them and "
                                                                   "writes them back unchanged, but does not show them.")
                                                        .arg(path)}
                                      : QStringList());
    QCOMPARE(answerer.unexpected, QStringList());
    QCOMPARE(edit->currentDocument()->toPlainText(), text);
    // Filling the document from the file must not count as an edit, or an untouched tab would ask
    // before closing.
    QVERIFY(!edit->currentDocument()->isModified());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("in.txt"));
    QCOMPARE(openedIndex.count(), 1);
    QCOMPARE(openedIndex.at(0).at(0).toInt(), 0);
    QCOMPARE(openedPath.at(0).at(0).toString(), path);
}

void TestFileEdit::openFailures()
{
    // Each refusal says why, for the window to show.
    QSignalSpy failed(edit, SIGNAL(openFailed(QString, QString)));
    // Takes the report off the spy, so the next refusal starts again from none. Two reports, no
    // report or another path give a text that matches no expected reason and fails the comparison.
    const auto reason = [&failed](const QString& path) {
        return failed.count() == 1 && failed.first().at(0).toString() == path ? failed.takeFirst().at(1).toString()
                                                                                : QStringLiteral("no single report");
    };
    QVERIFY(!edit->fileOpen(filePath(QStringLiteral("missing.txt"))));
    QCOMPARE(reason(filePath(QStringLiteral("missing.txt"))), QStringLiteral("it does not exist"));
    QVERIFY(!edit->fileOpen(filePath(QString())));
    QCOMPARE(reason(filePath(QString())), QStringLiteral("it is a folder"));
    // The device exists and is no folder, yet reading it would never come to an end, so it must be
    // refused by its type.
    QVERIFY(!edit->fileOpen(QStringLiteral("/dev/zero")));
    QCOMPARE(reason(QStringLiteral("/dev/zero")), QStringLiteral("it is not a regular file"));
    // An empty path names no file, even though a new, unsaved tab has it.
    QVERIFY(edit->fileNew());
    // Created after the new tab, so it counts only what the empty path leads to. If the lookup
    // matched the new tab's own empty path, that tab would be announced as opened.
    QSignalSpy opened(edit, SIGNAL(fileOpened(int)));
    QVERIFY(!edit->fileOpen(QString()));
    QCOMPARE(opened.count(), 0);
    QVERIFY(edit->fileClose());
    // Too large to hold: refused rather than opened cut short.
    QFile huge(filePath(QStringLiteral("huge.txt")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // Growing the file with resize needs no data to be written. 1 << 30 bytes are exactly 1024
    // MiB, the smallest size that "less than 1024 MiB" shuts out.
    QVERIFY(huge.resize(qint64(1) << 30));
    huge.close();
    QVERIFY(!edit->fileOpen(huge.fileName()));
    QCOMPARE(reason(huge.fileName()), QStringLiteral("the editor holds files of less than 1024 MiB"));
    QCOMPARE(edit->count(), 0);
    QVERIFY(edit->isHidden());
    // Each report was taken out by the lambda, so nothing may be left; in particular, the empty
    // path was refused without a report.
    QCOMPARE(failed.count(), 0);
}

// A recovered tab knows its file as it was when the copy was taken back: a
// save asks about changes on disk only when the file changed after that, and
// a change from outside is noticed as in any tab.
void TestFileEdit::recoveredTabKnowsItsFileOnDisk()
{
    const QString path = writeFile(QStringLiteral("recovered.txt"), "on disk\n");
    RecoveryCopy copy;
    copy.path = path;
    copy.text = QStringLiteral("recovered\n");
    // The result is the index of the new tab, 0 here since no other tab is open.
    QCOMPARE(edit->fileRecover(copy), 0);
    {
        // With an empty list the answerer works as a guard: a question about changes on disk would
        // be closed with Escape, the save would fail, and unexpected would name the box.
        BoxAnswerer answerer({});
        QVERIFY(edit->fileSave());
        QCOMPARE(answerer.unexpected, QStringList());
    }
    QCOMPARE(readBytes(path), QByteArray("recovered\n"));

    // The save has cleared the modified state, so closing asks nothing and needs no answerer.
    QVERIFY(edit->fileClose());
    copy.text = QStringLiteral("again\n");
    QCOMPARE(edit->fileRecover(copy), 0);
    // Written after the recovery, so the state the tab remembers is "recovered" while the disk now
    // holds other bytes.
    writeFile(QStringLiteral("recovered.txt"), "changed outside\n");
    // The editor is never shown in this test. isVisibleTo() tells whether the bar would be seen if
    // the editor were.
    QTRY_VERIFY(edit->changedBar()->isVisibleTo(edit));
    BoxAnswerer answerer({QMessageBox::No});
    QVERIFY(!edit->fileSave());
    QCOMPARE(answerer.titles.size(), 1);
    QCOMPARE(readBytes(path), QByteArray("changed outside\n"));
}

// A recovery copy can hold a text that was cut at a NUL byte when its file
// was read: saving it over that file is refused and says why.
void TestFileEdit::fileCutAtNulIsNeverWrittenOver()
{
    // Four bytes, the NUL and four more make 9; without the length the array would stop at "head".
    const QByteArray bytes("head\0tail", 9);
    const QString path = writeFile(QStringLiteral("binary.dat"), bytes);
    RecoveryCopy copy;
    copy.path = path;
    copy.text = QStringLiteral("head!");
    // Names the file that the text was cut from, by its canonical path. A save to that file is
    // refused, while the one to copy.txt further down goes through.
    copy.cutSource = QFileInfo(path).canonicalFilePath();
    QCOMPARE(edit->fileRecover(copy), 0);
    {
        BoxAnswerer answerer({QMessageBox::Cancel});
        QVERIFY(!edit->fileSave());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Save failed")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("%1 could not be saved: its text was cut at a NUL byte when "
                                                            "it was read, and writing it would lose the rest of the file.")
                                                 .arg(path)});
        QCOMPARE(answerer.unexpected, QStringList());
    }
    QCOMPARE(readBytes(path), bytes);
    QVERIFY(edit->currentDocument()->isModified());

    // Elsewhere, the text the editor holds is saved as usual; the box offers it.
    edit->saveAnswers << filePath(QStringLiteral("copy.txt"));
    BoxAnswerer answerer({QMessageBox::Save});
    // The refusal comes up again. Save in that box leads to the file dialog, whose answer is
    // copy.txt, and the result is that of this second save.
    QVERIFY(edit->fileSave());
    QCOMPARE(readBytes(filePath(QStringLiteral("copy.txt"))), QByteArray("head!"));
    QVERIFY(!edit->currentDocument()->isModified());
    QCOMPARE(readBytes(path), bytes);
}

void TestFileEdit::saveWritesUtf8WithoutBomAndLineFeeds()
{
    const QString path = writeFile(QStringLiteral("out.txt"), "a\nb\n");
    QVERIFY(edit->fileOpen(path));
    // fileSave must go on with this same document, since its modified state is checked through the
    // pointer afterwards.
    QTextDocument* document = edit->currentDocument();
    // A no-break space is kept as it is.
    QTextCursor(document).insertText(QString::fromUtf8("\u00e4\u00a0\u20ac\n"));
    QVERIFY(document->isModified());
    QSignalSpy savedIndex(edit, SIGNAL(fileSaved(int)));
    QSignalSpy savedPath(edit, SIGNAL(fileSaved(QString)));

    QVERIFY(edit->fileSave());
    // The cursor starts at position 0, so the new line comes first: c3 a4 is "ä", c2 a0 the
    // no-break space and e2 82 ac "€". QTextDocument::toPlainText() turns a no-break space into an
    // ordinary one, so a save built on it would write 20 in its place.
    QCOMPARE(readBytes(path), QByteArray("\xc3\xa4\xc2\xa0\xe2\x82\xac\na\nb\n"));
    QVERIFY(!document->isModified());
    QCOMPARE(savedIndex.count(), 1);
    QCOMPARE(savedPath.at(0).at(0).toString(), path);

    // A new file is saved where the dialog says.
    QVERIFY(edit->fileNew());
    typeAtEnd(edit, QStringLiteral("x"));
    edit->saveAnswers << filePath(QStringLiteral("new.txt"));
    QVERIFY(edit->fileSave());
    QCOMPARE(readBytes(filePath(QStringLiteral("new.txt"))), QByteArray("x"));
    // A new file gets the modes the process's mask allows, not a private copy's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The mask can be read only by setting it, which is why it is set to 0 and put back at once.
    // Under a mask of 022, for example, the mode expected below is 0666 & ~022 = 0644.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(filePath(QStringLiteral("new.txt"))).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0666 & ~mask));
}

void TestFileEdit::reopeningKeepsModifiedState()
{
    const QString path = writeFile(QStringLiteral("keep.txt"), "on disk\n");
    // Puts the file at index 1, so that going back to its tab differs from merely going to the
    // first one.
    QVERIFY(edit->fileNew());
    QVERIFY(edit->fileOpen(path));
    typeAtEnd(edit, QStringLiteral("typed"));
    QCOMPARE(tabBar()->tabText(1), QStringLiteral("keep.txt*"));
    edit->fileNew();
    QCOMPARE(edit->currentIndex(), 2);

    QSignalSpy openedIndex(edit, SIGNAL(fileOpened(int)));
    // The path is open already, so its tab comes to the front and nothing is read from disk. The
    // signal is sent all the same, with the index of that tab, 1.
    QVERIFY(edit->fileOpen(path));
    QCOMPARE(edit->count(), 3);
    QCOMPARE(edit->currentIndex(), 1);
    QCOMPARE(openedIndex.count(), 1);
    QCOMPARE(openedIndex.at(0).at(0).toInt(), 1);
    QVERIFY(edit->currentDocument()->isModified());
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("on disk\ntyped"));
    QCOMPARE(tabBar()->tabText(1), QStringLiteral("keep.txt*"));
    QCOMPARE(readBytes(path), QByteArray("on disk\n"));

    // So closing it still asks.
    BoxAnswerer answerer({QMessageBox::No});
    // No drops the typed text, and the tab closes. Had reopening cleared the modified state, no
    // question would have come and titles would be empty.
    QVERIFY(edit->fileClose(1));
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("The keep.txt has been modified.")});
}

void TestFileEdit::differentSpellingOpensSecondTab()
{
    const QString path = writeFile(QStringLiteral("same.txt"), "x");
    QVERIFY(edit->fileOpen(path));
    // Names the same file by another route. Tabs are looked up by the path as it is spelled, so
    // this one opens a tab of its own.
    const QString other = appDir->path() + QStringLiteral("/files/../files/same.txt");
    QVERIFY(edit->fileOpen(other));
    QCOMPARE(edit->count(), 2);
    QCOMPARE(edit->indexOf(path), 0);
    QCOMPARE(edit->indexOf(other), 1);
    QVERIFY(edit->contains(other));
    // The lookup heeds upper and lower case.
    QVERIFY(!edit->contains(path.toUpper()));
}

void TestFileEdit::modifiedMarkFollowsEveryTab()
{
    const QString first = writeFile(QStringLiteral("one.txt"), "1");
    const QString second = writeFile(QStringLiteral("two.txt"), "2");
    QVERIFY(edit->fileOpen(first));
    QVERIFY(edit->fileOpen(second));
    // Goes to the file opened last, which is the tab in view.
    typeAtEnd(edit, QStringLiteral("x"));
    QCOMPARE(tabBar()->tabText(1), QStringLiteral("two.txt*"));

    // A document of another tab changing its state marks that tab.
    QTextCursor(edit->document(0)).insertText(QStringLiteral("y"));
    // The cursor works on the document directly, without the editor widget, so the mark in the tab
    // has to follow the document's own state.
    QVERIFY(edit->document(0)->isModified());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("one.txt*"));

    // Saving tab 1 while tab 0 is current writes it and clears its mark only.
    tabBar()->setCurrentIndex(0);
    QCOMPARE(edit->codeEdit()->document(), edit->document(0));
    QVERIFY(edit->fileSave(1));
    // The bytes come from the document of tab 1, although the editor shows that of tab 0.
    QCOMPARE(readBytes(second), QByteArray("2x"));
    QVERIFY(!edit->document(1)->isModified());
    QCOMPARE(tabBar()->tabText(1), QStringLiteral("two.txt"));
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("one.txt*"));

    // On the current tab the mark follows the document's state.
    QVERIFY(edit->fileSave());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("one.txt"));
    typeAtEnd(edit, QStringLiteral("z"));
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("one.txt*"));
    // Undo leads back to the state that was saved last, which a QTextDocument counts as
    // unmodified; the mark goes without a save.
    edit->currentDocument()->undo();
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("one.txt"));
}

void TestFileEdit::closingLeftOfCurrentKeepsDocument()
{
    for (const char* name : {"l0.txt", "l1.txt", "l2.txt"})
        QVERIFY(edit->fileOpen(writeFile(QLatin1String(name), "first line\nsecond line\n")));
    QTextDocument* current = edit->currentDocument();
    QTextCursor cursor(current->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    edit->codeEdit()->setTextCursor(cursor);

    QSignalSpy closed(edit, SIGNAL(fileClosed(int)));
    QVERIFY(edit->fileClose(0));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toInt(), 0);
    QCOMPARE(edit->count(), 2);
    // The current tab moves from index 2 to 1 when tab 0 goes. The index changes, but the document
    // and the cursor in it must not.
    QCOMPARE(edit->currentIndex(), 1);
    QCOMPARE(edit->currentDocument(), current);
    QCOMPARE(edit->codeEdit()->document(), current);
    QCOMPARE(edit->codeEdit()->textCursor().position(), cursor.position());
    QCOMPARE(edit->filePath(0), filePath(QStringLiteral("l1.txt")));
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("l1.txt"));
}

void TestFileEdit::closingOnlyTabShowsEmptyDocument()
{
    QVERIFY(edit->fileOpen(writeFile(QStringLiteral("only.txt"), "content")));
    edit->show();
    // QPointer turns null when the document is deleted, so the check after closing shows that it
    // is gone by the time fileClose returns.
    QPointer<QTextDocument> document = edit->currentDocument();
    QSignalSpy closedIndex(edit, SIGNAL(fileClosed(int)));
    QSignalSpy closedPath(edit, SIGNAL(fileClosed(QString)));
    QVERIFY(edit->fileClose());
    QVERIFY(document.isNull());
    QCOMPARE(edit->count(), 0);
    QCOMPARE(edit->currentIndex(), -1);
    QVERIFY(edit->isHidden());
    // The editor must be given another document before the old one is deleted; with no tab left it
    // holds an empty one.
    QVERIFY(edit->codeEdit()->document()->isEmpty());
    QCOMPARE(closedIndex.count(), 1);
    QCOMPARE(closedIndex.at(0).at(0).toInt(), 0);
    QCOMPARE(closedPath.at(0).at(0).toString(), filePath(QStringLiteral("only.txt")));
    // Without a tab there is nothing to close, which counts as a failure for one tab but as
    // success for all of them.
    QVERIFY(!edit->fileClose());
    QVERIFY(edit->fileCloseAll());
}

void TestFileEdit::draggingTabKeepsRecordsInOrder()
{
    const QStringList names = {QStringLiteral("d0.txt"), QStringLiteral("d1.txt"), QStringLiteral("d2.txt")};
    // Each file holds its own name. That lets the tab's text, its path, its tool tip and its
    // document all be checked against a single string after the move.
    for (const QString& name : names)
        QVERIFY(edit->fileOpen(writeFile(name, name.toLatin1())));
    edit->show();
    // The tab rectangles and mouse events below need a window that has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(edit));

    QTabBar* bar = tabBar();
    const QPoint from = bar->tabRect(0).center();
    // A third of a tab beyond the middle of the last one, so that the dragged tab passes its last
    // neighbour for certain.
    const QPoint to = bar->tabRect(2).center() + QPoint(bar->tabRect(2).width() / 3, 0);
    QSignalSpy moved(bar, SIGNAL(tabMoved(int, int)));
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
    // The pointer moves in twenty small steps, as a hand would. The bar exchanges the dragged tab
    // with each neighbour it passes, so it has to see places in between.
    for (int step = 1; step <= 20; ++step) {
        // QTest::mouseMove carries no pressed button for widgets.
        QMouseEvent move(QEvent::MouseMove, from + (to - from) * step / 20, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // Delivered before the call returns, which it must be, as the event lives on the stack.
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
    // A drag is announced as moves between neighbours.
    QCOMPARE(moved.count(), 2);
    QTRY_COMPARE(bar->tabText(2), QStringLiteral("d0.txt"));

    // The order is now d1, d2, d0. If the editor's records had not moved with the tabs, a title
    // would stand beside the path or document of another file.
    for (int i = 0; i < 3; ++i) {
        const QString name = bar->tabText(i);
        QCOMPARE(edit->filePath(i), filePath(name));
        QCOMPARE(bar->tabToolTip(i), filePath(name));
        QCOMPARE(edit->document(i)->toPlainText(), name);
        bar->setCurrentIndex(i);
        QCOMPARE(edit->codeEdit()->document(), edit->document(i));
    }
}

void TestFileEdit::closePrompt_data()
{
    // Tells a file opened from disk from a new one that has no path yet.
    QTest::addColumn<bool>("hasPath");
    QTest::addColumn<int>("answer");
    // The name the save dialog gives, within the test folder. Empty stands for a cancelled dialog,
    // or for a row in which no dialog is due.
    QTest::addColumn<QString>("saveAnswer");
    QTest::addColumn<bool>("closed");
    // What the saved file holds afterwards; compared only in the rows where the tab closes.
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<bool>("saveFails");

    // The file starts as "old" and "new" is typed behind it. No leaves "old" on disk, while Yes in
    // the next row leaves "oldnew".
    QTest::newRow("no discards") << true << int(QMessageBox::No) << QString() << true << QByteArray("old") << false;
    QTest::newRow("yes saves") << true << int(QMessageBox::Yes) << QString() << true << QByteArray("oldnew") << false;
    QTest::newRow("yes on a new file saves where asked")
        << false << int(QMessageBox::Yes) << QStringLiteral("asked.txt") << true << QByteArray("new") << false;
    QTest::newRow("yes with cancelled save keeps tab")
        << false << int(QMessageBox::Yes) << QString() << false << QByteArray() << false;
    QTest::newRow("yes with failed write keeps tab")
        << false << int(QMessageBox::Yes) << QStringLiteral("missing/dir/x.txt") << false << QByteArray() << true;
    QTest::newRow("cancel keeps tab") << true << int(QMessageBox::Cancel) << QString() << false << QByteArray() << false;
    QTest::newRow("escape keeps tab") << true << int(QMessageBox::NoButton) << QString() << false << QByteArray()
                                      << false;
    QTest::newRow("closing the box keeps tab")
        << true << int(QMessageBox::Close) << QString() << false << QByteArray() << false;
    QTest::newRow("escape keeps a new file") << false << int(QMessageBox::NoButton) << QString() << false
                                             << QByteArray() << false;
}

void TestFileEdit::closePrompt()
{
    QFETCH(bool, hasPath);
    QFETCH(int, answer);
    QFETCH(QString, saveAnswer);
    QFETCH(bool, closed);
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, saveFails);

    const QString path = writeFile(QStringLiteral("prompt.txt"), "old");
    if (hasPath)
        QVERIFY(edit->fileOpen(path));
    else
        QVERIFY(edit->fileNew());
    // An empty answer adds nothing to the list, and the dialog then counts as cancelled.
    if (!saveAnswer.isEmpty())
        edit->saveAnswers << filePath(saveAnswer);
    typeAtEnd(edit, QStringLiteral("new"));
    const QString title = hasPath ? QStringLiteral("prompt.txt") : QStringLiteral("New File");

    // A failed write says so, and its offer of Save As is declined.
    BoxAnswerer answerer(saveFails ? QList<QMessageBox::StandardButton>{QMessageBox::StandardButton(answer),
                                                                         QMessageBox::Cancel}
                                   : QList<QMessageBox::StandardButton>{QMessageBox::StandardButton(answer)});
    // fileClosed must come once for a tab that closes and not at all for one that is kept,
    // whatever fileClose returns.
    QSignalSpy closedSpy(edit, SIGNAL(fileClosed(int)));
    QCOMPARE(edit->fileClose(), closed);
    // The question comes first, and a failed write adds a second box to it.
    QStringList titles{QStringLiteral("The %1 has been modified.").arg(title)};
    if (saveFails)
        titles << QStringLiteral("Save failed");
    QCOMPARE(answerer.titles, titles);
    QCOMPARE(answerer.texts.first(), QStringLiteral("Do you want to save your changes in %1?").arg(title));
    // Changed: Return saves; with No the default, Return dropped the changes.
    QCOMPARE(answerer.defaultButtons.first(), QMessageBox::Yes);
    QCOMPARE(answerer.unexpected, QStringList());
    QCOMPARE(closedSpy.count(), closed ? 1 : 0);
    QCOMPARE(edit->count(), closed ? 0 : 1);
    if (closed) {
        // A file with a path is written where it is; a new one where the dialog said.
        QCOMPARE(readBytes(hasPath ? path : filePath(saveAnswer)), onDisk);
    } else {
        QVERIFY(edit->currentDocument()->isModified());
        QVERIFY(edit->currentDocument()->toPlainText().endsWith(QStringLiteral("new")));
        QCOMPARE(edit->codeEdit()->document(), edit->currentDocument());
        // Only Yes saves.
        QCOMPARE(edit->saveAsked, answer == QMessageBox::Yes ? 1 : 0);
    }
    // prompt.txt exists in every row, but a new file has nothing to do with it and a kept tab has
    // not been saved, so its old bytes must still be there.
    if (!hasPath || !closed)
        QCOMPARE(readBytes(path), QByteArray("old"));
}

void TestFileEdit::closeAllAsksLastFirstAndReportsKeptTabs()
{
    const QString first = writeFile(QStringLiteral("c0.txt"), "0");
    const QString last = writeFile(QStringLiteral("c2.txt"), "2");
    QVERIFY(edit->fileOpen(first));
    typeAtEnd(edit, QStringLiteral("a"));
    // The tab that will stay lies between two that close, so its record and document have to
    // survive the removal of neighbours on both sides.
    QVERIFY(edit->fileNew());
    typeAtEnd(edit, QStringLiteral("b"));
    QVERIFY(edit->fileOpen(last));
    typeAtEnd(edit, QStringLiteral("c"));

    // Last tab: No; the new file: Yes, but its save dialog is cancelled;
    // first tab: Yes.
    BoxAnswerer answerer({QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes});
    // Each question is asked with its tab in view.
    QStringList shown;
    answerer.onEachBox = [&] { shown << edit->tab(edit->currentIndex())->title; };
    // False because one tab stays. Yes for the new file is not enough when its save dialog is
    // cancelled: the tab is kept, but the closing goes on with the first tab.
    QVERIFY(!edit->fileCloseAll());
    QCOMPARE(answerer.titles, QStringList({QStringLiteral("The c2.txt has been modified."),
                                           QStringLiteral("The New File has been modified."),
                                           QStringLiteral("The c0.txt has been modified.")}));
    QCOMPARE(shown, QStringList({QStringLiteral("c2.txt"), QStringLiteral("New File"), QStringLiteral("c0.txt")}));
    QCOMPARE(edit->count(), 1);
    QCOMPARE(edit->document(0)->toPlainText(), QStringLiteral("b"));
    QCOMPARE(readBytes(first), QByteArray("0a"));
    QCOMPARE(readBytes(last), QByteArray("2"));

    // Clears the modified state by hand, so that the second closing has nothing to ask and
    // succeeds.
    edit->document(0)->setModified(false);
    QVERIFY(edit->fileCloseAll());
    QCOMPARE(edit->count(), 0);
}

void TestFileEdit::closeAllStopsWhenCancelled_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("cancel") << int(QMessageBox::Cancel);
    QTest::newRow("escape") << int(QMessageBox::NoButton);
}

void TestFileEdit::closeAllStopsWhenCancelled()
{
    QFETCH(int, answer);

    const QString first = writeFile(QStringLiteral("s0.txt"), "0");
    QVERIFY(edit->fileOpen(first));
    typeAtEnd(edit, QStringLiteral("a"));
    QVERIFY(edit->fileNew());
    typeAtEnd(edit, QStringLiteral("b"));
    QVERIFY(edit->fileOpen(writeFile(QStringLiteral("s2.txt"), "2")));
    typeAtEnd(edit, QStringLiteral("c"));

    // The last tab is to be dropped; the question about the new file is
    // cancelled, so the first tab is not asked about.
    BoxAnswerer answerer({QMessageBox::No, QMessageBox::StandardButton(answer)});
    // Counts closings while the questions are asked. The first answer alone, No for the last tab,
    // would allow that tab to go.
    QSignalSpy closed(edit, SIGNAL(fileClosed(int)));
    QVERIFY(!edit->fileCloseAll());
    QCOMPARE(answerer.titles, QStringList({QStringLiteral("The s2.txt has been modified."),
                                           QStringLiteral("The New File has been modified.")}));
    // Three tabs are modified, but only two answers were given. A question about the first tab
    // would have ended up here.
    QCOMPARE(answerer.unexpected, QStringList());
    // Changed: the cancel stops the whole close, and no tab has closed yet,
    // the one answered No included; before, tabs right of the cancelled one
    // were gone.
    QCOMPARE(closed.count(), 0);
    QCOMPARE(edit->count(), 3);
    QCOMPARE(edit->document(0)->toPlainText(), QStringLiteral("0a"));
    QCOMPARE(edit->document(1)->toPlainText(), QStringLiteral("b"));
    QCOMPARE(edit->document(2)->toPlainText(), QStringLiteral("2c"));
    QVERIFY(edit->document(0)->isModified());
    QVERIFY(edit->document(1)->isModified());
    QVERIFY(edit->document(2)->isModified());
    for (int i = 0; i < 3; ++i)
        edit->document(i)->setModified(false);
    // No save was begun either, so the new file did not ask for a name.
    QCOMPARE(edit->saveAsked, 0);
    QCOMPARE(readBytes(first), QByteArray("0"));
}

void TestFileEdit::failedSaveKeepsFileOnDisk_data()
{
    QTest::addColumn<QString>("obstacle");
    // The text the message must give. For system errors it comes from qt_error_string, so the
    // comparison holds in whatever language the system speaks.
    QTest::addColumn<QString>("reason");
    // Number of characters inserted before the save. Both sizes lie far above the limit of 4096
    // bytes set in the test.
    QTest::addColumn<int>("added");
    QTest::newRow("short write under a file-size limit")
        << QStringLiteral("limit") << qt_error_string(EFBIG) << 200000;
    // Large enough to be encoded and written by a thread of its own.
    QTest::newRow("large text under a file-size limit")
        << QStringLiteral("limit") << qt_error_string(EFBIG) << 3000000;
    QTest::newRow("path is a directory") << QStringLiteral("directory")
                                         << QStringLiteral("it is not a regular file") << 200000;
    // The target lies in a folder that does not exist. The save must fail with ENOENT and must not
    // create the folder.
    QTest::newRow("folder gone") << QStringLiteral("gone") << qt_error_string(ENOENT) << 200000;
    QTest::newRow("immutable file") << QStringLiteral("immutable") << qt_error_string(EPERM) << 200000;
}

void TestFileEdit::failedSaveKeepsFileOnDisk()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    QFETCH(int, added);

    // These 12 bytes are what must be on disk after every failure. The final save then has 12 +
    // 200000 = 200012 bytes in the rows with the smaller insertion.
    const QByteArray old("old content\n");
    const QString path = writeFile(QStringLiteral("big.txt"), old);
    QVERIFY(edit->fileOpen(path));
    QTextCursor(edit->currentDocument()).insertText(QString(added, QLatin1Char('x')));
    QSignalSpy saved(edit, SIGNAL(fileSaved(int)));

    // The path the message has to name; two of the obstacles aim the save at another place than
    // the tab's own file.
    QString target = path;
    {
        // A file that cannot be written is read-only to the user, who agrees
        // to try.
        const bool immutable = obstacle == QLatin1String("immutable");
        BoxAnswerer answerer(immutable ? QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::Cancel}
                                       : QList<QMessageBox::StandardButton>{QMessageBox::Cancel});
        if (obstacle == QLatin1String("limit")) {
            // The tests run as root, whom permissions do not stop; a file-size
            // limit does. Without SIGXFSZ ignored the write would kill the test.
            rlimit previous{};
            // The old limit and, below, the old signal handler are kept so that both can be put
            // back.
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = previous;
            // Lowers the soft limit only. The hard limit stays, which is what allows the soft one
            // to be raised again.
            limited.rlim_cur = 4096;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
            // Runs at the end of this branch and also when a check fails and returns early.
            // Without it, every later write of this process beyond 4096 bytes would fail, the
            // closing save of this test included.
            const auto restore = qScopeGuard([&] {
                setrlimit(RLIMIT_FSIZE, &previous);
                std::signal(SIGXFSZ, previousHandler);
            });
            QVERIFY(!edit->fileSave());
        } else if (obstacle == QLatin1String("directory")) {
            target = filePath(QStringLiteral("adir"));
            QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
            QVERIFY(!edit->fileSave(0, target));
            // The folder that stood in the way must still be there with its content; a save that
            // cleared its target first would have removed it.
            QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
        } else if (obstacle == QLatin1String("immutable")) {
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
                QSKIP("This file system or user cannot make a file immutable.");
            // Must run before the folder is emptied for the next test, as an immutable file cannot
            // be deleted, and before the second save below, which is meant to succeed.
            const auto unlock
                = qScopeGuard([&] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path}); });
            QVERIFY(!edit->fileSave());
        } else {
            target = filePath(QStringLiteral("gone/big.txt"));
            QVERIFY(!edit->fileSave(0, target));
            QVERIFY(!QFileInfo::exists(filePath(QStringLiteral("gone"))));
        }
        // The message names the file and the system's reason, and offers
        // Save As.
        QCOMPARE(answerer.unexpected, QStringList());
        QCOMPARE(answerer.titles.last(), QStringLiteral("Save failed"));
        // The immutable file first brings the question about a read-only file, which is answered
        // with Yes, and then the failure. The other obstacles bring the failure alone.
        QCOMPARE(answerer.titles.size(), immutable ? 2 : 1);
        QCOMPARE(answerer.texts.last(), QStringLiteral("%1 could not be saved: %2.").arg(target, reason));
    }
    QCOMPARE(readBytes(path), old);
    QVERIFY(edit->currentDocument()->isModified());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("big.txt*"));
    QCOMPARE(saved.count(), 0);
    // No temporary file is left beside it.
    QCOMPARE(QDir(filePath(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.txt")});

    // Without the obstacle the same save succeeds.
    QVERIFY(edit->fileSave());
    // With the obstacle gone the whole text is written, so no part of the failed attempt may
    // linger in the tab's state.
    QCOMPARE(readBytes(path).size(), old.size() + added);
    QVERIFY(!edit->currentDocument()->isModified());
}

void TestFileEdit::failedSaveOffersSaveAs()
{
    QVERIFY(edit->fileOpen(writeFile(QStringLiteral("offer.txt"), "text")));
    typeAtEnd(edit, QStringLiteral("!"));
    const QString elsewhere = filePath(QStringLiteral("elsewhere.txt"));
    edit->saveAnswers << elsewhere;
    BoxAnswerer answerer({QMessageBox::Save});
    // True although the first target cannot be written: the result is that of the Save As the box
    // leads to, and the tab takes over the new path.
    QVERIFY(edit->fileSave(0, filePath(QStringLiteral("gone/offer.txt"))));
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Save failed")});
    QCOMPARE(answerer.unexpected, QStringList());
    QCOMPARE(edit->saveAsked, 1);
    QCOMPARE(readBytes(elsewhere), QByteArray("text!"));
    QCOMPARE(edit->filePath(0), elsewhere);
    QVERIFY(!edit->currentDocument()->isModified());
}

void TestFileEdit::closingAllSaysWhichTabsCouldNotBeSaved()
{
    const QString folder = filePath(QStringLiteral("vanishing"));
    const QString first = writeFile(QStringLiteral("vanishing/one.txt"), "1");
    const QString second = writeFile(QStringLiteral("vanishing/two.txt"), "2");
    const QString kept = writeFile(QStringLiteral("kept.txt"), "k");
    QVERIFY(edit->fileOpen(first));
    typeAtEnd(edit, QStringLiteral("a"));
    QVERIFY(edit->fileOpen(kept));
    typeAtEnd(edit, QStringLiteral("b"));
    QVERIFY(edit->fileOpen(second));
    typeAtEnd(edit, QStringLiteral("c"));
    // Both files in the folder lose it while they are open, so writing them fails with ENOENT;
    // kept.txt lies outside it.
    QVERIFY(QDir(folder).removeRecursively());

    // Changed: every question comes first. two.txt, kept.txt and one.txt:
    // Yes; then two.txt fails, Save As declined; kept.txt is saved; one.txt
    // fails, declined; then the list of what stays.
    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Cancel,
                          QMessageBox::Cancel, QMessageBox::Ok});
    QVERIFY(!edit->fileCloseAll());
    QCOMPARE(answerer.unexpected, QStringList());
    QCOMPARE(answerer.titles.size(), 6);
    QCOMPARE(answerer.titles.last(), QStringLiteral("Files not saved"));
    const QString reason = qt_error_string(ENOENT);
    // The list follows the order of the tabs, one.txt before two.txt, although they were tried
    // from the last to the first. Both share a reason, so %2 stands twice. Giving all three values
    // to one arg() call keeps a percent sign in a path from being filled in.
    QCOMPARE(answerer.texts.last(), QStringLiteral("These files could not be saved and stay open:\n%1: %2\n%3: %2")
                                        .arg(first, reason, second));
    // kept.txt was saved and closed, so one.txt and two.txt are now tabs 0 and 1.
    QCOMPARE(edit->count(), 2);
    QCOMPARE(readBytes(kept), QByteArray("kb"));
    QVERIFY(edit->document(0)->isModified());
    QVERIFY(edit->document(1)->isModified());
    edit->document(0)->setModified(false);
    edit->document(1)->setModified(false);
}

void TestFileEdit::saveKeepsPermissionsAndLinks()
{
    const QString path = writeFile(QStringLiteral("perm.sh"), "#!/bin/sh\n");
    // Only root can give a file to another user, so the owner is checked only then. It is changed
    // before the mode, since chown on Linux can clear the setgid bit of an executable file.
    const bool root = ::geteuid() == 0;
    // As root, a save must not hand a user's file to root.
    if (root)
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 1234, 2345), 0);
    // Owner rwx, group r-x, setgid: the special bit is kept too.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 02750), 0);
    const QString link = filePath(QStringLiteral("link.sh"));
    QVERIFY(QFile::link(path, link));

    // Opened by the link, so the save is given the link's path. Replacing that path itself would
    // turn the link into a regular file and leave perm.sh as it was.
    QVERIFY(edit->fileOpen(link));
    typeAtEnd(edit, QStringLiteral("exit 0"));
    QVERIFY(edit->fileSave());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(path), QByteArray("#!/bin/sh\nexit 0"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits, which 0777 would hide.
    QCOMPARE(info.st_mode & 07777, mode_t(02750));
    if (root) {
        QCOMPARE(info.st_uid, uid_t(1234));
        QCOMPARE(info.st_gid, gid_t(2345));
    }
}

void TestFileEdit::readOnlyFileAsksBeforeOverwrite()
{
    const QString path = writeFile(QStringLiteral("locked.txt"), "locked\n");
    // No one has write permission now. Root could write all the same, but the question is expected
    // from the file's mode, whoever runs the test.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    QVERIFY(edit->fileOpen(path));
    typeAtEnd(edit, QStringLiteral("mine"));
    {
        BoxAnswerer answerer({QMessageBox::No});
        QVERIFY(!edit->fileSave());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Read-only file")});
        QCOMPARE(answerer.texts.first(), QStringLiteral("%1 is read-only. Overwrite it anyway?").arg(path));
        QCOMPARE(answerer.defaultButtons, QList<QMessageBox::StandardButton>{QMessageBox::No});
    }
    QCOMPARE(readBytes(path), QByteArray("locked\n"));
    QVERIFY(edit->currentDocument()->isModified());
    {
        BoxAnswerer answerer({QMessageBox::Yes});
        // One Yes is enough: the read-only question is the only box on the way to the write.
        QVERIFY(edit->fileSave());
        QCOMPARE(answerer.titles.size(), 1);
    }
    QCOMPARE(readBytes(path), QByteArray("locked\nmine"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The write must leave the mode as it was, without adding a write bit to the file.
    QCOMPARE(info.st_mode & 07777, mode_t(0444));
}

void TestFileEdit::saveWritesInPlaceWhereRenameCannot_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("fails");
    // Renaming a new file over this name would part it from its second name, which would keep the
    // old bytes.
    QTest::newRow("second hard link") << QStringLiteral("link") << false;
    // In an immutable folder no file can be created or renamed, but a file already there can still
    // be written.
    QTest::newRow("folder takes no new file") << QStringLiteral("immutable") << false;
    QTest::newRow("second hard link, size limit") << QStringLiteral("link") << true;
}

void TestFileEdit::saveWritesInPlaceWhereRenameCannot()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, fails);

    const QByteArray old("a line that was there before\n");
    // A folder of its own lets the last checks list everything beside the file; the second link
    // lies outside it.
    const QString folder = filePath(QStringLiteral("inplace"));
    const QString path = writeFile(QStringLiteral("inplace/file.txt"), old);
    const QString other = filePath(QStringLiteral("other.txt"));
    // Set up before the folder is made immutable, so that it runs on every way out. Otherwise the
    // folder could not be removed before the next test.
    const auto unlock = qScopeGuard([&] {
        if (obstacle == QLatin1String("immutable"))
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    });
    if (obstacle == QLatin1String("link")) {
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    } else if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0) {
        QSKIP("This file system or user cannot make a folder immutable.");
    }
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    // Backups that were in the temporary folder before the test are listed first, so the last
    // check looks only at what this save left behind.
    const QStringList tempBefore = QDir(QDir::tempPath()).entryList({QStringLiteral("file.txt.backup.*")});

    QVERIFY(edit->fileOpen(path));
    QTextCursor cursor(edit->currentDocument());
    cursor.movePosition(QTextCursor::End);
    // 10000 characters on top of the 29 old bytes exceed the limit of 4096, while the old bytes
    // alone fit below it and can still be put back.
    cursor.insertText(QString(fails ? 10000 : 10, QLatin1Char('n')));
    const QByteArray expected = old + QByteArray(fails ? 10000 : 10, 'n');
    if (fails) {
        rlimit previous{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // Puts the limit and the handler back when this branch ends, as in
        // failedSaveKeepsFileOnDisk.
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        });
        BoxAnswerer answerer({QMessageBox::Cancel});
        QVERIFY(!edit->fileSave());
        QCOMPARE(answerer.texts,
                 QStringList{QStringLiteral("%1 could not be saved: %2.").arg(path, qt_error_string(EFBIG))});
    } else {
        QVERIFY(edit->fileSave());
    }
    // The same file, with the new bytes or the old ones, never a mix.
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // An unchanged inode number shows that the file was written in place; a rename would have
    // brought in a new one.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(readBytes(path), fails ? old : expected);
    if (obstacle == QLatin1String("link"))
        QCOMPARE(readBytes(other), fails ? old : expected);
    // The copy of the old bytes is gone once the new ones are on disk.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.txt")});
    QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("file.txt.backup.*")}), tempBefore);
}

void TestFileEdit::saveAsRefusesNonRegularTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << QStringLiteral("pipe");
    QTest::newRow("link to a pipe") << QStringLiteral("link");
    QTest::newRow("device node") << QStringLiteral("device");
}

void TestFileEdit::saveAsRefusesNonRegularTargets()
{
    QFETCH(QString, kind);

    // The tab's own file is an ordinary one. Only the answer in the Save As dialog names something
    // else.
    const QString path = writeFile(QStringLiteral("regular.txt"), "text");
    const QString special = filePath(QStringLiteral("special"));
    const QByteArray specialName = QFile::encodeName(special);
    if (kind == QLatin1String("device")) {
        // A node of the null device, made here so that nothing real is at stake.
        if (::mknod(specialName.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("This user cannot make device nodes.");
    } else {
        // Opening a pipe to write waits until somebody reads from it, so a save that tried would
        // hang here. The type has to be checked before the target is opened.
        QCOMPARE(::mkfifo(specialName.constData(), 0600), 0);
    }
    QString answer = special;
    if (kind == QLatin1String("link")) {
        // The link is what the dialog answers, and the message must name it as given, not the pipe
        // behind it.
        answer = filePath(QStringLiteral("to-pipe"));
        QVERIFY(QFile::link(special, answer));
    }

    QVERIFY(edit->fileOpen(path));
    typeAtEnd(edit, QStringLiteral("!"));
    edit->saveAnswers << answer;
    BoxAnswerer answerer({QMessageBox::Cancel});
    QVERIFY(!edit->fileSaveAs());
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("%1 could not be saved: it is not a regular file.").arg(answer)});
    struct stat info {};
    // lstat looks at the node itself. Had a save put a regular file in its place by renaming, the
    // type would differ now.
    QCOMPARE(::lstat(specialName.constData(), &info), 0);
    QVERIFY(kind == QLatin1String("device") ? S_ISCHR(info.st_mode) : S_ISFIFO(info.st_mode));
    // The tab keeps its own file.
    QCOMPARE(edit->filePath(0), path);
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("regular.txt*"));
    QCOMPARE(readBytes(path), QByteArray("text"));
}

void TestFileEdit::saveAsRenamesTab()
{
    QVERIFY(edit->fileOpen(writeFile(QStringLiteral("before.txt"), "text")));
    typeAtEnd(edit, QStringLiteral("!"));
    edit->saveAnswers << filePath(QStringLiteral("after.txt"));
    QVERIFY(edit->fileSaveAs());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("after.txt"));
    QCOMPARE(tabBar()->tabToolTip(0), filePath(QStringLiteral("after.txt")));
    QCOMPARE(edit->filePath(0), filePath(QStringLiteral("after.txt")));
    QCOMPARE(readBytes(filePath(QStringLiteral("after.txt"))), QByteArray("text!"));
    // Save As leaves the earlier file alone: "!" went to after.txt only.
    QCOMPARE(readBytes(filePath(QStringLiteral("before.txt"))), QByteArray("text"));

    // A failed write keeps the new name; the tab still shows the changes,
    // and the window is told of the new name.
    typeAtEnd(edit, QStringLiteral("?"));
    edit->saveAnswers << filePath(QStringLiteral("no/such/dir.txt"));
    // Starts after the first Save As, so it counts the failing one and, later, the cancelled one.
    QSignalSpy renamed(edit, SIGNAL(fileRenamed(int)));
    {
        BoxAnswerer answerer({QMessageBox::Cancel});
        // While the failure is told, the tab still shows the changes unsaved.
        QString shownTab;
        answerer.onEachBox = [&] { shownTab = tabBar()->tabText(0); };
        QVERIFY(!edit->fileSaveAs());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Save failed")});
        QCOMPARE(shownTab, QStringLiteral("dir.txt*"));
    }
    // A target that fails for want of a folder still becomes the tab's path, unlike one that is
    // not a regular file, where saveAsRefusesNonRegularTargets expects the old path to stay.
    QCOMPARE(edit->filePath(0), filePath(QStringLiteral("no/such/dir.txt")));
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("dir.txt*"));
    QVERIFY(edit->currentDocument()->isModified());
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).toInt(), 0);

    // A cancelled dialog changes nothing.
    QVERIFY(!edit->fileSaveAs());
    QCOMPARE(edit->filePath(0), filePath(QStringLiteral("no/such/dir.txt")));
    QCOMPARE(renamed.count(), 1);
    // With a single tab, index 3 is out of range and refused.
    QVERIFY(!edit->fileSaveAs(3));
}

void TestFileEdit::switchingTabsRestoresCursorAndScroll()
{
    // 300 lines, each with a line end, give 301 blocks; the last, number 300, is empty and is
    // where the End key leads in the second file.
    QByteArray text;
    for (int i = 1; i <= 300; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    QVERIFY(edit->fileOpen(writeFile(QStringLiteral("long1.txt"), text)));
    QVERIFY(edit->fileOpen(writeFile(QStringLiteral("long2.txt"), text)));
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit));
    CodeEdit* editor = edit->codeEdit();

    tabBar()->setCurrentIndex(0);
    QTextCursor cursor(edit->document(0)->findBlockByNumber(40));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    // Set after the cursor, because setting a cursor can scroll the view to it.
    editor->verticalScrollBar()->setValue(25);

    QTest::mouseClick(tabBar(), Qt::LeftButton, Qt::NoModifier, tabBar()->tabRect(1).center());
    QCOMPARE(edit->currentIndex(), 1);
    QCOMPARE(editor->document(), edit->document(1));
    // The second file has not been touched yet, so its cursor is at the start and not where the
    // first file's was.
    QCOMPARE(editor->textCursor().position(), 0);
    editor->moveCursor(QTextCursor::End);

    QTest::mouseClick(tabBar(), Qt::LeftButton, Qt::NoModifier, tabBar()->tabRect(0).center());
    QCOMPARE(editor->document(), edit->document(0));
    QCOMPARE(editor->textCursor().blockNumber(), 40);
    // Changed: the column comes back as well, so typing goes on where it was.
    QCOMPARE(editor->textCursor().positionInBlock(), edit->document(0)->findBlockByNumber(40).length() - 1);
    QCOMPARE(editor->verticalScrollBar()->value(), 25);

    QTest::mouseClick(tabBar(), Qt::LeftButton, Qt::NoModifier, tabBar()->tabRect(1).center());
    QCOMPARE(editor->textCursor().blockNumber(), 300);
}

void TestFileEdit::keysSwitchTabs_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // 1 for keys that go to the next tab, -1 for those that go to the one before.
    QTest::addColumn<int>("step");
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+Page Down") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 1;
    // Qt reports Tab pressed together with Shift as Key_Backtab, so that is the key to send.
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
    QTest::newRow("Ctrl+Page Up") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << -1;
}

void TestFileEdit::keysSwitchTabs()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, step);
    for (const QString& name : {QStringLiteral("k0.txt"), QStringLiteral("k1.txt"), QStringLiteral("k2.txt")})
        QVERIFY(edit->fileOpen(writeFile(name, "\ttext\n")));
    edit->show();
    // Keyboard focus, which is checked below, exists only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(edit));
    CodeEdit* editor = edit->codeEdit();
    editor->setFocus();
    // Starting from the middle tab, three steps pass both ends of the row whichever way the keys
    // go.
    tabBar()->setCurrentIndex(1);

    // Round the tabs, from the last to the first and back, with the text
    // left as it was and the keyboard still in the editor.
    QList<int> visited;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        visited << edit->currentIndex();
    }
    // From tab 1 the steps forward give 2, 0, 1 and the steps back 0, 2, 1. Either way the round
    // ends at tab 1, which the last check of the test relies on.
    QCOMPARE(visited, step > 0 ? QList<int>({2, 0, 1}) : QList<int>({0, 2, 1}));
    QCOMPARE(editor->document(), edit->currentDocument());
    // A key that reached the text as an ordinary Tab would have added or removed white space
    // there.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(edit->document(i)->toPlainText(), QStringLiteral("\ttext\n"));
    QCOMPARE(QApplication::focusWidget(), editor);

    // From a tool window over the editor, such as Find, the keys leave the
    // tab that window works on alone.
    QLineEdit field;
    // Qt::Tool makes the field a window of its own that still belongs to the editor. As a local it
    // is destroyed before cleanup deletes the editor, which then no longer lists it as a child.
    field.setParent(edit, Qt::Tool);
    field.show();
    field.activateWindow();
    field.setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &field);
    QTest::keyClick(&field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(edit->currentIndex(), 1);
}

void TestFileEdit::operationsAreLogged()
{
    // The log is named after the day, such as 20240131.log for the last day of January 2024, and
    // lies below the working folder.
    const QString log = QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral(".log");
    // Earlier tests log as well; their lines would otherwise come before the ones expected here.
    QFile::remove(log);
    const QString path = writeFile(QStringLiteral("logged.txt"), "x");
    QVERIFY(edit->fileNew());
    QVERIFY(edit->fileOpen(path));
    // A refused opening leaves no line, so the list below goes from the opening straight to the
    // save.
    QVERIFY(!edit->fileOpen(filePath(QStringLiteral("missing.txt"))));
    QVERIFY(edit->fileSave());
    QVERIFY(edit->fileClose());
    // Closes the new file that is left, which accounts for the second "File closed".
    QVERIFY(edit->fileCloseAll());

    QStringList messages;
    for (const QByteArray& line : readBytes(log).split('\n')) {
        // The text ends in a line feed, so splitting leaves an empty piece to skip. Of each line,
        // everything up to the first "]" is cut off; a line without one would be kept whole, as
        // indexOf then gives -1.
        if (!line.isEmpty())
            messages << QString::fromUtf8(line.mid(line.indexOf(']') + 1));
    }
    QCOMPARE(messages, QStringList({QStringLiteral("New file created."), QStringLiteral("File opened."),
                                    QStringLiteral("File saved."), QStringLiteral("File closed"),
                                    QStringLiteral("File closed")}));
}


namespace {
// Writes each 16-bit unit as two bytes, without a byte order mark, which the callers put in front.
// U+20AC becomes ac 20 in little-endian order and 20 ac in big-endian order.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xff);
        bytes += littleEndian ? QByteArray(1, low) + high : QByteArray(1, high) + low;
    }
    return bytes;
}

QByteArray binaryLooking()
{
    // Every byte but NUL, in a scrambled order, after a first line.
    QByteArray bytes("\x01\x7f\x80\xff\n");
    // 37 and 255 share no divisor, so for i from 1 to 255 the remainder takes each value from 0 to
    // 254 once, and adding 1 gives every byte from 01 to ff. i = 1 gives 38 and i = 255 gives 1.
    for (int i = 1; i < 256; ++i)
        bytes += char((i * 37) % 255 + 1);
    return bytes;
}

// Which of these encodings is found is left open. "é" is e9 in all three, so the bytes the tests
// expect are the same for each.
bool isSingleByte(const QByteArray& encoding)
{
    return encoding == "ISO-8859-1" || encoding == "windows-1252" || encoding == "ISO-8859-15";
}
} // namespace

namespace {
// Returns UTF-8 text of several hundred kilobytes, far more than the editor
// takes in at once, mostly in CRLF lines, with lines ending in LF, in CR and
// in a paragraph separator, and characters of two and three bytes; seed
// varies the lines.
QByteArray largeMixedText(int seed)
{
    // Index 0 is the usual end; the last three entries are the rare ones the loop picks by turns.
    const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\xe2\x80\xa9"};
    QByteArray text;
    // The size is checked before each line, so the result passes 600 KiB by less than one line.
    for (int i = 0; text.size() < 600 * 1024; ++i) {
        text += "line " + QByteArray::number(i + seed) + " gr\xc3\xbc\xc3\x9f \xe2\x82\xac ";
        // Pads the line with 0 to 89 characters, so that line ends and characters of several bytes
        // fall at ever different distances from the start.
        text += QByteArray((i * 7 + seed) % 90, 'x');
        text += ends[i % 11 == 0 ? 3 + (i / 11) % 3 : 0];
    }
    return text;
}
} // namespace

void TestFileEdit::unchangedFilesSaveIdenticalBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding"); // "single-byte" for any of the Latin ones
    // Length of the byte order mark. Text typed at the start has to go behind it.
    QTest::addColumn<int>("markSize");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<QByteArray>("typed"); // what typing "é" and Return at the start writes

    QTest::newRow("UTF-8, LF") << QByteArray("gr\xc3\xbc\xc3\x9f\nline\n") << QByteArray("UTF-8") << 0
                               << QStringLiteral("\n") << QByteArray("\xc3\xa9\n");
    // e9 would begin a sequence of three bytes in UTF-8, but a space follows, so the file cannot
    // be UTF-8.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9 cr\xe8me br\xfbl\xe9" "e\nna\xefve \xe0 la fa\xe7on\n")
                             << QByteArray("single-byte") << 0 << QStringLiteral("\n") << QByteArray("\xe9\n");
    // c3 needs a byte from 80 to bf after it, and 28 is none.
    QTest::newRow("invalid UTF-8") << QByteArray("ok \xc3\x28 \xa0\xa1\nend\n") << QByteArray("single-byte") << 0
                                   << QStringLiteral("\n") << QByteArray("\xe9\n");
    // The mark is not part of the text; it is written back in front of what is typed.
    QTest::newRow("UTF-8 with mark") << QByteArray("\xef\xbb\xbfh\xc3\xa9\n") << QByteArray("UTF-8") << 3
                                     << QStringLiteral("\n") << QByteArray("\xc3\xa9\n");
    QTest::newRow("UTF-16 LE with mark, CRLF")
        << QByteArray("\xff\xfe") + utf16(QString::fromUtf8("h\u00e9llo\r\nw\u00f6rld \u20ac\r\n"), true)
        << QByteArray("UTF-16LE") << 2 << QStringLiteral("\r\n") << utf16(QStringLiteral("\u00e9\r\n"), true);
    QTest::newRow("UTF-16 BE with mark")
        << QByteArray("\xfe\xff") + utf16(QString::fromUtf8("a\u20acb\nc\n"), false) << QByteArray("UTF-16BE") << 2
        << QStringLiteral("\n") << utf16(QStringLiteral("\u00e9\n"), false);
    QTest::newRow("CRLF") << QByteArray("one\r\ntwo\r\n") << QByteArray("UTF-8") << 0 << QStringLiteral("\r\n")
                          << QByteArray("\xc3\xa9\r\n");
    QTest::newRow("CR") << QByteArray("one\rtwo\r") << QByteArray("UTF-8") << 0 << QStringLiteral("\r")
                        << QByteArray("\xc3\xa9\r");
    // Mostly CRLF; the first line keeps its own CR, and so does a line split
    // from it.
    QTest::newRow("mixed") << QByteArray("one\rtwo\r\nthree\r\nfour\r\nfive\nsix") << QByteArray("UTF-8") << 0
                           << QStringLiteral("\r\n") << QByteArray("\xc3\xa9\r");
    // A text document breaks lines there too; they come back as they were.
    QTest::newRow("paragraph separator") << QByteArray("a\xe2\x80\xa9" "b\nc\xef\xb7\x90\n") << QByteArray("UTF-8")
                                         << 0 << QStringLiteral("\n") << QByteArray("\xc3\xa9\xe2\x80\xa9");
    // The last line must not be given an end that the file did not have.
    QTest::newRow("no final line end") << QByteArray("first\nlast") << QByteArray("UTF-8") << 0
                                       << QStringLiteral("\n") << QByteArray("\xc3\xa9\n");
    // Holds many bytes that are invalid as UTF-8, so each byte has to become one character and
    // come back as the same byte.
    QTest::newRow("binary-looking, no NUL") << binaryLooking() << QByteArray("single-byte") << 0
                                            << QStringLiteral("\n") << QByteArray("\xe9\n");
    // 6 bytes, the NUL, 9 bytes and a line end, then "line2" with its own make 23.
    QTest::newRow("NUL bytes") << QByteArray("before\0after NUL\nline2\n", 23) << QByteArray("UTF-8") << 0
                               << QStringLiteral("\n") << QByteArray("\xc3\xa9\n");
    QTest::newRow("binary-looking with NUL") << QByteArray("\0", 1) + binaryLooking() << QByteArray("single-byte") << 0
                                             << QStringLiteral("\n") << QByteArray("\xe9\n");
    // The NUL here is a character of two zero bytes. The zero bytes in the high halves of the
    // other letters belong to the encoding and are no NUL characters.
    QTest::newRow("UTF-16 LE with a NUL character")
        << QByteArray("\xff\xfe") + utf16(QString::fromLatin1("a\0b\n", 4), true) << QByteArray("UTF-16LE") << 2
        << QStringLiteral("\n") << utf16(QStringLiteral("\u00e9\n"), true);
    // Nothing can be learned from an empty file, so it counts as UTF-8 without a mark and with
    // line feeds.
    QTest::newRow("empty") << QByteArray() << QByteArray("UTF-8") << 0 << QStringLiteral("\n")
                           << QByteArray("\xc3\xa9\n");
    // Mostly CRLF; the first line ends in LF.
    QTest::newRow("large, mixed") << largeMixedText(0) << QByteArray("UTF-8") << 0 << QStringLiteral("\r\n")
                                  << QByteArray("\xc3\xa9\n");
}

void TestFileEdit::unchangedFilesSaveIdenticalBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(int, markSize);
    QFETCH(QString, lineEnd);
    QFETCH(QByteArray, typed);

    const QString path = writeFile(QStringLiteral("round.txt"), bytes);
    // Each opening of a file whose text holds NUL characters tells of them.
    const bool holdsNul = TextFileCodec::decode(bytes).text.contains(QChar(0));
    // The file is opened twice, here and by the second editor at the end, so there are two boxes
    // to answer.
    BoxAnswerer answerer(holdsNul ? QList<QMessageBox::StandardButton>{QMessageBox::Ok, QMessageBox::Ok}
                                  : QList<QMessageBox::StandardButton>{});
    QVERIFY(edit->fileOpen(path));
    const FileTab* tab = edit->tab(0);
    QVERIFY(encoding == "single-byte" ? isSingleByte(tab->file->encoding()) : tab->file->encoding() == encoding);
    QCOMPARE(tab->file->byteOrderMark(), markSize > 0);
    // The line end of the tab is the most frequent one in the file; single lines can still keep
    // another, as the mixed rows show.
    QCOMPARE(tab->file->lineEnd(), lineEnd);
    QVERIFY(!edit->currentDocument()->isModified());

    // Nothing was edited, so decoding and encoding alone must give back each byte.
    QVERIFY(edit->fileSave());
    QCOMPARE(readBytes(path), bytes);

    // An edit is written in the same encoding, mark and line ends.
    edit->codeEdit()->moveCursor(QTextCursor::Start);
    // The event carries the character itself along with the key, since the text of a key event is
    // what an editor inserts.
    QTest::sendKeyEvent(QTest::Click, edit->codeEdit(), Qt::Key_Eacute, QStringLiteral("\u00e9"), Qt::NoModifier);
    QTest::keyClick(edit->codeEdit(), Qt::Key_Return);
    QVERIFY(edit->fileSave());
    // The mark, the typed bytes, then the rest of the old file. For "UTF-8 with mark" that is ef
    // bb bf, c3 a9 0a and then 68 c3 a9 0a.
    const QByteArray edited = bytes.left(markSize) + typed + bytes.mid(markSize);
    QCOMPARE(readBytes(path), edited);

    // Read again, it is the same kind of file.
    FileEdit again;
    // A second editor has to read the file from disk; opening the path in the first would merely
    // bring its tab forward.
    QVERIFY(again.fileOpen(path));
    QCOMPARE(again.tab(0)->file->encoding(), tab->file->encoding());
    QCOMPARE(again.tab(0)->file->byteOrderMark(), tab->file->byteOrderMark());
    QCOMPARE(again.tab(0)->file->lineEnd(), lineEnd);
    // The raw text keeps no-break spaces and paragraph separators, which toPlainText() would
    // change.
    QCOMPARE(again.document(0)->toRawText(), edit->currentDocument()->toRawText());
    QTRY_COMPARE(answerer.titles.size(), holdsNul ? 2 : 0);
    QCOMPARE(answerer.unexpected, QStringList());
}

void TestFileEdit::textWithoutFormInItsEncodingAsksForUtf8()
{
    // The last literal is split so that the "e" after e9 is not read as a third hex digit.
    const QByteArray latin("caf\xe9 cr\xe8me br\xfbl\xe9" "e\n");
    const QString path = writeFile(QStringLiteral("euro.txt"), latin);
    QVERIFY(edit->fileOpen(path));
    QVERIFY(isSingleByte(edit->tab(0)->file->encoding()));
    QTextCursor cursor(edit->currentDocument());
    cursor.movePosition(QTextCursor::End);
    // The question below comes up because the encoding that was found has no form for "€".
    cursor.insertText(QString::fromUtf8("5 \u20ac\n"));
    QSignalSpy formatChanged(edit, SIGNAL(fileFormatChanged(int)));
    {
        BoxAnswerer answerer({QMessageBox::No});
        QVERIFY(!edit->fileSave());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Encoding")});
        // Only the start of the message is compared, since which single-byte encoding was found is
        // left open.
        QVERIFY(answerer.texts.first().startsWith(path + QStringLiteral(" holds characters that ")));
        QCOMPARE(answerer.defaultButtons.first(), QMessageBox::No);
    }
    // Never a "?" in place of the character.
    QCOMPARE(readBytes(path), latin);
    QVERIFY(edit->currentDocument()->isModified());
    // Declining leaves the encoding as it was, so the window has nothing to be told.
    QCOMPARE(formatChanged.count(), 0);
    {
        BoxAnswerer answerer({QMessageBox::Yes});
        QVERIFY(edit->fileSave());
        QCOMPARE(answerer.titles.size(), 1);
    }
    // The whole file changes its encoding, not just the new line: e9 becomes c3 a9, e8 becomes c3
    // a8 and fb becomes c3 bb.
    QCOMPARE(readBytes(path), QByteArray("caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e\n5 \xe2\x82\xac\n"));
    QCOMPARE(edit->tab(0)->file->encoding(), QByteArray("UTF-8"));
    QCOMPARE(formatChanged.count(), 1);
    QCOMPARE(formatChanged.at(0).at(0).toInt(), 0);
}

void TestFileEdit::formatMenusChangeWhatIsWritten()
{
    QMenu reopen;
    QMenu encoding;
    QMenu lineEnd;
    // The editor fills the three menus; the test then works their entries without ever showing
    // them.
    edit->setUpFormatMenus(&reopen, &encoding, &lineEnd);
    // Finds an entry by its exact text. Null means there is none, hence the checks before the
    // first use of the line end and encoding menus.
    auto action = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };

    const QString path = writeFile(QStringLiteral("format.txt"), "h\xc3\xa9\nb\n");
    QVERIFY(edit->fileOpen(path));
    QSignalSpy formatChanged(edit, SIGNAL(fileFormatChanged(int)));
    QVERIFY(action(&lineEnd, QStringLiteral("CRLF (Windows)")));
    action(&lineEnd, QStringLiteral("CRLF (Windows)"))->trigger();
    // The text is the same, but the bytes to be written are not, so the tab has to count as
    // modified.
    QVERIFY(edit->currentDocument()->isModified());
    QVERIFY(edit->fileSave());
    QCOMPARE(readBytes(path), QByteArray("h\xc3\xa9\r\nb\r\n"));

    QVERIFY(action(&encoding, QStringLiteral("UTF-16BE")));
    action(&encoding, QStringLiteral("UTF-16BE"))->trigger();
    QVERIFY(edit->fileSave());
    // Choosing UTF-16BE also puts a byte order mark at the front, fe ff, and the CRLF chosen
    // before is kept.
    QCOMPARE(readBytes(path), QByteArray("\xfe\xff") + utf16(QString::fromUtf8("h\u00e9\r\nb\r\n"), false));
    action(&encoding, QStringLiteral("UTF-8 with BOM"))->trigger();
    QVERIFY(edit->fileSave());
    QCOMPARE(readBytes(path), QByteArray("\xef\xbb\xbfh\xc3\xa9\r\nb\r\n"));
    // One signal for each choice: CRLF, UTF-16BE and UTF-8 with BOM.
    QCOMPARE(formatChanged.count(), 3);
    // The check marks are compared after aboutToShow, which a menu sends as it opens. Sending it
    // by hand spares opening a popup.
    QMetaObject::invokeMethod(&encoding, "aboutToShow");
    QVERIFY(action(&encoding, QStringLiteral("UTF-8 with BOM"))->isChecked());
    QVERIFY(!action(&encoding, QStringLiteral("UTF-8"))->isChecked());

    // Reopened as Latin-1, the same bytes show other characters, and are
    // written back unchanged.
    action(&reopen, QStringLiteral("ISO-8859-1"))->trigger();
    // Each byte is now one character: the mark ef bb bf shows as three and c3 a9 as two. The CRLF
    // ends are still recognised as line ends.
    QCOMPARE(edit->currentDocument()->toPlainText(), QString::fromUtf8("\u00ef\u00bb\u00bfh\u00c3\u00a9\nb\n"));
    QCOMPARE(edit->tab(0)->file->encoding(), QByteArray("ISO-8859-1"));
    QVERIFY(!edit->currentDocument()->isModified());
    QVERIFY(edit->fileSave());
    QCOMPARE(readBytes(path), QByteArray("\xef\xbb\xbfh\xc3\xa9\r\nb\r\n"));

    // An encoding that cannot read every byte back is refused.
    writeFile(QStringLiteral("format.txt"), "caf\xe9\n");
    // Reads the new bytes at once, without waiting for the change to be noticed. The tab is
    // unmodified, so nothing is lost.
    QVERIFY(edit->fileReload(0));
    // In "caf\xe9\n" a line feed follows e9, which is invalid as UTF-8. Decoding it that way could
    // not give the byte back, so the tab keeps the text it has.
    BoxAnswerer answerer({QMessageBox::Ok});
    action(&reopen, QStringLiteral("UTF-8"))->trigger();
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("%1 cannot be read as UTF-8 without changing its bytes.").arg(path)});
    QCOMPARE(edit->currentDocument()->toPlainText(), QString::fromUtf8("caf\u00e9\n"));
}

void TestFileEdit::changeOnDiskReloadsUnmodifiedTab_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("written in place") << QStringLiteral("in place");
    QTest::newRow("replaced by a rename") << QStringLiteral("rename");
    QTest::newRow("same size at once") << QStringLiteral("same size");
}

void TestFileEdit::changeOnDiskReloadsUnmodifiedTab()
{
    QFETCH(QString, how);

    QByteArray text;
    for (int i = 1; i <= 300; ++i)
        text += "line " + QByteArray::number(i).rightJustified(3, '0') + "\n";
    const QString path = writeFile(QStringLiteral("watched.txt"), text);
    QVERIFY(edit->fileOpen(path));
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit));
    CodeEdit* editor = edit->codeEdit();
    // Places the cursor and the view in the middle of the file, where a reload that started from
    // the top would be noticed.
    editor->setTextCursor(QTextCursor(edit->currentDocument()->findBlockByNumber(120)));
    editor->verticalScrollBar()->setValue(100);

    // The program's own save is no change to tell about.
    typeAtEnd(edit, QStringLiteral("x"));
    // A selection from line 119, column 2, to line 120, column 3.
    QTextCursor placed(edit->currentDocument()->findBlockByNumber(119));
    placed.setPosition(placed.position() + 2);
    placed.setPosition(edit->currentDocument()->findBlockByNumber(120).position() + 3, QTextCursor::KeepAnchor);
    editor->setTextCursor(placed);
    editor->verticalScrollBar()->setValue(100);
    QVERIFY(edit->fileSave());
    // Leaves time for the watcher to report the save just made. It must recognise the program's
    // own bytes and raise no bar.
    QTest::qWait(400);
    QVERIFY(edit->changedBar()->isHidden());
    QCOMPARE(edit->currentDocument()->toPlainText(), QString::fromLatin1(text + "x"));

    QByteArray theirs = text + "x";
    // Changes letters only, so the size stays the same and cannot give the change away.
    theirs.replace("line 200", "LINE 200");
    // A rename puts another file under the same path. A watch on the old file ends there, which
    // the second change at the end of the test would show.
    if (how == QLatin1String("rename")) {
        const QString temporary = filePath(QStringLiteral("watched.txt.new"));
        writeFile(QStringLiteral("watched.txt.new"), theirs);
        QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
    } else {
        writeFile(QStringLiteral("watched.txt"), theirs);
    }
    // An unmodified tab has nothing to lose, so it takes the new text without asking.
    QTRY_COMPARE(edit->currentDocument()->toPlainText(), QString::fromLatin1(theirs));
    QVERIFY(!edit->currentDocument()->isModified());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("watched.txt"));
    QVERIFY(edit->changedBar()->isHidden());
    QCOMPARE(editor->textCursor().blockNumber(), 120);
    // The column and the selection come back too.
    QCOMPARE(editor->textCursor().position(), edit->currentDocument()->findBlockByNumber(120).position() + 3);
    QCOMPARE(editor->textCursor().anchor(), edit->currentDocument()->findBlockByNumber(119).position() + 2);
    QCOMPARE(editor->verticalScrollBar()->value(), 100);

    // It goes on following the file.
    theirs.replace("line 201", "LINE 201");
    // A second change of the same kind shows that the watch was renewed after the first.
    writeFile(QStringLiteral("watched.txt"), theirs);
    QTRY_COMPARE(edit->currentDocument()->toPlainText(), QString::fromLatin1(theirs));
}

// A file written to without pause, such as a log, is followed while it is
// written, not only once the writer stops.
void TestFileEdit::fileWrittenWithoutPauseIsFollowed()
{
    const QString path = writeFile(QStringLiteral("log.txt"), "start\n");
    QVERIFY(edit->fileOpen(path));
    QFile log(path);
    // Unbuffered, so that each entry reaches the file at once and does not wait in the QFile.
    QVERIFY(log.open(QIODevice::Append | QIODevice::Unbuffered));
    bool followed = false;
    QElapsedTimer writing;
    writing.start();
    // The limit of five seconds ends the test if the tab never follows; the check after the loop
    // then fails.
    while (!followed && writing.elapsed() < 5000) {
        QVERIFY(log.write("entry\n") == 6);
        // Runs the event loop, in which the change is reported and the tab reloaded. At 20 ms
        // between entries the writer leaves no long pause to wait for.
        QTest::qWait(20);
        // More entries may have come in by now, so only the start is compared.
        followed = edit->currentDocument()->toPlainText().startsWith(QStringLiteral("start\nentry\n"));
    }
    QVERIFY(followed);
    QVERIFY(!edit->currentDocument()->isModified());
}

void TestFileEdit::changeOnDiskToModifiedTabAsks()
{
    const QString path = writeFile(QStringLiteral("shared.txt"), "original\n");
    QVERIFY(edit->fileOpen(path));
    edit->show();
    typeAtEnd(edit, QStringLiteral("mine"));
    // The tab holds unsaved text at this moment, so the change must not be taken over by itself.
    writeFile(QStringLiteral("shared.txt"), "theirs\n");

    QTRY_VERIFY(!edit->changedBar()->isHidden());
    QVERIFY(edit->changedBar()->message().startsWith(QStringLiteral("shared.txt has changed on disk.")));
    QVERIFY(!edit->changedBar()->reloadButton()->isHidden());
    // While the bar asks, the tab keeps its own text and its mark.
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("original\nmine"));
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("shared.txt*"));

    // Saving asks; No leaves the other program's bytes.
    {
        BoxAnswerer answerer({QMessageBox::No});
        QVERIFY(!edit->fileSave());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("File changed on disk")});
        // Return in this box must not overwrite the other program's work.
        QCOMPARE(answerer.defaultButtons.first(), QMessageBox::No);
    }
    QCOMPARE(readBytes(path), QByteArray("theirs\n"));

    // Reload takes them.
    edit->changedBar()->reloadButton()->click();
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("theirs\n"));
    QVERIFY(!edit->currentDocument()->isModified());
    QVERIFY(edit->changedBar()->isHidden());

    // Keep Mine: the next save writes over the change without asking.
    typeAtEnd(edit, QStringLiteral("mine"));
    // The tab now has "theirs" and the typed "mine", and the disk a third version.
    writeFile(QStringLiteral("shared.txt"), "again\n");
    QTRY_VERIFY(!edit->changedBar()->isHidden());
    edit->changedBar()->keepButton()->click();
    QVERIFY(edit->changedBar()->isHidden());
    {
        // No answers are ready, so a question in spite of Keep Mine would make the save fail.
        BoxAnswerer answerer({});
        QVERIFY(edit->fileSave());
        QCOMPARE(answerer.unexpected, QStringList());
    }
    QCOMPARE(readBytes(path), QByteArray("theirs\nmine"));

    // A change of the same size made just now, before the watcher has told,
    // is still not written over unseen.
    typeAtEnd(edit, QStringLiteral("!"));
    // Both versions have 11 bytes, so size alone does not tell them apart. No event loop runs
    // between this write and the save, so the save has to look at the file itself.
    writeFile(QStringLiteral("shared.txt"), "THEIRS\nmine");
    {
        BoxAnswerer answerer({QMessageBox::Yes});
        QVERIFY(edit->fileSave());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("File changed on disk")});
    }
    QCOMPARE(readBytes(path), QByteArray("theirs\nmine!"));

    // Replaced by a link to another file, the file is that other one, which
    // the question names.
    const QString other = writeFile(QStringLiteral("other.txt"), "other\n");
    typeAtEnd(edit, QStringLiteral("?"));
    // The path stays the same, but from here on a save through it would reach other.txt.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(other, path));
    {
        BoxAnswerer answerer({QMessageBox::No});
        QVERIFY(!edit->fileSave());
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.first().endsWith(
                     QStringLiteral("\nIt is a link: the file written is %1.").arg(QDir::toNativeSeparators(other))),
                 qPrintable(answerer.texts.first()));
    }
    // No must leave the file behind the link alone as well.
    QCOMPARE(readBytes(other), QByteArray("other\n"));
}

void TestFileEdit::keyboardGoesBackToTheText()
{
    const QString path = writeFile(QStringLiteral("kb0.txt"), "zero\n");
    QVERIFY(edit->fileOpen(path));
    QVERIFY(edit->fileOpen(writeFile(QStringLiteral("kb1.txt"), "one\n")));
    edit->show();
    QVERIFY(QTest::qWaitForWindowActive(edit));
    CodeEdit* editor = edit->codeEdit();

    // A tab clicked while another pane has the keyboard takes it along.
    QLineEdit pane(edit);
    // Keeps the pane in the lower right corner, away from the tab that is clicked.
    pane.setGeometry(edit->width() - 100, edit->height() - 30, 90, 25);
    pane.show();
    pane.setFocus();
    // Waits until the pane really has the keyboard; otherwise the click would have nothing to take
    // away.
    QTRY_COMPARE(QApplication::focusWidget(), &pane);
    QTest::mouseClick(tabBar(), Qt::LeftButton, Qt::NoModifier, tabBar()->tabRect(0).center());
    QCOMPARE(edit->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), editor);

    // The bar answered from the keyboard, by Space on a button or by its
    // mnemonic, gives the keyboard back to the text.
    typeAtEnd(edit, QStringLiteral("mine"));
    writeFile(QStringLiteral("kb0.txt"), "theirs\n");
    QTRY_VERIFY(!edit->changedBar()->isHidden());
    edit->changedBar()->reloadButton()->setFocus();
    // Space presses the button that has the focus. The bar hides after that, and the focus must
    // not be lost with it.
    QTest::keyClick(edit->changedBar()->reloadButton(), Qt::Key_Space);
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("theirs\n"));
    QCOMPARE(QApplication::focusWidget(), editor);

    typeAtEnd(edit, QStringLiteral("mine"));
    writeFile(QStringLiteral("kb0.txt"), "again\n");
    QTRY_VERIFY(!edit->changedBar()->isHidden());
    // Alt+K is sent to the editor, where the keyboard is, and has to reach the Keep button as its
    // mnemonic.
    QTest::keyClick(editor, Qt::Key_K, Qt::AltModifier);
    QTRY_VERIFY(edit->changedBar()->isHidden());
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("theirs\nmine"));
    QCOMPARE(QApplication::focusWidget(), editor);
    // Keep changes nothing on disk; only a later save would.
    QCOMPARE(readBytes(path), QByteArray("again\n"));
}

void TestFileEdit::fileGoneFromDiskShowsBar_data()
{
    QTest::addColumn<bool>("renamed");
    QTest::newRow("deleted") << false;
    QTest::newRow("renamed away") << true;
}

void TestFileEdit::fileGoneFromDiskShowsBar()
{
    QFETCH(bool, renamed);

    const QString path = writeFile(QStringLiteral("leaving.txt"), "text\n");
    QVERIFY(edit->fileOpen(path));
    edit->show();
    if (renamed)
        QVERIFY(QFile::rename(path, filePath(QStringLiteral("left.txt"))));
    else
        QVERIFY(QFile::remove(path));
    QTRY_VERIFY(!edit->changedBar()->isHidden());
    QVERIFY(edit->changedBar()->message().startsWith(QStringLiteral("leaving.txt was deleted or moved away")));
    // With the file gone there is nothing to load again, so the bar offers no Reload.
    QVERIFY(edit->changedBar()->reloadButton()->isHidden());
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("text\n"));

    // Another tab has a bar of its own, or none.
    QVERIFY(edit->fileNew());
    // The bar belongs to a tab: it goes when another comes into view and is back with its own.
    QVERIFY(edit->changedBar()->isHidden());
    tabBar()->setCurrentIndex(0);
    QVERIFY(!edit->changedBar()->isHidden());

    edit->changedBar()->keepButton()->click();
    QVERIFY(edit->changedBar()->isHidden());
    BoxAnswerer answerer({});
    // The tab was never modified, yet the save writes the file anew. Keep has settled the matter,
    // so no question comes first.
    QVERIFY(edit->fileSave());
    QCOMPARE(answerer.unexpected, QStringList());
    QCOMPARE(readBytes(path), QByteArray("text\n"));
}

// A folder in the file's place leaves only Save As: no save could write the
// file there again.
void TestFileEdit::fileReplacedByFolderShowsBar()
{
    const QString path = writeFile(QStringLiteral("becoming.txt"), "text\n");
    QVERIFY(edit->fileOpen(path));
    edit->show();
    QVERIFY(QFile::remove(path));
    // Waits for the bar about the deletion before the folder is made, so that the next message has
    // to come from a second look at a path already known to be gone.
    QTRY_VERIFY(!edit->changedBar()->isHidden());
    QVERIFY(QDir().mkdir(path));
    QTRY_VERIFY(edit->changedBar()->message().startsWith(
        QStringLiteral("becoming.txt was replaced on disk by something that is not a file")));
    QVERIFY(edit->changedBar()->reloadButton()->isHidden());
    QVERIFY(edit->changedBar()->keepButton()->isHidden());
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("text\n"));
}

void TestFileEdit::folderMovedAwayIsNoticed_data()
{
    QTest::addColumn<bool>("whileAway");
    QTest::newRow("when the program comes back") << true;
    QTest::newRow("when the tab comes into view") << false;
}

// A move of the file's folder, which the watcher does not tell of, is
// noticed when the user comes back to the program or to the tab.
void TestFileEdit::folderMovedAwayIsNoticed()
{
    QFETCH(bool, whileAway);
    QVERIFY(QDir().mkpath(filePath(QStringLiteral("moving"))));
    const QString path = writeFile(QStringLiteral("moving/inside.txt"), "text\n");
    QVERIFY(edit->fileOpen(path));
    // Puts the file's tab out of view, so that bringing it back is a step the test can take.
    QVERIFY(edit->fileNew());
    edit->show();
    QVERIFY(QTest::qWaitForWindowActive(edit));
    if (whileAway) {
        tabBar()->setCurrentIndex(0);
        // The look taken as the tab came into view is over before the move.
        QTest::qWait(300);
    }
    // The file itself is not touched; only the path to it stops leading anywhere.
    QVERIFY(QDir().rename(filePath(QStringLiteral("moving")), filePath(QStringLiteral("moved"))));
    if (whileAway)
        emit qApp->applicationStateChanged(Qt::ApplicationActive); // as after another program had the keyboard
    else
        tabBar()->setCurrentIndex(0);
    // The bar must come from either way of coming back, and the text in the tab must survive.
    QTRY_VERIFY(!edit->changedBar()->isHidden());
    QVERIFY(edit->changedBar()->message().startsWith(QStringLiteral("inside.txt was deleted or moved away")));
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("text\n"));
}

void TestFileEdit::closingTabOfGoneFileAsks_data()
{
    // Chooses between closing this one tab and closing all of them; both have to ask.
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    // "<unreadable>" is what readBytes gives for a missing file, so it means that nothing was
    // written.
    QTest::addColumn<QByteArray>("onDisk");

    QTest::newRow("no lets it go") << false << int(QMessageBox::No) << true << QByteArray("<unreadable>");
    QTest::newRow("yes writes it again") << false << int(QMessageBox::Yes) << true << QByteArray("text\n");
    QTest::newRow("cancel keeps it") << false << int(QMessageBox::Cancel) << false << QByteArray("<unreadable>");
    QTest::newRow("closing all asks too") << true << int(QMessageBox::Cancel) << false << QByteArray("<unreadable>");
}

// An unchanged tab whose file was deleted holds the only copy of its text:
// closing it asks as for a modified one, even before the bar tells.
void TestFileEdit::closingTabOfGoneFileAsks()
{
    QFETCH(bool, all);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QByteArray, onDisk);

    const QString path = writeFile(QStringLiteral("gone.txt"), "text\n");
    QVERIFY(edit->fileOpen(path));
    // No event loop runs between the removal and the closing, so the watcher cannot have reported
    // it. Closing has to check the disk by itself.
    QVERIFY(QFile::remove(path));
    QVERIFY(!edit->currentDocument()->isModified());

    BoxAnswerer answerer({QMessageBox::StandardButton(answer)});
    QCOMPARE(all ? edit->fileCloseAll() : edit->fileClose(), closed);
    // The question is worded as for a modified file, although the document counts as unmodified.
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("The gone.txt has been modified.")});
    QCOMPARE(answerer.unexpected, QStringList());
    QCOMPARE(edit->count(), closed ? 0 : 1);
    QCOMPARE(readBytes(path), onDisk);
    if (!closed)
        QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("text\n"));
}

// A file that cannot be read again (here a folder took its place) is named in
// a message, and the tab keeps its text and its bar.
// A file far larger than the editor takes in at once goes in whole and in
// order, and reading it again is one step to undo and redo.
void TestFileEdit::reloadingALargeFileIsOneStepToUndo()
{
    // The seed shifts the number and the padding of each line, so the two texts differ from the
    // first line on.
    const QByteArray before = largeMixedText(0);
    const QByteArray after = largeMixedText(5);
    const QString path = writeFile(QStringLiteral("large.txt"), before);
    QVERIFY(edit->fileOpen(path));
    QTextDocument* document = edit->currentDocument();
    const QString beforeText = document->toPlainText();
    // Line feeds plus carriage returns count each CRLF twice, so those are taken off once.
    // Paragraph separators are added, and 1 for the block after the last end. "a\r\nb\n" would
    // give 2 + 1 - 1 + 0 + 1 = 3.
    QCOMPARE(document->blockCount(), before.count('\n') + before.count('\r') - before.count("\r\n")
                                         + before.count("\xe2\x80\xa9") + 1);

    writeFile(QStringLiteral("large.txt"), after);
    QVERIFY(edit->fileReload(0));
    QVERIFY(document->toPlainText() != beforeText);
    QVERIFY(edit->fileSave());
    // The save after the reload must write the new bytes exactly, with the rare line ends in their
    // places.
    QCOMPARE(readBytes(path), after);
    // A single undo has to bring back the whole earlier text, however many portions the new one
    // was put in with.
    document->undo();
    QCOMPARE(document->toPlainText(), beforeText);
    document->redo();
    QVERIFY(edit->fileSave());
    // After undo and redo the line ends have to be right again too, since they do not show in the
    // plain text.
    QCOMPARE(readBytes(path), after);
}

void TestFileEdit::failedReloadSaysSo()
{
    const QString path = writeFile(QStringLiteral("swapped.txt"), "text\n");
    QVERIFY(edit->fileOpen(path));
    edit->show();
    // Inserted at the start, where the cursor stands after opening, which gives the "mine text"
    // checked below.
    edit->codeEdit()->insertPlainText(QStringLiteral("mine "));
    writeFile(QStringLiteral("swapped.txt"), "theirs\n");
    QTRY_VERIFY(!edit->changedBar()->isHidden());
    QVERIFY(!edit->changedBar()->reloadButton()->isHidden());
    // Gone again before the user answers the bar.
    QVERIFY(QFile::remove(path));
    // A folder now stands at the path, so reading it again has to fail although something exists
    // there.
    QVERIFY(QDir().mkdir(path));

    BoxAnswerer answerer({QMessageBox::Ok});
    // The button was offered while the file could still be read, so the failure shows up only now
    // and has to be told in a box.
    edit->changedBar()->reloadButton()->click();
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("%1 could not be read again; the tab keeps its text.").arg(path)});
    QCOMPARE(edit->currentDocument()->toPlainText(), QStringLiteral("mine text\n"));
    QVERIFY(edit->currentDocument()->isModified());
    QVERIFY(QDir().rmdir(path));
}

// Editor, tabs and boxes are widgets, so this main creates a full QApplication.
QTEST_MAIN(TestFileEdit)
#include "tst_fileedit.moc"
