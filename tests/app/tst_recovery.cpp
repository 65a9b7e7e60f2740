/*
 * Tests that the work of a killed program is offered again, by running one: a child program types
 * into a file and reports its copy, the test kills it, and a MainWindow in the test's own process
 * must then show the recovery dialog. The dialog is answered from a timer that is started before
 * the window is shown; the answer only records what it sees, and the checks follow once the dialog
 * has gone. The tests share the relative folder "recovery", which is emptied between them, so the
 * current directory must not change in between. Other tests drive the dialog directly or check its
 * comparison text and the line diff against tables.
 */
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "app/linediff.h"
#include "app/mainwindow.h"
#include "app/recoverydialog.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "editor/recoverystore.h"
#include "boxanswerer.h"
#include "testappdir.h"

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so only a comparison
// with non-empty bytes also proves that the file is there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the missing parent folders first, so that "recovery/20200101-000000-1/1.recovery" can be
// written straight after cleanup() has removed the whole tree. The result is true only if the
// write took every byte.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The copy files in the recovery folder's session folders.
QStringList copyFiles()
{
    QStringList files;
    // The path is looked up from the current directory at each call. If the folder is missing, the
    // loops find nothing and the list is empty.
    QDir root(QStringLiteral("recovery"));
    for (const QString& session : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Absolute paths, because the tests compare them with what RecoveryStore::copyFile()
        // gives.
        for (const QString& file :
            QDir(root.filePath(session)).entryList({ QStringLiteral("*.recovery") }, QDir::Files))
            files << QDir(root.filePath(session)).absoluteFilePath(file);
    }
    return files;
}

// Runs the answer once on the first recovery dialog that shows, modal.
class DialogAnswerer : public QObject {
public:
    // Create this before showing the window. A timer is used so that the answer can also run from
    // the event loop of a modal dialog while the code that opened it is still waiting.
    explicit DialogAnswerer(std::function<void(RecoveryDialog*)> answer)
        : answer(std::move(answer))
    {
        startTimer(10);
    }

    // Tests wait for this to turn true, or check that it stays false when no dialog may come.
    bool answered = false;

protected:
    void timerEvent(QTimerEvent*) override
    {
        // The cast gives null both without a modal widget and with one of another kind, so message
        // boxes are left to answerNextBox().
        auto* dialog = qobject_cast<RecoveryDialog*>(QApplication::activeModalWidget());
        if (answered || !dialog || !dialog->isVisible())
            return;
        // Set before the call, so that no tick during or after the answer can run it a second
        // time, even if the dialog is still showing.
        answered = true;
        answer(dialog);
    }

private:
    std::function<void(RecoveryDialog*)> answer;
};

// Answers the next message box that shows with button, from a timer.
void answerNextBox(QMessageBox::StandardButton button)
{
    // The timer has no parent and deletes itself once it has answered. It goes on polling until a
    // box shows, so call this only when a box is sure to come; otherwise it would answer the box
    // of a later test.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Deferred deletion is needed because this runs inside the timer's own signal:
            // deleting it at once would destroy the lambda and its captures while they are in use.
            timer->deleteLater();
            // The box must have this button, since QMessageBox::button() gives null for one it
            // lacks.
            box->button(button)->click();
        }
    });
    timer->start(10);
}

// Clicks a button of the dialog; Discard's question is answered Yes.
void click(RecoveryDialog* dialog, const char* button)
{
    // The timer has to run before the click: tests check the outcome straight after click()
    // returns, so the question must be answered while the click is still being handled.
    if (qstrcmp(button, "discardButton") == 0)
        answerNextBox(QMessageBox::Yes);
    dialog->findChild<QPushButton*>(QLatin1String(button))->click();
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { appDir = new TestAppDir; }
    // Runs after each test function and each data row, failed ones included. Without it the copies
    // of one row would be offered to the window of the next.
    void cleanup() { QDir(QStringLiteral("recovery")).removeRecursively(); }
    void cleanupTestCase() { delete appDir; }

    void killedProgramsWorkIsOffered_data();
    void killedProgramsWorkIsOffered();
    void runningProgramsWorkIsLeftAlone();
    void unreadableCopyIsReported();
    void eachAnswerGoesOnToTheNextCopy();
    void normalExitRemovesTheCopies();
    void noFolderForCopiesIsTold();
    void compareNamesTheDifferentLines_data();
    void compareNamesTheDifferentLines();
    void diffLines_data();
    void diffLines();

private:
    // Starts a program that opens path, types text into it and waits to be
    // killed once its copy is on disk.
    bool startEditing(QProcess& child, const QString& path, const QString& text);
    QString filesPath(const QString& name) const { return appDir->path() + QStringLiteral("/files/") + name; }

    TestAppDir* appDir = nullptr;
};

bool TestRecovery::startEditing(QProcess& child, const QString& path, const QString& text)
{
    // The child gets this test's folder as its first argument, so that its copies land in the
    // "recovery" folder that copyFiles() reads.
    child.start(QStringLiteral(RECOVERY_CHILD), { appDir->path(), path, text });
    if (!child.waitForStarted())
        return false;
    QByteArray output;
    // Output can arrive in pieces, such as "cop" and then "ied\n", so it is gathered until the
    // whole line is there. Each piece may take up to 30 seconds; a child that ends early makes the
    // wait fail.
    while (!output.contains("copied\n")) {
        if (!child.waitForReadyRead(30000))
            return false;
        output += child.readAllStandardOutput();
    }
    return true;
}

void TestRecovery::killedProgramsWorkIsOffered_data()
{
    // The values are the object names of the dialog's buttons, which click() looks up.
    QTest::addColumn<QString>("answer");
    QTest::newRow("recover") << "recoverButton";
    QTest::newRow("discard") << "discardButton";
    QTest::newRow("decide later") << "laterButton";
}

void TestRecovery::killedProgramsWorkIsOffered()
{
    QFETCH(QString, answer);
    const QString path = filesPath(QStringLiteral("poem.txt"));
    QVERIFY(writeFile(path, "alpha\nbeta\n"));
    // The child types at the end of the first line: "alpha" plus " gamma" gives "alpha gamma", and
    // the second line stays.
    const QString edited = QStringLiteral("alpha gamma\nbeta\n");

    QProcess child;
    QVERIFY(startEditing(child, path, QStringLiteral(" gamma")));
    const QStringList childCopies = copyFiles();
    QCOMPARE(childCopies.size(), 1);
    const QString copyFile = childCopies.first();
    // Kept from before the kill, to show later that the copy is moved or left in place byte for
    // byte.
    const QByteArray copyBytes = readFile(copyFile);
    child.kill();
    QVERIFY(child.waitForFinished());
    // A crash exit proves that the child was killed and did not leave by its normal way out, which
    // would remove its copies.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The answer fills these and the checks come later, because a failed QCOMPARE inside the
    // lambda would return only from the lambda and the test would go on.
    QList<RecoveryCopy> offered;
    QString row;
    QString written;
    QString compared;
    DialogAnswerer answerer([&](RecoveryDialog* dialog) {
        offered = dialog->copies();
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("copyWidget"));
        row = list->topLevelItem(0)->text(0);
        written = list->topLevelItem(0)->text(1);
        // Compare comes before the answer, while the copy is still listed and selected.
        click(dialog, "compareButton");
        compared = dialog->findChild<QPlainTextEdit*>(QStringLiteral("compareEdit"))->toPlainText();
        click(dialog, qPrintable(answer));
    });
    auto* window = new MainWindow(nullptr);
    window->show();
    QTRY_VERIFY(answerer.answered);
    // The answered flag is set before the buttons are clicked, so it does not mean that the dialog
    // is done. The checks wait until no modal widget is left.
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QCOMPARE(offered.size(), 1);
    QCOMPARE(offered.first().text, edited);
    QCOMPARE(offered.first().path, path);
    QCOMPARE(row, QDir::toNativeSeparators(path));
    // The time is converted to local time before it is compared with the second column.
    QCOMPARE(written, offered.first().written.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QVERIFY2(compared.endsWith(QStringLiteral("@@ -1,1 +1,1 @@\n- alpha\n+ alpha gamma")), qPrintable(compared));
    // Whatever the answer, the file on disk is not touched.
    QCOMPARE(readFile(path), QByteArray("alpha\nbeta\n"));

    auto* fileEdit = window->findChild<FileEdit*>();
    auto* store = window->findChild<RecoveryStore*>();
    if (answer == QLatin1String("recoverButton")) {
        QCOMPARE(fileEdit->count(), 1);
        QCOMPARE(fileEdit->filePath(0), path);
        QCOMPARE(fileEdit->document(0)->toPlainText(), edited);
        QVERIFY(fileEdit->document(0)->isModified());
        // The copy moved into this program's session: still safe, no longer offered.
        QVERIFY(!QFile::exists(copyFile));
        QCOMPARE(copyFiles(), QStringList { store->copyFile(fileEdit->document(0)) });
        QCOMPARE(readFile(store->copyFile(fileEdit->document(0))), copyBytes);
        // The keyboard is in the text taken back.
        QCOMPARE(window->focusWidget(), fileEdit->codeEdit());
    } else if (answer == QLatin1String("discardButton")) {
        QCOMPARE(fileEdit->count(), 0);
        QCOMPARE(copyFiles(), QStringList());
    } else {
        QCOMPARE(fileEdit->count(), 0);
        QCOMPARE(copyFiles(), QStringList { copyFile });
        QCOMPARE(readFile(copyFile), copyBytes);
        // A second store plays the next program start: the copy put off must be found again. It is
        // released before the window closes and the folder is checked for the last time.
        RecoveryStore next;
        QCOMPARE(next.takeLeftOver().copies.size(), 1);
        next.releaseLeftOver();
    }

    {
        // The text taken back is still modified, so closing can bring up a question. No lets the
        // window close without the text being saved.
        BoxAnswerer answerer(QMessageBox::No);
        QVERIFY(window->close());
    }
    // Deleted before the last checks, so that they see the folder after everything the window owns
    // has been destroyed. This is why the window is on the heap.
    delete window;
    // Only work left for later stays; the killed program's folder goes with
    // its last copy.
    QCOMPARE(copyFiles(), answer == QLatin1String("laterButton") ? QStringList { copyFile } : QStringList());
    QCOMPARE(QFileInfo::exists(QFileInfo(copyFile).path()), answer == QLatin1String("laterButton"));
}

void TestRecovery::runningProgramsWorkIsLeftAlone()
{
    const QString path = filesPath(QStringLiteral("busy.txt"));
    QVERIFY(writeFile(path, "one\n"));
    QProcess child;
    QVERIFY(startEditing(child, path, QStringLiteral(" two")));
    // value(0) gives an empty string instead of failing an assertion when there is no copy; the
    // comparison with copyFiles() below then fails the test.
    const QString copyFile = copyFiles().value(0);
    const QByteArray copyBytes = readFile(copyFile);

    // A second program started while the first one runs offers nothing.
    {
        // Discard is chosen because it does the most harm: should the dialog show by mistake, the
        // child's copy would be lost and the checks below would notice.
        DialogAnswerer answerer([](RecoveryDialog* dialog) { click(dialog, "discardButton"); });
        MainWindow window(nullptr);
        window.show();
        // That nothing shows cannot be waited for, so a fixed time is given: 500 ms lets the
        // answerer look about 50 times.
        QTest::qWait(500);
        QVERIFY(!answerer.answered);
        RecoveryStore third;
        QVERIFY(third.takeLeftOver().copies.isEmpty());
        third.releaseLeftOver();
        QCOMPARE(copyFiles(), QStringList { copyFile });
        QCOMPARE(readFile(copyFile), copyBytes);
        QVERIFY(window.close());
    }
    // Checked again because the second window and the third store have been destroyed by now, and
    // their end must not touch the copy either.
    QCOMPARE(readFile(copyFile), copyBytes);

    // Once the first one is killed, its work is offered.
    child.kill();
    // The process must be gone before the next window looks for left-over work, since the same
    // copy is not offered while its program runs.
    QVERIFY(child.waitForFinished());
    QList<RecoveryCopy> offered;
    DialogAnswerer answerer([&](RecoveryDialog* dialog) {
        offered = dialog->copies();
        click(dialog, "laterButton");
    });
    MainWindow window(nullptr);
    window.show();
    QTRY_VERIFY(answerer.answered);
    QCOMPARE(offered.size(), 1);
    QCOMPARE(offered.first().text, QStringLiteral("one two\n"));
    QVERIFY(window.close());
}

void TestRecovery::unreadableCopyIsReported()
{
    // A proper first line, followed by JSON that breaks off inside a key, as after a write that
    // was cut short.
    const QByteArray damaged = "QUORVANE-RECOVERY 1\n{\"path\":\"/tmp/x.txt\",\"len";
    QVERIFY(writeFile(QStringLiteral("recovery/20200101-000000-1/1.recovery"), damaged));

    // Starts with the failing value, so only a list seen to be empty can turn it to false.
    bool listed = true;
    QString report;
    QString closeText;
    DialogAnswerer answerer([&](RecoveryDialog* dialog) {
        listed = dialog->findChild<QTreeWidget*>(QStringLiteral("copyWidget"))->topLevelItemCount() > 0;
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("unreadableLabel"));
        // The text counts only if the user can see it: a hidden label gives an empty report, which
        // fails the check for the path below.
        report = label->isVisible() ? label->text() : QString();
        closeText = dialog->findChild<QPushButton*>(QStringLiteral("laterButton"))->text();
        click(dialog, "laterButton");
    });
    MainWindow window(nullptr);
    window.show();
    QTRY_VERIFY(answerer.answered);
    QVERIFY(!listed);
    // With no copy to decide on, the button that otherwise puts the decision off reads "Close".
    QCOMPARE(closeText, QStringLiteral("Close"));
    // The file is set aside under its session folder's name and its own, joined by a dash:
    // 20200101-000000-1/1.recovery becomes 20200101-000000-1-1.recovery. Files called 1.recovery
    // from two sessions thus get different names.
    const QString aside
        = QDir(QStringLiteral("recovery/unreadable")).absoluteFilePath(QStringLiteral("20200101-000000-1-1.recovery"));
    QVERIFY2(report.contains(QDir::toNativeSeparators(aside)), qPrintable(report));
    QCOMPARE(readFile(aside), damaged);
    QVERIFY(window.close());
}

void TestRecovery::eachAnswerGoesOnToTheNextCopy()
{
    // No program is killed here: the copies are made in memory and given to the dialog. They have
    // no path, hence the "(never saved)" in their rows.
    RecoveryStore store;
    FileEdit fileEdit;
    RecoveryStore::LeftOver leftOver;
    for (const QString& title : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        RecoveryCopy copy;
        copy.title = title;
        copy.text = title + QLatin1Char('\n');
        copy.written = QDateTime::currentDateTimeUtc();
        leftOver.copies << copy;
    }
    RecoveryDialog dialog(&store, &fileEdit, leftOver);
    dialog.show();
    // The focus checks below hold only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("copyWidget"));
    auto* recover = dialog.findChild<QPushButton*>(QStringLiteral("recoverButton"));
    // Gives an empty string unless exactly one row is selected, so a lost or a double selection
    // fails the comparisons.
    const auto selectedTitle = [&] {
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        return selected.size() == 1 ? selected.first()->text(0) : QString();
    };
    QCOMPARE(selectedTitle(), QStringLiteral("one (never saved)"));

    // Recovering the first copy selects the next one, ready for the keys.
    click(&dialog, "recoverButton");
    QCOMPARE(fileEdit.count(), 1);
    QCOMPARE(selectedTitle(), QStringLiteral("two (never saved)"));
    QVERIFY(recover->isEnabled());
    QCOMPARE(QApplication::focusWidget(), list);

    // Discard asks first: No keeps the copy.
    list->setCurrentItem(list->topLevelItem(1));
    // "one" is gone, so row 1 is now "three". Comparing it fills the pane, which gives the later
    // check on the label something to have been cleared.
    click(&dialog, "compareButton");
    answerNextBox(QMessageBox::No);
    // Clicked directly, because the click() helper would answer the question with Yes.
    dialog.findChild<QPushButton*>(QStringLiteral("discardButton"))->click();
    QCOMPARE(dialog.copies().size(), 2);
    QCOMPARE(selectedTitle(), QStringLiteral("three (never saved)"));

    // The last row answered leaves the one before it selected, and the
    // compare pane no longer speaks of it.
    click(&dialog, "discardButton");
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("compareLabel"))->text(),
             QStringLiteral("Compare shows the lines that differ from the file on disk."));
    QCOMPARE(selectedTitle(), QStringLiteral("two (never saved)"));
    // Return in the list does the same as the Recover button. "two" is the last copy, so the
    // dialog also closes; the two open documents are "one" and "two", as "three" was discarded.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(fileEdit.count(), 2);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestRecovery::normalExitRemovesTheCopies()
{
    auto* window = new MainWindow(nullptr);
    window->show();
    auto* fileEdit = window->findChild<FileEdit*>();
    QVERIFY(fileEdit->fileNew());
    QTest::keyClicks(fileEdit->codeEdit(), QStringLiteral("never saved"));
    // The copy need not be on disk as soon as the keys are typed, so the test waits for it.
    QTRY_COMPARE(copyFiles().size(), 1);
    // Escape at the question cancels the quit: the window, the tab and its
    // copy stay.
    QTimer::singleShot(0, [] {
        // Queued before the quit is triggered: trigger() does not come back while the question is
        // open, so the key must come from the question's own event loop.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            QTest::keyClick(box, Qt::Key_Escape);
    });
    window->findChild<QAction*>(QStringLiteral("actQuit"))->trigger();
    QVERIFY(window->isVisible());
    QCOMPARE(fileEdit->count(), 1);
    QCOMPARE(fileEdit->document(0)->toPlainText(), QStringLiteral("never saved"));
    QCOMPARE(copyFiles().size(), 1);
    {
        BoxAnswerer answerer(QMessageBox::No);
        QVERIFY(window->close());
    }
    delete window;
    // Hidden entries are listed too, so a dot file left behind would also fail this. A folder that
    // is gone altogether gives an empty list and passes.
    QCOMPARE(QDir(QStringLiteral("recovery")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

// A run that cannot keep copies says so.
void TestRecovery::noFolderForCopiesIsTold()
{
    // A regular file under that name keeps the folder from being made. A missing write permission
    // would not do, as it does not stop a test run by root.
    QVERIFY(writeFile(QStringLiteral("recovery"), "a file where the folder belongs\n"));
    {
        MainWindow window;
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Unsaved work is not kept safe in this run: the folder %1 cannot be written.")
                     .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("recovery")))));
    }
    // Removed here because cleanup() removes only a folder. The next window can make its folder
    // again and must have nothing to tell.
    QVERIFY(QFile::remove(QStringLiteral("recovery")));
    MainWindow window;
    QCOMPARE(window.statusBar()->currentMessage(), QString());
}

void TestRecovery::compareNamesTheDifferentLines_data()
{
    // An empty path stands for a document that was never saved. Empty bytes in onDisk mean that no
    // file is written, so that "gone.txt" does not exist.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("never saved") << QString() << QByteArray() << QByteArray("UTF-8") << "text"
                                 << "This document was never saved: there is no file on disk to compare with.";
    QTest::newRow("file gone") << "gone.txt" << QByteArray() << QByteArray("UTF-8") << "text"
                               << "The file is no longer on disk.";
    QTest::newRow("line ends alone differ") << "crlf.txt" << QByteArray("a\r\nb\r\n") << QByteArray("UTF-8") << "a\nb\n"
                                            << "The copy holds the same text as the file on disk.";
    // The bytes FC and DF are the two letters in ISO-8859-1, while the text column spells the same
    // letters in UTF-8. Reading the file as UTF-8 would give other characters and so a difference.
    QTest::newRow("read with the copy's encoding")
        << "latin.txt" << QByteArray("gr\xfc\xdf\n") << QByteArray("ISO-8859-1")
        << QString::fromUtf8("gr\xc3\xbc\xc3\x9f\n") << "The copy holds the same text as the file on disk.";
    QTest::newRow("two runs") << "runs.txt" << QByteArray("a\nb\nc\nd\ne\n") << QByteArray("UTF-8") << "a\nB\nc\nd\n"
                              << "2 runs of lines differ (- on disk, + in the copy):\n"
                                 "@@ -2,1 +2,1 @@\n- b\n+ B\n@@ -5,1 +5,0 @@\n- e";
}

void TestRecovery::compareNamesTheDifferentLines()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    RecoveryCopy copy;
    copy.path = path.isEmpty() ? QString() : filesPath(path);
    if (!onDisk.isEmpty())
        QVERIFY(writeFile(copy.path, onDisk));
    copy.encoding = encoding;
    copy.text = text;
    QCOMPARE(RecoveryDialog::describeDifferences(copy), shown);
}

void TestRecovery::diffLines_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("maxEdits");
    // Starts count from 0 here, unlike in the dialog's text. A count of 0 marks a place between
    // lines: "0,0,0,1" puts one new line before the first old one.
    QTest::addColumn<QString>("changes"); // "oldStart,oldCount,newStart,newCount" per run

    const QStringList abcde = { "a", "b", "c", "d", "e" };
    QTest::newRow("same") << abcde << abcde << 100 << "";
    QTest::newRow("both empty") << QStringList() << QStringList() << 100 << "";
    QTest::newRow("one changed") << abcde << QStringList { "a", "b", "X", "d", "e" } << 100 << "2,1,2,1";
    QTest::newRow("inserted first") << abcde << QStringList { "X", "a", "b", "c", "d", "e" } << 100 << "0,0,0,1";
    QTest::newRow("removed last") << abcde << QStringList { "a", "b", "c", "d" } << 100 << "4,1,4,0";
    QTest::newRow("all new") << QStringList() << QStringList { "x", "y" } << 100 << "0,0,0,2";
    // "b" at 1 becomes "B", one line for one. "e" at 4 becomes "E" and "F", hence the counts 1 and
    // 2.
    QTest::newRow("two runs") << abcde << QStringList { "a", "B", "c", "d", "E", "F" } << 100 << "1,1,1,1 4,1,4,2";
    QTest::newRow("lines around kept") << QStringList { "x", "a", "b", "c", "y" } << QStringList { "a", "b", "c" }
                                       << 100 << "0,1,0,0 4,1,3,0";
    // The first "}" is matched with the first one, so the insertion is placed at 1 and not at
    // another of the equal lines.
    QTest::newRow("repeated lines") << QStringList { "}", "}", "}" } << QStringList { "}", "x", "}", "}" } << 100
                                    << "1,0,1,1";
    // Changing "b" and "d" takes more edits than the one allowed, so the exact search gives way to
    // a single run. The equal lines at both ends, "a" and "e", still stay out of it, which leaves
    // three lines from 1 on each side.
    QTest::newRow("too many edits: one run") << abcde << QStringList { "a", "B", "c", "D", "e" } << 1 << "1,3,1,3";
}

void TestRecovery::diffLines()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, maxEdits);
    QFETCH(QString, changes);

    QStringList found;
    // The leading :: is needed because the test slot has the same name and hides the function.
    for (const LineChange& change : ::diffLines(before, after, maxEdits)) {
        found << QStringLiteral("%1,%2,%3,%4")
                     .arg(change.oldStart)
                     .arg(change.oldCount)
                     .arg(change.newStart)
                     .arg(change.newCount);
    }
    QCOMPARE(found.join(QLatin1Char(' ')), changes);
}

// The class is declared in a source file, so the moc output has to be included below it; without
// that the meta-object code of Q_OBJECT would be missing at link time.
QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
