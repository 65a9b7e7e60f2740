#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPlainTextEdit>
#include <QRegExp>
#include <QString>
#include <QTextCursor>
#include <QVector>

#include "quorvane_project/completionentry.h"
#include "editor/longlinedrawer.h"

class BracketIndex;
class CompleterItemModel;
class HighlightTemplateLoader;
class LineNumberWidget;
class QCompleter;
class QTextBlock;
class SettingLoader;
class SkinLoader;
class SyntaxHighlighter;

// The one text editor of the program. FileEdit owns the documents and hands the
// current one to showDocument(); the editor remembers per document its cursor
// line, scroll value, highlight template and extra completion entries, and adds
// the gutter, the marks, completion and the editing keys around QPlainTextEdit.
class CodeEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CodeEdit(QWidget* parent = nullptr);
    ~CodeEdit() override;

    void showDocument(QTextDocument* document);
    void setDocumentHighlightTemplate(QTextDocument* document, const QString& name);
    // Returns the name of the template the document is coloured with; empty for none.
    QString documentHighlightTemplate(const QTextDocument* document) const { return highlightTemplateName(document); }
    // After a jump of the cursor (Go to, Find): when the view had to scroll
    // from scrollBefore to show it, its line goes to the middle of the view,
    // with the lines around it, rather than to the view's edge.
    void centerIfScrolled(int scrollBefore);
    // Returns the position of column in line of document, both from 0, for
    // a cursor put back there after the text may have changed: a line
    // beyond the end means the last line, a column beyond the end of its
    // line the line's end, and a column between the two halves of a
    // character the character's start, so that typing never splits it.
    static int positionAt(const QTextDocument* document, int line, int column);
    // Returns the line (from 0) of the document's cursor: the current one for the
    // document shown, the remembered one for others.
    int documentCursorLine(const QTextDocument* document) const;
    void setDocumentCompletions(QTextDocument* document, const QList<CompletionEntry>& entries);
    // Works out the highlighting states of the lines of text, which is about
    // to become the whole text of the document shown, while the text is at
    // hand; putting it in then need not read every line back. When the text
    // holds a line too wide for one line, which is wrapped into more lines
    // than the view holds, shows the vertical scroll bar at once.
    void prepareWholeText(const QTextDocument* document, QStringView text);

    LineNumberWidget* lineNumberWidget() const { return lineNumberWidget_; }
    QCompleter* completer() const { return completer_; }

signals:
    void documentChanged(QTextDocument* document);

protected slots:
    void updateFont();
    void updateDocumentFont();
    void updateCursor();
    void updateScroll();
    void updateHighlighter();
    void updateCompleter();
    void updateExtraSelection();
    void updateExtraSelectionLine();
    void updateExtraSelectionText();
    void updateExtraSelectionBrackets();
    void on_completer_activated(QString text);
    void on_skinLoader_loaded();
    void on_lineNumberWidget_widthChanged(int width);

private slots:
    // Drops what is remembered for a destroyed document, so that a later
    // document created at the same address starts clean.
    void on_document_destroyed(QObject* object);
    // Forgets the inserted pairs the cursor has left or whose characters are
    // gone.
    void updateInsertedPairs();
    // Colours the lines and marks the occurrences of the selection that
    // scrolling brought into view.
    void on_scrollBar_valueChanged();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

    bool isBracket(QChar c) const;
    void indentSelection();
    void unindentSelection();
    void insertNewLine(QKeyEvent* event);
    void insertBracket(QKeyEvent* event);

private:
    // The font the editor last chose for itself: the settings', or a zoom
    // of it.
    QFont chosenFont;
    // A bracket or quote pair the editor inserted, as cursors that select its
    // two characters and follow them as the text around them changes.
    struct InsertedPair
    {
        QTextCursor opening;
        QTextCursor closing;
        QChar openingCharacter;
        QChar closingCharacter;
    };

    void completeWord(QKeyEvent* event, bool requested);
    // Whether the highlighter styles the character left of the cursor as a
    // comment or a string (a style whose name says so, such as Docstring).
    bool insideCommentOrString(const QTextCursor& cursor) const;
    bool insideString(const QTextCursor& cursor) const;
    void watchDocument(QTextDocument* document);
    // Returns the text one indentation level adds in the shown document.
    QString indentationUnit() const;
    // The expressions of the shown document's template that match a line,
    // up to the cursor, after which Return indents one level deeper.
    QVector<QRegExp> blockStartExpressions() const;
    // Whether c is the opening character of a pair; a quote opens its own.
    bool opensPair(QChar c) const;
    bool stepOverInsertedCloser(QChar typed);
    bool deleteInsertedPair();
    // Backspace in the spaces that indent a line, in a file indented with
    // spaces, deletes back to the previous indentation column; says whether
    // it did.
    bool deleteIndentationSpaces();
    // The stretch of a long line that is in view, widened by its own length
    // on each side; false when the line is not laid out (not in view).
    bool visibleColumns(const QTextBlock& block, int* from, int* to) const;
    // Tells the document's layout the view's width, at which lines too wide
    // for the text layout are wrapped.
    void updateWrapWidth();
    // Whether a line in view is one the long-line drawer draws in part.
    bool longLineInView();
    // Paints the text, the selections and the cursor of the lines in view as
    // QPlainTextEdit paints them, but draws very long lines only around the
    // part in view.
    void paintLinesDrawingLongOnesInPart(QPaintEvent* event);
    void colourVisibleLines();
    // Returns the part of the view the current-line band of the cursor's line
    // covers, or an empty rectangle when the line is not in the shown document
    // or not laid out.
    QRect lineBandRect(const QTextCursor& cursor) const;

    HighlightTemplateLoader* templateLoader;
    LineNumberWidget* lineNumberWidget_;
    CompleterItemModel* completerModel;
    SettingLoader* settingLoader;
    SkinLoader* skinLoader;
    SyntaxHighlighter* highlighter;
    BracketIndex* bracketIndex;
    QCompleter* completer_;
    QList<QPair<char, char>> bracketPairs;
    QList<QTextEdit::ExtraSelection> extraSelections_;
    QList<InsertedPair> insertedPairs;
    // Set while a key is handled, whose own cursor moves keep the pairs.
    bool handlingKey = false;
    // The user moved through the completion list or clicked it.
    bool completionChosen = false;
    // The completion list was asked for with Ctrl+Space.
    bool completionRequested = false;
    bool updatingMarks = false; // updateExtraSelection() is running
    bool marksOutdated = false; // it was asked for again meanwhile
    // The cursor's line while it is too long for its band to be an extra
    // selection (which makes Qt draw the whole line three times on every
    // repaint): paintEvent() paints the band under the text instead. Null
    // otherwise.
    QTextCursor longLineBand;
    LongLineDrawer longLineDrawer;
    // What the editor remembers of one document while another is shown.
    struct DocumentState
    {
        QList<CompletionEntry> completions;
        QString highlightTemplate;
        bool hasHighlightTemplate = false;
        int cursorLine = -1;
        int cursorColumn = 0;
        int anchorLine = -1; // of a selection; -1 for none
        int anchorColumn = 0;
        int scrollValue = -1;
    };
    // Returns the state kept for the document, made empty on first use.
    DocumentState& documentState(const QTextDocument* document);
    // Returns the highlight template the document is shown with.
    QString highlightTemplateName(const QTextDocument* document) const;

    QHash<const void*, DocumentState> documentStates;

    // Zooms in by steps points (out for a negative number), as Ctrl+wheel
    // does.
    void zoomBy(int steps);
};
