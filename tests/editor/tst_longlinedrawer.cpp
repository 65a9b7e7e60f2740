/*
 * Checks that drawing just the visible part of a very long line gives the same pixels as letting
 * QTextLayout draw the whole line. Each painting test sets up a document with CodeDocumentLayout,
 * has its first block laid out through blockBoundingRect, and then paints that block into images
 * of equal size, clip and pen, which are compared exactly. The layout call has to come before a
 * block's lines are read and again after an edit. The last test paints nothing and asks a
 * LongLineDrawer which blocks it draws in part.
 */
#include <QImage>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "editor/codedocumentlayout.h"
#include "editor/longlinedrawer.h"

#include "testappdir.h"

namespace {

// Colours every fourth word, and gives every seventh a background as well.
class WordColours : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Words are split at spaces alone, so a tab stays inside its word: "word0<tab>word1" counts as
    // one. The two rules can meet: words 0 and 28 get both the green text and the yellow
    // background.
    void highlightBlock(const QString& text) override
    {
        int word = 0;
        for (int start = 0; start < text.size();) {
            int end = text.indexOf(QLatin1Char(' '), start);
            if (end < 0)
                end = text.size();
            QTextCharFormat format;
            if (word % 4 == 0)
                format.setForeground(Qt::darkGreen);
            if (word % 7 == 0)
                format.setBackground(Qt::yellow);
            // A format without properties is left out, so that the plain words get no format range
            // of their own.
            if (format.propertyCount() > 0)
                setFormat(start, end - start, format);
            ++word;
            start = end + 1;
        }
    }
};

// An invalid colour leaves its property unset, which is not the same as setting black or white:
// the drawing then has to keep the colour that is already there.
QTextCharFormat formatOf(const QColor& foreground, const QColor& background, bool fullWidth = false)
{
    QTextCharFormat format;
    if (foreground.isValid())
        format.setForeground(foreground);
    if (background.isValid())
        format.setBackground(background);
    if (fullWidth)
        format.setProperty(QTextFormat::FullWidthSelection, true);
    return format;
}

} // namespace

using Selections = QVector<QTextLayout::FormatRange>;
// Lets QTest carry the selections in a QVariant, which addColumn and QFETCH need for a type of the
// test's own.
Q_DECLARE_METATYPE(Selections)

class TestLongLineDrawer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsTheViewAsTheTextLayoutDoes_data();
    void drawsTheViewAsTheTextLayoutDoes();
    void drawsFarRightInALongLine();
    void rightToLeftLinesAreDrawnWhole();

private:
    TestAppDir* appDir = nullptr;
};

void TestLongLineDrawer::initTestCase()
{
    appDir = new TestAppDir;
}

void TestLongLineDrawer::drawsTheViewAsTheTextLayoutDoes_data()
{
    QTest::addColumn<int>("scroll"); // pixels the line is scrolled to the left
    QTest::addColumn<Selections>("selections");
    const QColor none;
    const auto range = [](int start, int length, const QTextCharFormat& format) {
        QTextLayout::FormatRange selection;
        selection.start = start;
        selection.length = length;
        selection.format = format;
        return selection;
    };
    QTest::newRow("no selection") << 0 << Selections();
    QTest::newRow("no selection, scrolled") << 5000 << Selections();
    QTest::newRow("text and background") << 0 << Selections { range(10, 40, formatOf(Qt::white, Qt::darkBlue)) };
    QTest::newRow("background only") << 0 << Selections { range(10, 40, formatOf(none, Qt::cyan)) };
    QTest::newRow("text only") << 0 << Selections { range(10, 40, formatOf(Qt::red, none)) };
    QTest::newRow("neither") << 0 << Selections { range(10, 40, formatOf(none, none)) };
    // The ranges cover characters 10 to 49, 30 to 69, 60 to 89 and 80 to 84. Each one overlaps the
    // one before, so the result depends on the order in which they are applied.
    QTest::newRow("overlapping, in order")
        << 0
        << Selections { range(10, 40, formatOf(Qt::white, Qt::darkBlue)), range(30, 40, formatOf(none, Qt::cyan)),
               range(60, 30, formatOf(Qt::red, none)), range(80, 5, formatOf(Qt::blue, none)) };
    QTest::newRow("starting left of the view")
        << 5000 << Selections { range(100, 600, formatOf(Qt::white, Qt::darkBlue)) };
    // One more than the 200000 characters of the line, so that the selection takes in the block
    // separator too.
    QTest::newRow("whole line, with its break")
        << 0 << Selections { range(0, 200001, formatOf(Qt::white, Qt::darkBlue)) };
    QTest::newRow("full width") << 0 << Selections { range(0, 200001, formatOf(none, Qt::lightGray, true)) };
    QTest::newRow("right of the view") << 0 << Selections { range(150000, 10, formatOf(Qt::white, Qt::darkBlue)) };
}

// A long line drawn around the part in view looks, in the view, exactly as
// the text layout draws it whole, with the same selections.
void TestLongLineDrawer::drawsTheViewAsTheTextLayoutDoes()
{
    QFETCH(int, scroll);
    QFETCH(Selections, selections);
    QTextDocument document;
    document.setDocumentLayout(new CodeDocumentLayout(&document));
    QTextOption option = document.defaultTextOption();
    // Without wrapping the block stays a single text line, which the use of lineAt(0) below relies
    // on.
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    // Words parted by spaces and now and then a tab.
    QString line;
    for (int i = 0; line.size() < 200000; ++i)
        line += QStringLiteral("word%1").arg(i % 97) + QLatin1Char(i % 5 ? ' ' : '\t');
    // The loop stops after the word that reaches the limit, so the line may be a little too long.
    // The selections in the data count on exactly 200000 characters.
    line.truncate(200000);
    document.setPlainText(line);
    WordColours colours(&document);
    const QTextBlock block = document.firstBlock();
    // Called for the layout it brings about; the rectangle itself is not needed.
    document.documentLayout()->blockBoundingRect(block);
    QVERIFY(block.length() > CodeDocumentLayout::longLineLength);

    const QSize view(600, 40);
    const QPointF offset(-scroll, 2);
    const QRectF clip(QPointF(0, 0), view);
    const QTextLine textLine = block.layout()->lineAt(0);
    // One character more than the view shows on either side, so that characters cut by its edges
    // are included. At scroll 0 the column is 0, and 0 - 1 is held at 0.
    const int from = qMax(0, textLine.xToCursor(scroll) - 1);
    // The block's length counts its separator, so length - 1 is the position after the last
    // character.
    const int to = qMin(block.length() - 1, textLine.xToCursor(scroll + view.width()) + 1);
    // Makes sure the part is a small piece of the line; a part as long as the line would prove
    // nothing.
    QVERIFY(to - from < 1000);
    // Both ways of drawing share everything but the draw call, so a differing pixel can come from
    // nowhere else.
    const auto paint = [&](bool inPart) {
        QImage image(view, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRect(clip);
        painter.setPen(Qt::black);
        if (inPart)
            LongLineDrawer::draw(&painter, block, offset, selections, clip, from, to);
        else
            block.layout()->draw(&painter, offset, selections, clip);
        return image;
    };
    const QImage whole = paint(false);
    const QImage inPart = paint(true);
    QVERIFY(whole != QImage(view, QImage::Format_ARGB32_Premultiplied));
    QCOMPARE(inPart, whole);
}

// Scrolled further right than the text layout's fixed-point numbers reach
// from the left edge (some 8 million pixels), where the text layout draws no
// text, the line is drawn as near its start: a line of one character looks
// the same wherever it is scrolled to a character's edge.
void TestLongLineDrawer::drawsFarRightInALongLine()
{
    QTextDocument document;
    document.setDocumentLayout(new CodeDocumentLayout(&document));
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setPlainText(QString(1500000, QLatin1Char('x')));
    const QTextBlock block = document.firstBlock();
    document.documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineAt(0);
    const QSize view(300, 30);
    const auto paintFrom = [&](int column) {
        QImage image(view, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        const QRectF clip(QPointF(0, 0), view);
        painter.setClipRect(clip);
        // Shifting the line left by the column's own x puts that character's left edge at 0 in the
        // view, for a near and a far column alike.
        LongLineDrawer::draw(&painter, block, QPointF(-line.cursorToX(column), 2), {}, clip, column - 1,
                             column + 100);
        return image;
    };
    const int farColumn = 1490000;
    // Confirms that the font is wide enough for the test to reach the range it is about: 8400000
    // pixels over 1490000 characters is about 5.64 pixels each.
    QVERIFY(line.cursorToX(farColumn) > 8400000);
    const QImage near = paintFrom(1000);
    QImage blank(view, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    // Two empty images would be equal as well, so the near one must show some text.
    QVERIFY(near != blank);
    QCOMPARE(paintFrom(farColumn), near);
}

// Right-to-left text anywhere in a long line makes it drawn whole; a line is
// read again when it changes.
void TestLongLineDrawer::rightToLeftLinesAreDrawnWhole()
{
    QTextDocument document;
    document.setDocumentLayout(new CodeDocumentLayout(&document));
    document.setPlainText(QString(150000, QLatin1Char('x')) + QLatin1String("\nshort"));
    const QTextBlock block = document.firstBlock();
    document.documentLayout()->blockBoundingRect(block);
    document.documentLayout()->blockBoundingRect(block.next());
    LongLineDrawer drawer;
    QVERIFY(drawer.drawsInPart(block));
    QVERIFY(!drawer.drawsInPart(block.next()));
    QTextCursor cursor(&document);
    // Far from both ends of the line, so that looking at its start or end alone would miss the
    // letter.
    cursor.setPosition(120000);
    cursor.insertText(QString(QChar(0x05d0)));
    document.documentLayout()->blockBoundingRect(block);
    QVERIFY(!drawer.drawsInPart(block));
    // The cursor stands right after the inserted Hebrew letter, so this removes that letter and
    // nothing else. The same drawer must then change its answer back.
    cursor.deletePreviousChar();
    document.documentLayout()->blockBoundingRect(block);
    QVERIFY(drawer.drawsInPart(block));
}

QTEST_MAIN(TestLongLineDrawer)
#include "tst_longlinedrawer.moc"
