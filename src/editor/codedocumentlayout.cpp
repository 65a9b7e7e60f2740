#include "editor/codedocumentlayout.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include "ground/linebreak.h"

CodeDocumentLayout::CodeDocumentLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
{
    connect(document, SIGNAL(contentsChange(int, int, int)), this,
            SLOT(on_document_contentsChange(int, int, int)));
}

void CodeDocumentLayout::on_document_contentsChange(int from, int /*charsRemoved*/, int charsAdded)
{
    editBlock = -1;
    QTextDocument* document = this->document();
    // With the block count unchanged and the new text inside one block, no
    // line break came or went, so the whole edit happened inside that block.
    if (document->blockCount() != knownBlockCount)
        return;
    const QTextBlock block = document->findBlock(from);
    if (!block.isValid() || from + charsAdded >= block.position() + block.length())
        return;
    editBlock = block.blockNumber();
    editBlockState = block.userState();
    // The edit left the block's lines in place; a highlighter setting its
    // colours is about to clear them.
    editBlockHeight = laidOutHeight(block);
}

namespace {

void keepGlyphsOfLongLine(const QTextBlock& block)
{
    block.layout()->setCacheEnabled(block.length() > CodeDocumentLayout::longLineLength);
}

// The width, in pixels, from which a line is too wide for the text layout.
const qreal tooWideWidth = 30000000;

// Upper bounds of the widths of characters: characters of a bold or italic
// style, or of a fallback font, may be wider than the plain font's.
struct CharacterWidths
{
    CharacterWidths(const QFont& font, qreal tabStop)
        : metrics(font)
        , tab(tabStop)
        , other(2 * metrics.height())
    {
    }
    // The fewest characters a line too wide for one line has.
    int shortestTooWide() const { return qCeil(tooWideWidth / qMax(tab, other)); }
    // Returns an upper bound of the width of a line of text.
    qreal of(QStringView line)
    {
        if (ascii[0] < 0) {
            for (int c = 0; c < 128; ++c)
                ascii[c] = 1.25 * metrics.horizontalAdvance(QChar(c));
        }
        qreal width = 0;
        for (const QChar c : line) {
            const ushort code = c.unicode();
            width += code == '\t' ? tab : code < 128 ? ascii[code] : other;
        }
        return width;
    }

    QFontMetricsF metrics;
    qreal tab;
    qreal other;
    qreal ascii[128] = { -1 };
};

} // namespace

QRectF CodeDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (block.isValid())
        keepGlyphsOfLongLine(block);
    if (!block.isValid() || block.layout()->lineCount() > 0)
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    auto* self = const_cast<CodeDocumentLayout*>(this);
    if (tooWideForOneLine(block)) {
        self->layOutWrapped(block);
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }
    if (block.length() > longLineLength)
        self->longLineLaidOut = true;
    if (block.blockNumber() == widestBlock && self->layOutWidestBlock(block))
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    return self->layOutInBaseClass(block);
}

QRectF CodeDocumentLayout::layOutInBaseClass(const QTextBlock& block)
{
    // The base class lays the block out; a wider document means it is the
    // widest line now, and a narrower one that the base class searched all
    // lines after all, so which line it holds is no longer known.
    const qreal widthBefore = documentSize().width();
    const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    const qreal widthAfter = documentSize().width();
    if (widthAfter > widthBefore)
        widestBlock = block.blockNumber();
    else if (widthAfter < widthBefore)
        widestBlock = -1;
    return rect;
}

qreal CodeDocumentLayout::laidOutHeight(const QTextBlock& block) const
{
    if (block.layout()->lineCount() == 0)
        return -1;
    return QPlainTextDocumentLayout::blockBoundingRect(block).height();
}

bool CodeDocumentLayout::layOutWidestBlock(const QTextBlock& block)
{
    // The width the base class gives lines now (the view's width, which it
    // is told of privately) is read from a neighbouring line it laid out.
    const QTextBlock neighbour = block.next().isValid() ? block.next() : block.previous();
    if (!neighbour.isValid())
        return false;
    blockBoundingRect(neighbour);
    if (neighbour.layout()->lineCount() == 0)
        return false;
    const qreal lineWidth = neighbour.layout()->lineAt(0).width();
    QTextLayout* layout = block.layout();
    const qreal width = layOutLines(block, document()->defaultTextOption(), lineWidth);
    if (width > documentSize().width()) {
        layout->clearLayout();
        return false;
    }
    countLines(block);
    return true;
}

qreal CodeDocumentLayout::layOutLines(const QTextBlock& block, const QTextOption& option, qreal lineWidth)
{
    QTextDocument* document = this->document();
    const qreal margin = document->documentMargin();
    QTextLayout* layout = block.layout();
    layout->setTextOption(option);
    qreal height = 0;
    qreal width = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
        width = qMax(width, line.naturalTextWidth() + 2 * margin);
    }
    layout->endLayout();
    return width;
}

void CodeDocumentLayout::countLines(const QTextBlock& block)
{
    QTextDocument* document = this->document();
    const int lineCount = document->lineCount();
    QTextBlock(block).setLineCount(block.isVisible() ? block.layout()->lineCount() : 0);
    if (document->lineCount() != lineCount)
        emit documentSizeChanged(documentSize());
}

void CodeDocumentLayout::layOutWrapped(const QTextBlock& block)
{
    QTextOption option = document()->defaultTextOption();
    // At any character: breaking at word boundaries would look for the end of
    // the word from every line, and a line of one word takes quadratic time.
    option.setWrapMode(QTextOption::WrapAnywhere);
    layOutLines(block, option, qMax(qreal(1), wrapWidth - 2 * document()->documentMargin()));
    countLines(block);
    anyWrapped = true;
}

void CodeDocumentLayout::setWrapWidth(qreal width)
{
    if (width <= 0 || width == wrapWidth)
        return;
    wrapWidth = width;
    if (!anyWrapped)
        return;
    // Wrapped lines are laid out again as they are shown.
    bool cleared = false;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        if (layout->lineCount() > 0 && layout->textOption().wrapMode() != QTextOption::NoWrap) {
            layout->clearLayout();
            cleared = true;
        }
    }
    if (cleared)
        repaintAll();
}

bool CodeDocumentLayout::tooWideForOneLine(const QTextBlock& block) const
{
    const QFont font = document()->defaultFont();
    const qreal tab = tabStop();
    CharacterWidths widths(font, tab);
    if (block.length() < widths.shortestTooWide())
        return false;
    Measured& last = measured;
    if (block.blockNumber() == last.block && block.revision() == last.revision && block.length() == last.length
        && font == last.font && tab == last.tab)
        return last.tooWide;
    const bool tooWide = widths.of(block.text()) >= tooWideWidth;
    last = { block.blockNumber(), block.revision(), block.length(), font, tab, tooWide };
    return tooWide;
}

bool CodeDocumentLayout::holdsLineTooWideForOneLine(QStringView text) const
{
    CharacterWidths widths(document()->defaultFont(), tabStop());
    const int shortest = widths.shortestTooWide();
    // Only a stretch without a line feed that is long enough can hold such a
    // line, and the line feed nearest before where such a stretch would end
    // is found by looking back over a line or so; the other line breaks are
    // rare and only cut a stretch into shorter lines.
    int start = 0;
    while (text.size() - start >= shortest) {
        const int feed = int(text.lastIndexOf(QLatin1Char('\n'), start + shortest - 1));
        if (feed >= start) {
            start = feed + 1;
            continue;
        }
        int end = int(text.indexOf(QLatin1Char('\n'), start + shortest));
        if (end < 0)
            end = int(text.size());
        int lineStart = start;
        for (int i = start; i <= end; ++i) {
            const int breakLength = i < end ? lineBreakAt(text, i) : 1;
            if (breakLength == 0)
                continue;
            if (i - lineStart >= shortest && widths.of(text.mid(lineStart, i - lineStart)) >= tooWideWidth)
                return true;
            i += breakLength - 1;
            lineStart = i + 1;
        }
        start = end + 1;
    }
    return false;
}

qreal CodeDocumentLayout::tabStop() const
{
    return qMax(qreal(1), document()->defaultTextOption().tabStopDistance());
}

void CodeDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument* document = this->document();
    const int blockCount = document->blockCount();
    const int edited = blockCount == knownBlockCount ? editBlock : -1;
    editBlock = -1;
    if (edited >= 0) {
        const QTextBlock block = document->findBlockByNumber(edited);
        // A highlighter goes on to the next block only when this block's
        // state changed; otherwise the change is this block's alone.
        if (block.isValid() && block.userState() == editBlockState && block.position() <= from) {
            from = block.position();
            charsRemoved = 0;
            charsAdded = block.length();
        }
    }

    const QTextBlock first = document->findBlock(from);
    const QTextBlock last = document->findBlock(qMax(0, from + charsRemoved + charsAdded - 1));
    if (first == last && blockCount == knownBlockCount && first.isValid() && first.length() > 0) {
        const bool wasEdited = first.blockNumber() == edited;
        layOutChangedBlock(first, wasEdited ? editBlockHeight : laidOutHeight(first));
        return;
    }
    // Lines added or removed before the end of the change move the widest
    // line's number, as the base class moves it.
    if (blockCount != knownBlockCount && widestBlock >= 0) {
        const int blockDiff = blockCount - knownBlockCount;
        if (widestBlock > last.blockNumber() - blockDiff)
            widestBlock += blockDiff;
    }
    knownBlockCount = blockCount;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

void CodeDocumentLayout::repaintAll()
{
    emit update(QRectF(0., -document()->documentMargin(), 1000000000., 1000000000.));
}

void CodeDocumentLayout::layOutChangedBlock(const QTextBlock& block, qreal heightBefore)
{
    // Lines left from before the change would be taken for its new layout.
    block.layout()->clearLayout();
    keepGlyphsOfLongLine(block);
    // A long line is laid out when it is next asked for, which spares laying
    // it out while a file is opened and again once the view is shown. Its
    // height is not known until then, so the whole view is repainted.
    if (block.length() > longLineLength) {
        repaintAll();
        return;
    }
    if (tooWideForOneLine(block))
        layOutWrapped(block);
    else if (block.blockNumber() != widestBlock || !layOutWidestBlock(block))
        layOutInBaseClass(block);
    // A block whose height is not known from before is taken to keep it, as
    // the base class takes it.
    const qreal heightAfter = QPlainTextDocumentLayout::blockBoundingRect(block).height();
    if (heightBefore < 0 || heightAfter == heightBefore)
        emit updateBlock(block);
    else
        repaintAll();
}
