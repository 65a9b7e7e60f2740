#include "editor/codeedit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QListView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include "ground/settingloader.h"
#include "editor/bracketindex.h"
#include "editor/codedocumentlayout.h"
#include "editor/completeritemmodel.h"
#include "editor/linenumberwidget.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"
#include "highlight/syntaxhighlighter.h"

namespace {
const QChar tabCharacter(QLatin1Char('\t'));

// The character as an 8-bit code, or -1 for none (a null position or a
// character above U+00FF), as the bracket and Return rules compare them.
int latin1Code(QChar c)
{
    return c.unicode() > 0xFF ? -1 : int(c.unicode());
}

bool isWordCharacter(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    return c.isLetter() || c.isDigit();
}

// Lines above and below the view whose occurrences of the selection are
// marked as well, so that a small scroll shows them before they are redone.
const int markMargin = 50;

// In a line longer than this, occurrences are looked for only around the
// columns in view (and as many characters again on each side).
const int longLineLength = 4096;

// In a line longer than this the cursor stands still instead of blinking.
const int steadyCursorLineLength = 10000;

// Holds the cursor's blinking back while the cursor is in a very long line.
// Qt lays out and draws a line as a whole whatever part of it is repainted,
// so each blink would cost as much as drawing the whole line (a quarter of a
// second for a line of a megabyte): a steady cursor costs nothing. Installed
// on the editor's text control, whose timer events are the blinks (a click
// timer there only ends the wait for a triple click).
class SteadyCursorInLongLines : public QObject
{
public:
    explicit SteadyCursorInLongLines(QPlainTextEdit* editor)
        : QObject(editor)
        , editor(editor)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && editor->textCursor().block().length() > steadyCursorLineLength)
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* editor;
};
} // namespace

CodeEdit::CodeEdit(QWidget* parent)
    : QPlainTextEdit(parent)
    , templateLoader(HighlightTemplateLoader::instance())
    , settingLoader(SettingLoader::instance())
    , skinLoader(SkinLoader::instance())
{
    highlighter = new SyntaxHighlighter(nullptr);
    bracketIndex = new BracketIndex(this);
    completerModel = new CompleterItemModel(nullptr);
    lineNumberWidget_ = new LineNumberWidget(this);
    lineNumberWidget_->setEditor(this);

    bracketPairs = { { '{', '}' }, { '(', ')' }, { '[', ']' }, { '"', '"' }, { '\'', '\'' } };

    completer_ = new QCompleter(static_cast<QObject*>(nullptr));
    completer_->setModel(completerModel);
    completer_->setCompletionRole(Qt::UserRole);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setWidget(this);
    // Every entry is one line of one font: telling the list so spares it from
    // measuring each row whenever the filtered list changes.
    if (auto* list = qobject_cast<QListView*>(completer_->popup()))
        list->setUniformItemSizes(true);

    connect(this, SIGNAL(cursorPositionChanged()), this, SLOT(updateExtraSelection()));
    connect(settingLoader, SIGNAL(loaded()), this, SLOT(updateFont()));
    connect(skinLoader, SIGNAL(loaded()), this, SLOT(on_skinLoader_loaded()));
    connect(completer_, SIGNAL(activated(QString)), this, SLOT(on_completer_activated(QString)));
    connect(lineNumberWidget_, SIGNAL(widthChanged(int)), this, SLOT(on_lineNumberWidget_widthChanged(int)));
    // Occurrences are marked where they can be seen: scrolling brings others.
    connect(verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(on_scrollBar_valueChanged()));
    connect(horizontalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(on_scrollBar_valueChanged()));

    setLineWrapMode(QPlainTextEdit::NoWrap);
    updateFont();

    auto* steadyCursor = new SteadyCursorInLongLines(this);
    for (QObject* child : children()) {
        if (qstrcmp(child->metaObject()->className(), "QPlainTextEditControl") == 0)
            child->installEventFilter(steadyCursor);
    }
}

CodeEdit::~CodeEdit()
{
    delete completer_;
    delete completerModel;
    delete highlighter;
}

void CodeEdit::showDocument(QTextDocument* document)
{
    QTextDocument* shown = this->document();
    if (shown) {
        watchDocument(shown);
        DocumentState& state = documentState(shown);
        state.cursorLine = textCursor().blockNumber();
        state.scrollValue = verticalScrollBar()->value();
    }
    if (!document)
        return;
    // QPlainTextEdit refuses a document without a plain-text layout and would
    // go on showing the old one.
    if (!qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
        document->setDocumentLayout(new CodeDocumentLayout(document));

    setDocument(document);
    updateDocumentFont();
    updateHighlighter();
    updateCompleter();
    updateCursor();
    updateScroll();
    emit documentChanged(document);
}

void CodeEdit::setDocumentHighlightTemplate(QTextDocument* document, const QString& name)
{
    if (!document)
        return;
    watchDocument(document);
    DocumentState& state = documentState(document);
    state.highlightTemplate = name;
    state.hasHighlightTemplate = true;
    if (document == this->document()) {
        updateHighlighter();
        updateCompleter();
    }
}

void CodeEdit::setDocumentCompletions(QTextDocument* document, const QList<CompletionEntry>& entries)
{
    if (!document)
        return;
    watchDocument(document);
    documentState(document).completions = entries;
    if (document == this->document())
        updateCompleter();
}

void CodeEdit::watchDocument(QTextDocument* document)
{
    connect(document, SIGNAL(destroyed(QObject*)), this, SLOT(on_document_destroyed(QObject*)),
            Qt::UniqueConnection);
}

void CodeEdit::on_document_destroyed(QObject* object)
{
    // The object is no longer a QTextDocument here; the key is its address.
    documentStates.remove(object);
}

CodeEdit::DocumentState& CodeEdit::documentState(const QTextDocument* document)
{
    return documentStates[document];
}

QString CodeEdit::highlightTemplateName(const QTextDocument* document) const
{
    const auto it = documentStates.constFind(document);
    return it != documentStates.constEnd() && it->hasHighlightTemplate ? it->highlightTemplate
                                                                      : settingLoader->defHighlightTemplate();
}

void CodeEdit::updateFont()
{
    setFont(settingLoader->font());
    updateDocumentFont();
}

void CodeEdit::updateDocumentFont()
{
    QTextDocument* document = this->document();
    if (!document)
        return;
    document->setDefaultFont(font());
    // The digits follow the font, so the width is measured again as well.
    lineNumberWidget_->updateWidth();
    lineNumberWidget_->update();
    setTabStopDistance(4 * QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')));
}

void CodeEdit::updateCursor()
{
    QTextDocument* document = this->document();
    if (!document)
        return;
    const auto it = documentStates.constFind(document);
    if (it == documentStates.constEnd() || it->cursorLine < 0)
        return;
    const int line = qMin(it->cursorLine, document->blockCount() - 1);
    setTextCursor(QTextCursor(document->findBlockByNumber(line)));
}

void CodeEdit::updateScroll()
{
    QTextDocument* document = this->document();
    if (!document)
        return;
    const auto it = documentStates.constFind(document);
    if (it != documentStates.constEnd() && it->scrollValue >= 0)
        verticalScrollBar()->setValue(it->scrollValue);
}

void CodeEdit::updateHighlighter()
{
    QTextDocument* document = this->document();
    if (!document)
        return;
    highlighter->setTemplate(highlightTemplateName(document));
    // Colouring on demand: each line is coloured just before it is first
    // shown, so a large document costs neither the time to colour every line
    // nor the memory their colours would take.
    highlighter->colourOnDemand(document);
    colourVisibleLines();
}

// Colours the lines in view and a margin around them that are not coloured
// yet: a line is always coloured before it is painted, and the lines of a
// large document out of view cost neither time nor a layout.
void CodeEdit::colourVisibleLines()
{
    if (!document() || highlighter->onDemandDocument() != document())
        return;
    QTextBlock first = firstVisibleBlock();
    for (int i = 0; i < markMargin && first.previous().isValid(); ++i)
        first = first.previous();
    const int lineHeight = qMax(1, fontMetrics().lineSpacing());
    int lines = viewport()->height() / lineHeight + 2 + 2 * markMargin;
    QTextBlock last = first;
    while (--lines > 0 && last.next().isValid())
        last = last.next();
    highlighter->colourBlocks(first, last);
}

void CodeEdit::paintEvent(QPaintEvent* event)
{
    colourVisibleLines();
    QPlainTextEdit::paintEvent(event);
}

void CodeEdit::updateCompleter()
{
    QTextDocument* document = this->document();
    if (!document)
        return;
    completerModel->clear();
    const QString name = highlightTemplateName(document);
    if (name.isEmpty())
        return;
    QList<CompletionEntry> entries = templateLoader->completions(name);
    entries += documentStates.value(document).completions;
    completerModel->addItems(entries);
}

// Runs on every cursor move, typing included. Each part below avoids work over
// the whole document where its result cannot depend on it; what ends up in the
// list is the same as a plain search and scan would give.
void CodeEdit::updateExtraSelection()
{
    // Handing over the marks can lay out lines and so move the scroll bars,
    // which asks for the marks again: that request is served by another round
    // here, after this one, rather than inside it.
    if (updatingMarks) {
        marksOutdated = true;
        return;
    }
    updatingMarks = true;
    for (int round = 0; round < 3; ++round) {
        marksOutdated = false;
        extraSelections_.clear();
        updateExtraSelectionText();
        updateExtraSelectionLine();
        updateExtraSelectionBrackets();
        setExtraSelections(extraSelections_);
        if (!marksOutdated)
            break;
    }
    updatingMarks = false;
}

void CodeEdit::updateExtraSelectionLine()
{
    QTextEdit::ExtraSelection selection;
    selection.format = skinLoader->editorFormat(QStringLiteral("LINEHIGHLIGHT"));
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = textCursor();
    extraSelections_.append(selection);
}

void CodeEdit::updateExtraSelectionText()
{
    const QTextCharFormat format = skinLoader->editorFormat(QStringLiteral("TEXTHIGHLIGHT"));
    const QString selected = textCursor().selectedText();
    // A selection over a line break holds a paragraph separator, which no
    // line holds, so it marks nothing.
    if (selected.isEmpty() || selected.contains(QChar::ParagraphSeparator))
        return;

    // The selected text is looked for as it is, in the lines in view and a
    // margin around them. A match never spans lines, so searching line by line
    // gives the same occurrences as a search over the whole text would.
    QTextDocument* document = this->document();
    QTextBlock block = firstVisibleBlock();
    for (int i = 0; i < markMargin && block.previous().isValid(); ++i)
        block = block.previous();
    const int lineHeight = qMax(1, fontMetrics().lineSpacing());
    int lines = viewport()->height() / lineHeight + 2 + 2 * markMargin;
    QTextCursor cursor(document);
    for (; block.isValid() && lines > 0; block = block.next(), --lines) {
        QString text = block.text();
        // As the document's plain text has them.
        text.replace(QChar::Nbsp, QLatin1Char(' '));
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        int from = 0;
        int to = text.size();
        if (text.size() > longLineLength && !visibleColumns(block, &from, &to))
            continue;
        const int start = block.position();
        while (true) {
            const int position = text.indexOf(selected, from, Qt::CaseSensitive);
            if (position < 0 || position + selected.size() > to)
                break;
            cursor.setPosition(start + position);
            cursor.setPosition(start + position + selected.size(), QTextCursor::KeepAnchor);
            QTextEdit::ExtraSelection selection;
            selection.cursor = cursor;
            selection.format = format;
            extraSelections_.append(selection);
            from = position + selected.size();
        }
    }
}

// The stretch of a long line that is in view, widened by its own width on
// each side; false when the line is not laid out (not in view).
bool CodeEdit::visibleColumns(const QTextBlock& block, int* from, int* to) const
{
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return false;
    const QTextLine line = layout->lineAt(0);
    const qreal left = horizontalScrollBar()->value();
    const qreal width = viewport()->width();
    const int first = line.xToCursor(left);
    const int last = line.xToCursor(left + width);
    const int span = last - first + 1;
    *from = qMax(0, first - span);
    *to = qMin(block.length() - 1, last + span);
    return true;
}

void CodeEdit::on_scrollBar_valueChanged()
{
    // Colouring the lines scrolled into view before they are painted spares
    // the paint that colouring them during the paint would ask for again.
    colourVisibleLines();
    if (textCursor().hasSelection())
        updateExtraSelection();
}

void CodeEdit::updateExtraSelectionBrackets()
{
    QTextDocument* document = this->document();
    int position = textCursor().position();
    QChar c = document->characterAt(position);
    if (!isBracket(c)) {
        --position;
        c = document->characterAt(position);
        if (!isBracket(c))
            return;
    }

    bool forward = true;
    QChar partner;
    for (const QPair<char, char>& pair : bracketPairs) {
        if (c == QLatin1Char(pair.first)) {
            partner = QLatin1Char(pair.second);
            break;
        }
        if (c == QLatin1Char(pair.second)) {
            forward = false;
            partner = QLatin1Char(pair.first);
            break;
        }
    }
    // A quote is its own partner: the depth only grows and the scan can never
    // succeed, so it is not run.
    if (partner == c)
        return;

    // The index skips whole runs of lines in which the depth cannot come back
    // to zero, and finds the same partner as a scan of every character.
    if (bracketIndex->followedDocument() != document)
        bracketIndex->setDocument(document);
    const int found = bracketIndex->findPartner(position, c, partner, forward);
    if (found < 0)
        return;

    QTextCharFormat format = skinLoader->editorFormat(QStringLiteral("BRACEHIGHLIGHT"));
    format.setFont(document->defaultFont());
    for (int at : { position, found }) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document);
        selection.cursor.setPosition(at);
        selection.cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        selection.format = format;
        extraSelections_.append(selection);
    }
}

void CodeEdit::on_completer_activated(QString text)
{
    const int rest = text.size() - completer_->completionPrefix().size();
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Left);
    cursor.movePosition(QTextCursor::EndOfWord);
    if (rest > 0)
        cursor.insertText(text.right(rest));
    setTextCursor(cursor);
}

void CodeEdit::on_skinLoader_loaded()
{
    updateExtraSelection();
    lineNumberWidget_->update();
    // The highlighter takes the new colours line by line as they are shown.
    colourVisibleLines();
    viewport()->update();
}

void CodeEdit::on_lineNumberWidget_widthChanged(int width)
{
    // The gutter announces its width on every cursor move; laying out the
    // scroll area again is only needed when it really changed.
    if (viewportMargins() != QMargins(width, 0, 0, 0))
        setViewportMargins(width, 0, 0, 0);
}

void CodeEdit::resizeEvent(QResizeEvent* event)
{
    // The viewport's resizes arrive here too, so the height is the editor's
    // own rather than the event's.
    lineNumberWidget_->setGeometry(0, 0, lineNumberWidget_->width(), height());
    QPlainTextEdit::resizeEvent(event);
}

void CodeEdit::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    const QPoint delta = event->angleDelta();
    const bool horizontal = qAbs(delta.x()) > qAbs(delta.y());
    const int steps = (horizontal ? delta.x() : delta.y()) / 120;
    if (horizontal)
        zoomOut(steps);
    else
        zoomIn(steps);
    lineNumberWidget_->updateWidth();
    setTabStopDistance(int(4 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '))));
}

void CodeEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (completer_->popup()->isVisible()) {
        switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The completer closes the popup or takes its current entry.
            event->ignore();
            return;
        default:
            break;
        }
    }

    const bool askCompletion = key == Qt::Key_E && (event->modifiers() & Qt::ControlModifier);
    if (!askCompletion) {
        switch (key) {
        case Qt::Key_BraceLeft:
        case Qt::Key_BraceRight:
        case Qt::Key_ParenLeft:
        case Qt::Key_ParenRight:
        case Qt::Key_BracketLeft:
        case Qt::Key_BracketRight:
        case Qt::Key_QuoteDbl:
        case Qt::Key_Apostrophe:
            insertBracket(event);
            break;
        case Qt::Key_Tab:
            indentSelection();
            event->accept();
            break;
        case Qt::Key_Backtab:
            unindentSelection();
            event->accept();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            insertNewLine(event);
            break;
        default:
            QPlainTextEdit::keyPressEvent(event);
            break;
        }
    }
    completeWord(event);
}

void CodeEdit::completeWord(QKeyEvent* event)
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const int end = cursor.positionInBlock();
    int start = end;
    while (start > 0 && isWordCharacter(line.at(start - 1)))
        --start;
    const QString prefix = line.mid(start, end - start);

    QAbstractItemView* popup = completer_->popup();
    if (event->text().isEmpty() || prefix.size() < 3) {
        popup->hide();
        return;
    }
    if (prefix != completer_->completionPrefix()) {
        completer_->setCompletionPrefix(prefix);
        popup->setCurrentIndex(completer_->completionModel()->index(0, 0));
    }
    QRect rect = cursorRect();
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    completer_->complete(rect);
}

bool CodeEdit::isBracket(QChar c) const
{
    for (const QPair<char, char>& pair : bracketPairs) {
        if (c == QLatin1Char(pair.first) || c == QLatin1Char(pair.second))
            return true;
    }
    return false;
}

void CodeEdit::indentSelection()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        cursor.insertText(QString(tabCharacter));
        setTextCursor(cursor);
        return;
    }
    QTextDocument* document = this->document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd() - 1);
    if (first == last && cursor.selectedText() != first.text()) {
        cursor.insertText(QString(tabCharacter));
        setTextCursor(cursor);
        return;
    }
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        edit.setPosition(block.position());
        edit.insertText(QString(tabCharacter));
        if (block == last)
            break;
    }
    edit.endEditBlock();
}

void CodeEdit::unindentSelection()
{
    QTextCursor cursor = textCursor();
    QTextDocument* document = this->document();
    if (!cursor.hasSelection()) {
        if (cursor.position() > 0 && document->characterAt(cursor.position() - 1) == tabCharacter) {
            cursor.deletePreviousChar();
            setTextCursor(cursor);
        }
        return;
    }
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd() - 1);
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QString text = block.text();
        int count = 0;
        if (text.startsWith(tabCharacter)) {
            count = 1;
        } else {
            while (count < 4 && count < text.size() && text.at(count) == QLatin1Char(' '))
                ++count;
        }
        if (count > 0) {
            edit.setPosition(block.position());
            edit.setPosition(block.position() + count, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        if (block == last)
            break;
    }
    edit.endEditBlock();
}

void CodeEdit::insertNewLine(QKeyEvent* event)
{
    // Shift+Return would make QPlainTextEdit insert a line separator, a line
    // break inside one block that saves as U+2028 rather than as a line feed.
    QKeyEvent plainEvent(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                         event->text(), event->isAutoRepeat(), ushort(event->count()));
    // A Return the base handler takes as no line break (Ctrl+Return) goes to it
    // alone: the indentation would otherwise land inside the line.
    if (!settingLoader->autoIndent() || !plainEvent.matches(QKeySequence::InsertParagraphSeparator)) {
        QPlainTextEdit::keyPressEvent(&plainEvent);
        return;
    }

    QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    QString indentation;
    int spaces = 0;
    for (QChar c : line) {
        if (c == tabCharacter) {
            indentation += tabCharacter;
        } else if (c == QLatin1Char(' ')) {
            if (++spaces % 4 == 0)
                indentation += tabCharacter;
        } else {
            break;
        }
    }

    const int position = cursor.position();
    int run = 0;
    for (int i = cursor.positionInBlock(); i < line.size() && run < line.size(); ++i, ++run) {
        if (line.at(i) != tabCharacter && line.at(i) != QLatin1Char(' '))
            break;
    }
    cursor.setPosition(position + run, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextCursor(cursor);

    QTextDocument* document = this->document();
    const int before = position > 0 ? latin1Code(document->characterAt(position - 1)) : -1;
    const int after = latin1Code(document->characterAt(position));
    bool opens = false;
    bool closes = false;
    for (const QPair<char, char>& pair : bracketPairs) {
        opens = opens || before == pair.first;
        closes = closes || after == pair.second;
        if (opens && closes)
            break;
    }
    const bool betweenBrackets = position > 0 && before > 0 && opens && closes;
    QString insertion = indentation;
    int target = -1;
    if (betweenBrackets) {
        insertion = indentation + tabCharacter + QLatin1Char('\n') + indentation;
        target = cursor.position() + indentation.size() + 2;
    }

    QPlainTextEdit::keyPressEvent(&plainEvent);
    cursor = textCursor();
    cursor.insertText(insertion);
    if (target >= 0)
        cursor.setPosition(target);
    setTextCursor(cursor);
}

void CodeEdit::insertBracket(QKeyEvent* event)
{
    if (!settingLoader->autoInsert()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    const int c = typed.isEmpty() ? -1 : latin1Code(typed.at(0));
    QTextCursor cursor = textCursor();
    QTextDocument* document = this->document();
    const int position = cursor.position();
    const int after = latin1Code(document->characterAt(position));
    const int before = position > 0 ? latin1Code(document->characterAt(position - 1)) : -1;

    for (const QPair<char, char>& pair : bracketPairs) {
        if (c == pair.first) {
            cursor.insertText(QLatin1Char(pair.first) + cursor.selectedText() + QLatin1Char(pair.second));
            cursor.movePosition(QTextCursor::Left);
            setTextCursor(cursor);
            return;
        }
        if (c == after && c == pair.second && before == pair.first) {
            cursor.movePosition(QTextCursor::Right);
            setTextCursor(cursor);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}
