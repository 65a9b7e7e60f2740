#pragma once

#include <QFont>
#include <QPlainTextDocumentLayout>

// The plain-text layout of the documents FileEdit opens.
//
// When a syntax highlighter recolours the line being edited, QTextDocument
// merges that into the edit's change with lengths that reach past the line, and
// the base class then repaints the whole view on every keystroke. This layout
// recognises an edit that stays inside one line whose highlighting state did
// not change (so the highlighter touched no other line) and treats it as a
// change of that line alone.
//
// A changed line is laid out once. The base class would lay it out a second
// time, when the highlighter has cleared its lines, only to learn the height it
// had, which a line of some megabytes pays for on every keystroke; this layout
// takes that height from the line's lines before the highlighter clears them.
//
// The base class remembers which line is the widest it has laid out. When that
// line comes out narrower, it looks for the new widest line among all lines and
// makes a layout object for every line on the way, which a large document pays
// for in time on every such keystroke and, the first time, in a few hundred
// bytes per line. This layout follows which line the base class remembers and
// lays that line out itself unless it comes out wider than before, so that the
// search never runs. The horizontal scroll range then keeps the width of the
// widest line there has been.
//
// A line too wide for the text layout to hold on one line is wrapped at the
// view's width, at any character; lines are otherwise never wrapped. A long
// line that changed is laid out when it is next asked for, and the whole view
// repainted, rather than at once.
class CodeDocumentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    // Lines longer than this keep their shaped glyphs from being laid out to
    // having the cursor placed and being drawn, which would otherwise shape
    // the whole line again each time.
    static constexpr int longLineLength = 100000;

    explicit CodeDocumentLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Sets the width, the view's, at which lines too wide for the text
    // layout are wrapped.
    void setWrapWidth(qreal width);
    // Whether the block is too wide for the text layout to place its
    // characters on one line: the layout counts in fixed-point numbers that
    // end at some 33 million pixels, beyond which it puts characters in the
    // wrong places and reports a negative width. Such a line is wrapped.
    bool tooWideForOneLine(const QTextBlock& block) const;
    // Whether text, were it this document's, would hold a line too wide for
    // one line. Looks at little more than the line feeds of a text without
    // such a line.
    bool holdsLineTooWideForOneLine(QStringView text) const;
    // Whether a line longer than longLineLength was ever laid out on one
    // line.
    bool longLineWasLaidOut() const { return longLineLaidOut; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private slots:
    // Connected before any highlighter, so it sees the edited block's state
    // as it was before the highlighter recoloured it.
    void on_document_contentsChange(int from, int charsRemoved, int charsAdded);

private:
    // Lays out the block as the base class does; returns false, leaving it
    // without lines, when the document has no other line to learn the width
    // of lines from or the block came out wider than the widest line so far,
    // which the base class must lay out itself to record.
    bool layOutWidestBlock(const QTextBlock& block);
    // Lays out the block's lines as the base class does, each lineWidth wide,
    // with the text option given; returns the width of the widest line with
    // the margins. The lines are not counted yet.
    qreal layOutLines(const QTextBlock& block, const QTextOption& option, qreal lineWidth);
    // Records the number of lines of the block as laid out.
    void countLines(const QTextBlock& block);
    // Lays out a block too wide for one line, wrapped at the wrap width.
    void layOutWrapped(const QTextBlock& block);
    // Lays out the block through the base class, which records a new widest
    // line, and follows which line it holds for the widest.
    QRectF layOutInBaseClass(const QTextBlock& block);
    // Lays out a block changed on its own, once, and repaints it, or the
    // whole view when its height changed from heightBefore.
    void layOutChangedBlock(const QTextBlock& block, qreal heightBefore);
    // The distance between tab stops, at least one pixel.
    qreal tabStop() const;
    // Asks for the whole view to be repainted.
    void repaintAll();
    // The height of the block's lines as they were laid out, or -1 when it
    // has none.
    qreal laidOutHeight(const QTextBlock& block) const;

    int knownBlockCount = 1; // block count after the last change handled, as the base class counts
    int editBlock = -1;      // the block of a pending one-block edit, or -1
    int editBlockState = -1; // its user state before the edit was coloured
    qreal editBlockHeight = -1; // its height before the edit, or -1 when it had no lines
    int widestBlock = 0;     // the number of the block the base class holds for the widest, or -1
    qreal wrapWidth = 800;
    bool anyWrapped = false; // whether a block was ever wrapped
    bool longLineLaidOut = false;
    // The last block measured for tooWideForOneLine, with what it was
    // measured in, and the answer.
    struct Measured
    {
        int block = -1;
        int revision = -1;
        int length = -1;
        QFont font;
        qreal tab = 0;
        bool tooWide = false;
    };
    mutable Measured measured;
};
