#include "editor/codedocumentlayout.h"

#include <QTextBlock>
#include <QTextDocument>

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
}

void CodeDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument* document = this->document();
    if (editBlock >= 0 && document->blockCount() == knownBlockCount) {
        const QTextBlock block = document->findBlockByNumber(editBlock);
        // A highlighter goes on to the next block only when this block's
        // state changed; otherwise the change is this block's alone, and the
        // base class lays out and repaints just it (or takes its full path
        // itself if the block's height changed).
        if (block.isValid() && block.userState() == editBlockState && block.position() <= from) {
            from = block.position();
            charsRemoved = 0;
            charsAdded = block.length();
        }
    }
    editBlock = -1;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    knownBlockCount = document->blockCount();
}
