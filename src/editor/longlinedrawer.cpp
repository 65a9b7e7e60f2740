#include "editor/longlinedrawer.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include "editor/codedocumentlayout.h"

namespace {

bool holdsRightToLeft(const QString& text)
{
    for (const QChar c : text) {
        // Every right-to-left letter and mark lies above U+058F.
        if (c.unicode() < 0x0590)
            continue;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Draws the characters of range in the line, whose layout sits at position.
// A text line draws nothing when that position lies further left than its
// fixed-point numbers reach (some 8 million pixels, when a long line is
// scrolled far), so the painter is moved there instead.
void drawLine(QPainter* painter, const QTextLine& line, const QPointF& position, const QTextLayout::FormatRange* range)
{
    painter->save();
    painter->translate(position.x(), 0);
    line.draw(painter, QPointF(0, position.y()), range);
    painter->restore();
}

} // namespace

bool LongLineDrawer::drawsInPart(const QTextBlock& block)
{
    if (block.length() <= CodeDocumentLayout::longLineLength || block.layout()->lineCount() != 1)
        return false;
    if (block.blockNumber() != readBlock || block.revision() != readRevision || block.length() != readLength) {
        readBlock = block.blockNumber();
        readRevision = block.revision();
        readLength = block.length();
        readRightToLeft = holdsRightToLeft(block.text());
    }
    return !readRightToLeft;
}

void LongLineDrawer::draw(QPainter* painter, const QTextBlock& block, const QPointF& offset,
    const QVector<QTextLayout::FormatRange>& selections, const QRectF& clip, int from, int to)
{
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineAt(0);
    const QPointF position = offset + layout->position();
    const QRectF textRect = line.naturalTextRect().translated(position);
    const qreal top = textRect.top();
    const qreal height = textRect.height();
    const int lastColumn = block.length() - 1; // where the line break stands
    const auto xAt = [&](int column) { return position.x() + line.cursorToX(column); };

    QPainterPath marked; // covered by a selection
    QPainterPath textDone; // text drawn in a selection's own colour
    for (QTextLayout::FormatRange selection : selections) {
        if (selection.start > lastColumn || selection.start + selection.length <= 0)
            continue;
        const int start = qMax(selection.start, from);
        const int end = qMin(selection.start + selection.length, to);
        // Whether the selection stops before the line break.
        const bool endsInLine = selection.start + selection.length <= lastColumn;
        QPainterPath region;
        region.setFillRule(Qt::WindingFill);
        // The selected text, widened to whole pixels.
        if (start < end) {
            const qreal left = xAt(start);
            const qreal right = xAt(end);
            const QRectF selected(QPointF(qMin(left, right), top), QPointF(qMax(left, right), top + height));
            region.addRect((textRect & clip & selected).toAlignedRect());
        }
        if (!endsInLine) {
            // A full-width selection goes on to the right edge; another
            // shows a sliver for the line break it takes in.
            const qreal right = selection.format.boolProperty(QTextFormat::FullWidthSelection)
                ? qMax(textRect.right(), clip.right() + 1)
                : textRect.right() + height / 4;
            region.addRect(QRectF(QPointF(textRect.right(), top), QPointF(right, top + height)) & clip);
        }
        if (region.isEmpty())
            continue;

        const bool hasText = selection.format.foreground().style() != Qt::NoBrush;
        const bool hasBackground = selection.format.background().style() != Qt::NoBrush;
        // Filled as the text layout fills it: an outline, if any, and the
        // background.
        {
            const QPen pen = painter->pen();
            const QBrush brush = painter->brush();
            painter->setPen(selection.format.penProperty(QTextFormat::OutlinePen));
            painter->setBrush(selection.format.brushProperty(QTextFormat::BackgroundBrush));
            painter->drawPath(region);
            painter->setPen(pen);
            painter->setBrush(brush);
        }
        // Text in a selection's own colour already drawn there stays on top.
        if (hasText && !hasBackground && !(textDone & region).isEmpty())
            continue;

        // The selection's background hides the text's own. A selection
        // without a text colour has its text drawn after all selections, in
        // the text's colours; here only the text's backgrounds show, which a
        // transparent pen draws without the text.
        QTextLayout::FormatRange drawn = selection;
        drawn.start = start;
        drawn.length = end - start;
        if (hasBackground)
            drawn.format.setBackground(QBrush());
        if (!hasText)
            drawn.format.setForeground(QBrush(Qt::transparent));
        if (drawn.length > 0 && (hasText || !hasBackground)) {
            painter->save();
            painter->setClipPath(region, Qt::IntersectClip);
            drawLine(painter, line, position, &drawn);
            painter->restore();
        }
        if (hasText)
            textDone += region;
        else if (hasBackground)
            textDone -= region;
        marked += region;
    }

    // The text of selections without a text colour, without backgrounds.
    const QPainterPath textWanted = marked - textDone;
    if (!textWanted.isEmpty()) {
        QTextLayout::FormatRange bare;
        bare.start = from;
        bare.length = to - from;
        bare.format.setBackground(QBrush());
        painter->save();
        painter->setClipPath(textWanted, Qt::IntersectClip);
        drawLine(painter, line, position, &bare);
        painter->restore();
    }

    // The rest of the text, around the part in view.
    QTextLayout::FormatRange inView;
    inView.start = from;
    inView.length = to - from;
    painter->save();
    if (!marked.isEmpty()) {
        QPainterPath rest;
        rest.addRect(QRectF(clip.left(), top, clip.width(), height) & clip);
        painter->setClipPath(rest - marked, Qt::IntersectClip);
    }
    drawLine(painter, line, position, &inView);
    painter->restore();
}
