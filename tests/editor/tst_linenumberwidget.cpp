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
QString lines(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("line %1").arg(i);
    return list.join(QLatin1Char('\n'));
}

void wheel(CodeEdit* editor, int notches)
{
    QWheelEvent event(QPointF(20, 20), editor->viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor->viewport(), &event);
}

// The gutter as a walk over every block from the first one draws it; returns
// the first line number drawn.
int paintByWalkingAllBlocks(CodeEdit* editor, QImage* image, const QColor& background, const QColor& foreground)
{
    QPainter painter(image);
    painter.fillRect(image->rect(), background);
    painter.setPen(foreground);
    painter.setFont(editor->font());
    QTextDocument* document = editor->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int h0 = int(layout->blockBoundingRect(document->firstBlock()).height());
    int y = editor->contentsMargins().top() - editor->verticalScrollBar()->value() * h0;
    int firstDrawn = 0;
    int number = 1;
    for (QTextBlock block = document->firstBlock(); block.isValid() && y <= image->height() - 1;
         block = block.next(), ++number) {
        if (y >= 0 && block.isVisible()) {
            painter.drawText(0, y, image->width(), QFontMetrics(editor->font()).height(), Qt::AlignRight,
                             QString::number(number));
            if (!firstDrawn)
                firstDrawn = number;
        }
        y += int(layout->blockBoundingRect(block).height());
    }
    return firstDrawn;
}

QImage grabGutter(CodeEdit* editor)
{
    return editor->lineNumberWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool containsColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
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
    void narrowsAfterZoomingOut();
    void paintingMatchesWalkFromFirstBlock_data();
    void paintingMatchesWalkFromFirstBlock();
    void skinColours_data();
    void skinColours();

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
    document = new QTextDocument(editor);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
}

void TestLineNumberWidget::cleanup()
{
    delete editor;
    editor = nullptr;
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
    const int underscore = QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char('_'));
    QCOMPARE(gutter->width(), digits * underscore + 4);
    QCOMPARE(gutter->minimumWidth(), gutter->width());
    QCOMPARE(gutter->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(gutter->height(), editor->height());
    QCOMPARE(editor->viewport()->geometry().left() - editor->contentsRect().left(), gutter->width());
}

void TestLineNumberWidget::typingTheHundredthLineWidensAtOnce()
{
    show(lines(99));
    const int narrow = editor->lineNumberWidget()->width();
    const int textLeft = editor->viewport()->geometry().left();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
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
    QVERIFY(spy.count() >= 2);
    QCOMPARE(spy.last().at(0).toInt(), editor->lineNumberWidget()->width());
}

void TestLineNumberWidget::narrowsAfterZoomingOut()
{
    show(lines(120));
    LineNumberWidget* gutter = editor->lineNumberWidget();
    const int original = gutter->width();
    wheel(editor, 8);
    const int zoomed = gutter->width();
    QVERIFY(zoomed > original);
    QCOMPARE(zoomed, 3 * QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char('_')) + 4);
    QCOMPARE(editor->viewport()->geometry().left() - editor->contentsRect().left(), zoomed);
    wheel(editor, -8);
    QCOMPARE(gutter->width(), original);
    QCOMPARE(gutter->minimumWidth(), original);
    QCOMPARE(editor->viewport()->geometry().left() - editor->contentsRect().left(), original);
}

void TestLineNumberWidget::paintingMatchesWalkFromFirstBlock_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<int>("firstNumber");
    QTest::newRow("top") << 200 << 0 << 1;
    QTest::newRow("scrolled by 30 lines") << 200 << 30 << 31;
    QTest::newRow("scrolled to the end") << 200 << -1 << -1;
    QTest::newRow("short document") << 3 << 0 << 1;
}

void TestLineNumberWidget::paintingMatchesWalkFromFirstBlock()
{
    QFETCH(int, lineCount);
    QFETCH(int, scroll);
    QFETCH(int, firstNumber);
    show(lines(lineCount));
    QScrollBar* bar = editor->verticalScrollBar();
    bar->setValue(scroll < 0 ? bar->maximum() : scroll);
    if (firstNumber < 0)
        firstNumber = bar->maximum() + 1;

    const QImage painted = grabGutter(editor);
    // Drawn at the widget's resolution, so that the font has the same size.
    QImage image(painted.size(), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(editor->lineNumberWidget()->logicalDpiY() / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QCOMPARE(paintByWalkingAllBlocks(editor, &image, QColor(0xe0, 0xe0, 0xe0), QColor(0x10, 0x10, 0x10)),
             firstNumber);
    const QImage expected = image.convertToFormat(QImage::Format_RGB32);
    if (painted != expected) {
        painted.save(QStringLiteral("/tmp/gutter-painted.png"));
        expected.save(QStringLiteral("/tmp/gutter-expected.png"));
    }
    QCOMPARE(painted, expected);
}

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
    SkinLoader::instance()->loadSkin(skin);
    show(lines(50));
    const QImage painted = grabGutter(editor);
    QCOMPARE(painted.pixelColor(0, painted.height() - 1), background);
    QVERIFY(containsColour(painted, digits));
    if (background == digits) {
        QImage plain(painted.size(), QImage::Format_RGB32);
        plain.fill(background);
        QCOMPARE(painted, plain);
    }
}

QTEST_MAIN(TestLineNumberWidget)
#include "tst_linenumberwidget.moc"
