#pragma once

#include <QPlainTextDocumentLayout>

// The plain-text layout of the documents FileEdit opens. When a syntax
// highlighter recolours the line being edited, QTextDocument merges that into
// the edit's change with lengths that reach past the line, and the base class
// then repaints the whole view on every keystroke. This layout recognises an
// edit that stays inside one line whose highlighting state did not change (so
// the highlighter touched no other line) and hands it on as that line alone.
class CodeDocumentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit CodeDocumentLayout(QTextDocument* document);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private slots:
    // Connected before any highlighter, so it sees the edited block's state
    // as it was before the highlighter recoloured it.
    void on_document_contentsChange(int from, int charsRemoved, int charsAdded);

private:
    int knownBlockCount = -1; // block count after the last change handled
    int editBlock = -1;       // the block of a pending one-block edit, or -1
    int editBlockState = -1;  // its user state before the edit was coloured
};
