#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "editor/codeedit.h"
#include "editor/finddialog.h"
#include "testappdir.h"

class TestFindDialog : public QObject
{
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;
    CodeEdit* editor = nullptr;
    FindDialog* dialog = nullptr;
    QTextDocument* document = nullptr;

    QLineEdit* findEdit() const { return dialog->findChild<QLineEdit*>(QStringLiteral("findEdit")); }
    QLineEdit* replaceEdit() const { return dialog->findChild<QLineEdit*>(QStringLiteral("replaceEdit")); }
    QCheckBox* check(const char* name) const { return dialog->findChild<QCheckBox*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QLatin1String(name)); }

    // Shows a fresh document holding text, with an empty undo history and the
    // cursor at position.
    void load(const QString& text, int position = 0)
    {
        QTextDocument* previous = document;
        document = new QTextDocument;
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        document->setPlainText(text);
        document->setModified(false);
        editor->showDocument(document);
        delete previous;
        setCursor(position);
    }

    void setCursor(int position, int anchor = -1)
    {
        QTextCursor cursor(editor->document());
        cursor.setPosition(anchor < 0 ? position : anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    void setForm(const QString& find, const QString& replace = QString(), bool matchCase = false,
                 bool wholeWords = false, bool up = false)
    {
        findEdit()->setText(find);
        replaceEdit()->setText(replace);
        check("matchcaseCheck")->setChecked(matchCase);
        check("matchwordCheck")->setChecked(wholeWords);
        dialog->findChild<QRadioButton*>(QLatin1String(up ? "directionUp" : "directionDown"))->setChecked(true);
    }

private slots:
    void initTestCase()
    {
        appDir = new TestAppDir(true);
        editor = new CodeEdit;
        editor->resize(600, 400);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        dialog = new FindDialog(editor);
    }

    void cleanupTestCase()
    {
        delete dialog;
        delete editor;
        delete document;
        delete appDir;
    }

    void init()
    {
        editor->show();
        setForm(QString());
    }

    void showTakesTheSelection()
    {
        load(QStringLiteral("alpha beta gamma"));
        setForm(QStringLiteral("old"));
        setCursor(10, 6);
        dialog->show();
        QVERIFY(dialog->isVisible());
        QCOMPARE(findEdit()->text(), QStringLiteral("beta"));
        QCOMPARE(dialog->focusWidget(), findEdit());

        // Without a selection the previous search text stays, and so it does
        // with a selection over several lines, which no search could find.
        dialog->hide();
        setCursor(0);
        dialog->show();
        QCOMPARE(findEdit()->text(), QStringLiteral("beta"));
        load(QStringLiteral("one\ntwo"));
        setCursor(5, 1);
        dialog->show();
        QCOMPARE(findEdit()->text(), QStringLiteral("beta"));
        dialog->hide();
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("selectionStart"); // -1: nothing selected
        QTest::addColumn<int>("cursor");

        const QString text = QStringLiteral("foo bar foo\nbaz foo");
        QTest::newRow("down") << text << "foo" << false << false << false << 1 << 8 << 11;
        QTest::newRow("up") << text << "foo" << false << false << true << 8 << 0 << 3;
        QTest::newRow("down wraps to the start") << text << "foo" << false << false << false << 17 << 0 << 3;
        QTest::newRow("up wraps to the end") << text << "foo" << false << false << true << 0 << 16 << 19;
        QTest::newRow("down, not found: at the start") << text << "qux" << false << false << false << 5 << -1 << 0;
        QTest::newRow("up, not found: at the end") << text << "qux" << false << false << true << 5 << -1 << 19;
        QTest::newRow("ignoring case") << "Foo foo" << "foo" << false << false << false << 0 << 0 << 3;
        QTest::newRow("match case") << "Foo foo" << "foo" << true << false << false << 0 << 4 << 7;
        QTest::newRow("whole words skip longer words") << "foobar barfoo foo" << "foo" << false << true << false << 0
                                                       << 14 << 17;
        QTest::newRow("whole words, up") << "foo foobar" << "foo" << false << true << true << 10 << 0 << 3;
    }

    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWords);
        QFETCH(bool, up);
        QFETCH(int, start);
        QFETCH(int, selectionStart);
        QFETCH(int, cursor);

        load(text, start);
        setForm(search, QString(), matchCase, wholeWords, up);
        dialog->find();
        const QTextCursor result = editor->textCursor();
        QCOMPARE(result.position(), cursor);
        if (selectionStart < 0) {
            QVERIFY(!result.hasSelection());
        } else {
            QCOMPARE(result.selectionStart(), selectionStart);
            QCOMPARE(result.selectedText().toLower(), search.toLower());
        }
    }

    // Repeated Find Next walks every match and comes round again.
    void findNextCycles()
    {
        load(QStringLiteral("foo bar foo\nbaz foo"));
        setForm(QStringLiteral("foo"));
        QList<int> starts;
        for (int i = 0; i < 4; ++i) {
            dialog->find();
            starts << editor->textCursor().selectionStart();
        }
        QCOMPARE(starts, (QList<int>{0, 8, 16, 0}));
    }

    // A match out of view comes to the middle of the view, with the lines
    // around it; one in view leaves the view where it is.
    void findCentresAMatchOutOfView()
    {
        QStringList lines;
        for (int i = 0; i < 3000; ++i)
            lines << QStringLiteral("line %1").arg(i);
        lines[3] = lines[1500] = QStringLiteral("needle");
        load(lines.join(QLatin1Char('\n')), 0);
        setForm(QStringLiteral("needle"));
        dialog->find();
        QCOMPARE(editor->textCursor().blockNumber(), 3);
        QCOMPARE(editor->verticalScrollBar()->value(), 0);
        dialog->find();
        QCOMPARE(editor->textCursor().blockNumber(), 1500);
        const QRect line = editor->cursorRect();
        QVERIFY2(qAbs(line.center().y() - editor->viewport()->height() / 2) <= line.height(),
                 qPrintable(QString::number(line.center().y())));
    }

    void findButtonAndEnter()
    {
        load(QStringLiteral("one two one"));
        setForm(QStringLiteral("one"));
        QTest::mouseClick(button("findButton"), Qt::LeftButton);
        QCOMPARE(editor->textCursor().selectionStart(), 0);

        // Enter in the search field presses Find, the dialog's auto-default button.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::keyClick(findEdit(), Qt::Key_Return);
        QCOMPARE(editor->textCursor().selectionStart(), 8);
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }

    void findNeedsAVisibleEditorAndText()
    {
        load(QStringLiteral("foo foo"), 2);
        setForm(QString());
        dialog->find();
        QCOMPARE(editor->textCursor().position(), 2);

        // The file editor hides the code editor while no tab is open.
        setForm(QStringLiteral("foo"));
        editor->hide();
        dialog->find();
        QCOMPARE(editor->textCursor().position(), 2);
        QVERIFY(!editor->textCursor().hasSelection());
    }

    // Nothing is replaced in the document a hidden editor holds.
    void replaceNeedsAVisibleEditor_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("replace, empty search") << QString() << "replaceButton";
        QTest::newRow("replace") << "foo" << "replaceButton";
        QTest::newRow("replace all") << "foo" << "replaceAllButton";
    }

    void replaceNeedsAVisibleEditor()
    {
        QFETCH(QString, search);
        QFETCH(QString, buttonName);
        load(QStringLiteral("foo foo"), 0);
        setForm(search, QStringLiteral("XY"));
        editor->hide();
        QTest::mouseClick(button(qPrintable(buttonName)), Qt::LeftButton);
        QCOMPARE(editor->toPlainText(), QStringLiteral("foo foo"));
        QVERIFY(!document->isModified());
    }

    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("selection"); // whether something stays selected

        QTest::newRow("a first press on no match finds and replaces")
            << "x foo foo" << 1 << 1 << "foo" << "bar" << false << "x bar foo" << 5 << false;
        QTest::newRow("a selected match is replaced")
            << "foo foo" << 4 << 7 << "foo" << "bar" << false << "foo bar" << 7 << false;
        // Changed: with Match Case off another case is a match, as for Find; it
        // used to be selected and never replaced.
        QTest::newRow("another case is a match ignoring case")
            << "Foo foo" << 0 << 0 << "foo" << "bar" << false << "bar foo" << 3 << false;
        // Changed: Match Case on, as with it off the selected other case is now
        // replaced itself (the row above).
        QTest::newRow("a selected other case moves on and replaces with match case")
            << "Foo foo" << 0 << 3 << "foo" << "bar" << true << "Foo bar" << 7 << false;
        QTest::newRow("match case skips other cases")
            << "Foo foo" << 0 << 0 << "foo" << "bar" << true << "Foo bar" << 7 << false;
        QTest::newRow("nothing found replaces nothing")
            << "abc" << 1 << 1 << "foo" << "bar" << false << "abc" << 0 << false;
        // Changed: an empty search used to insert the replacement at the cursor.
        QTest::newRow("an empty search does nothing")
            << "abc" << 1 << 1 << "" << "XY" << false << "abc" << 1 << false;
        QTest::newRow("an empty search over a selection does nothing")
            << "abc" << 0 << 2 << "" << "XY" << false << "abc" << 2 << true;
    }

    void replace()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, search);
        QFETCH(QString, replacement);
        QFETCH(bool, matchCase);
        QFETCH(QString, expected);
        QFETCH(int, cursor);
        QFETCH(bool, selection);

        load(text);
        setCursor(position, anchor);
        setForm(search, replacement, matchCase);
        QTest::mouseClick(button("replaceButton"), Qt::LeftButton);
        QCOMPARE(editor->toPlainText(), expected);
        QCOMPARE(editor->textCursor().position(), cursor);
        QCOMPARE(editor->textCursor().hasSelection(), selection);
    }

    // Replace and Replace All take exactly the matches Find stops at: Match
    // Case and Match whole word only count for them as they do for Find, and
    // Replace steps through the document in Find's direction. Every row here
    // failed before Replace and Replace All followed Find.
    void replaceFollowsFind_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("cursor"); // -1: not checked

        const QString all = QStringLiteral("replaceAllButton");
        const QString one = QStringLiteral("replaceButton");

        // Replace All and Match whole word only.
        QTest::newRow("all, whole words, match case")
            << all << "foo food afoo foo\nFoo\n" << 0 << 0 << "foo" << "bar" << true << true << false << 1
            << "bar food afoo bar\nFoo\n" << -1;
        QTest::newRow("all, whole words, ignoring case")
            << all << "foo food Foo afoo FOO\n" << 0 << 0 << "foo" << "bar" << false << true << false << 1
            << "bar food bar afoo bar\n" << -1;
        QTest::newRow("all, whole words, up")
            << all << "foo food\nafoo foo" << 8 << 8 << "foo" << "bar" << true << true << true << 1
            << "bar food\nafoo bar" << -1;
        // Letters, digits and the underscore make a word go on, as they do
        // for Find; other characters end it.
        // Changed: foo_y is one name in code, no longer a word foo.
        QTest::newRow("all, whole words: digits, letters and punctuation")
            << all << QStringLiteral("x.foo(foo2, foo_y, foo\u00e9, \u00e9foo) foo") << 0 << 0 << "foo" << "bar"
            << true << true << false << 1 << QStringLiteral("x.bar(foo2, foo_y, foo\u00e9, \u00e9foo) bar") << -1;
        QTest::newRow("all, whole words: a word after a longer one's failed start")
            << all << "a-a- b" << 0 << 0 << "a-" << "X" << true << true << false << 1 << "a-X b" << -1;

        // Replace All and Match Case off.
        QTest::newRow("all, ignoring case, no lowercase match")
            << all << "Foo FOO fOo\nbard abar\n" << 0 << 0 << "foo" << "bar" << false << false << false << 1
            << "bar bar bar\nbard abar\n" << -1;
        QTest::newRow("all, ignoring case, inside words")
            << all << "Food aFOO" << 0 << 0 << "foo" << "bar" << false << false << true << 1 << "bard abar" << -1;
        // Find takes a no-break space in the document for a space.
        QTest::newRow("all, a no-break space as Find sees it")
            << all << QStringLiteral("a\u00a0b a b\u00a0") << 0 << 0 << "a b" << "c" << true << false << false << 1
            << QStringLiteral("c c\u00a0") << -1;
        // So it does in the search text, as a selection copied to Find has it.
        QTest::newRow("all, a no-break space in the search text")
            << all << QStringLiteral("a b a\u00a0b") << 0 << 0 << QStringLiteral("a\u00a0b") << "c" << true << false
            << false << 1 << "c c" << -1;

        // Replace and Match Case off: a match in another case is replaced.
        QTest::newRow("replace, ignoring case, pressed three times")
            << one << "Foo FOO fOo\nfood afoo\n" << 0 << 0 << "foo" << "bar" << false << false << false << 3
            << "bar bar bar\nfood afoo\n" << 11;
        QTest::newRow("replace, ignoring case, a selected match")
            << one << "Foo foo" << 0 << 3 << "foo" << "bar" << false << false << false << 1 << "bar foo" << 3;
        QTest::newRow("replace, ignoring case, whole words")
            << one << "food FOO foo" << 0 << 0 << "foo" << "bar" << false << true << false << 2 << "food bar bar"
            << 12;

        // Replace and Match whole word only: a selection inside a longer word
        // is no match, so the next whole word is found and replaced.
        QTest::newRow("replace, whole words, selection inside a word")
            << one << "food foo" << 0 << 3 << "foo" << "bar" << true << true << false << 1 << "food bar" << 8;
        QTest::newRow("replace, whole words, up")
            << one << "foo food" << 7 << 4 << "foo" << "bar" << false << true << true << 1 << "bar food" << 0;
        QTest::newRow("replace, a no-break space as Find sees it")
            << one << QStringLiteral("x a\u00a0b") << 0 << 0 << "a b" << "c" << true << false << false << 1 << "x c"
            << 3;
        QTest::newRow("replace, a no-break space in the search text")
            << one << QStringLiteral("x a\u00a0b") << 0 << 0 << QStringLiteral("a\u00a0b") << "c" << true << false
            << false << 1 << "x c" << 3;
        // Find passes over a name that only begins or ends with the word.
        QTest::newRow("replace, whole words, past a longer name")
            << one << "foo_y y_foo foo" << 0 << 0 << "foo" << "bar" << true << true << false << 1
            << "foo_y y_foo bar" << 15;
        QTest::newRow("replace, whole words, up past a longer name")
            << one << "foo y_foo foo_y" << 15 << 15 << "foo" << "bar" << true << true << true << 1
            << "bar y_foo foo_y" << 0;

        // Searching up, the cursor ends before the replacement, so that the
        // next press goes on upwards instead of finding the search text again
        // inside the replacement.
        QTest::newRow("replace, up, replacement containing the search")
            << one << "foo foo" << 7 << 7 << "foo" << "xfoo" << true << false << true << 2 << "xfoo xfoo" << 0;

        // Replace with an empty search text does nothing, as Find and Replace
        // All do.
        QTest::newRow("replace, empty search")
            << one << "alpha beta" << 0 << 0 << "" << "ZZZ" << false << false << false << 2 << "alpha beta" << 0;
        QTest::newRow("replace, empty search, all options")
            << one << "alpha beta" << 6 << 6 << "" << "ZZZ" << true << true << true << 1 << "alpha beta" << 6;
    }

    void replaceFollowsFind()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, search);
        QFETCH(QString, replacement);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWords);
        QFETCH(bool, up);
        QFETCH(int, presses);
        QFETCH(QString, expected);
        QFETCH(int, cursor);

        load(text);
        setCursor(position, anchor);
        setForm(search, replacement, matchCase, wholeWords, up);
        for (int i = 0; i < presses; ++i)
            QTest::mouseClick(button(qPrintable(buttonName)), Qt::LeftButton);
        QCOMPARE(document->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), expected);
        if (cursor >= 0)
            QCOMPARE(editor->textCursor().position(), cursor);
        QCOMPARE(document->isModified(), expected != text);
        if (buttonName == QLatin1String("replaceAllButton") && expected != text) {
            // Still one undo step.
            editor->undo();
            QCOMPARE(document->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), text);
            QVERIFY(!document->isUndoAvailable());
        }
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("expected"); // empty: the document is left alone

        QTest::newRow("ignoring case") << "foo Foo\nFOO fo" << "foo" << "bar" << false << "bar bar\nbar fo";
        QTest::newRow("match case") << "foo Foo\nFOO" << "foo" << "bar" << true << "bar Foo\nFOO";
        // Changed: with Match Case off, other cases are replaced even where no
        // exactly cased match exists; before, nothing was replaced.
        QTest::newRow("no exactly cased match") << "Foo FOO" << "foo" << "bar" << false << "bar bar";
        QTest::newRow("no match") << "Foo FOO" << "foo" << "bar" << true << QString();
        QTest::newRow("inside words too") << "food foo" << "foo" << "x" << true << "xd x";
        QTest::newRow("removing") << "a-b-c" << "-" << "" << true << "abc";
        QTest::newRow("line breaks kept") << "a\n\nb\n" << "b" << "c" << true << "a\n\nc\n";
        QTest::newRow("empty search") << "foo" << "" << "bar" << false << QString();
        QTest::newRow("empty document") << "" << "foo" << "bar" << false << QString();
        QTest::newRow("replacement containing the search") << "a foo b foo" << "foo" << "foofoo" << true
                                                           << "a foofoo b foofoo";
        QTest::newRow("overlapping matches") << "aaaaa" << "aa" << "b" << true << "bba";
        QTest::newRow("same text") << "x foo y" << "foo" << "foo" << true << "x foo y";
        QTest::newRow("surrogate pairs") << QStringLiteral("a\U0001F600b") << QStringLiteral("\U0001F600")
                                         << QStringLiteral("\U0001F601") << true << QStringLiteral("a\U0001F601b");
        QTest::newRow("no-break spaces kept") << QStringLiteral("a\u00a0foo b") << "foo" << "bar" << true
                                              << QStringLiteral("a\u00a0bar b");
        // Few matches over many lines take the path that edits each match in place.
        const QString gap = QStringLiteral("x\n").repeated(40);
        QTest::newRow("two matches far apart") << QStringLiteral("foo\n") + gap + QStringLiteral("a foo\n") << "foo"
                                               << "bar" << true << QStringLiteral("bar\n") + gap + QStringLiteral("a bar\n");
    }

    void replaceAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QString, replacement);
        QFETCH(bool, matchCase);
        QFETCH(QString, expected);

        // The direction plays no part (Match whole word only has a table of
        // its own, replaceFollowsFind).
        load(text, 1 < text.size() ? 1 : 0);
        setForm(search, replacement, matchCase, false, true);
        QTest::mouseClick(button("replaceAllButton"), Qt::LeftButton);
        if (expected.isNull()) {
            QCOMPARE(document->toRawText(), text);
            QVERIFY(!document->isUndoAvailable());
            QVERIFY(!document->isModified());
            return;
        }
        QCOMPARE(document->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), expected);
        QVERIFY(document->isModified());

        // One undo step brings the whole document back.
        editor->undo();
        QCOMPARE(document->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), text);
        QVERIFY(!document->isUndoAvailable());
        editor->redo();
        QCOMPARE(document->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), expected);
    }

    // On a long file the view stays at the replacements instead of jumping to
    // the end of the document.
    void replaceAllKeepsThePlace()
    {
        QStringList lines;
        for (int i = 0; i < 3000; ++i)
            lines << QStringLiteral("line %1").arg(i);
        lines[1000] = QStringLiteral("old and old");
        load(lines.join(QLatin1Char('\n')), 0);
        setForm(QStringLiteral("old"), QStringLiteral("new"), true);
        QTest::mouseClick(button("replaceAllButton"), Qt::LeftButton);
        QCOMPARE(document->findBlockByNumber(1000).text(), QStringLiteral("new and new"));
        QCOMPARE(editor->textCursor().blockNumber(), 1000);
        QCOMPARE(document->blockCount(), 3000);
        editor->undo();
        QCOMPARE(document->findBlockByNumber(1000).text(), QStringLiteral("old and old"));
        QVERIFY(!document->isUndoAvailable());
    }

    // A line with a format of its own, as a file of mixed line ends marks a
    // line whose end differs, keeps it when Replace All changes it and the
    // lines around it.
    void replaceAllKeepsEachLinesFormat()
    {
        load(QStringLiteral("foo 1\nfoo 2\nfoo 3\nfoo 4"));
        QTextBlockFormat own;
        own.setProperty(QTextFormat::UserProperty + 7, QStringLiteral("\r\n"));
        QTextCursor(document->findBlockByNumber(2)).setBlockFormat(own);
        setForm(QStringLiteral("foo"), QStringLiteral("bar"), true);
        QTest::mouseClick(button("replaceAllButton"), Qt::LeftButton);
        QCOMPARE(document->toPlainText(), QStringLiteral("bar 1\nbar 2\nbar 3\nbar 4"));
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
            QCOMPARE(block.blockFormat().hasProperty(QTextFormat::UserProperty + 7), block.blockNumber() == 2);
    }
};

QTEST_MAIN(TestFindDialog)
#include "tst_finddialog.moc"
