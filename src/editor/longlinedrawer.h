#pragma once

#include <QTextBlock>
#include <QTextLayout>
#include <QVector>

class QPainter;
class QRectF;

// Draws a very long line only around the part of it in view. The text layout
// draws a line whole, glyph run by glyph run, however little of it shows,
// which for a line of megabytes takes longer than anything else a keystroke
// does. The line is drawn as QTextLayout::draw draws it: selections first,
// each filled with its background and its text drawn over that in its
// colours, then the rest of the text.
//
// Only lines of one text line and no right-to-left text are drawn in part:
// there, the characters in view are one run of the text.
class LongLineDrawer
{
public:
    // Whether the block is drawn in part: long enough, laid out as one line
    // and holding no right-to-left text. Remembers the last block it read.
    bool drawsInPart(const QTextBlock& block);

    // Draws the block's line, whose layout sits at offset, with the
    // selections, inside clip; the characters from `from` to `to` are the
    // ones in view.
    static void draw(QPainter* painter, const QTextBlock& block, const QPointF& offset,
        const QVector<QTextLayout::FormatRange>& selections, const QRectF& clip, int from, int to);

private:
    // The last block read for right-to-left text, and what was found.
    int readBlock = -1;
    int readRevision = -1;
    int readLength = -1;
    bool readRightToLeft = false;
};
