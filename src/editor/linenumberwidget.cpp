#include "editor/linenumberwidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>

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
    connect(editor, SIGNAL(updateRequest(QRect, int)), this, SLOT(on_editor_updateRequest(QRect, int)));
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
    // Four pixels before the digits, and a gap after them that keeps them off
    // the text.
    const int width = digits * underscoreWidth + 4 + rightGap();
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

void LineNumberWidget::on_editor_updateRequest(const QRect& /*rect*/, int /*dy*/)
{
    // Asked on every cursor blink as well: a comparison is all it costs then.
    if (editor->verticalScrollBar()->value() != paintedScrollValue)
        update();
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

    // Each number sits on the baseline of its block's first line, found from
    // where the editor puts the block's start; the viewport's own position
    // in the editor turns that into gutter rows.
    QTextBlock block = editor->cursorForPosition(QPoint(0, 0)).block();
    if (!block.isValid())
        return;
    QAbstractTextDocumentLayout* documentLayout = document->documentLayout();
    const QFontMetricsF metrics(editor->font());
    const qreal right = width() - rightGap();
    qreal top = editor->viewport()->geometry().top() + editor->cursorRect(QTextCursor(block)).top()
        - (block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineAt(0).y() : 0);
    const int lastRow = qMin(height() - 1, event->rect().bottom());
    while (block.isValid() && top <= lastRow) {
        if (block.isVisible()) {
            const QTextLayout* layout = block.layout();
            const qreal baseline = layout && layout->lineCount() > 0
                ? top + layout->lineAt(0).y() + layout->lineAt(0).ascent()
                : top + metrics.ascent();
            const QString number = QString::number(block.blockNumber() + 1);
            painter.drawText(QPointF(right - metrics.horizontalAdvance(number), baseline), number);
        }
        top += documentLayout->blockBoundingRect(block).height();
        block = block.next();
    }
}

void LineNumberWidget::mousePressEvent(QMouseEvent* event)
{
    if (!editor || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QTextCursor cursor = editor->textCursor();
    anchorLine = (event->modifiers() & Qt::ShiftModifier)
        ? cursor.document()->findBlock(cursor.anchor()).blockNumber()
        : lineAt(event->pos().y()).blockNumber();
    selectToLineAt(event->pos().y());
    editor->setFocus(Qt::MouseFocusReason);
}

void LineNumberWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (editor && (event->buttons() & Qt::LeftButton))
        selectToLineAt(event->pos().y());
}

void LineNumberWidget::wheelEvent(QWheelEvent* event)
{
    if (editor)
        QCoreApplication::sendEvent(editor->viewport(), event);
}

QTextBlock LineNumberWidget::lineAt(int y) const
{
    return editor->cursorForPosition(QPoint(0, y - editor->viewport()->geometry().top())).block();
}

void LineNumberWidget::selectToLineAt(int y)
{
    const QTextBlock line = lineAt(y);
    const QTextBlock first = editor->document()->findBlockByNumber(anchorLine);
    if (!line.isValid() || !first.isValid())
        return;
    // Whole lines with the line break after the last; the cursor sits on the
    // side the mouse went.
    const auto end = [](const QTextBlock& block) {
        const QTextBlock after = block.next();
        return after.isValid() ? after.position() : block.position() + block.length() - 1;
    };
    QTextCursor cursor(editor->document());
    if (line.blockNumber() >= first.blockNumber()) {
        cursor.setPosition(first.position());
        cursor.setPosition(end(line), QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(end(first));
        cursor.setPosition(line.position(), QTextCursor::KeepAnchor);
    }
    editor->setTextCursor(cursor);
}

int LineNumberWidget::rightGap() const
{
    return qMax(4, underscoreWidth / 2);
}
