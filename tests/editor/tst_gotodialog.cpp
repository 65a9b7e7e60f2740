/*
 * Drives one GoToDialog over one CodeEdit, both built in initTestCase and shared by the tests that
 * follow. Each test first calls load() to give the editor a new document and cursor line, then
 * shows the dialog, since the spin box's value and maximum are expected to match the editor at
 * that moment. It then sets or types a number and checks the spin box, the editor's cursor and
 * whether the dialog has closed.
 */
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "editor/codeedit.h"
#include "editor/gotodialog.h"
#include "testappdir.h"

class TestGoToDialog : public QObject
{
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;
    CodeEdit* editor = nullptr;
    GoToDialog* dialog = nullptr;
    QTextDocument* document = nullptr;

    QSpinBox* spin() const { return dialog->findChild<QSpinBox*>(QStringLiteral("gotoSpin")); }
    QPushButton* goButton() const { return dialog->findChild<QPushButton*>(QStringLiteral("gotoButton")); }

    // Shows a fresh document of lineCount lines ("line 1" ...) with the cursor
    // in the middle of line cursorLine.
    void load(int lineCount, int cursorLine)
    {
        QStringList lines;
        for (int i = 1; i <= lineCount; ++i)
            lines << QStringLiteral("line %1").arg(i);
        // The old document is deleted only after the editor shows the new one, so the editor never
        // points at a destroyed document.
        QTextDocument* previous = document;
        document = new QTextDocument;
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        document->setPlainText(lines.join(QLatin1Char('\n')));
        editor->showDocument(document);
        delete previous;
        QTextCursor cursor(document->findBlockByNumber(cursorLine - 1));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        editor->setTextCursor(cursor);
    }

    void typeValue(const QString& text)
    {
        // With the old number selected, the typed digits replace it instead of being added to it.
        spin()->selectAll();
        QTest::keyClicks(spin(), text);
    }

private slots:
    void initTestCase()
    {
        appDir = new TestAppDir(true);
        editor = new CodeEdit;
        editor->resize(600, 400);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        dialog = new GoToDialog(editor);
    }

    void cleanupTestCase()
    {
        // Deletion runs against the order of creation: the dialog goes before the editor it was
        // built on, and the document outlives the editor showing it.
        delete dialog;
        delete editor;
        delete document;
        delete appDir;
    }

    // Must run first: the spin box's own maximum of 99 must not cap the value.
    void showOpensOnTheCursorLine()
    {
        // Any earlier show with a larger document could already have raised the shared spin box's
        // maximum, which would hide a value of 150 being cut to 99.
        load(1000, 150);
        dialog->show();
        QVERIFY(dialog->isVisible());
        QCOMPARE(spin()->value(), 150);
        QCOMPARE(dialog->focusWidget(), spin());
        dialog->close();
    }

    // The maximum is the smallest number with two digits more than the line count: 9 lines give
    // 100, 10 lines give 1000.
    void maximumLeavesRoomForOneDigit_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("maximum");
        QTest::newRow("1") << 1 << 100;
        QTest::newRow("9") << 9 << 100;
        QTest::newRow("10") << 10 << 1000;
        QTest::newRow("99") << 99 << 1000;
        QTest::newRow("1000") << 1000 << 100000;
    }

    void maximumLeavesRoomForOneDigit()
    {
        QFETCH(int, lineCount);
        QFETCH(int, maximum);
        load(lineCount, lineCount);
        dialog->show();
        QCOMPARE(spin()->maximum(), maximum);
        QCOMPARE(spin()->value(), lineCount);
        dialog->close();
    }

    // Typed values past the line count are pulled back to it, while the
    // editor's cursor stays where it was until Go.
    void valuesArePulledBack()
    {
        load(42, 3);
        dialog->show();
        // For 42 lines the maximum is 1000, so the spin box's range alone would let 99 through.
        typeValue(QStringLiteral("99"));
        QCOMPARE(spin()->value(), 42);
        QCOMPARE(editor->textCursor().blockNumber(), 2);
        typeValue(QStringLiteral("7"));
        QCOMPARE(spin()->value(), 7);
        QCOMPARE(editor->textCursor().blockNumber(), 2);
        dialog->close();
    }

    void go_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("block");
        QTest::newRow("first line") << 1 << 0;
        QTest::newRow("middle") << 17 << 16;
        QTest::newRow("last line") << 42 << 41;
        QTest::newRow("0 is the start of the document") << 0 << 0;
    }

    void go()
    {
        QFETCH(int, value);
        QFETCH(int, block);
        load(42, 20);
        dialog->show();
        spin()->setValue(value);
        QTest::mouseClick(goButton(), Qt::LeftButton);
        const QTextCursor cursor = editor->textCursor();
        QVERIFY(!cursor.hasSelection());
        QCOMPARE(cursor.blockNumber(), block);
        QCOMPARE(cursor.positionInBlock(), 0);
        QVERIFY(!dialog->isVisible());
    }

    void goScrollsTheLineIntoView()
    {
        load(5000, 1);
        dialog->show();
        spin()->setValue(4000);
        QTest::mouseClick(goButton(), Qt::LeftButton);
        QCOMPARE(editor->textCursor().blockNumber(), 3999);
        QVERIFY(editor->cursorRect().top() >= 0);
        QVERIFY(editor->cursorRect().bottom() <= editor->viewport()->height());
        // The line comes to the middle of the view, with the lines around it.
        const QRect line = editor->cursorRect();
        QVERIFY2(qAbs(line.center().y() - editor->viewport()->height() / 2) <= line.height(),
                 qPrintable(QString::number(line.center().y())));
        // A line already in view leaves the view where it is.
        const int scroll = editor->verticalScrollBar()->value();
        dialog->show();
        spin()->setValue(4002);
        QTest::mouseClick(goButton(), Qt::LeftButton);
        QCOMPARE(editor->textCursor().blockNumber(), 4001);
        QCOMPARE(editor->verticalScrollBar()->value(), scroll);
    }

    void enterInTheSpinBoxGoes()
    {
        load(42, 1);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        typeValue(QStringLiteral("30"));
        QTest::keyClick(spin(), Qt::Key_Return);
        QCOMPARE(editor->textCursor().blockNumber(), 29);
        QCOMPARE(editor->textCursor().positionInBlock(), 0);
        QVERIFY(!dialog->isVisible());
    }
};

QTEST_MAIN(TestGoToDialog)
#include "tst_gotodialog.moc"
