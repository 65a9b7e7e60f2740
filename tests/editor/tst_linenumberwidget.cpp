/*
 * Checks the line number gutter of a CodeEdit from outside: its width against the digit count and
 * font, its repaints against the scroll position, its pixels against the text and the skin, and
 * its mouse and wheel handling. The helpers in the unnamed namespace build numbered text, send
 * zoom events and read rendered images. init() makes a new editor and document for each test or
 * data row, and show() fills that document and hands it to the editor before anything is measured.
 * The application directory and the skin loader are shared by the whole run, so cleanup() loads
 * skin One again.
 */
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "editor/codeedit.h"
#include "editor/linenumberwidget.h"
#include "highlight/skinloader.h"

#include "editorfixture.h"
#include "testappdir.h"

namespace {
// There is no line break after the last line, so the document gets exactly count blocks; a final
// break would add an empty one and could change the digit count.
QString lines(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("line %1").arg(i);
    return list.join(QLatin1Char('\n'));
}

// Zooms by Ctrl+wheel, where 120 is Qt's angle delta for one notch; positive notches enlarge the
// font. sendEvent delivers the event before returning, so callers can measure straight away.
void wheel(CodeEdit* editor, int notches)
{
    QWheelEvent event(QPointF(20, 20), editor->viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor->viewport(), &event);
}

// The width the gutter takes for a number of digits: four pixels before
// them and a gap of at least four after them, growing with the font.
int expectedWidth(CodeEdit* editor, int digits)
{
    // With an underscore 8 pixels wide, three digits need 24 + 4 + 4 = 32 pixels; with one of 12
    // pixels they need 36 + 4 + 6 = 46, as half the underscore then exceeds the minimum gap.
    const int underscore = QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char('_'));
    return digits * underscore + 4 + qMax(4, underscore / 2);
}

// For each pixel row of the image between x0 and x1, whether a pixel at
// least half covered by a glyph lies on it: one whose grey lies nearer to the
// ink's grey than to the background's.
QVector<bool> inkRows(const QImage& image, int x0, int x1, int y0, int y1, const QColor& background,
                      const QColor& ink)
{
    // The comparison below needs ink darker than the background. For the gutter's greys 0xe0 and
    // 0x10 the limit is (224 + 16) / 2 = 120. x1 and y1 are exclusive.
    const int limit = (qGray(background.rgb()) + qGray(ink.rgb())) / 2;
    QVector<bool> rows;
    for (int y = y0; y < y1; ++y) {
        bool covered = false;
        for (int x = x0; x < x1 && !covered; ++x)
            covered = qGray(image.pixel(x, y)) < limit;
        rows.append(covered);
    }
    return rows;
}

// The rightmost column of the image between x0 and x1 that holds ink, or -1.
int lastInkColumn(const QImage& image, int x0, int x1)
{
    // Columns are scanned from the right, so the first dark pixel found already lies in the
    // rightmost inked column. The fixed limit of 128 suits dark digits on a light gutter only.
    for (int x = x1 - 1; x >= x0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128)
                return x;
        }
    }
    return -1;
}

QImage grabGutter(CodeEdit* editor)
{
    // Format_RGB32 ignores alpha, so the result can be compared directly with another image of
    // that format.
    return editor->lineNumberWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool containsColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The match is exact, so blended pixels at the edge of a glyph don't count; at least
            // one pixel must have the full colour.
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}
} // namespace

class TestLineNumberWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void widthFollowsDigitCount_data();
    void widthFollowsDigitCount();
    void typingTheHundredthLineWidensAtOnce();
    void widthIsAnnouncedOnEveryMove();
    void numbersFollowEveryScroll_data();
    void numbersFollowEveryScroll();
    void narrowsAfterZoomingOut();
    void numbersSitOnTheTextBaseline_data();
    void numbersSitOnTheTextBaseline();
    void skinColours_data();
    void skinColours();
    void gutterSelectsLinesAndScrolls();

private:
    void show(const QString& text);

    TestAppDir* appDir = nullptr;
    CodeEdit* editor = nullptr;
    QTextDocument* document = nullptr;
};

void TestLineNumberWidget::cleanupTestCase()
{
    delete appDir;
}

void TestLineNumberWidget::initTestCase()
{
    appDir = new TestAppDir;
    QVERIFY(EditorFixture::writeAll());
    // Both skins must exist before skinColours loads them. Bare gets no editor.json here, and
    // OnlyColour sets a text colour for the gutter but no background.
    QVERIFY(EditorFixture::writeFile(QStringLiteral("skins/Bare/style.css"), ""));
    QVERIFY(EditorFixture::writeFile(QStringLiteral("skins/OnlyColour/style.css"), ""));
    QVERIFY(EditorFixture::writeFile(QStringLiteral("skins/OnlyColour/editor.json"),
                                     "{ \"LINENUMBERAREA\": { \"color\": \"#ff0000\" } }"));
    SkinLoader::instance()->loadSkin(QStringLiteral("One"));
}

void TestLineNumberWidget::init()
{
    editor = new CodeEdit;
    editor->resize(500, 300);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // The editor is the document's parent, so deleting the editor in cleanup() deletes the
    // document too; a separate delete after that would free it twice.
    document = new QTextDocument(editor);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
}

void TestLineNumberWidget::cleanup()
{
    delete editor;
    editor = nullptr;
    // skinColours leaves another skin loaded, and numbersSitOnTheTextBaseline relies on the gutter
    // colours of One. cleanup() also runs after a failed test, so the skin is restored then as
    // well.
    SkinLoader::instance()->loadSkin(QStringLiteral("One"));
}

void TestLineNumberWidget::show(const QString& text)
{
    document->setPlainText(text);
    editor->showDocument(document);
}

void TestLineNumberWidget::widthFollowsDigitCount_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("digits");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("9") << 9 << 1;
    QTest::newRow("10") << 10 << 2;
    QTest::newRow("99") << 99 << 2;
    QTest::newRow("100") << 100 << 3;
    QTest::newRow("1000") << 1000 << 4;
}

void TestLineNumberWidget::widthFollowsDigitCount()
{
    QFETCH(int, lineCount);
    QFETCH(int, digits);
    show(lines(lineCount));
    LineNumberWidget* gutter = editor->lineNumberWidget();
    QCOMPARE(gutter->width(), expectedWidth(editor, digits));
    QCOMPARE(gutter->minimumWidth(), gutter->width());
    QCOMPARE(gutter->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(gutter->height(), editor->height());
    // Measured from contentsRect, the distance leaves out the editor's frame: the text area must
    // begin exactly where the gutter's width ends.
    QCOMPARE(editor->viewport()->geometry().left() - editor->contentsRect().left(), gutter->width());
}

void TestLineNumberWidget::typingTheHundredthLineWidensAtOnce()
{
    show(lines(99));
    const int narrow = editor->lineNumberWidget()->width();
    const int textLeft = editor->viewport()->geometry().left();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    // Padding and gap depend on the font alone, so a third digit adds exactly one underscore's
    // width.
    const int underscore = QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char('_'));
    QCOMPARE(editor->lineNumberWidget()->width(), narrow + underscore);
    QCOMPARE(editor->viewport()->geometry().left(), textLeft + underscore);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->lineNumberWidget()->width(), narrow);
    QCOMPARE(editor->viewport()->geometry().left(), textLeft);
}

void TestLineNumberWidget::widthIsAnnouncedOnEveryMove()
{
    show(lines(20));
    QSignalSpy spy(editor->lineNumberWidget(), SIGNAL(widthChanged(int)));
    editor->moveCursor(QTextCursor::Down);
    editor->moveCursor(QTextCursor::Down);
    // With 20 lines the width stays the same during both moves, so the signal is expected even
    // without a change. The test allows more than one signal for a move.
    QVERIFY(spy.count() >= 2);
    QCOMPARE(spy.last().at(0).toInt(), editor->lineNumberWidget()->width());
}

void TestLineNumberWidget::numbersFollowEveryScroll_data()
{
    QTest::addColumn<bool>("undo");
    QTest::newRow("undo of an edit far above") << true;
    QTest::newRow("cursor moved far below") << false;
}

// The gutter is painted again whenever the text scrolls, also where the
// editor scrolls after the cursor has moved, as an undo does: the numbers on
// screen are those of the lines shown.
void TestLineNumberWidget::numbersFollowEveryScroll()
{
    QFETCH(bool, undo);
    show(lines(2000));
    // Records the scroll value at the moment the gutter is painted. If the editor scrolls
    // afterwards without another paint, paintedAt stays behind the scroll bar and the comparison
    // fails. Returning false lets the paint event go on to the gutter.
    struct PaintWatcher : QObject
    {
        CodeEdit* editor = nullptr;
        int paintedAt = -1;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                paintedAt = editor->verticalScrollBar()->value();
            return false;
        }
    } watcher;
    watcher.editor = editor;
    editor->lineNumberWidget()->installEventFilter(&watcher);
    QTextCursor cursor(document->findBlockByNumber(2));
    editor->setTextCursor(cursor);
    if (undo)
        editor->insertPlainText(QStringLiteral("x"));
    // Pending paints are delivered here and after each later step, so paintedAt belongs to the
    // step just made.
    QCoreApplication::processEvents();
    editor->setTextCursor(QTextCursor(document->findBlockByNumber(1900)));
    QCoreApplication::processEvents();
    // Makes sure the view really went far down; otherwise the return to the top would prove
    // nothing.
    QVERIFY(editor->verticalScrollBar()->value() > 1000);
    QCOMPARE(watcher.paintedAt, editor->verticalScrollBar()->value());
    if (undo)
        editor->undo();
    else
        editor->setTextCursor(QTextCursor(document->findBlockByNumber(2)));
    QCoreApplication::processEvents();
    QVERIFY(editor->verticalScrollBar()->value() < 10);
    QCOMPARE(watcher.paintedAt, editor->verticalScrollBar()->value());
}

void TestLineNumberWidget::narrowsAfterZoomingOut()
{
    show(lines(120));
    LineNumberWidget* gutter = editor->lineNumberWidget();
    const int original = gutter->width();
    // The document keeps its 120 lines and three digits, so every change of width in this test
    // comes from the font.
    wheel(editor, 8);
    const int zoomed = gutter->width();
    QVERIFY(zoomed > original);
    QCOMPARE(zoomed, expectedWidth(editor, 3));
    QCOMPARE(editor->viewport()->geometry().left() - editor->contentsRect().left(), zoomed);
    wheel(editor, -8);
    QCOMPARE(gutter->width(), original);
    // A minimum width left over from the larger font would keep the gutter from shrinking, so it
    // has to follow too.
    QCOMPARE(gutter->minimumWidth(), original);
    QCOMPARE(editor->viewport()->geometry().left() - editor->contentsRect().left(), original);
}

// zoom is a number of wheel notches, negative for smaller text. scroll is the scroll bar value to
// set, and -1 stands for one line short of the end.
void TestLineNumberWidget::numbersSitOnTheTextBaseline_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("scroll");
    QTest::newRow("top") << 0 << 0;
    QTest::newRow("scrolled by 30 lines") << 0 << 30;
    QTest::newRow("zoomed in") << 6 << 0;
    QTest::newRow("zoomed in, scrolled") << 6 << 30;
    QTest::newRow("zoomed out") << -3 << 0;
    QTest::newRow("zoomed far in, scrolled to the end") << 20 << -1;
}

// Each line's text is its own number, so the digits in the gutter and in the
// text are the same glyphs: on the same baseline their ink covers the same
// pixel rows, and the gutter's numbers end a gap before the text.
void TestLineNumberWidget::numbersSitOnTheTextBaseline()
{
    QFETCH(int, zoom);
    QFETCH(int, scroll);
    QStringList numbers;
    for (int i = 1; i <= 200; ++i)
        numbers << QString::number(i);
    show(numbers.join(QLatin1Char('\n')));
    wheel(editor, zoom);
    // The current line is marked dark in this skin; it is kept out of view.
    editor->moveCursor(scroll < 0 ? QTextCursor::Start : QTextCursor::End);
    // The scroll bar is set after the cursor has moved, because moving the cursor scrolls the view
    // to it.
    QScrollBar* bar = editor->verticalScrollBar();
    bar->setValue(scroll < 0 ? bar->maximum() - 1 : scroll);

    const QImage image = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect viewport = editor->viewport()->geometry();
    const int gutterWidth = editor->lineNumberWidget()->width();
    // The skin's gutter colours; the text is the palette's on its base.
    const QVector<bool> gutterRows = inkRows(image, 0, gutterWidth, viewport.top(), viewport.bottom() + 1,
                                             QColor(0xe0, 0xe0, 0xe0), QColor(0x10, 0x10, 0x10));
    // The strip is as wide as the gutter plus 8 pixels, enough for the same digits, since the
    // gutter's width also includes its gaps. Only rows are compared, so the horizontal offset of
    // the text doesn't matter. QRect::bottom() is the last row inside, hence the + 1 for the
    // exclusive end.
    const QVector<bool> textRows =
        inkRows(image, viewport.left(), viewport.left() + gutterWidth + 8, viewport.top(), viewport.bottom() + 1,
                editor->palette().color(QPalette::Base), editor->palette().color(QPalette::Text));
    QVERIFY(gutterRows.contains(true));
    // The rows are turned into strings so that a failure prints a readable pattern, with # for a
    // row with ink and . for one without.
    if (gutterRows != textRows) {
        image.save(QStringLiteral("/tmp/gutter-baseline.png"));
        QString gutter;
        QString text;
        for (int i = 0; i < gutterRows.size(); ++i) {
            gutter += gutterRows.at(i) ? QLatin1Char('#') : QLatin1Char('.');
            text += textRows.at(i) ? QLatin1Char('#') : QLatin1Char('.');
        }
        // Shown from a little before the first row that differs.
        int first = 0;
        // The loop ends within the strings: both cover the same number of rows, and the vectors
        // are known to differ somewhere.
        while (gutter.at(first) == text.at(first))
            ++first;
        // With the first difference in row 57 the output starts at row 47; with one in row 4, qMax
        // keeps the start at 0.
        QCOMPARE(gutter.mid(qMax(0, first - 10)), text.mid(qMax(0, first - 10)));
    }

    // The first number shown is the first line shown.
    const int first = editor->cursorForPosition(QPoint(0, 0)).blockNumber() + 1;
    QCOMPARE(first, scroll < 0 ? bar->maximum() : scroll + 1);
    const int lastInk = lastInkColumn(image, 0, gutterWidth);
    QVERIFY(lastInk >= 0);
    // Counts the empty columns to the right of the digits: a width of 32 with the last ink in
    // column 27 leaves 4. The limit of 3 is one pixel below the smallest gap in expectedWidth.
    QVERIFY2(gutterWidth - 1 - lastInk >= 3, qPrintable(QStringLiteral("gap %1").arg(gutterWidth - 1 - lastInk)));
}

// A colour the skin doesn't set is expected to be black, for background and digits separately.
void TestLineNumberWidget::skinColours_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("digits");
    QTest::newRow("both colours") << "One" << QColor(0xe0, 0xe0, 0xe0) << QColor(0x10, 0x10, 0x10);
    QTest::newRow("element missing: black on black") << "Bare" << QColor(Qt::black) << QColor(Qt::black);
    QTest::newRow("only a text colour") << "OnlyColour" << QColor(Qt::black) << QColor(Qt::red);
}

void TestLineNumberWidget::skinColours()
{
    QFETCH(QString, skin);
    QFETCH(QColor, background);
    QFETCH(QColor, digits);
    // The editor already exists from init() when the skin changes, so the gutter has to pick up
    // the new colours rather than keep those it started with.
    SkinLoader::instance()->loadSkin(skin);
    show(lines(50));
    const QImage painted = grabGutter(editor);
    // Column 0 lies in the padding before the digits, so this pixel shows the background alone.
    QCOMPARE(painted.pixelColor(0, painted.height() - 1), background);
    QVERIFY(containsColour(painted, digits));
    // With equal colours the search above would be satisfied by the background, so the whole
    // gutter must be that one colour.
    if (background == digits) {
        QImage plain(painted.size(), QImage::Format_RGB32);
        plain.fill(background);
        QCOMPARE(painted, plain);
    }
}

void TestLineNumberWidget::gutterSelectsLinesAndScrolls()
{
    show(lines(100));
    LineNumberWidget* gutter = editor->lineNumberWidget();
    // The gutter row in the middle of a line's number.
    const auto rowOf = [this](int line) {
        const QTextCursor cursor(document->findBlockByNumber(line - 1));
        return editor->viewport()->geometry().top() + editor->cursorRect(cursor).center().y();
    };
    const auto start = [this](int line) { return document->findBlockByNumber(line - 1).position(); };
    // Anchor and position are compared as a pair, so the direction of the selection is checked
    // along with its extent.
    const auto selection = [this] {
        return qMakePair(editor->textCursor().anchor(), editor->textCursor().position());
    };

    // A click selects the line with its line break; Shift+click extends the
    // selection to another line.
    QTest::mouseClick(gutter, Qt::LeftButton, Qt::NoModifier, QPoint(5, rowOf(3)));
    QCOMPARE(selection(), qMakePair(start(3), start(4)));
    QTest::mouseClick(gutter, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, rowOf(5)));
    QCOMPARE(selection(), qMakePair(start(3), start(6)));

    // Dragging up from a line selects it and the lines above.
    QTest::mousePress(gutter, Qt::LeftButton, Qt::NoModifier, QPoint(5, rowOf(6)));
    // For a move, Qt expects no button as the cause and the held button in the button state, so
    // the drag is built by hand.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, rowOf(4)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gutter, &move);
    QTest::mouseRelease(gutter, Qt::LeftButton, Qt::NoModifier, QPoint(5, rowOf(4)));
    QCOMPARE(selection(), qMakePair(start(7), start(4)));
    QCOMPARE(document->toPlainText(), lines(100));

    // The wheel over the numbers scrolls the text.
    QCOMPARE(editor->verticalScrollBar()->value(), 0);
    // A delta of -120 is one notch down. The view has to be at the top beforehand, so that any
    // value above 0 comes from this event.
    QWheelEvent event(QPointF(5, 20), gutter->mapToGlobal(QPoint(5, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(gutter, &event);
    QVERIFY(editor->verticalScrollBar()->value() > 0);
}

QTEST_MAIN(TestLineNumberWidget)
#include "tst_linenumberwidget.moc"
