#include <algorithm>
#include <new>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QMimeData>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QSet>
#include <QPlainTextDocumentLayout>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSyntaxHighlighter>
#include <QStandardPaths>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "ground/settingloader.h"
#include "editor/codedocumentlayout.h"
#include "editor/codeedit.h"
#include "editor/linenumberwidget.h"
#include "highlight/skinloader.h"

#include "editorfixture.h"
#include "testappdir.h"


namespace {
// Texts in the tables mark the cursor position with '@' and, for a
// selection, its anchor with '#'.
struct MarkedText
{
    QString text;
    int position = -1;
    int anchor = -1;
};

// The text with only '@' as the cursor mark, for texts that hold '#'.
MarkedText parseCursorMark(QString marked)
{
    MarkedText result;
    result.position = marked.indexOf(QLatin1Char('@'));
    result.anchor = result.position;
    marked.remove(result.position, 1);
    result.text = marked;
    return result;
}

MarkedText parseMarked(QString marked)
{
    MarkedText result;
    const int at = marked.indexOf(QLatin1Char('@'));
    const int hash = marked.indexOf(QLatin1Char('#'));
    if (at >= 0 && hash >= 0) {
        result.position = at > hash ? at - 1 : at;
        result.anchor = hash > at ? hash - 1 : hash;
    } else {
        result.position = at;
        result.anchor = at;
    }
    marked.remove(QLatin1Char('@'));
    marked.remove(QLatin1Char('#'));
    result.text = marked;
    return result;
}

QTextDocument* newDocument(const QString& text, QObject* parent)
{
    auto* document = new QTextDocument(parent);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setPlainText(text);
    return document;
}

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1 int value = %1;").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// Collects the region painted on a widget.
class PaintRecorder : public QObject
{
public:
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Types text key by key. Line feed, tab and backspace press Return, Tab and
// Backspace; \002 presses Backtab, \034 the Left and \035 the Right arrow.
// Characters outside ASCII, which QTest cannot map to keys, are sent with
// their own code point as key code.
void typeText(QWidget* widget, const QString& text)
{
    static const QHash<ushort, Qt::Key> keys = { { '\n', Qt::Key_Return }, { '\t', Qt::Key_Tab },
        { '\b', Qt::Key_Backspace }, { 0x02, Qt::Key_Backtab }, { 0x1c, Qt::Key_Left }, { 0x1d, Qt::Key_Right } };
    for (QChar c : text) {
        if (keys.contains(c.unicode()))
            QTest::keyClick(widget, keys.value(c.unicode()));
        else if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// The (start, end) pairs of the marks from index first on.
QList<QPair<int, int>> markRanges(const QList<QTextEdit::ExtraSelection>& marks, int first = 0)
{
    QList<QPair<int, int>> ranges;
    for (int i = first; i < marks.size(); ++i)
        ranges << qMakePair(marks.at(i).cursor.selectionStart(), marks.at(i).cursor.selectionEnd());
    return ranges;
}
} // namespace

class TestCodeEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editingKeys_data();
    void editingKeys();
    void indentAndUnindentAreOneUndoStep();
    void copyOffersTheSelectedTextAsItStands_data();
    void copyOffersTheSelectedTextAsItStands();
    void pasteGivesWhatTheToolkitsPasteGives_data();
    void pasteGivesWhatTheToolkitsPasteGives();
    void typing_data();
    void typing();
    void typedPythonRuns();

    void completionPrefix_data();
    void completionPrefix();
    void completionListsTemplateThenDocumentEntries();
    void completionInsertsRestOfWord();
    void completionInsideWordInsertsAtCursor();
    void completionReopensAfterBackspace();
    void completionOnCtrlSpace();
    void completionReturnBreaksLineUnlessChosen();
    void completionClosedInCommentsAndStrings_data();
    void completionClosedInCommentsAndStrings();
    void emptyTemplateOffersNoCompletion();

    void bracketMarks_data();
    void bracketMarks();
    void bracketPartnerAcrossManyLines_data();
    void bracketPartnerAcrossManyLines();
    void occurrenceMarksFollowTheView();
    void cursorStaysSteadyInVeryLongLines();
    void currentLineBandInVeryLongLines();
    void lineTooWideForTheTextLayoutIsWrapped();
    void endOfALineTooWideForTheTextLayoutIsShown();
    void textIsSeenToHoldALineTooWide_data();
    void textIsSeenToHoldALineTooWide();
    void lineTooWideIsLaidOutOnceWhenOpened();
    void resizingKeepsALongLineLaidOut();
    void veryLongLineLooksAsAShorterOne_data();
    void veryLongLineLooksAsAShorterOne();
    void scrollBarsFollowResizeOfLongDocument();
    void occurrenceMarks_data();
    void occurrenceMarks();
    void marksOrderAndSkinReload();

    void switchingDocumentsRestoresCursorAndScroll();
    void documentShownFirstTimeKeepsItsCursor();
    void destroyedDocumentIsForgotten();
    void ctrlWheelZoomsAndSettingsFontResets();
    void tabWithCommandKeysLeavesTheText_data();
    void tabWithCommandKeysLeavesTheText();
    void emptyTemplateGivesNoColours();
    void highlightedEditRepaintsOnlyWhatChanged();
    void widestLineShortenedInPlace_data();
    void widestLineShortenedInPlace();
    void colouredLineRepaintsTheViewWhenItsHeightChanges_data();
    void colouredLineRepaintsTheViewWhenItsHeightChanges();
    void viewPaintsItsBackground_data();
    void viewPaintsItsBackground();

private:
    void applySettings(bool autoIndent, bool autoInsert, int fontSize = 10);
    void show(QTextDocument* document);

    TestAppDir* appDir = nullptr;
    CodeEdit* editor = nullptr;
};

void TestCodeEdit::initTestCase()
{
    appDir = new TestAppDir;
    QVERIFY(EditorFixture::writeAll());
    // The shipped templates, for typing in their languages.
    QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"), QStringLiteral("templates")));
    SkinLoader::instance()->loadSkin(QStringLiteral("One"));
    QCOMPARE(SettingLoader::instance()->defHighlightTemplate(), QStringLiteral("Test"));
}

void TestCodeEdit::init()
{
    applySettings(true, true);
    editor = new CodeEdit;
    editor->resize(640, 400);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    editor->setFocus();
}

void TestCodeEdit::cleanup()
{
    delete editor;
    editor = nullptr;
}

void TestCodeEdit::applySettings(bool autoIndent, bool autoInsert, int fontSize)
{
    QVERIFY(EditorFixture::writeFile(QStringLiteral("configs/config.json"),
                                     EditorFixture::settings(autoIndent, autoInsert, fontSize)));
    SettingLoader::instance()->load();
    QCOMPARE(SettingLoader::instance()->autoIndent(), autoIndent);
    QCOMPARE(SettingLoader::instance()->autoInsert(), autoInsert);
}

void TestCodeEdit::show(QTextDocument* document)
{
    editor->showDocument(document);
    QCOMPARE(editor->document(), document);
}

void TestCodeEdit::editingKeys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<bool>("autoIndent");
    QTest::addColumn<bool>("autoInsert");
    QTest::addColumn<QString>("after");

    QTestEventList ret;
    ret.addKeyClick(Qt::Key_Return);
    QTestEventList enter;
    enter.addKeyClick(Qt::Key_Enter);
    QTestEventList tab;
    tab.addKeyClick(Qt::Key_Tab);
    QTestEventList backtab;
    backtab.addKeyClick(Qt::Key_Backtab);
    const auto typed = [](const char* text) {
        QTestEventList list;
        list.addKeyClicks(QString::fromLatin1(text));
        return list;
    };

    // Return and Enter.
    QTest::newRow("return keeps tab indentation") << "\tint x;@" << ret << true << true << "\tint x;\n\t@";
    // Changed: the leading white space is copied as it is, not turned into tabs.
    QTest::newRow("mixed leading white space is copied") << "  \t  x@" << ret << true << true << "  \t  x\n  \t  @";
    // Changed: one to three spaces are copied too rather than dropped.
    QTest::newRow("one to three spaces are copied") << "   x@" << ret << true << true << "   x\n   @";
    // Changed: the lines keep the copied white space; the middle line adds the
    // document's unit, a tab as its only indented line starts with one.
    QTest::newRow("between braces: tab and five spaces")
        << "\t     if {@}" << ret << true << true << "\t     if {\n\t     \t@\n\t     }";
    // Changed: nothing in the document tells its unit, so it is four spaces.
    QTest::newRow("enter between braces") << "f() {@}" << enter << true << true << "f() {\n    @\n}";
    QTest::newRow("spaces right of the cursor go") << "\tab@  \t cd" << ret << true << true << "\tab\n\t@cd";
    // Changed: four spaces, the unit when nothing tells.
    QTest::newRow("opening and closing need not match") << "x(@]" << ret << true << true << "x(\n    @\n]";
    // Changed: four spaces, the unit when nothing tells.
    QTest::newRow("between two quotes") << "\"@\"" << ret << true << true << "\"\n    @\n\"";
    // Changed: four spaces, the unit when nothing tells.
    QTest::newRow("spaces between braces are removed") << "{@   }" << ret << true << true << "{\n    @\n}";
    QTest::newRow("middle line in a tab-indented file")
        << "a\n\tb\nf() {@}" << ret << true << true << "a\n\tb\nf() {\n\t@\n}";
    QTest::newRow("block comment lines do not tell the unit")
        << "/**\n * x\n */\nint f() {\n\treturn 1;\n}\n{@}" << ret << true << true
        << "/**\n * x\n */\nint f() {\n\treturn 1;\n}\n{\n\t@\n}";
    QTest::newRow("middle line in a two-space file")
        << "a\n  b\n    c\nf(@)" << ret << true << true << "a\n  b\n    c\nf(\n  @\n)";
    QTest::newRow("end of line opens no middle line") << "f(x) {@\n}" << ret << true << true << "f(x) {\n@\n}";
    QTest::newRow("closing before opening is no pair") << "}@{" << ret << true << true << "}\n@{";
    QTest::newRow("selection is replaced") << "\tab#cd@ef" << ret << true << true << "\tab\n\t@ef";
    QTest::newRow("start of document") << "@}" << ret << true << true << "\n@}";
    QTest::newRow("auto indent off") << "\t{@}" << ret << false << true << "\t{\n@}";
    QTest::newRow("shift+return is a plain line break")
        << "\tx@" << [] {
               QTestEventList list;
               list.addKeyClick(Qt::Key_Return, Qt::ShiftModifier);
               return list;
           }() << true << true
        << "\tx\n\t@";
    QTest::newRow("ctrl+return is no line break and changes nothing")
        << "\t{ab@  }" << [] {
               QTestEventList list;
               list.addKeyClick(Qt::Key_Return, Qt::ControlModifier);
               return list;
           }() << true << true
        << "\t{ab@  }";

    // Brackets and quotes.
    QTest::newRow("opening inserts pair") << "f@" << typed("(") << true << true << "f(@)";
    QTest::newRow("brace pair") << "@" << typed("{") << true << true << "{@}";
    QTest::newRow("square pair") << "@" << typed("[") << true << true << "[@]";
    QTest::newRow("selection is wrapped") << "#abc@" << typed("(") << true << true << "(abc@)";
    QTest::newRow("backward selection is wrapped") << "x@abc#" << typed("[") << true << true << "x[abc@]";
    // Changed: only a closer the editor inserted is stepped over, not one that was there.
    QTest::newRow("closing already there is typed") << "f(@)" << typed(")") << true << true << "f()@)";
    QTest::newRow("typed pair then closing") << "f@" << typed("()") << true << true << "f()@";
    QTest::newRow("closing elsewhere is typed") << "f@" << typed(")") << true << true << "f)@";
    QTest::newRow("closing not right after opening") << "(x@)" << typed(")") << true << true << "(x)@)";
    QTest::newRow("closing of another pair") << "(@]" << typed("]") << true << true << "(]@]";
    QTest::newRow("quote inserts pair") << "x = @" << typed("\"") << true << true << "x = \"@\"";
    QTest::newRow("quote between quotes inserts pair") << "\"@\"" << typed("\"") << true << true << "\"\"@\"\"";
    QTest::newRow("apostrophe pair") << "@" << typed("'") << true << true << "'@'";
    QTest::newRow("auto insert off") << "f@" << typed("(\"") << true << false << "f(\"@";
    QTest::newRow("auto insert off closing") << "f(@)" << typed(")") << true << false << "f()@)";

    // Tab and Backtab.
    // Changed: the four-space unit, up to the next indentation column.
    QTest::newRow("tab without selection") << "ab@cd" << tab << true << true << "ab  @cd";
    QTest::newRow("tab in a tab-indented file") << "\tx\nab@cd" << tab << true << true << "\tx\nab\t@cd";
    // Changed: the four-space unit, up to the next indentation column.
    QTest::newRow("tab inside one line replaces") << "a#bc@d" << tab << true << true << "a   @d";
    // Changed: four spaces, the unit when nothing tells.
    QTest::newRow("tab on a whole line indents") << "x\n#abc@\ny" << tab << true << true << "x\n    abc\ny";
    // Changed: four spaces, the unit when nothing tells.
    QTest::newRow("tab from line start to next line start replaces")
        << "#abc\n@def" << tab << true << true << "    @def";
    // Changed: four spaces, the unit when nothing tells.
    QTest::newRow("tab over lines 2 to 5 indents 2 to 4")
        << "one\ntw#o\nthree\nfour\n@five" << tab << true << true << "one\n    two\n    three\n    four\nfive";
    // Changed: four spaces, the unit when nothing tells.
    QTest::newRow("tab indents empty lines too") << "#a\n\nb@" << tab << true << true << "    a\n    \n    b";
    QTest::newRow("tab indents by the tab of a tab-indented file") << "#a\n\tb@" << tab << true << true << "\ta\n\t\tb";
    QTest::newRow("tab indents by the file's two spaces")
        << "#a\n  b\n    c@" << tab << true << true << "  a\n    b\n      c";
    QTest::newRow("backtab deletes tab before cursor") << "\tab\t@c" << backtab << true << true << "\tab@c";
    QTest::newRow("backtab without tab does nothing") << "\tab @c" << backtab << true << true << "\tab @c";
    QTest::newRow("backtab at start does nothing") << "@\tab" << backtab << true << true << "@\tab";
    // Changed: the file's own unit is two spaces here (its indentation grows by 6 and by 2).
    QTest::newRow("backtab removes one unit of six spaces")
        << "#      a\n\tb\n  c\nd@" << backtab << true << true << "    a\nb\nc\nd";
    QTest::newRow("backtab removes four of six spaces in a tab-indented file")
        << "#      a\n\tb\n\tc\nd@" << backtab << true << true << "  a\nb\nc\nd";
    QTest::newRow("backtab goes back to the previous column of spaces")
        << "if x:\n    y\n      @" << backtab << true << true << "if x:\n    y\n    @";
    QTest::newRow("backtab removes one space before a tab") << "# \tx@" << backtab << true << true << "\tx";
    QTest::newRow("backtab removes one tab only") << "#\t\tx@" << backtab << true << true << "\tx";
    QTest::newRow("backtab stops before line at selection end")
        << "#\ta\n@\tb" << backtab << true << true << "a\n\tb";
}

void TestCodeEdit::editingKeys()
{
    QFETCH(QString, before);
    QFETCH(QTestEventList, keys);
    QFETCH(bool, autoIndent);
    QFETCH(bool, autoInsert);
    QFETCH(QString, after);

    applySettings(autoIndent, autoInsert);
    const MarkedText start = parseMarked(before);
    QTextDocument* document = newDocument(start.text, editor);
    show(document);
    QTextCursor cursor(document);
    cursor.setPosition(start.anchor);
    cursor.setPosition(start.position, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);

    keys.simulate(editor);

    const MarkedText expected = parseMarked(after);
    QCOMPARE(document->toPlainText(), expected.text);
    if (expected.position >= 0) {
        QCOMPARE(editor->textCursor().position(), expected.position);
        QVERIFY(!editor->textCursor().hasSelection());
    }
}

void TestCodeEdit::indentAndUnindentAreOneUndoStep()
{
    // Changed: the first line starts with a tab so that the unit stays a tab;
    // without it the unit would be four spaces.
    QTextDocument* document = newDocument(QStringLiteral("\ta\nb\nc\nd"), editor);
    show(document);
    QTextCursor cursor(document);
    cursor.setPosition(0);
    cursor.setPosition(document->characterCount() - 1, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);

    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(document->toPlainText(), QStringLiteral("\t\ta\n\tb\n\tc\n\td"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QTest::keyClick(editor, Qt::Key_Backtab);
    QCOMPARE(document->toPlainText(), QStringLiteral("\t\ta\n\tb\n\tc\n\td"));
    document->undo();
    QCOMPARE(document->toPlainText(), QStringLiteral("\t\t\ta\n\t\tb\n\t\tc\n\t\td"));
    document->undo();
    document->undo();
    QCOMPARE(document->toPlainText(), QStringLiteral("\ta\nb\nc\nd"));
}

void TestCodeEdit::copyOffersTheSelectedTextAsItStands_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("a little") << 1 << 5;
    QTest::newRow("most of the document") << 1 << 10;
    QTest::newRow("all of it, backwards") << 11 << 0;
}

void TestCodeEdit::copyOffersTheSelectedTextAsItStands()
{
    QFETCH(int, from);
    QFETCH(int, to);
    const QString text = QStringLiteral("a\u00a0b\nc\u2028d\ne\tf");
    QCOMPARE(text.size(), 11);
    show(newDocument(text, editor));
    QTextCursor cursor(editor->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList({QStringLiteral("text/plain")}));
    // No-break spaces and line separators stay; the line break is a line feed.
    QCOMPARE(data->text(), text.mid(qMin(from, to), qAbs(to - from)));
}

void TestCodeEdit::pasteGivesWhatTheToolkitsPasteGives_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("lineHasOwnFormat");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("word into a line") << "ab@cd" << "xy" << false << false;
    QTest::newRow("lines of every break over a selection")
        << "a\nb#c@d\ne" << "1\n2\r\n3\r4\u20295" << false << false;
    QTest::newRow("at the start, ending in a break") << "@ab\ncd" << "x\ny\n" << false << false;
    QTest::newRow("no-break space and a character beyond the BMP")
        << "a@b" << QStringLiteral("\u00a0\U0001F600") << false << false;
    QTest::newRow("empty text leaves the selection") << "a#bc@d" << "" << false << false;
    QTest::newRow("line with a format of its own") << "a\nb#c@d\ne" << "x\ny\nz" << true << false;
    QTest::newRow("read-only view") << "a#b@c" << "x\ny" << false << true;
}

// The editor's paste, which puts text in as typed, gives the same text,
// line formats, cursor and single undo step as the toolkit's own paste.
void TestCodeEdit::pasteGivesWhatTheToolkitsPasteGives()
{
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(bool, lineHasOwnFormat);
    QFETCH(bool, readOnly);
    const MarkedText marked = parseMarked(before);
    QPlainTextEdit reference;
    reference.setDocument(newDocument(marked.text, &reference));
    show(newDocument(marked.text, editor));
    for (QPlainTextEdit* view : {static_cast<QPlainTextEdit*>(editor), &reference}) {
        QTextCursor cursor(view->document());
        cursor.setPosition(marked.anchor);
        if (lineHasOwnFormat) {
            QTextBlockFormat format;
            format.setProperty(QTextFormat::UserProperty + 7, QStringLiteral("\r\n"));
            cursor.setBlockFormat(format);
        }
        cursor.setPosition(marked.position, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
        view->setReadOnly(readOnly);
        QGuiApplication::clipboard()->setText(pasted);
        view->paste();
    }
    QTextDocument* got = editor->document();
    QTextDocument* expected = reference.document();
    QCOMPARE(got->toRawText(), expected->toRawText());
    QCOMPARE(got->blockCount(), expected->blockCount());
    for (QTextBlock a = got->firstBlock(), b = expected->firstBlock(); a.isValid(); a = a.next(), b = b.next())
        QCOMPARE(a.blockFormat().properties(), b.blockFormat().properties());
    QCOMPARE(editor->textCursor().position(), reference.textCursor().position());
    QCOMPARE(editor->textCursor().anchor(), reference.textCursor().anchor());
    // One step undoes it.
    got->undo();
    expected->undo();
    QCOMPARE(got->toRawText(), QString(marked.text).replace(QLatin1Char('\n'), QChar::ParagraphSeparator));
    QCOMPARE(got->toRawText(), expected->toRawText());
}

void TestCodeEdit::typing_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    const auto row
        = [](const char* name, const char* templateName, const char* before, const char* typed, const char* after) {
              QTest::newRow(name) << QString::fromUtf8(templateName) << QString::fromUtf8(before)
                                  << QString::fromUtf8(typed) << QString::fromUtf8(after);
          };

    // C
    row("C call", "C", "@", "f(1);", "f(1);@");
    row("C string", "C", "@", "s = \"abc\";", "s = \"abc\";@");
    row("C array", "C", "@", "int a[2] = {1, 2};", "int a[2] = {1, 2};@");
    row("C empty braces", "C", "@", "{ }", "{ }@");
    row("C nested calls", "C", "@", "f(g(x));", "f(g(x));@");
    row("C characters", "C", "@", "c = 'a';", "c = 'a';@");
    row("C wide string", "C", "@", "L\"w\"", "L\"w\"@");
    row("C apostrophe in a comment", "C", "@", "// it's", "// it's@");
    row("C quote before a word comes alone", "C", "@x", "\"", "\"@x");
    row("C quote after a digit comes alone", "C", "@", "1'", "1'@");
    row("C bracket before a word comes alone", "C", "f(@x);", "(\035)", "f((x)@);");
    row("C bracket before an underscore comes alone", "C", "@_x", "[", "[@_x");
    row("C bracket before a letter beyond ASCII comes alone", "C", "@\xc3\xa9", "{", "{@\xc3\xa9");
    row("C bracket before a bracket comes alone", "C", "x = @(a + b) * c;", "(", "x = (@(a + b) * c;");
    row("C bracket before a quote comes alone", "C", "f(@\"s\");", "g(", "f(g(@\"s\");");
    row("C function", "C", "@",
        "int main(int argc, char** argv) {\nif (argc > 1) {\nprintf(\"%s\\n\", argv[1]);\n}\nreturn 0;\n}",
        "int main(int argc, char** argv) {\n    if (argc > 1) {\n        printf(\"%s\\n\", argv[1]);\n    }\n"
        "    return 0;\n}@");
    row("C function in a tab-indented file", "C", "int f(void)\n{\n\treturn 1;\n}\n@", "void g(void) {\nf();\n}",
        "int f(void)\n{\n\treturn 1;\n}\nvoid g(void) {\n\tf();\n}@");
    row("C block opened by a line ending in a brace", "C", "@", "struct s {\nint x;", "struct s {\n    int x;@\n}");
    row("C return after a statement keeps the indentation", "C", "    x = 1;@", "\ny = 2;", "    x = 1;\n    y = 2;@");
    row("C backspace removes an inserted pair", "C", "@", "f(\b\"\b", "f@");
    row("C backspace leaves a pair that was there", "C", "(@)", "\b", "@)");
    row("C closer typed again after leaving the pair", "C", "@", "(\035\034)", "()@)");
    row("C quote over an inserted quote", "C", "@", "\"\"", "\"\"@");
    row("C closing brace below a brace that was there", "C", "{\n    @\n}", "}", "{\n    }@\n}");
    // Python
    row("Python call", "Python", "@", "print(f(1))", "print(f(1))@");
    row("Python list", "Python", "@", "x = [1, 2]", "x = [1, 2]@");
    row("Python apostrophe in a string", "Python", "@", "s = \"it's\"", "s = \"it's\"@");
    row("Python f-string", "Python", "@", "print(f\"{x}\")", "print(f\"{x}\")@");
    row("Python docstring", "Python", "@", "\"\"\"Doc.\"\"\"", "\"\"\"Doc.\"\"\"@");
    row("Python function", "Python", "@", "def f(x):\nif x:\nreturn [x]\n\002return []\n\002print(f(2))",
        "def f(x):\n    if x:\n        return [x]\n    return []\nprint(f(2))@");
    row("Python colon after a comment line opens nothing", "Python", "@", "# note:\nx = 1", "# note:\nx = 1@");
    row("Python two-space file", "Python", "if a:\n  b()\n@", "for i in x:\nc(i)",
        "if a:\n  b()\nfor i in x:\n  c(i)@");
    row("Python unit from block starts, not from docstring text", "Python",
        "def f():\n    \"\"\"Text\n      one\n    more\n      two\n    more\n      three\n    \"\"\"\n    return 1\n@",
        "if x:\ny",
        "def f():\n    \"\"\"Text\n      one\n    more\n      two\n    more\n      three\n    \"\"\"\n    return 1\n"
        "if x:\n    y@");
    row("Python tab-indented file", "Python", "if a:\n\tb()\n@", "while c:\nd()", "if a:\n\tb()\nwhile c:\n\td()@");
    row("Python dict over lines", "Python", "@", "d = {\n'a': 1,\n", "d = {\n    'a': 1,\n    @\n}");
    row("Python backspace in the indentation goes back one level", "Python", "def f():\n    if x:\n        @", "\b",
        "def f():\n    if x:\n    @");
    row("Python backspace goes back to the previous indentation column", "Python", "if a:\n    b\n      @", "\b",
        "if a:\n    b\n    @");
    row("Python backspace after text deletes one character", "Python", "if a:\n    b  @", "\b", "if a:\n    b @");
    row("Python backspace in a tab-indented file deletes one tab", "Python", "if a:\n\t\t@", "\b", "if a:\n\t@");
    // Lua
    row("Lua table", "Lua", "@", "t = { 1, 2 }", "t = { 1, 2 }@");
    row("Lua function", "Lua", "@", "local function f(x)\nif x then\nreturn \"yes\"\n\002end\n\002end\nprint(f(1))",
        "local function f(x)\n    if x then\n        return \"yes\"\n    end\nend\nprint(f(1))@");
    row("Lua loop in a tab-indented file", "Lua", "if a then\n\tb()\nend\n@", "for i = 1, 3 do\nc(i)",
        "if a then\n\tb()\nend\nfor i = 1, 3 do\n\tc(i)@");
    row("Lua closed on one line opens nothing", "Lua", "@", "if x then y() end\nz()", "if x then y() end\nz()@");
    row("Lua apostrophe", "Lua", "@", "-- it's", "-- it's@");
    // Other shipped templates
    row("JSON", "JSON", "{\n  \"a\": 1,\n  @\n}", "\"b\": [\n", "{\n  \"a\": 1,\n  \"b\": [\n    @\n  ]\n}");
    row("Shell", "Shell", "@", "if true; then\necho hi\n\002fi", "if true; then\n    echo hi\nfi@");
    row("Pawn", "Pawn", "@", "main() {\nprint(\"hi\");\n}", "main() {\n    print(\"hi\");\n}@");
    row("C++", "C++", "@", "namespace n {\nint x;", "namespace n {\n    int x;@\n}");
    row("C++ digit separator", "C++", "@", "n = 1'000;", "n = 1'000;@");
}

void TestCodeEdit::typing()
{
    QFETCH(QString, templateName);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, after);

    const MarkedText start = parseCursorMark(before);
    QTextDocument* document = newDocument(start.text, editor);
    show(document);
    editor->setDocumentHighlightTemplate(document, templateName);
    // The highlighter colours a newly attached document from the event loop.
    QCoreApplication::processEvents();
    QTextCursor cursor(document);
    cursor.setPosition(start.position);
    editor->setTextCursor(cursor);

    typeText(editor, typed);
    // Completion lists that opened on the way are left alone: Escape.
    if (editor->completer()->popup()->isVisible())
        QTest::keyClick(editor->completer()->popup(), Qt::Key_Escape);

    const MarkedText expected = parseCursorMark(after);
    QCOMPARE(document->toPlainText(), expected.text);
    QCOMPARE(editor->textCursor().position(), expected.position);
}

void TestCodeEdit::typedPythonRuns()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    QTextDocument* document = newDocument(QString(), editor);
    show(document);
    editor->setDocumentHighlightTemplate(document, QStringLiteral("Python"));
    QCoreApplication::processEvents();
    typeText(editor,
        QStringLiteral("import sys\n\n\nclass Counter:\n"
                       "def __init__(self):\nself.counts = {}\n\n"
                       "\002def add(self, word):\nif word not in self.counts:\nself.counts[word] = 0\n"
                       "\002self.counts[word] += 1\n\n\n"
                       "\002\002c = Counter()\nfor w in [\"a\", 'b', \"a\"]:\nc.add(w)\n"
                       "\002print(sorted(c.counts.items()), file=sys.stdout)\n"));
    if (editor->completer()->popup()->isVisible())
        QTest::keyClick(editor->completer()->popup(), Qt::Key_Escape);
    const QString program = document->toPlainText();
    QVERIFY2(!program.contains(QLatin1Char('\t')), qPrintable(program));

    QProcess process;
    process.start(python, { QStringLiteral("-") });
    QVERIFY(process.waitForStarted());
    process.write(program.toUtf8());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("[('a', 2), ('b', 1)]\n"));
}

void TestCodeEdit::completionPrefix_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("two characters show nothing") << "@" << "pr" << false << "";
    QTest::newRow("third character opens") << "@" << "pri" << true << "pri";
    QTest::newRow("case is ignored") << "@" << "PRI" << true << "PRI";
    QTest::newRow("space hides") << "@" << "pri " << false << "pri";
    QTest::newRow("underscore and digits are one word") << "@" << "max_2" << true << "max_2";
    QTest::newRow("prefix starts after punctuation") << "x.@" << "ret" << true << "ret";
    QTest::newRow("non-ASCII letter belongs to the word") << "@" << QString::fromUtf8("m\xc3\xbch") << true
                                                          << QString::fromUtf8("m\xc3\xbch");
    QTest::newRow("word left of the cursor only") << "@tail" << "pri" << true << "pri";
    QTest::newRow("no entry keeps the popup hidden") << "@" << "zzz" << false << "zzz";
}

void TestCodeEdit::completionPrefix()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, visible);
    QFETCH(QString, prefix);

    const MarkedText start = parseMarked(before);
    QTextDocument* document = newDocument(start.text, editor);
    show(document);
    QTextCursor cursor(document);
    cursor.setPosition(start.position);
    editor->setTextCursor(cursor);

    typeText(editor, typed);
    QCOMPARE(editor->completer()->popup()->isVisible(), visible);
    if (!prefix.isEmpty())
        QCOMPARE(editor->completer()->completionPrefix(), prefix);
}

void TestCodeEdit::completionListsTemplateThenDocumentEntries()
{
    QTextDocument* document = newDocument(QString(), editor);
    show(document);
    editor->setDocumentCompletions(document, {{QStringLiteral("priority"), QStringLiteral("int priority")},
                                              {QStringLiteral("print"), QString()}});
    QTest::keyClicks(editor, QStringLiteral("pri"));
    QVERIFY(editor->completer()->popup()->isVisible());

    QAbstractItemModel* shown = editor->completer()->completionModel();
    QStringList words;
    QStringList display;
    for (int row = 0; row < shown->rowCount(); ++row) {
        words << shown->index(row, 0).data(Qt::UserRole).toString();
        display << shown->index(row, 0).data(Qt::DisplayRole).toString();
    }
    // Changed: print, listed by the template and the document, appears once.
    QCOMPARE(words, QStringList({ "print", "Print", "printf", "private", "priority" }));
    QCOMPARE(display.first(), QStringLiteral("print "));
    QCOMPARE(display.at(4), QStringLiteral("priority int priority"));
    QCOMPARE(editor->completer()->popup()->currentIndex().row(), 0);
}

void TestCodeEdit::completionInsertsRestOfWord()
{
    QTextDocument* document = newDocument(QStringLiteral("x = ;"), editor);
    show(document);
    editor->setDocumentCompletions(document, {{QStringLiteral("printAll"), QStringLiteral("detail text")}});
    QTextCursor cursor(document);
    cursor.setPosition(4);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("pRi"));
    QAbstractItemView* popup = editor->completer()->popup();
    QVERIFY(popup->isVisible());

    // Down to "Print", the second entry, then Return in the popup.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    // Changed: the chosen name in its own case, not the typed "pR" and the rest.
    QCOMPARE(document->toPlainText(), QStringLiteral("x = Print;"));
    QCOMPARE(editor->textCursor().position(), 9);

    // An entry with a detail inserts its word only.
    QTest::keyClicks(editor, QStringLiteral(" pri"));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->currentIndex().data(Qt::UserRole).toString(), QStringLiteral("printAll"));
    QTest::keyClick(popup, Qt::Key_Tab);
    QCOMPARE(document->toPlainText(), QStringLiteral("x = Print printAll;"));
    // One step to undo.
    editor->undo();
    QCOMPARE(document->toPlainText(), QStringLiteral("x = Print pri;"));
}

// Changed: the word goes in at the cursor, where the rest of it went to the
// end of the word the cursor stood in ("priabcntf").
void TestCodeEdit::completionInsideWordInsertsAtCursor()
{
    QTextDocument* document = newDocument(QStringLiteral("abc"), editor);
    show(document);
    QTextCursor cursor(document);
    cursor.setPosition(0);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("pri"));
    QAbstractItemView* popup = editor->completer()->popup();
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Enter);
    QCOMPARE(document->toPlainText(), QStringLiteral("printfabc"));

    // Escape closes without inserting.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral(" pri"));
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(document->toPlainText(), QStringLiteral("printfabc pri"));
}

void TestCodeEdit::completionReopensAfterBackspace()
{
    QTextDocument* document = newDocument(QString(), editor);
    show(document);
    QTest::keyClicks(editor, QStringLiteral("printfx"));
    QAbstractItemView* popup = editor->completer()->popup();
    QVERIFY(!popup->isVisible());
    QTest::keyClick(editor, Qt::Key_Backspace);
    QVERIFY(popup->isVisible());
    QCOMPARE(editor->completer()->completionPrefix(), QStringLiteral("printf"));
    // An arrow key has no text and hides the popup.
    QTest::keyClick(popup, Qt::Key_Left);
    QVERIFY(!popup->isVisible());
}

void TestCodeEdit::completionOnCtrlSpace()
{
    QTextDocument* document = newDocument(QStringLiteral("pri"), editor);
    show(document);
    editor->moveCursor(QTextCursor::End);
    QAbstractItemView* popup = editor->completer()->popup();
    // Changed: Ctrl+E belongs to Add File and asks for nothing here.
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(!popup->isVisible());
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup->isVisible());
    QCOMPARE(editor->completer()->completionPrefix(), QStringLiteral("pri"));
    QCOMPARE(document->toPlainText(), QStringLiteral("pri"));

    // Asked for, the list opens for a shorter word and stays open while the
    // word grows.
    QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClicks(editor, QStringLiteral(" p"));
    QVERIFY(!popup->isVisible());
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_R);
    QVERIFY(popup->isVisible());
    QCOMPARE(editor->completer()->completionPrefix(), QStringLiteral("pr"));
    QTest::keyClick(popup, Qt::Key_Escape);

    // Without a word it lists everything and inserts the whole entry.
    QTest::keyClicks(editor, QStringLiteral(" x."));
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup->isVisible());
    QCOMPARE(editor->completer()->completionCount(), editor->completer()->model()->rowCount());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(document->toPlainText(), QStringLiteral("pri pr x.Print"));
}

void TestCodeEdit::completionReturnBreaksLineUnlessChosen()
{
    QTextDocument* document = newDocument(QStringLiteral("import sys"), editor);
    show(document);
    editor->setDocumentCompletions(document, { { QStringLiteral("SystemError"), QString() } });
    editor->moveCursor(QTextCursor::End);
    QAbstractItemView* popup = editor->completer()->popup();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_S);
    QVERIFY(popup->isVisible());
    // The list was only offered: Return ends the line and closes it.
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QCOMPARE(document->toPlainText(), QStringLiteral("import sys\n"));

    // Moving to an entry with the arrow keys chooses it, also when moving
    // back to the first one.
    QTest::keyClicks(editor, QStringLiteral("pri"));
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(document->toPlainText(), QStringLiteral("import sys\nprint"));

    // Tab takes the current entry without any choice.
    QTest::keyClicks(editor, QStringLiteral(" pri"));
    QTest::keyClick(popup, Qt::Key_Tab);
    QCOMPARE(document->toPlainText(), QStringLiteral("import sys\nprint print"));

    // Typing on after a choice starts over: Return breaks the line again.
    QTest::keyClicks(editor, QStringLiteral(" pri"));
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_N);
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Enter);
    QCOMPARE(document->toPlainText(), QStringLiteral("import sys\nprint print prin\n"));

    // A click takes the entry clicked.
    QTest::keyClicks(editor, QStringLiteral("pri"));
    QVERIFY(popup->isVisible());
    const QModelIndex third = popup->model()->index(2, 0);
    QCOMPARE(third.data(Qt::UserRole).toString(), QStringLiteral("printf"));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, popup->visualRect(third).center());
    QVERIFY(!popup->isVisible());
    QCOMPARE(document->toPlainText(), QStringLiteral("import sys\nprint print prin\nprintf"));
}

void TestCodeEdit::completionClosedInCommentsAndStrings_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("visible");

    QTest::newRow("code") << "x = @"
                          << "pri" << true;
    QTest::newRow("line comment") << "x = 1 # @"
                                  << "pri" << false;
    QTest::newRow("whole-line comment") << "@"
                                        << "# pri" << false;
    QTest::newRow("string") << "x = @"
                            << "\"pri" << false;
    QTest::newRow("after the string") << "x = \"a\" + @"
                                      << "pri" << true;
    QTest::newRow("docstring") << "x = \"\"\"\n@"
                               << "pri" << false;
}

void TestCodeEdit::completionClosedInCommentsAndStrings()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, visible);

    const MarkedText start = parseCursorMark(before);
    QTextDocument* document = newDocument(start.text, editor);
    show(document);
    editor->setDocumentHighlightTemplate(document, QStringLiteral("Python"));
    QCoreApplication::processEvents();
    QTextCursor cursor(document);
    cursor.setPosition(start.position);
    editor->setTextCursor(cursor);

    typeText(editor, typed);
    QAbstractItemView* popup = editor->completer()->popup();
    QCOMPARE(popup->isVisible(), visible);
    // Asked for, the list opens there as well.
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup->isVisible());
    QCOMPARE(editor->completer()->completionPrefix(), QStringLiteral("pri"));
}

void TestCodeEdit::emptyTemplateOffersNoCompletion()
{
    QTextDocument* document = newDocument(QString(), editor);
    show(document);
    editor->setDocumentCompletions(document, {{QStringLiteral("private_data"), QString()}});
    editor->setDocumentHighlightTemplate(document, QString());
    QCOMPARE(editor->completer()->model()->rowCount(), 0);
    QTest::keyClicks(editor, QStringLiteral("pri"));
    QVERIFY(!editor->completer()->popup()->isVisible());

    // A name that is no template still offers the document's own entries.
    editor->setDocumentHighlightTemplate(document, QStringLiteral("Missing"));
    QCOMPARE(editor->completer()->model()->rowCount(), 1);
}

void TestCodeEdit::bracketMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("marked");

    QTest::newRow("before first opening") << "f@(a(b)c)" << QList<int>{1, 7};
    QTest::newRow("after last closing") << "f(a(b)c)@" << QList<int>{7, 1};
    QTest::newRow("right of cursor wins") << ")@(x)" << QList<int>{1, 3};
    QTest::newRow("right of cursor wins without partner") << ")@(" << QList<int>{};
    QTest::newRow("inner pair") << "f(a@(b)c)" << QList<int>{3, 5};
    QTest::newRow("other kinds are ignored") << "@{ ( ] }" << QList<int>{0, 6};
    QTest::newRow("across lines") << "int f()\n@{\n\treturn 0;\n}\n" << QList<int>{8, 21};
    QTest::newRow("backward across lines") << "{\n\t[\n\t]\n}@" << QList<int>{8, 0};
    QTest::newRow("unmatched opening") << "@(a(b)" << QList<int>{};
    QTest::newRow("unmatched closing") << "a)@" << QList<int>{};
    QTest::newRow("double quote") << "x = @\"a\"" << QList<int>{};
    QTest::newRow("apostrophe") << "'a'@" << QList<int>{};
    QTest::newRow("no bracket") << "ab@c" << QList<int>{};
}

void TestCodeEdit::bracketMarks()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, marked);

    const MarkedText start = parseMarked(text);
    QTextDocument* document = newDocument(start.text, editor);
    show(document);
    QTextCursor cursor(document);
    cursor.setPosition(start.position);
    editor->setTextCursor(cursor);
    QMetaObject::invokeMethod(editor, "updateExtraSelection");

    const QList<QTextEdit::ExtraSelection> marks = editor->extraSelections();
    // The current-line mark comes first, bracket marks after it.
    QCOMPARE(marks.size(), 1 + marked.size());
    QList<QPair<int, int>> expected;
    for (int position : marked)
        expected << qMakePair(position, position + 1);
    QCOMPARE(markRanges(marks, 1), expected);
    if (!marked.isEmpty()) {
        const QTextCharFormat format = marks.last().format;
        QCOMPARE(format.background().color(), QColor(QStringLiteral("#00ff00")));
        // Only the colours of the skin element apply, not its font.
        QCOMPARE(format.fontPointSize(), document->defaultFont().pointSizeF());
        QCOMPARE(format.fontWeight(), int(QFont::Normal));
    }
}

namespace {
// The partner as a plain scan of every character finds it, or -1.
int referencePartner(const QString& text, int position)
{
    const QString pairs = QStringLiteral("{}()[]");
    const QChar c = text.at(position);
    const int index = pairs.indexOf(c);
    const bool forward = index % 2 == 0;
    const QChar partner = pairs.at(forward ? index + 1 : index - 1);
    int depth = 0;
    for (int i = position; i >= 0 && i < text.size(); i += forward ? 1 : -1) {
        if (text.at(i) == c)
            ++depth;
        else if (text.at(i) == partner && --depth == 0)
            return i;
    }
    return -1;
}

// Lines of brackets of every kind, mostly balanced within a line, with some
// lines left open and others closing far away.
QString bracketLines(quint32 seed, int lines)
{
    QRandomGenerator random(seed);
    const char* const shapes[] = {"f(a[1], {b})", "x = 1;", "if (a) {", "}", "g(", ")", "[", "]", "{ [ ( ) ] }", ""};
    QStringList result;
    for (int i = 0; i < lines; ++i)
        result << QLatin1String(shapes[random.bounded(10)]);
    return result.join(QLatin1Char('\n'));
}
} // namespace

void TestCodeEdit::bracketPartnerAcrossManyLines_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("editLines");

    QTest::newRow("few lines") << 1u << 40 << false;
    QTest::newRow("many lines") << 2u << 3000 << false;
    QTest::newRow("many lines, lines added and removed") << 3u << 3000 << true;
    QTest::newRow("many lines, edits inside lines") << 4u << 3000 << false;
}

// The partner found must be the one a scan of every character finds, also
// after edits that add, remove or change lines between two searches.
void TestCodeEdit::bracketPartnerAcrossManyLines()
{
    QFETCH(quint32, seed);
    QFETCH(int, lines);
    QFETCH(bool, editLines);

    QTextDocument* document = newDocument(bracketLines(seed, lines), editor);
    show(document);
    QRandomGenerator random(seed * 7919);
    const QString openers = QStringLiteral("{([");
    for (int round = 0; round < 60; ++round) {
        QString text = document->toPlainText();
        // An edit somewhere, then a search from somewhere else.
        QTextCursor edit(document);
        edit.setPosition(random.bounded(text.size() + 1));
        if (editLines)
            edit.insertText(round % 2 ? QStringLiteral("\n(\n") : QStringLiteral("]\n"));
        else
            edit.insertText(QString(openers.at(round % 3)) + QStringLiteral(")}"));
        if (round % 3 == 0) {
            edit.setPosition(random.bounded(document->characterCount() - 1));
            edit.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 1 + random.bounded(3));
            edit.removeSelectedText();
        }
        text = document->toPlainText();
        QList<int> brackets;
        for (int i = 0; i < text.size(); ++i) {
            if (QStringLiteral("{}()[]").contains(text.at(i)))
                brackets << i;
        }
        if (brackets.isEmpty())
            continue;
        for (int probe = 0; probe < 5; ++probe) {
            const int position = brackets.at(random.bounded(brackets.size()));
            QTextCursor cursor(document);
            cursor.setPosition(position);
            editor->setTextCursor(cursor);
            QMetaObject::invokeMethod(editor, "updateExtraSelection");
            const QList<QPair<int, int>> marks = markRanges(editor->extraSelections(), 1);
            const int partner = referencePartner(text, position);
            const QList<QPair<int, int>> expected = partner < 0
                ? QList<QPair<int, int>>{}
                : QList<QPair<int, int>>{{position, position + 1}, {partner, partner + 1}};
            QVERIFY2(marks == expected, qPrintable(QStringLiteral("round %1, bracket at %2").arg(round).arg(position)));
        }
    }
}

// Occurrences are marked in the lines in view (and a margin), and scrolling
// marks those it brings into view.
void TestCodeEdit::occurrenceMarksFollowTheView()
{
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("word %1 word").arg(i);
    QTextDocument* document = newDocument(lines.join(QLatin1Char('\n')), editor);
    show(document);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    // The lines holding occurrence marks (all but the last mark, which is
    // the current line's); a mark over anything but the word counts as -1.
    const auto markedLines = [&] {
        QSet<int> result;
        const QList<QTextEdit::ExtraSelection> marks = editor->extraSelections();
        for (int i = 0; i + 1 < marks.size(); ++i) {
            const QTextCursor& mark = marks.at(i).cursor;
            result << (mark.selectedText() == QLatin1String("word") ? mark.block().blockNumber() : -1);
        }
        return result;
    };
    QSet<int> marked = markedLines();
    QVERIFY(!marked.contains(-1));
    QVERIFY(marked.contains(0));
    QVERIFY(!marked.contains(1999));
    QVERIFY(marked.size() < 1000);

    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
    marked = markedLines();
    QVERIFY(!marked.contains(-1));
    QVERIFY(marked.contains(1999));
    // Every line in view carries both of its marks.
    const int bottom = editor->viewport()->height();
    for (QTextBlock block = editor->cursorForPosition(QPoint(0, 0)).block();
         block.isValid() && editor->cursorRect(QTextCursor(block)).top() < bottom; block = block.next())
        QVERIFY2(marked.contains(block.blockNumber()), qPrintable(QString::number(block.blockNumber())));
    QCOMPARE(editor->extraSelections().size() - 1, 2 * marked.size());
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("word"));
}

// A document too long to be laid out again on every resize: the scroll bars
// still follow the view's new size, and the horizontal one still reaches the
// end of the widest line in view.
void TestCodeEdit::scrollBarsFollowResizeOfLongDocument()
{
    const QString wide = QStringLiteral("wide ") + QString(400, QLatin1Char('w'));
    QTextDocument* document = newDocument(wide + QLatin1Char('\n') + numberedLines(30000), editor);
    show(document);
    // The same view of a short document, which is laid out again on resize.
    CodeEdit shortView;
    shortView.showDocument(newDocument(wide + QLatin1Char('\n') + numberedLines(1000), &shortView));
    shortView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shortView));
    QScrollBar* vertical = editor->verticalScrollBar();
    QScrollBar* horizontal = editor->horizontalScrollBar();
    for (const QSize& size : {QSize(500, 300), QSize(900, 640), QSize(420, 260)}) {
        editor->resize(size);
        shortView.resize(size);
        // The scroll bars show and hide through posted layout requests.
        QTRY_COMPARE(vertical->pageStep(), shortView.verticalScrollBar()->pageStep());
        QTRY_COMPARE(vertical->maximum() - document->blockCount(),
                     shortView.verticalScrollBar()->maximum() - shortView.document()->blockCount());
        horizontal->setValue(horizontal->maximum());
        QCoreApplication::processEvents();
        QTextCursor end(document->firstBlock());
        end.movePosition(QTextCursor::EndOfBlock);
        const QRect endRect = editor->cursorRect(end);
        QVERIFY2(endRect.right() <= editor->viewport()->width() && endRect.left() >= 0,
                 qPrintable(QStringLiteral("end of the wide line at x %1 in a view %2 wide")
                                .arg(endRect.left())
                                .arg(editor->viewport()->width())));
        horizontal->setValue(0);
    }
}

// In a very long line the cursor does not blink (each blink would draw the
// whole line again); in an ordinary line it does.
void TestCodeEdit::cursorStaysSteadyInVeryLongLines()
{
    QTextDocument* document = newDocument(QString(20000, QLatin1Char('x')) + QStringLiteral("\nshort"), editor);
    show(document);
    editor->activateWindow();
    editor->setFocus();
    PaintRecorder view;
    editor->viewport()->installEventFilter(&view);
    const int blink = qMax(QApplication::cursorFlashTime(), 200);
    const auto paintsWhileIdle = [&](int block) {
        editor->setTextCursor(QTextCursor(document->findBlockByNumber(block)));
        QTest::qWait(blink / 2);
        view.paints = 0;
        QTest::qWait(blink * 2);
        return view.paints;
    };
    QCOMPARE(paintsWhileIdle(0), 0);
    QVERIFY(paintsWhileIdle(1) > 0);
}

// In a very long line the band of the cursor's line is painted under the text
// instead of being an extra selection, which would make every repaint draw
// the whole line three times. It looks the same, and follows the cursor.
void TestCodeEdit::currentLineBandInVeryLongLines()
{
    QTextDocument* document
        = newDocument(QStringLiteral("short\n") + QString(20000, QLatin1Char(' ')) + QStringLiteral("\nshort"), editor);
    show(document);
    const QColor band = SkinLoader::instance()->editorFormat(QStringLiteral("LINEHIGHLIGHT")).background().color();
    const QColor base = editor->viewport()->palette().color(QPalette::Base);
    QVERIFY(band.isValid() && band != base);
    const auto hasLineMark = [this] {
        const QList<QTextEdit::ExtraSelection> marks = editor->extraSelections();
        return std::any_of(marks.begin(), marks.end(), [](const QTextEdit::ExtraSelection& mark) {
            return mark.format.boolProperty(QTextFormat::FullWidthSelection);
        });
    };
    // A point right of the text of a line, where only its band or the
    // background is.
    const auto pointOf = [&](int line) {
        return QPoint(editor->viewport()->width() - 5,
                      editor->cursorRect(QTextCursor(document->findBlockByNumber(line))).center().y());
    };
    const auto colourAt = [&](int line) {
        return QColor(editor->viewport()->grab().toImage().pixel(pointOf(line)));
    };
    const auto moveTo = [&](int line) {
        editor->setTextCursor(QTextCursor(document->findBlockByNumber(line)));
        QCoreApplication::processEvents();
    };

    moveTo(1);
    QVERIFY(!hasLineMark());
    QCOMPARE(colourAt(1), band);
    QCOMPARE(colourAt(0), base);

    // Leaving the long line repaints where its band was.
    PaintRecorder view;
    editor->viewport()->installEventFilter(&view);
    moveTo(2);
    QVERIFY(hasLineMark());
    QVERIFY(view.painted.contains(pointOf(1)));
    QCOMPARE(colourAt(1), base);
    QCOMPARE(colourAt(2), band);

    view.painted = QRegion();
    moveTo(1);
    QVERIFY(view.painted.contains(pointOf(1)));
    QCOMPARE(colourAt(1), band);
    QCOMPARE(colourAt(2), base);
}

namespace {

// Gives the document the layout FileEdit gives it, and a font so large that
// a line is too wide for one line with fewer characters; returns the layout.
CodeDocumentLayout* layOutInLargeFont(QTextDocument* document)
{
    auto* layout = new CodeDocumentLayout(document);
    document->setDocumentLayout(layout);
    QFont font = document->defaultFont();
    font.setPixelSize(300);
    document->setDefaultFont(font);
    return layout;
}

} // namespace

// The text layout counts in fixed-point numbers that end at some 33 million
// pixels; a line wider than that is wrapped at the view's width instead of
// being laid out with characters in the wrong places and a negative width.
// Other lines are not wrapped.
void TestCodeEdit::lineTooWideForTheTextLayoutIsWrapped()
{
    QTextDocument document;
    CodeDocumentLayout* layout = layOutInLargeFont(&document);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    const int length = 36000000 / QFontMetrics(document.defaultFont()).horizontalAdvance(QLatin1Char('W'));
    document.setPlainText(QStringLiteral("short\n") + QString(length, QLatin1Char('W')) + QStringLiteral("\nshort"));
    layout->setWrapWidth(3000);
    const QTextBlock wide = document.findBlockByNumber(1);
    QVERIFY(layout->tooWideForOneLine(wide));
    QVERIFY(!layout->tooWideForOneLine(wide.previous()));

    const auto checkWrappedAt = [&](qreal width) {
        const QRectF rect = layout->blockBoundingRect(wide);
        const QTextLayout* lines = wide.layout();
        QVERIFY(lines->lineCount() > 1);
        for (int i = 0; i < lines->lineCount(); ++i)
            QVERIFY(lines->lineAt(i).naturalTextWidth() <= width);
        const QTextLine last = lines->lineAt(lines->lineCount() - 1);
        QCOMPARE(last.textStart() + last.textLength(), wide.length() - 1);
        QCOMPARE(wide.lineCount(), lines->lineCount());
        QVERIFY(rect.height() > lines->lineCount() * 100);
        QVERIFY(layout->documentSize().width() > 0 && layout->documentSize().width() <= width + 100);
    };
    checkWrappedAt(3000);
    layout->blockBoundingRect(wide.previous());
    QCOMPARE(wide.previous().layout()->lineCount(), 1);

    // An edit keeps it wrapped; a narrower view wraps it again.
    QTextCursor cursor(wide);
    cursor.insertText(QStringLiteral("abc"));
    checkWrappedAt(3000);
    layout->setWrapWidth(1500);
    checkWrappedAt(1500);
}

// The end of such a line can be gone to, and the cursor is then in view.
void TestCodeEdit::endOfALineTooWideForTheTextLayoutIsShown()
{
    // A large font makes the line too wide with fewer characters.
    applySettings(true, true, 100);
    editor->resize(1200, 400);
    const int length = 36000000 / QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char('W'));
    auto* document = new QTextDocument(editor);
    document->setDocumentLayout(new CodeDocumentLayout(document));
    document->setDefaultFont(editor->font()); // as the documents FileEdit opens have it
    document->setPlainText(QStringLiteral("first\n") + QString(length, QLatin1Char('W')));
    show(document);
    QTextCursor cursor(document->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    QCoreApplication::processEvents();
    QVERIFY(editor->verticalScrollBar()->value() > 0);
    QVERIFY(editor->viewport()->rect().contains(editor->cursorRect().center()));
    QCOMPARE(editor->horizontalScrollBar()->value(), 0);

    // A narrower view wraps it again at its width, and has nothing to
    // scroll sideways.
    editor->resize(900, 400);
    editor->ensureCursorVisible();
    QCoreApplication::processEvents();
    const QTextLayout* lines = document->findBlockByNumber(1).layout();
    QVERIFY(lines->lineCount() > 1);
    for (int i = 0; i < lines->lineCount(); ++i)
        QVERIFY(lines->lineAt(i).naturalTextWidth() <= editor->viewport()->width());
    QVERIFY(editor->viewport()->rect().contains(editor->cursorRect().center()));
    QTRY_COMPARE(editor->horizontalScrollBar()->maximum(), 0);
}

void TestCodeEdit::textIsSeenToHoldALineTooWide_data()
{
    QTest::addColumn<QString>("text"); // W stands for a run of as many W as make a line too wide
    QTest::addColumn<bool>("holds");
    QTest::newRow("short lines") << QStringLiteral("a\nb\r\nc") << false;
    QTest::newRow("alone") << QStringLiteral("W") << true;
    QTest::newRow("after and before short lines") << QStringLiteral("a\nbc\r\nW\r\nd") << true;
    QTest::newRow("one character short") << QStringLiteral("a\nw") << false;
    QTest::newRow("cut by a carriage return") << QStringLiteral("h\rh") << false;
    QTest::newRow("cut by a paragraph separator") << QStringLiteral("h\u2029h") << false;
    QTest::newRow("cut by a line feed") << QStringLiteral("h\nh") << false;
    QTest::newRow("of tabs") << QStringLiteral("T") << true;
}

// A text is seen to hold a line too wide for one line exactly when the
// document made of it has one.
void TestCodeEdit::textIsSeenToHoldALineTooWide()
{
    QFETCH(QString, text);
    QFETCH(bool, holds);
    QTextDocument document;
    CodeDocumentLayout* layout = layOutInLargeFont(&document);
    // The fewest W that make a line too wide, found on a document once.
    static int wide = 0;
    if (wide == 0) {
        const auto tooWide = [&](int length) {
            document.setPlainText(QString(length, QLatin1Char('W')));
            return layout->tooWideForOneLine(document.firstBlock());
        };
        int notWide = 1;
        wide = 1 << 20;
        QVERIFY(tooWide(wide));
        while (wide - notWide > 1) {
            const int middle = (notWide + wide) / 2;
            (tooWide(middle) ? wide : notWide) = middle;
        }
    }
    const int tabs = int(30000000 / document.defaultTextOption().tabStopDistance()) + 1;
    text.replace(QLatin1Char('W'), QString(wide, QLatin1Char('W')));
    text.replace(QLatin1Char('w'), QString(wide - 1, QLatin1Char('W')));
    text.replace(QLatin1Char('h'), QString(wide / 2 + 1, QLatin1Char('W')));
    text.replace(QLatin1Char('T'), QString(tabs, QLatin1Char('\t')));

    QCOMPARE(layout->holdsLineTooWideForOneLine(text), holds);
    document.setPlainText(text);
    bool documentHolds = false;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
        documentHolds = documentHolds || layout->tooWideForOneLine(block);
    QCOMPARE(documentHolds, holds);
}

namespace {

// Records the width of the lines each time the block of a given number is
// laid out.
class CountingLayout : public CodeDocumentLayout
{
public:
    using CodeDocumentLayout::CodeDocumentLayout;
    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        const bool laysOut = block.blockNumber() == counted && block.layout()->lineCount() == 0;
        const QRectF rect = CodeDocumentLayout::blockBoundingRect(block);
        if (laysOut && block.layout()->lineCount() > 0)
            widths.append(block.layout()->lineAt(0).width());
        return rect;
    }
    int counted = -1;
    mutable QList<qreal> widths;
};

} // namespace

// A file holding a line too wide for one line goes into a shown document as
// FileEdit puts it there; the line is laid out once at the view's width, not
// again when the vertical scroll bar its wrapped lines need comes.
void TestCodeEdit::lineTooWideIsLaidOutOnceWhenOpened()
{
    applySettings(true, true, 100);
    editor->resize(1200, 400);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    auto* document = new QTextDocument(editor);
    auto* layout = new CountingLayout(document);
    document->setDocumentLayout(layout);
    document->setDefaultFont(editor->font());
    layout->counted = 1;
    show(document);
    QCoreApplication::processEvents();
    QVERIFY(!editor->verticalScrollBar()->isVisible());

    const int length = 36000000 / QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char('W'));
    const QString text = QStringLiteral("first\n") + QString(length, QLatin1Char('W')) + QStringLiteral("\nlast");
    editor->prepareWholeText(document, text);
    QTextCursor(document).insertText(text);
    QTRY_COMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QTest::qWait(50);
    QVERIFY(editor->verticalScrollBar()->isVisible());
    const QTextLayout* lines = document->findBlockByNumber(1).layout();
    QVERIFY(lines->lineCount() > 1);
    // The view may still have been taking its size at first.
    QCOMPARE(layout->widths.count(lines->lineAt(0).width()), 1);
    editor->hide();
}

// A new width of the view lays out no line differently when lines are not
// wrapped: a line of megabytes is not laid out again for it.
void TestCodeEdit::resizingKeepsALongLineLaidOut()
{
    auto* document = new QTextDocument(editor);
    document->setDocumentLayout(new CodeDocumentLayout(document));
    document->setPlainText(QStringLiteral("short\n") + QString(150000, QLatin1Char('x')) + QStringLiteral("\nshort"));
    show(document);
    QCoreApplication::processEvents();
    const QTextBlock line = document->findBlockByNumber(1);
    QCOMPARE(line.layout()->lineCount(), 1);
    // A mark on the line as laid out, which laying it out again would drop.
    QTextLine laidOut = line.layout()->lineAt(0);
    const QPointF marked = laidOut.position() + QPointF(0, 0.25);
    laidOut.setPosition(marked);
    editor->resize(editor->width() + 100, editor->height());
    QCoreApplication::processEvents();
    QCOMPARE(line.layout()->lineCount(), 1);
    QCOMPARE(line.layout()->lineAt(0).position(), marked);
}

void TestCodeEdit::veryLongLineLooksAsAShorterOne_data()
{
    QTest::addColumn<int>("scroll"); // pixels scrolled to the right
    QTest::addColumn<bool>("selected");
    QTest::newRow("cursor in it") << 0 << false;
    QTest::newRow("a word selected") << 0 << true;
    QTest::newRow("scrolled, a word selected") << 3000 << true;
}

// A line so long that only its part in view is drawn looks, in the view, as
// a line with the same start drawn whole: colours, selection, marks of the
// selected word, cursor and band alike.
void TestCodeEdit::veryLongLineLooksAsAShorterOne()
{
    QFETCH(int, scroll);
    QFETCH(bool, selected);
    QString line;
    for (int i = 0; line.size() < 150000; ++i)
        line += QStringLiteral("int value%1 = 42; /* n */ ").arg(i % 13);
    const auto viewOf = [&](int length) {
        QTextDocument* document
            = newDocument(QStringLiteral("short\n") + line.left(length) + QStringLiteral("\nshort"), editor);
        show(document);
        QTextCursor cursor(document->findBlockByNumber(1));
        cursor.setPosition(cursor.position() + scroll / 8 + 4);
        if (selected)
            cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        editor->horizontalScrollBar()->setValue(scroll);
        QCoreApplication::processEvents();
        return editor->viewport()->grab().toImage();
    };
    const QImage inPart = viewOf(line.size());
    const QImage whole = viewOf(20000);
    QCOMPARE(inPart, whole);
}

void TestCodeEdit::occurrenceMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<int>("length");

    QTest::newRow("word, inside longer words, case-sensitive")
        << "#val@ue = val; Val; interval" << QList<int>{0, 8, 23} << 3;
    QTest::newRow("selection is no pattern") << "x abc #a.c@ axc a.c" << QList<int>{6, 14} << 3;
    QTest::newRow("dot marks only dots") << "a.b #.@ c..d" << QList<int>{1, 4, 7, 8} << 1;
    QTest::newRow("unbalanced parenthesis marks itself") << "f#(@a b (" << QList<int>{1, 6} << 1;
    QTest::newRow("nested quantifier text") << "#(a*)*@b aaaa (a*)*b" << QList<int>{0, 12} << 5;
    QTest::newRow("literal without special characters") << "#ab@ ab\nab cab" << QList<int>{0, 3, 6, 10} << 2;
    QTest::newRow("selection over a line break marks nothing") << "a#b\nc@d\nb\nc" << QList<int>{} << 0;
    QTest::newRow("non-overlapping matches") << "#aa@aa" << QList<int>{0, 2} << 2;
    QTest::newRow("no selection") << "ab@ ab" << QList<int>{} << 0;
    // A no-break space reads as a space, in the selection as in the lines.
    QTest::newRow("no-break space") << QStringLiteral("#a\u00a0b@ a b a\u00a0b") << QList<int>{0, 4, 8} << 3;
}

void TestCodeEdit::occurrenceMarks()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, starts);
    QFETCH(int, length);

    const MarkedText start = parseMarked(text);
    QTextDocument* document = newDocument(start.text, editor);
    show(document);
    QTextCursor cursor(document);
    cursor.setPosition(start.anchor);
    cursor.setPosition(start.position, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);

    const QList<QTextEdit::ExtraSelection> marks = editor->extraSelections();
    QList<QPair<int, int>> expected;
    for (int position : starts)
        expected << qMakePair(position, position + length);
    QList<QPair<int, int>> found = markRanges(marks);
    // Occurrence marks come first, then the current-line mark.
    QCOMPARE(found.size(), expected.size() + 1);
    found.removeLast();
    QCOMPARE(found, expected);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(marks.at(i).format.background().color(), QColor(QStringLiteral("#ffff00")));
}

void TestCodeEdit::marksOrderAndSkinReload()
{
    QTextDocument* document = newDocument(QStringLiteral("(x) (x)"), editor);
    show(document);
    QTextCursor cursor(document);
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);

    QList<QTextEdit::ExtraSelection> marks = editor->extraSelections();
    QCOMPARE(marks.size(), 5);
    QCOMPARE(markRanges(marks),
             (QList<QPair<int, int>>{{1, 2}, {5, 6}, {1, 2}, {2, 3}, {0, 1}}));
    QVERIFY(marks.at(2).format.property(QTextFormat::FullWidthSelection).toBool());
    QCOMPARE(marks.at(2).format.background().color(), QColor(QStringLiteral("#101010")));

    SkinLoader::instance()->loadSkin(QStringLiteral("Two"));
    marks = editor->extraSelections();
    QCOMPARE(editor->textCursor().position(), 2);
    QCOMPARE(marks.at(2).format.background().color(), QColor(QStringLiteral("#202020")));
    SkinLoader::instance()->loadSkin(QStringLiteral("One"));
}

void TestCodeEdit::switchingDocumentsRestoresCursorAndScroll()
{
    QTextDocument* first = newDocument(numberedLines(200), editor);
    QTextDocument* second = newDocument(numberedLines(50), editor);
    show(first);
    QTextCursor cursor(first->findBlockByNumber(40));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    editor->verticalScrollBar()->setValue(30);
    QCOMPARE(editor->verticalScrollBar()->value(), 30);

    QSignalSpy changed(editor, SIGNAL(documentChanged(QTextDocument*)));
    show(second);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QTextDocument*>(), second);
    editor->moveCursor(QTextCursor::End);

    show(first);
    QCOMPARE(editor->textCursor().blockNumber(), 40);
    // Changed: the column comes back as well, so typing goes on where it was.
    QCOMPARE(editor->textCursor().positionInBlock(), first->findBlockByNumber(40).length() - 1);
    QCOMPARE(editor->verticalScrollBar()->value(), 30);

    // A selection comes back whole, across lines and in its direction.
    cursor.setPosition(first->findBlockByNumber(12).position() + 3);
    cursor.setPosition(first->findBlockByNumber(10).position() + 2, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    const QString selected = editor->textCursor().selectedText();
    show(second);
    show(first);
    QCOMPARE(editor->textCursor().anchor(), first->findBlockByNumber(12).position() + 3);
    QCOMPARE(editor->textCursor().position(), first->findBlockByNumber(10).position() + 2);
    QCOMPARE(editor->textCursor().selectedText(), selected);

    // A remembered line beyond the end means the last line, and a column
    // beyond the end of its line the line's end.
    show(second);
    QCOMPARE(editor->textCursor().blockNumber(), 49);
    show(first);
    second->setPlainText(QStringLiteral("one\ntwo"));
    show(second);
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    QCOMPARE(editor->textCursor().positionInBlock(), 3);

    // A column between the two halves of a character means the character's
    // start: typing there would split it.
    QTextDocument emoji(QStringLiteral("ab\U0001F600c\nx"));
    QCOMPARE(CodeEdit::positionAt(&emoji, 0, 3), 2);
    QCOMPARE(CodeEdit::positionAt(&emoji, 0, 4), 4);
    QCOMPARE(CodeEdit::positionAt(&emoji, 5, 9), 7);
    QCOMPARE(CodeEdit::positionAt(&emoji, -1, -1), 0);

    // A null document only stores the shown one's state.
    editor->showDocument(nullptr);
    QCOMPARE(editor->document(), second);
}

void TestCodeEdit::documentShownFirstTimeKeepsItsCursor()
{
    QTextDocument* first = newDocument(numberedLines(100), editor);
    show(first);
    editor->setTextCursor(QTextCursor(first->findBlockByNumber(60)));
    QTextDocument* second = newDocument(numberedLines(100), editor);
    show(second);
    QCOMPARE(editor->textCursor().position(), 0);
    QCOMPARE(editor->verticalScrollBar()->value(), 0);
}

void TestCodeEdit::destroyedDocumentIsForgotten()
{
    // Both documents live in the same storage, so the second one has the
    // address of the first, as a new document may after a tab was closed.
    alignas(QTextDocument) unsigned char storage[sizeof(QTextDocument)];
    QTextDocument* other = newDocument(QStringLiteral("x"), editor);

    auto* old = new (storage) QTextDocument;
    old->setDocumentLayout(new QPlainTextDocumentLayout(old));
    old->setPlainText(numberedLines(100));
    show(old);
    editor->setTextCursor(QTextCursor(old->findBlockByNumber(70)));
    editor->setDocumentHighlightTemplate(old, QString());
    show(other);
    old->~QTextDocument();

    auto* reused = new (storage) QTextDocument;
    const auto release = qScopeGuard([&] {
        show(other);
        reused->~QTextDocument();
    });
    QCOMPARE(static_cast<void*>(reused), static_cast<void*>(storage));
    reused->setDocumentLayout(new QPlainTextDocumentLayout(reused));
    reused->setPlainText(numberedLines(100));
    show(reused);
    QCOMPARE(editor->textCursor().blockNumber(), 0);
    // The default template applies again: its completion entries are there.
    QVERIFY(editor->completer()->model()->rowCount() > 0);
}

void TestCodeEdit::ctrlWheelZoomsAndSettingsFontResets()
{
    QTextDocument* document = newDocument(numberedLines(200), editor);
    show(document);
    const int size = editor->font().pointSize();
    const auto wheel = [this](QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(50, 50), editor->viewport()->mapToGlobal(QPoint(50, 50)), QPoint(), angle,
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->viewport(), &event);
    };

    wheel(QPoint(0, 120), Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size + 1);
    wheel(QPoint(0, 360), Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size + 4);
    QCOMPARE(document->defaultFont().pointSize(), size + 4);
    QCOMPARE(int(editor->tabStopDistance()),
             int(4 * QFontMetricsF(editor->font()).horizontalAdvance(QLatin1Char(' '))));
    wheel(QPoint(0, -120), Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size + 3);
    // A horizontal wheel zooms the other way round.
    wheel(QPoint(240, 0), Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size + 1);
    // Less than one notch does nothing; the size never reaches zero.
    wheel(QPoint(0, 60), Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size + 1);
    wheel(QPoint(0, -120 * (size + 1)), Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size + 1);

    // The plain wheel scrolls.
    wheel(QPoint(0, -120), Qt::NoModifier);
    QVERIFY(editor->verticalScrollBar()->value() > 0);
    QCOMPARE(editor->font().pointSize(), size + 1);

    // The keyboard zooms as the wheel does, and types nothing; Ctrl+0 goes
    // back to the settings' size.
    const QString text = document->toPlainText();
    QTest::keyClick(editor, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size + 2);
    QTest::keyClick(editor, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor->font().pointSize(), size + 3);
    QCOMPARE(document->defaultFont().pointSize(), size + 3);
    QTest::keyClick(editor, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size + 2);
    QCOMPARE(int(editor->tabStopDistance()),
             int(4 * QFontMetricsF(editor->font()).horizontalAdvance(QLatin1Char(' '))));
    QTest::keyClick(editor, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), size);
    QCOMPARE(document->toPlainText(), text);
    wheel(QPoint(0, 120), Qt::ControlModifier);

    // New settings set the font at once and drop the zoom.
    applySettings(true, true, 14);
    QCOMPARE(editor->font().pointSize(), 14);
    QCOMPARE(editor->font().family(), SettingLoader::instance()->font().family());
    QCOMPARE(document->defaultFont().pointSize(), 14);
    QCOMPARE(int(editor->tabStopDistance()), 4 * QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char(' ')));
    applySettings(true, true);
}

void TestCodeEdit::tabWithCommandKeysLeavesTheText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Alt+Tab") << int(Qt::Key_Tab) << int(Qt::AltModifier);
    QTest::newRow("Meta+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::MetaModifier | Qt::ShiftModifier);
}

void TestCodeEdit::tabWithCommandKeysLeavesTheText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QString text = QStringLiteral("\tone\n\ttwo\nthree");
    QTextDocument* document = newDocument(text, editor);
    show(document);
    // Two lines selected, which Tab and Shift+Tab would indent or unindent.
    QTextCursor cursor(document);
    cursor.setPosition(2);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);

    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QStringLiteral("\t"));
    QApplication::sendEvent(editor, &event);
    QVERIFY(!event.isAccepted());
    QCOMPARE(document->toPlainText(), text);
    QCOMPARE(editor->textCursor().position(), 7);
}

void TestCodeEdit::emptyTemplateGivesNoColours()
{
    QTextDocument* document = newDocument(QStringLiteral("int x;\nint y;"), editor);
    show(document);
    const auto colouredBlocks = [document] {
        int count = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (!block.layout()->formats().isEmpty())
                ++count;
        }
        return count;
    };
    QTRY_COMPARE(colouredBlocks(), 2);
    const QTextLayout::FormatRange range = document->firstBlock().layout()->formats().first();
    QCOMPARE(range.start, 0);
    QCOMPARE(range.length, 3);
    QCOMPARE(range.format.foreground().color(), QColor(QStringLiteral("#0000ff")));

    editor->setDocumentHighlightTemplate(document, QString());
    QCoreApplication::processEvents();
    QCOMPARE(colouredBlocks(), 0);

    // The template of another document does not leak onto this one.
    QTextDocument* other = newDocument(QStringLiteral("int z;"), editor);
    show(other);
    QCoreApplication::processEvents();
    QCOMPARE(other->firstBlock().layout()->formats().size(), 1);
    show(document);
    QCoreApplication::processEvents();
    QCOMPARE(colouredBlocks(), 0);
}

void TestCodeEdit::highlightedEditRepaintsOnlyWhatChanged()
{
    auto* document = new QTextDocument(editor);
    document->setDocumentLayout(new CodeDocumentLayout(document));
    document->setPlainText(numberedLines(60));
    show(document);
    QTRY_VERIFY(document->lastBlock().userState() != -1);
    QTextCursor cursor(document->findBlockByNumber(5));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    QCoreApplication::processEvents();

    PaintRecorder view;
    PaintRecorder gutter;
    editor->viewport()->installEventFilter(&view);
    editor->lineNumberWidget()->installEventFilter(&gutter);
    const int lineHeight = editor->fontMetrics().height();
    const auto paintAfter = [&](const QString& keys, Qt::Key key) {
        view.painted = QRegion();
        view.paints = 0;
        gutter.paints = 0;
        if (keys.isEmpty())
            QTest::keyClick(editor, key);
        else
            QTest::keyClicks(editor, keys);
        QCoreApplication::processEvents();
        QVERIFY(view.paints > 0);
    };

    // Typing and deleting inside a line repaint that line, not the view, and
    // leave the line numbers alone.
    paintAfter(QStringLiteral(" int"), Qt::Key_unknown);
    QVERIFY2(view.painted.boundingRect().height() <= 3 * lineHeight, "typing repainted more than its line");
    QCOMPARE(gutter.paints, 0);
    paintAfter(QString(), Qt::Key_Backspace);
    QVERIFY2(view.painted.boundingRect().height() <= 3 * lineHeight, "deleting repainted more than its line");
    const QTextLayout::FormatRange keyword = document->findBlockByNumber(5).layout()->formats().last();
    QCOMPARE(keyword.format.foreground().color(), QColor(QStringLiteral("#0000ff")));

    // Opening a comment recolours the lines below, which are repainted.
    paintAfter(QStringLiteral("/*"), Qt::Key_unknown);
    QVERIFY(view.painted.boundingRect().bottom() >= editor->viewport()->height() - lineHeight);
    const QTextBlock below = document->findBlockByNumber(8);
    QCOMPARE(below.layout()->formats().last().format.foreground().color(), QColor(QStringLiteral("#008000")));

    // A new line changes the numbers.
    paintAfter(QString(), Qt::Key_Return);
    QVERIFY(gutter.paints > 0);
}

QTEST_MAIN(TestCodeEdit)
void TestCodeEdit::widestLineShortenedInPlace_data()
{
    QTest::addColumn<QString>("wide");
    QTest::addColumn<int>("linesAdded"); // above the wide line, after it was laid out
    QTest::addColumn<int>("widened");    // the view, after the wide line was laid out
    const QString latin = QStringLiteral("wide ") + QString(300, QLatin1Char('w'));
    const QString hebrew(300, QChar(0x05d0));
    QTest::newRow("left to right") << latin << 0 << 0;
    QTest::newRow("lines added above it") << latin << 7 << 0;
    QTest::newRow("right to left") << hebrew << 0 << 0;
    QTest::newRow("right to left, view widened") << hebrew << 0 << 150;
}

// The widest line, wider than the view, gets shorter: it is laid out as the
// text layout would lay it out on its own, and the other lines are not gone
// over for a new widest one, so the width of the document stays. A line that
// grows wider than it still widens the document.
void TestCodeEdit::widestLineShortenedInPlace()
{
    QFETCH(QString, wide);
    QFETCH(int, linesAdded);
    QFETCH(int, widened);
    auto* document = new QTextDocument(editor);
    document->setDocumentLayout(new CodeDocumentLayout(document));
    document->setPlainText(numberedLines(40) + QLatin1Char('\n') + wide + QLatin1Char('\n') + numberedLines(3000));
    show(document);
    QTextCursor cursor(document->findBlockByNumber(40));
    editor->setTextCursor(cursor);
    QCoreApplication::processEvents();
    if (widened > 0) {
        editor->resize(editor->width() + widened, editor->height());
        QCoreApplication::processEvents();
    }
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const qreal width = layout->documentSize().width();
    QVERIFY(width > editor->viewport()->width());

    cursor.movePosition(QTextCursor::Start);
    for (int i = 0; i < linesAdded; ++i)
        cursor.insertText(QStringLiteral("added\n"));
    QTextBlock widest = document->findBlockByNumber(40 + linesAdded);
    QCOMPARE(widest.text(), wide);
    cursor.setPosition(widest.position() + 5);
    cursor.setPosition(widest.position() + 105, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    QCOMPARE(layout->documentSize().width(), width);

    // The same text laid out by the plain-text layout alone, in a view as
    // wide, gives the same line.
    QPlainTextEdit plain;
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setFont(editor->font());
    plain.setPlainText(widest.text());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    plain.resize(plain.width() - plain.viewport()->width() + editor->viewport()->width(), editor->height());
    QCoreApplication::processEvents();
    const QTextBlock alone = plain.document()->firstBlock();
    plain.document()->documentLayout()->blockBoundingRect(alone);
    QCOMPARE(plain.viewport()->width(), editor->viewport()->width());
    const QTextLine mine = widest.layout()->lineAt(0);
    const QTextLine theirs = alone.layout()->lineAt(0);
    QVERIFY(mine.isValid() && theirs.isValid());
    QCOMPARE(mine.naturalTextRect(), theirs.naturalTextRect());
    QCOMPARE(mine.width(), theirs.width());

    // Wider than before: the document widens.
    cursor.setPosition(document->findBlockByNumber(3).position());
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QString(400, QLatin1Char('x')));
    QCoreApplication::processEvents();
    QVERIFY(layout->documentSize().width() > width);
}

void TestCodeEdit::colouredLineRepaintsTheViewWhenItsHeightChanges_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taller");
    QTest::newRow("still one line") << QStringLiteral("ab") << false;
    QTest::newRow("wrapped onto a second line") << QStringLiteral("ab ") + QString(60, QLatin1Char('w')) << true;
}

// A line edited on its own whose colours are set again (which drops its
// lines) is laid out, and repainted alone unless its height changed; then the
// lines below it moved, and the whole view is repainted.
void TestCodeEdit::colouredLineRepaintsTheViewWhenItsHeightChanges()
{
    QFETCH(QString, typed);
    QFETCH(bool, taller);
    class WholeLineColour : public QSyntaxHighlighter
    {
    public:
        using QSyntaxHighlighter::QSyntaxHighlighter;

    protected:
        void highlightBlock(const QString& text) override
        {
            QTextCharFormat format;
            format.setForeground(text.size() % 2 ? Qt::red : Qt::blue);
            setFormat(0, text.size(), format);
        }
    };
    QTextDocument document;
    auto* layout = new CodeDocumentLayout(&document);
    document.setDocumentLayout(layout);
    document.setPlainText(QStringLiteral("first\nshort line\nlast"));
    WholeLineColour highlighter(&document);
    // Lines wrap at the width of the view, which holds about 40 characters.
    QPlainTextEdit view;
    view.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view.setDocument(&document);
    view.resize(QFontMetrics(view.font()).horizontalAdvance(QString(40, QLatin1Char('w'))), 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QTextBlock line = document.findBlockByNumber(1);
    const qreal heightBefore = layout->blockBoundingRect(line).height();

    QSignalSpy views(layout, &QAbstractTextDocumentLayout::update);
    int lines = 0;
    connect(layout, &QPlainTextDocumentLayout::updateBlock, this, [&lines] { ++lines; });
    QTextCursor cursor(line);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(typed);
    QCOMPARE(layout->blockBoundingRect(line).height() > heightBefore, taller);
    QCOMPARE(views.isEmpty(), !taller);
    QCOMPARE(lines == 0, taller);
    QCOMPARE(line.layout()->formats().size(), 1);
}

// The view paints its background itself, so that its updates do not repaint
// the widgets behind it: from the palette, or from a style sheet.
void TestCodeEdit::viewPaintsItsBackground_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QColor>("background");
    QTest::newRow("palette") << QString() << QColor(QStringLiteral("#a0b0c0"));
    QTest::newRow("style sheet") << QStringLiteral("QPlainTextEdit { background-color: #123456; }")
                                 << QColor(QStringLiteral("#123456"));
}

void TestCodeEdit::viewPaintsItsBackground()
{
    QFETCH(QString, styleSheet);
    QFETCH(QColor, background);
    QVERIFY(editor->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    if (styleSheet.isEmpty()) {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, background);
        editor->setPalette(palette);
    } else {
        editor->setStyleSheet(styleSheet);
    }
    auto* document = new QTextDocument(editor);
    document->setDocumentLayout(new CodeDocumentLayout(document));
    document->setPlainText(QStringLiteral("one\ntwo\nthree"));
    show(document);
    QCoreApplication::processEvents();
    const QImage image = editor->viewport()->grab().toImage();
    // Below the text and left of its end, where nothing but the background is.
    for (const QPoint& point : { QPoint(image.width() - 5, image.height() - 5), QPoint(5, image.height() / 2) })
        QCOMPARE(QColor(image.pixel(point)), background);
}

#include "tst_codeedit.moc"
