#include "editor/linenumberwidget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "highlight/skinloader.h"

namespace {
int decimalDigits(int value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}
} // namespace

LineNumberWidget::LineNumberWidget(QWidget* parent)
    : QWidget(parent)
    , skinLoader(SkinLoader::instance())
{
    // paintEvent() fills every pixel it is asked for, so the editor's frame
    // below need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LineNumberWidget::setEditor(QPlainTextEdit* editor)
{
    if (!editor)
        return;
    this->editor = editor;
    connect(editor->verticalScrollBar(), SIGNAL(valueChanged(int)), this,
            SLOT(on_editor_vScrollBar_valueChanged(int)));
    // Text changes and cursor moves also call for a repaint, which
    // updateWidth() makes when the numbers shown can have changed.
    connect(editor, SIGNAL(textChanged()), this, SLOT(updateWidth()));
    connect(editor, SIGNAL(cursorPositionChanged()), this, SLOT(updateWidth()));
    update();
    updateWidth();
}

void LineNumberWidget::updateWidth()
{
    if (!editor)
        return;
    const int blockCount = editor->document()->blockCount();
    // The numbers drawn follow from the block count and the scroll value
    // (every block is one line high; font and skin changes repaint by
    // themselves), so typing inside a line or moving the cursor leaves them.
    if (blockCount != paintedBlockCount || editor->verticalScrollBar()->value() != paintedScrollValue)
        update();
    const int digits = decimalDigits(blockCount);
    const QFont& font = editor->font();
    if (underscoreWidth == 0 || font != measuredFont) {
        measuredFont = font;
        underscoreWidth = QFontMetrics(font).horizontalAdvance(QLatin1Char('_'));
        digitCount = 0;
    }
    const int width = digits * underscoreWidth + 4;
    if (digits != digitCount || this->width() != width || minimumWidth() != width) {
        digitCount = digits;
        // The minimum goes first: while it still holds the old, larger width,
        // resize() could not make the gutter narrower.
        setMinimumWidth(width);
        resize(width, height());
    }
    emit widthChanged(width);
}

void LineNumberWidget::on_editor_vScrollBar_valueChanged(int /*value*/)
{
    update();
    updateWidth();
}

void LineNumberWidget::paintEvent(QPaintEvent* event)
{
    if (!editor)
        return;
    const QTextCharFormat format = skinLoader->editorFormat(QStringLiteral("LINENUMBERAREA"));
    QColor foreground = format.foreground().color();
    QColor background = format.background().color();
    if (!background.isValid())
        background = Qt::white;
    if (!foreground.isValid())
        foreground = Qt::black;

    QTextDocument* document = editor->document();
    paintedBlockCount = document->blockCount();
    paintedScrollValue = editor->verticalScrollBar()->value();

    QPainter painter(this);
    painter.fillRect(event->rect(), background);
    painter.setPen(foreground);
    painter.setFont(editor->font());

    QAbstractTextDocumentLayout* documentLayout = document->documentLayout();
    const int lineHeight = QFontMetrics(editor->font()).height();
    const int scrollValue = editor->verticalScrollBar()->value();
    const int top = editor->contentsMargins().top();
    const int firstHeight = int(documentLayout->blockBoundingRect(document->firstBlock()).height());
    if (firstHeight <= 0)
        return;

    // Without line wrapping and with one font every block is firstHeight
    // high, so block k lies at top + (k - scrollValue) * firstHeight. The walk
    // starts at the first block at or below y 0 instead of at block 0, which
    // would lay out every block above the view; the numbers and positions are
    // those of a walk from the first block.
    int number = qMax(0, scrollValue - top / firstHeight);
    int y = top + (number - scrollValue) * firstHeight;
    const int lastRow = qMin(height() - 1, event->rect().bottom());
    QTextBlock block = document->findBlockByNumber(number);
    while (block.isValid() && y <= lastRow) {
        if (y >= 0 && block.isVisible())
            painter.drawText(0, y, width(), lineHeight, Qt::AlignRight, QString::number(number + 1));
        y += int(documentLayout->blockBoundingRect(block).height());
        block = block.next();
        ++number;
    }
}
