#include "editor/codeedit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QListView>
#include <QMap>
#include <QMimeData>
#include <QPainter>
#include <QRegExp>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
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

// The column at which the character at index of text is shown, with tab stops
// every four columns.
int visualColumn(const QString& text, int index)
{
    int column = 0;
    for (int i = 0; i < index && i < text.size(); ++i)
        column = text.at(i) == tabCharacter ? (column / 4 + 1) * 4 : column + 1;
    return column;
}

// Whether one of the expressions matches somewhere in text.
bool matchesAny(const QVector<QRegExp>& expressions, const QString& text)
{
    for (const QRegExp& expression : expressions) {
        if (expression.indexIn(text) >= 0)
            return true;
    }
    return false;
}

// Whether text holds nothing but tabs and spaces.
bool isBlank(const QString& text)
{
    for (QChar c : text) {
        if (c != tabCharacter && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

bool isWordCharacter(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    return c.isLetter() || c.isDigit();
}

// The style of the character left of the cursor, as the highlighter set it.
QString styleBefore(const QTextCursor& cursor)
{
    const int column = cursor.positionInBlock();
    return column > 0 ? SyntaxHighlighter::styleAt(cursor.block(), column - 1) : QString();
}

// Lines above and below the view whose occurrences of the selection are
// marked as well, so that a small scroll shows them before they are redone.
const int markMargin = 50;
// Documents of more lines are not laid out again as a whole when the view's
// width changes; below it that takes a few milliseconds and keeps the
// horizontal scroll range exact.
const int relayoutLineLimit = 20000;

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
    // Installed after the completer's own filter, so it sees the popup's keys
    // first.
    completer_->popup()->installEventFilter(this);
    completer_->popup()->viewport()->installEventFilter(this);

    connect(this, SIGNAL(cursorPositionChanged()), this, SLOT(updateExtraSelection()));
    connect(this, SIGNAL(cursorPositionChanged()), this, SLOT(updateInsertedPairs()));
    connect(settingLoader, SIGNAL(loaded()), this, SLOT(updateFont()));
    connect(skinLoader, SIGNAL(loaded()), this, SLOT(on_skinLoader_loaded()));
    connect(completer_, SIGNAL(activated(QString)), this, SLOT(on_completer_activated(QString)));
    connect(lineNumberWidget_, SIGNAL(widthChanged(int)), this, SLOT(on_lineNumberWidget_widthChanged(int)));
    // Occurrences are marked where they can be seen: scrolling brings others.
    connect(verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(on_scrollBar_valueChanged()));
    connect(horizontalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(on_scrollBar_valueChanged()));

    setLineWrapMode(QPlainTextEdit::NoWrap);
    updateFont();
    // The view paints its own background (paintEvent), so an update of it
    // does not repaint every widget behind it as well.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    auto* steadyCursor = new SteadyCursorInLongLines(this);
    for (QObject* child : children()) {
        if (qstrcmp(child->metaObject()->className(), "QPlainTextEditControl") == 0)
            child->installEventFilter(steadyCursor);
    }
}

CodeEdit::~CodeEdit()
{
    // The popup sends events while it is destroyed with the completer; this
    // editor, half destroyed itself, must not filter them.
    completer_->popup()->viewport()->removeEventFilter(this);
    completer_->popup()->removeEventFilter(this);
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
        const QTextCursor cursor = textCursor();
        state.cursorLine = cursor.blockNumber();
        state.cursorColumn = cursor.positionInBlock();
        if (cursor.hasSelection()) {
            const QTextBlock anchor = shown->findBlock(cursor.anchor());
            state.anchorLine = anchor.blockNumber();
            state.anchorColumn = cursor.anchor() - anchor.position();
        } else {
            state.anchorLine = -1;
        }
        state.scrollValue = verticalScrollBar()->value();
    }
    if (!document)
        return;
    // QPlainTextEdit refuses a document without a plain-text layout and would
    // go on showing the old one.
    if (!qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
        document->setDocumentLayout(new CodeDocumentLayout(document));

    insertedPairs.clear();
    setDocument(document);
    updateWrapWidth();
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

int CodeEdit::documentCursorLine(const QTextDocument* document) const
{
    if (document && document == this->document())
        return textCursor().blockNumber();
    return qMax(0, documentStates.value(document).cursorLine);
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
    QFont font = settingLoader->font();
    // Scripts that need shaping to be legible are still shaped; Latin code
    // loses only kerning and ligatures, and lays out far faster.
    font.setStyleStrategy(QFont::PreferNoShaping);
    chosenFont = font;
    setFont(font);
    updateDocumentFont();
}

void CodeEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // Applying an application style sheet again gives a widget back the font
    // it had when the first one was applied, not the one chosen since.
    if (event->type() == QEvent::StyleChange && font() != chosenFont) {
        setFont(chosenFont);
        updateDocumentFont();
    }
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
    // The document may have changed while another one was shown.
    QTextCursor cursor(document);
    if (it->anchorLine >= 0)
        cursor.setPosition(positionAt(document, it->anchorLine, it->anchorColumn));
    cursor.setPosition(positionAt(document, it->cursorLine, it->cursorColumn),
                       it->anchorLine >= 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

void CodeEdit::centerIfScrolled(int scrollBefore)
{
    if (verticalScrollBar()->value() != scrollBefore)
        centerCursor();
}

int CodeEdit::positionAt(const QTextDocument* document, int line, int column)
{
    const QTextBlock block = document->findBlockByNumber(qBound(0, line, document->blockCount() - 1));
    const int inBlock = qBound(0, column, block.length() - 1);
    int position = block.position() + inBlock;
    if (inBlock > 0 && document->characterAt(position).isLowSurrogate()
        && document->characterAt(position - 1).isHighSurrogate())
        --position;
    return position;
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

void CodeEdit::prepareWholeText(const QTextDocument* document, QStringView text)
{
    if (document != this->document())
        return;
    highlighter->prepareStates(document, text);
    // A line too wide for one line is wrapped into far more lines than the
    // view holds. The vertical scroll bar they need is shown before the line
    // is first laid out, because its coming lays the whole document out again;
    // once the text is in, the bar goes back to showing when needed, which it
    // then is.
    const auto* layout = qobject_cast<const CodeDocumentLayout*>(document->documentLayout());
    if (layout && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && layout->holdsLineTooWideForOneLine(text)) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QTimer::singleShot(0, this, [this] { setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); });
    }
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
    // The background the toolkit would have painted before this event: the
    // palette's, then the style sheet's, which may draw over it.
    {
        QWidget* view = viewport();
        QPainter painter(view);
        painter.setClipRegion(event->region());
        painter.fillRect(event->rect(), view->palette().brush(view->backgroundRole()));
        if (view->testAttribute(Qt::WA_StyledBackground)) {
            QStyleOption option;
            option.initFrom(view);
            view->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, view);
        }
        // The current-line band of a very long line, where the band of any
        // other line is an extra selection.
        if (!longLineBand.isNull()) {
            const QRect band = lineBandRect(longLineBand);
            if (band.intersects(event->rect()))
                painter.fillRect(band, skinLoader->editorFormat(QStringLiteral("LINEHIGHLIGHT")).background());
        }
    }
    if (longLineInView())
        paintLinesDrawingLongOnesInPart(event);
    else
        QPlainTextEdit::paintEvent(event);
}

bool CodeEdit::longLineInView()
{
    const int height = viewport()->height();
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= height; block = block.next()) {
        offset.ry() += blockBoundingRect(block).height(); // lays the block out
        if (longLineDrawer.drawsInPart(block))
            return true;
    }
    return false;
}

void CodeEdit::paintLinesDrawingLongOnesInPart(QPaintEvent* event)
{
    QPainter painter(viewport());
    QPointF offset = contentOffset();
    const QRect view = viewport()->rect();
    const qreal documentWidth = document()->documentLayout()->documentSize().width();
    QRect clip = event->rect();
    // Nothing is painted right of the widest line's end and the cursor.
    clip.setRight(qMin(clip.right(), qFloor(offset.x() + qMax(qreal(view.width()), documentWidth)
                                             - document()->documentMargin() + cursorWidth())));
    painter.setBrushOrigin(offset);
    painter.setClipRect(clip);
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    painter.setPen(context.palette.text().color());
    const bool showsCursor = !isReadOnly() || (textInteractionFlags() & Qt::TextSelectableByKeyboard);

    QTextBlock block = firstVisibleBlock();
    for (; block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingRect(block).translated(offset);
        if (block.isVisible() && rect.bottom() >= clip.top() && rect.top() <= clip.bottom()) {
            QTextLayout* layout = block.layout();
            const int position = block.position();
            const int length = block.length();
            const QBrush background = block.blockFormat().background();
            if (background.style() != Qt::NoBrush)
                painter.fillRect(QRectF(rect.topLeft(), QSizeF(qMax(rect.width(), documentWidth), rect.height())),
                                 background);

            QVector<QTextLayout::FormatRange> selections;
            for (const QAbstractTextDocumentLayout::Selection& selection : context.selections) {
                const int start = selection.cursor.selectionStart() - position;
                const int end = selection.cursor.selectionEnd() - position;
                QTextLayout::FormatRange range;
                range.format = selection.format;
                if (start < length && end > 0 && end > start) {
                    range.start = start;
                    range.length = end - start;
                } else if (!selection.cursor.hasSelection()
                           && selection.format.hasProperty(QTextFormat::FullWidthSelection)
                           && block.contains(selection.cursor.position())) {
                    // The whole text line of the cursor, and its line break
                    // when it is the block's last.
                    const QTextLine line = layout->lineForTextPosition(selection.cursor.position() - position);
                    range.start = line.textStart();
                    range.length = line.textLength() + (line.textStart() + line.textLength() == length - 1 ? 1 : 0);
                } else {
                    continue;
                }
                selections.append(range);
            }

            bool drawCursor = showsCursor && context.cursorPosition >= position
                && context.cursorPosition < position + length;
            // In overwrite mode the cursor is the character it stands on,
            // in reverse colours, unless it stands at the line's end.
            if (drawCursor && overwriteMode() && context.cursorPosition != position + length - 1) {
                QTextLayout::FormatRange range;
                range.start = context.cursorPosition - position;
                range.length = 1;
                range.format.setForeground(palette().base());
                range.format.setBackground(palette().text());
                selections.append(range);
                drawCursor = false;
            }

            int from = 0;
            int to = 0;
            if (longLineDrawer.drawsInPart(block) && visibleColumns(block, &from, &to))
                LongLineDrawer::draw(&painter, block, offset, selections, clip, from, to);
            else
                layout->draw(&painter, offset, selections, clip);

            const bool preedit = !isReadOnly() && context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty();
            if (drawCursor || preedit) {
                const int cursorAt = context.cursorPosition < -1
                    ? layout->preeditAreaPosition() - (context.cursorPosition + 2)
                    : context.cursorPosition - position;
                layout->drawCursor(&painter, offset, cursorAt, cursorWidth());
            }
        }
        offset.ry() += rect.height();
        if (offset.y() > view.height())
            break;
    }
    if (backgroundVisible() && !block.isValid() && offset.y() <= clip.bottom()
        && (centerOnScroll() || verticalScrollBar()->maximum() == verticalScrollBar()->minimum()))
        painter.fillRect(QRect(QPoint(clip.left(), int(offset.y())), clip.bottomRight()), palette().window());
}

QRect CodeEdit::lineBandRect(const QTextCursor& cursor) const
{
    const QTextBlock block = cursor.block();
    if (!block.isValid() || block.document() != document() || !block.isVisible())
        return QRect();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return QRect();
    const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
    if (!line.isValid())
        return QRect();
    // As Qt draws a full-width selection: from the start of the text to the
    // right edge, over the height of the line.
    const QRectF rect = line.rect().translated(blockBoundingGeometry(block).translated(contentOffset()).topLeft());
    return QRect(QPoint(qFloor(rect.left()), qFloor(rect.top())),
                 QPoint(viewport()->width() - 1, qCeil(rect.bottom()) - 1));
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
    const QTextCursor cursor = textCursor();
    const bool longLine = cursor.block().length() > steadyCursorLineLength;
    if (!longLineBand.isNull() && (!longLine || longLineBand.block() != cursor.block()))
        viewport()->update(lineBandRect(longLineBand));
    if (longLine) {
        if (longLineBand.isNull() || longLineBand.block() != cursor.block())
            viewport()->update(lineBandRect(cursor));
        longLineBand = cursor;
        return;
    }
    longLineBand = QTextCursor();

    QTextEdit::ExtraSelection selection;
    selection.format = skinLoader->editorFormat(QStringLiteral("LINEHIGHLIGHT"));
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = textCursor();
    extraSelections_.append(selection);
}

void CodeEdit::updateExtraSelectionText()
{
    const QTextCharFormat format = skinLoader->editorFormat(QStringLiteral("TEXTHIGHLIGHT"));
    // A selection over a line break holds a paragraph separator, which no
    // line holds, so it marks nothing; it is not copied to find that out.
    const QTextCursor current = textCursor();
    if (!current.hasSelection()
        || document()->findBlock(current.selectionStart()) != document()->findBlock(current.selectionEnd()))
        return;
    QString selected = current.selectedText();
    // Read as the lines are below.
    selected.replace(QChar::Nbsp, QLatin1Char(' '));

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

bool CodeEdit::visibleColumns(const QTextBlock& block, int* from, int* to) const
{
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return false;
    int first = 0;
    int last = 0;
    if (layout->lineCount() == 1) {
        const QTextLine line = layout->lineAt(0);
        const qreal left = horizontalScrollBar()->value();
        first = line.xToCursor(left);
        last = line.xToCursor(left + viewport()->width());
    } else {
        // A wrapped line: the text lines from the view's top to its bottom.
        const qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
        const auto lineAtY = [&](qreal y) {
            int low = 0;
            int high = layout->lineCount() - 1;
            while (low < high) {
                const int middle = (low + high + 1) / 2;
                if (layout->lineAt(middle).y() <= y)
                    low = middle;
                else
                    high = middle - 1;
            }
            return layout->lineAt(low);
        };
        const QTextLine firstLine = lineAtY(-top);
        const QTextLine lastLine = lineAtY(viewport()->height() - top);
        first = firstLine.textStart();
        last = lastLine.textStart() + lastLine.textLength();
    }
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
    // The chosen word takes the place of the part typed before the cursor,
    // in its own case, so that the name is the one chosen; what stands right
    // of the cursor stays.
    const QString prefix = completer_->completionPrefix();
    QTextCursor cursor = textCursor();
    const int end = cursor.position();
    cursor.setPosition(end);
    const int typedStart = end - prefix.size();
    if (typedStart >= cursor.block().position()) {
        cursor.setPosition(typedStart, QTextCursor::KeepAnchor);
        if (cursor.selectedText().compare(prefix, Qt::CaseInsensitive) != 0)
            cursor.setPosition(end);
    }
    if (!cursor.hasSelection() && text.startsWith(prefix, Qt::CaseInsensitive))
        text = text.mid(prefix.size());
    cursor.insertText(text);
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
    // A new width lays out no line differently when lines are not wrapped,
    // but QPlainTextEdit then lays out the whole document again, making a
    // layout for every line of it: on a large document that takes a second
    // and a few hundred bytes per line, and a line of megabytes takes as long
    // on its own. Only the scroll bars follow the new size; the lines are
    // laid out as they are shown, and lines too wide for one line wrapped
    // again at the new width. (A document whose only long lines are wrapped
    // is laid out again: that is what keeps its horizontal scroll range at
    // the view's width, and the wrapped lines are laid out again anyway.)
    const auto* layout = qobject_cast<const CodeDocumentLayout*>(document()->documentLayout());
    if (lineWrapMode() == NoWrap && event->oldSize().width() != event->size().width()
        && (document()->blockCount() > relayoutLineLimit || (layout && layout->longLineWasLaidOut()))) {
        QAbstractScrollArea::resizeEvent(event);
        updateWrapWidth();
        QMetaObject::invokeMethod(this, "_q_adjustScrollbars", Qt::DirectConnection);
        return;
    }
    QPlainTextEdit::resizeEvent(event);
    updateWrapWidth();
}

void CodeEdit::updateWrapWidth()
{
    QTextDocument* document = this->document();
    auto* layout = qobject_cast<CodeDocumentLayout*>(document ? document->documentLayout() : nullptr);
    if (!layout)
        return;
    // A wrapped line makes the vertical scroll bar appear, which is allowed
    // for beforehand, so that its coming does not wrap the line again.
    int width = viewport()->width();
    if (!verticalScrollBar()->isVisible() && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    layout->setWrapWidth(width);
}

// What a copy, a cut, a drag and the selection offer other programs: the
// selected characters as they stand, each line break a line feed. The
// toolkit's own offers HTML and OpenDocument as well, built from a copy of the
// selection as a document, which for a large selection takes far longer than
// anything else a key does; and it is made anew whenever the selection
// changes, for the selection other programs may paste. Its plain text also
// turns no-break spaces into plain spaces, which the file holds and saving
// keeps.
QMimeData* CodeEdit::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int length = cursor.selectionEnd() - start;
    // The document's whole text is copied at memory speed, where the selected
    // text is gathered piece by piece; for most of a document the first is
    // faster.
    QString text = 2 * length > document()->characterCount() ? document()->toRawText().mid(start, length)
                                                              : cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    data->setText(text);
    return data;
}

// Pasted text goes in as typed text does. The toolkit's own paste builds a
// document of the text first and then copies it over, which takes twice as
// long. Its new lines take the default line format where typed ones take the
// format of the line they split, so a line with a format of its own (a line
// end of its own) is left to it, and so is a read-only view. Empty text
// changes nothing, a selection included, as with the toolkit's paste.
void CodeEdit::insertFromMimeData(const QMimeData* source)
{
    QTextCursor cursor = textCursor();
    if (isReadOnly() || !source || cursor.blockFormat() != QTextBlockFormat()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    if (!text.isEmpty()) {
        cursor.insertText(text);
        setTextCursor(cursor);
    }
    ensureCursorVisible();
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
    zoomBy(horizontal ? -steps : steps);
}

void CodeEdit::zoomBy(int steps)
{
    zoomIn(steps);
    chosenFont = font();
    lineNumberWidget_->updateWidth();
    setTabStopDistance(int(4 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '))));
}

void CodeEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    QAbstractItemView* popup = completer_->popup();
    if (popup->isVisible()) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (completionChosen && popup->currentIndex().isValid()) {
                // The completer takes the entry the user went to.
                event->ignore();
                return;
            }
            // A list that was only offered does not take the line break.
            popup->hide();
            break;
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The completer closes the popup or takes its current entry.
            event->ignore();
            return;
        default:
            break;
        }
    }

    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool commandKey = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Tab with Ctrl, Alt or Meta belongs to the window (switching tabs or
    // windows) and never indents.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && commandKey) {
        event->ignore();
        return;
    }
    // Zooming from the keyboard, as with Ctrl+wheel; Ctrl+0 goes back to the
    // chosen font size.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier))) {
        if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
            zoomBy(1);
            return;
        }
        if (key == Qt::Key_Minus || key == Qt::Key_Underscore) {
            zoomBy(-1);
            return;
        }
        if (key == Qt::Key_0) {
            updateFont();
            return;
        }
    }
    const bool requested = key == Qt::Key_Space && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
    handlingKey = true;
    if (!requested) {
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
        case Qt::Key_Backspace:
            if ((modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                || !(deleteInsertedPair() || deleteIndentationSpaces()))
                QPlainTextEdit::keyPressEvent(event);
            break;
        default:
            QPlainTextEdit::keyPressEvent(event);
            break;
        }
    }
    handlingKey = false;
    updateInsertedPairs();
    completeWord(event, requested);
}

bool CodeEdit::eventFilter(QObject* watched, QEvent* event)
{
    QAbstractItemView* popup = completer_->popup();
    if (watched == popup && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            completionChosen = true;
            break;
        default:
            break;
        }
    } else if (watched == popup->viewport() && event->type() == QEvent::MouseButtonPress) {
        completionChosen = true;
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void CodeEdit::completeWord(QKeyEvent* event, bool requested)
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const int end = cursor.positionInBlock();
    int start = end;
    while (start > 0 && isWordCharacter(line.at(start - 1)))
        --start;
    const QString prefix = line.mid(start, end - start);

    QAbstractItemView* popup = completer_->popup();
    if (requested)
        completionRequested = true;
    else if (!popup->isVisible())
        completionRequested = false;
    // Keys that type nothing, and commands such as Ctrl+Z whose text is a
    // control character, leave the list closed; Backspace narrows it again.
    const QString text = event->text();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool command = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
    const bool typing
        = !text.isEmpty() && !command && (text.at(0).unicode() >= 0x20 || event->key() == Qt::Key_Backspace);
    bool open = requested;
    if (!requested) {
        if (completionRequested)
            open = typing && !prefix.isEmpty();
        else
            open = typing && prefix.size() >= 3 && !insideCommentOrString(cursor);
    }
    if (!open) {
        popup->hide();
        completionRequested = false;
        return;
    }
    if (prefix != completer_->completionPrefix() || !popup->isVisible()) {
        completer_->setCompletionPrefix(prefix);
        popup->setCurrentIndex(completer_->completionModel()->index(0, 0));
        completionChosen = false;
    }
    QRect rect = cursorRect();
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    completer_->complete(rect);
}

bool CodeEdit::insideCommentOrString(const QTextCursor& cursor) const
{
    const QString style = styleBefore(cursor);
    return style.contains(QLatin1String("comment"), Qt::CaseInsensitive)
        || style.contains(QLatin1String("string"), Qt::CaseInsensitive);
}

bool CodeEdit::insideString(const QTextCursor& cursor) const
{
    return styleBefore(cursor).contains(QLatin1String("string"), Qt::CaseInsensitive);
}

bool CodeEdit::isBracket(QChar c) const
{
    for (const QPair<char, char>& pair : bracketPairs) {
        if (c == QLatin1Char(pair.first) || c == QLatin1Char(pair.second))
            return true;
    }
    return false;
}

bool CodeEdit::opensPair(QChar c) const
{
    for (const QPair<char, char>& pair : bracketPairs) {
        if (c == QLatin1Char(pair.first))
            return true;
    }
    return false;
}

void CodeEdit::indentSelection()
{
    const QString unit = indentationUnit();
    QTextCursor cursor = textCursor();
    QTextDocument* document = this->document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd() - 1);
    if (!cursor.hasSelection() || (first == last && cursor.selectedText() != first.text())) {
        // Spaces reach the next indentation column rather than adding a
        // whole unit wherever the cursor stands.
        QString step = unit;
        if (unit != QString(tabCharacter)) {
            const int start = cursor.selectionStart() - cursor.block().position();
            const int column = visualColumn(cursor.block().text(), qMax(start, 0));
            step = QString(unit.size() - column % unit.size(), QLatin1Char(' '));
        }
        cursor.insertText(step);
        setTextCursor(cursor);
        return;
    }
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        edit.setPosition(block.position());
        edit.insertText(unit);
        if (block == last)
            break;
    }
    edit.endEditBlock();
}

bool CodeEdit::deleteIndentationSpaces()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || cursor.positionInBlock() == 0 || indentationUnit() == QString(tabCharacter))
        return false;
    const QString line = cursor.block().text();
    for (int i = 0; i < cursor.positionInBlock(); ++i) {
        if (line.at(i) != QLatin1Char(' '))
            return false;
    }
    // Back to the previous indentation column, as Backtab goes.
    unindentSelection();
    return true;
}

void CodeEdit::unindentSelection()
{
    const QString unit = indentationUnit();
    // The most spaces one level takes away.
    const int width = unit == QString(tabCharacter) ? 4 : unit.size();
    QTextCursor cursor = textCursor();
    QTextDocument* document = this->document();
    if (!cursor.hasSelection()) {
        const int position = cursor.position();
        if (position > 0 && document->characterAt(position - 1) == tabCharacter) {
            cursor.deletePreviousChar();
            setTextCursor(cursor);
            return;
        }
        if (unit == QString(tabCharacter))
            return;
        // Spaces left of the cursor go back to the previous indentation column.
        const QString line = cursor.block().text();
        const int column = cursor.positionInBlock();
        const int stop = column - ((visualColumn(line, column) - 1) % width + 1);
        int from = column;
        while (from > stop && from > 0 && line.at(from - 1) == QLatin1Char(' '))
            --from;
        if (from < column) {
            cursor.setPosition(cursor.block().position() + from, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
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
            while (count < width && count < text.size() && text.at(count) == QLatin1Char(' '))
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

QString CodeEdit::indentationUnit() const
{
    // Looks at the first indented lines: the unit is a tab when most of them
    // start with one, otherwise the step by which the indentation in spaces
    // most often grows from one line to the next. Steps after a line that
    // opens a block count before all others, as the lines inside comments and
    // docstrings often step by less.
    const int sampleLines = 200;
    const int scanLines = 5000;
    const QVector<QRegExp> blockStarts = blockStartExpressions();
    int tabLines = 0;
    int spaceLines = 0;
    int previous = 0;
    QString previousText;
    QMap<int, int> steps;
    QMap<int, int> blockSteps;
    int scanned = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && scanned < scanLines; block = block.next()) {
        ++scanned;
        const QString text = block.text();
        int spaces = 0;
        while (spaces < text.size() && text.at(spaces) == QLatin1Char(' '))
            ++spaces;
        int white = spaces;
        while (white < text.size() && (text.at(white) == tabCharacter || text.at(white) == QLatin1Char(' ')))
            ++white;
        if (white == text.size())
            continue;
        if (white == 0) {
            previous = 0;
        } else if (spaces < white) {
            ++tabLines;
            previous = 0;
        } else if (text.at(spaces) != QLatin1Char('*')) {
            // Lines inside a block comment (" * text") follow the comment, not
            // the indentation.
            ++spaceLines;
            if (spaces > previous) {
                ++steps[spaces - previous];
                if (matchesAny(blockStarts, previousText))
                    ++blockSteps[spaces - previous];
            }
            previous = spaces;
        }
        previousText = text;
        if (tabLines + spaceLines >= sampleLines)
            break;
    }
    if (tabLines > 0 && tabLines >= spaceLines)
        return QString(tabCharacter);
    int unit = 4;
    int best = 0;
    const QMap<int, int>& counted = blockSteps.isEmpty() ? steps : blockSteps;
    for (auto it = counted.constBegin(); it != counted.constEnd(); ++it) {
        if (it.value() > best && it.key() <= 8) {
            best = it.value();
            unit = it.key();
        }
    }
    return QString(unit, QLatin1Char(' '));
}

QVector<QRegExp> CodeEdit::blockStartExpressions() const
{
    QVector<QRegExp> expressions;
    const QStringList patterns = templateLoader->blockStarts(highlightTemplateName(document()));
    for (const QString& pattern : patterns)
        expressions.append(QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp));
    return expressions;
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

    // The new line starts with the same white space as the current one.
    QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    int leading = 0;
    while (leading < line.size() && (line.at(leading) == tabCharacter || line.at(leading) == QLatin1Char(' ')))
        ++leading;
    const QString indentation = line.left(leading);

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
        const QString unit = indentationUnit();
        insertion = indentation + unit + QLatin1Char('\n') + indentation;
        target = cursor.position() + 1 + indentation.size() + unit.size();
    } else if (matchesAny(blockStartExpressions(), cursor.block().text().left(cursor.positionInBlock()))) {
        insertion = indentation + indentationUnit();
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
    const QString typed = event->text();
    if (!settingLoader->autoInsert() || typed.isEmpty()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed.at(0);
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() && stepOverInsertedCloser(c))
        return;

    QTextDocument* document = this->document();
    for (const QPair<char, char>& pair : bracketPairs) {
        if (c != QLatin1Char(pair.first))
            continue;
        if (!cursor.hasSelection()) {
            const int position = cursor.position();
            const QChar before = position > 0 ? document->characterAt(position - 1) : QChar();
            const QChar after = document->characterAt(position);
            if (pair.first == pair.second) {
                // A quote next to a letter or digit is an apostrophe (it's) or
                // follows a prefix (f"...", L'x'), and one inside a string most
                // likely closes it: it comes alone.
                if (before.isLetterOrNumber() || after.isLetterOrNumber() || insideString(cursor))
                    break;
            } else if (isWordCharacter(after) || after.isLetterOrNumber() || opensPair(after)) {
                // An opening bracket typed before a word, a bracket or a quote
                // most likely goes around what follows, whose end only the
                // user knows: it comes alone.
                break;
            }
        }
        const int start = cursor.selectionStart();
        cursor.insertText(QLatin1Char(pair.first) + cursor.selectedText() + QLatin1Char(pair.second));
        cursor.movePosition(QTextCursor::Left);
        setTextCursor(cursor);

        InsertedPair inserted;
        inserted.openingCharacter = QLatin1Char(pair.first);
        inserted.closingCharacter = QLatin1Char(pair.second);
        inserted.opening = QTextCursor(document);
        inserted.opening.setPosition(start);
        inserted.opening.setPosition(start + 1, QTextCursor::KeepAnchor);
        inserted.closing = QTextCursor(document);
        inserted.closing.setPosition(cursor.position());
        inserted.closing.setPosition(cursor.position() + 1, QTextCursor::KeepAnchor);
        insertedPairs.append(inserted);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool CodeEdit::stepOverInsertedCloser(QChar typed)
{
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    for (const InsertedPair& pair : qAsConst(insertedPairs)) {
        if (pair.closingCharacter == typed && pair.closing.selectionStart() == position) {
            cursor.movePosition(QTextCursor::Right);
            setTextCursor(cursor);
            return true;
        }
    }

    // A closing bracket typed on a blank line, right above the line that
    // starts with the closer that Return moved down there, takes the place of
    // the blank line.
    const QTextBlock block = cursor.block();
    const QTextBlock next = block.next();
    if (!next.isValid() || !isBlank(block.text()))
        return false;
    const QString nextText = next.text();
    int first = 0;
    while (first < nextText.size() && (nextText.at(first) == tabCharacter || nextText.at(first) == QLatin1Char(' ')))
        ++first;
    const int closer = next.position() + first;
    for (const InsertedPair& pair : qAsConst(insertedPairs)) {
        if (pair.closingCharacter == typed && pair.openingCharacter != typed
            && pair.closing.selectionStart() == closer) {
            const int removed = next.position() - block.position();
            cursor.beginEditBlock();
            cursor.setPosition(block.position());
            cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.endEditBlock();
            cursor.setPosition(closer - removed + 1);
            setTextCursor(cursor);
            return true;
        }
    }
    return false;
}

bool CodeEdit::deleteInsertedPair()
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return false;
    const int position = cursor.position();
    for (const InsertedPair& pair : qAsConst(insertedPairs)) {
        if (pair.opening.selectionStart() == position - 1 && pair.closing.selectionStart() == position) {
            cursor.setPosition(position - 1);
            cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            setTextCursor(cursor);
            return true;
        }
    }
    return false;
}

void CodeEdit::updateInsertedPairs()
{
    if (handlingKey || insertedPairs.isEmpty())
        return;
    const QTextDocument* document = this->document();
    const int position = textCursor().position();
    for (auto it = insertedPairs.begin(); it != insertedPairs.end();) {
        // A removed character leaves its cursor without a selection; text
        // typed right after it widens the selection, which is narrowed again.
        const int opening = it->opening.selectionStart();
        const int closing = it->closing.selectionStart();
        const bool kept = it->opening.document() == document && it->opening.hasSelection() && it->closing.hasSelection()
            && document->characterAt(opening) == it->openingCharacter
            && document->characterAt(closing) == it->closingCharacter && opening < position && position <= closing;
        if (!kept) {
            it = insertedPairs.erase(it);
            continue;
        }
        it->opening.setPosition(opening);
        it->opening.setPosition(opening + 1, QTextCursor::KeepAnchor);
        it->closing.setPosition(closing);
        it->closing.setPosition(closing + 1, QTextCursor::KeepAnchor);
        ++it;
    }
}
