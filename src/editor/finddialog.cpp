#include "editor/finddialog.h"
#include "ui_finddialog.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVector>

#include "editor/codeedit.h"

namespace {

// What Find takes for a match: it searches each line on its own (with
// QTextDocument::find), reads no-break spaces as spaces, compares with the
// case sensitivity asked for, and with whole words wants neither a letter, a
// digit nor an underscore right before or after the match. The helpers below
// apply the same rules, so that Replace and Replace All change exactly what
// Find selects.

Qt::CaseSensitivity sensitivity(QTextDocument::FindFlags flags)
{
    return flags.testFlag(QTextDocument::FindCaseSensitively) ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// Whether c belongs to a word: letters, digits and the underscore, which
// joins the parts of a name in code.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether line[start, end) stands as a whole word.
bool isWholeWord(const QString& line, int start, int end)
{
    return (start == 0 || !isWordCharacter(line.at(start - 1)))
        && (end == line.size() || !isWordCharacter(line.at(end)));
}

// The search text as the search reads the document's lines: a no-break
// space is a space there.
QString searchedText(QString text)
{
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

// Whether the cursor's selection is a match for text that Find could have
// stopped on.
bool isMatch(const QTextCursor& cursor, const QString& text, QTextDocument::FindFlags flags)
{
    if (text.isEmpty() || cursor.selectionEnd() - cursor.selectionStart() != text.size())
        return false;
    const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
    const int start = cursor.selectionStart() - block.position();
    const int end = start + text.size();
    QString line = block.text();
    if (end > line.size())
        return false; // runs past the end of the line
    line.replace(QChar::Nbsp, QLatin1Char(' '));
    if (line.mid(start, text.size()).indexOf(text, 0, sensitivity(flags)) != 0)
        return false;
    return !flags.testFlag(QTextDocument::FindWholeWords) || isWholeWord(line, start, end);
}

// The starts of the matches for text in content, a document's raw text, taken
// from left to right without overlapping, in one pass.
QVector<int> findMatches(const QString& content, const QString& text, QTextDocument::FindFlags flags)
{
    QVector<int> matches;
    // Find looks within lines, so a text with a line break matches nothing.
    if (text.isEmpty() || text.contains(QChar::ParagraphSeparator))
        return matches;
    QString lines = content;
    lines.replace(QChar::Nbsp, QLatin1Char(' '));
    const Qt::CaseSensitivity cs = sensitivity(flags);
    const bool wholeWords = flags.testFlag(QTextDocument::FindWholeWords);
    // A paragraph separator around a match is no letter, so line ends bound
    // words here as they do for Find.
    int from = lines.indexOf(text, 0, cs);
    while (from >= 0) {
        const int end = from + text.size();
        if (wholeWords && !isWholeWord(lines, from, end)) {
            from = lines.indexOf(text, from + 1, cs);
            continue;
        }
        matches.append(from);
        from = lines.indexOf(text, end, cs);
    }
    return matches;
}

// Selects the next match for text from the editor's cursor on, in the
// direction asked for, and says whether there was one. Whole words are
// bounded as isWholeWord() says, where the document's own search takes an
// underscore for a word's end.
bool findInEditor(CodeEdit* editor, const QString& text, QTextDocument::FindFlags flags)
{
    QTextDocument* document = editor->document();
    QTextDocument::FindFlags anyWord = flags;
    anyWord.setFlag(QTextDocument::FindWholeWords, false);
    QTextCursor found = document->find(text, editor->textCursor(), anyWord);
    while (!found.isNull() && !isMatch(found, text, flags)) {
        // On from the next character, so that a match overlapping this one
        // is not passed over.
        QTextCursor next(document);
        next.setPosition(found.selectionStart() + (flags.testFlag(QTextDocument::FindBackward) ? 0 : 1));
        found = document->find(text, next, anyWord);
    }
    if (found.isNull())
        return false;
    editor->setTextCursor(found);
    return true;
}

} // namespace

FindDialog::FindDialog(CodeEdit* editor)
    : QDialog(nullptr)
    , editor(editor)
    , ui(new Ui::FindDialog)
{
    ui->setupUi(this);
    setFixedSize(size());
}

FindDialog::~FindDialog()
{
    delete ui;
}

void FindDialog::show()
{
    if (!editor)
        return;

    // Hiding first makes a second Ctrl+F bring an open window to the front.
    hide();
    // A selection over several lines could never be found again (the search
    // works within lines), so it leaves the search text as it was.
    const QString selected = editor->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        ui->findEdit->setText(selected);
    ui->findEdit->selectAll();
    ui->findEdit->setFocus();
    QDialog::show();
    activateWindow();
}

QTextDocument::FindFlags FindDialog::findFlags() const
{
    QTextDocument::FindFlags flags;
    if (ui->directionUp->isChecked())
        flags |= QTextDocument::FindBackward;
    if (ui->matchcaseCheck->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (ui->matchwordCheck->isChecked())
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

void FindDialog::find()
{
    // The file editor hides the code editor while no tab is open.
    if (!editor || !editor->isVisible() || ui->findEdit->text().isEmpty())
        return;

    const QString text = searchedText(ui->findEdit->text());
    const QTextDocument::FindFlags flags = findFlags();
    const int scroll = editor->verticalScrollBar()->value();
    if (findInEditor(editor, text, flags)) {
        editor->centerIfScrolled(scroll);
        return;
    }

    // Wrap around once; when that finds nothing either, the cursor stays at the
    // end the search restarted from.
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(flags.testFlag(QTextDocument::FindBackward) ? QTextCursor::End : QTextCursor::Start);
    editor->setTextCursor(cursor);
    if (findInEditor(editor, text, flags))
        editor->centerIfScrolled(scroll);
}

void FindDialog::on_findButton_clicked()
{
    find();
}

// Replace takes the selection for a match only where Find could have stopped
// on it, and otherwise searches on with Find; with an empty search text there
// is nothing to replace.
void FindDialog::on_replaceButton_clicked()
{
    // With no tab open the editor is hidden on a document no tab shows.
    if (!editor || !editor->isVisible())
        return;

    const QString text = searchedText(ui->findEdit->text());
    if (text.isEmpty())
        return;
    const QTextDocument::FindFlags flags = findFlags();
    if (!isMatch(editor->textCursor(), text, flags))
        find();

    QTextCursor cursor = editor->textCursor();
    if (!isMatch(cursor, text, flags))
        return;
    const int start = cursor.selectionStart();
    cursor.insertText(ui->replaceEdit->text());
    // The cursor ends past the replacement in the direction of the search, so
    // that the next press goes on from there and does not find the search
    // text again inside the replacement.
    if (flags.testFlag(QTextDocument::FindBackward))
        cursor.setPosition(start);
    editor->setTextCursor(cursor);
}

void FindDialog::on_replaceAllButton_clicked()
{
    if (!editor || !editor->isVisible())
        return;

    QTextDocument* document = editor->document();
    // The raw text holds the document's positions one for one: toPlainText()
    // would also turn no-break spaces into plain spaces all over the document.
    const QString content = document->toRawText();
    const QString text = searchedText(ui->findEdit->text());
    if (content.isEmpty() || text.isEmpty())
        return;

    // The matches are those Find stops at, taken left to right without
    // overlapping, whatever the direction; everything changes inside one edit
    // block, one undo step. Only the stretch from the first to the last match
    // is touched, so the rest is not re-laid or re-coloured and the view stays
    // at the replacements.
    const QVector<int> matches = findMatches(content, text, findFlags());
    if (matches.isEmpty())
        return;
    const QString replacement = ui->replaceEdit->text();
    const int first = matches.first();
    const int last = matches.last() + text.size();
    const QTextBlock firstBlock = document->findBlock(first);
    const QTextBlock lastBlock = document->findBlock(last);
    const int lines = lastBlock.blockNumber() - firstBlock.blockNumber() + 1;
    // One insertion gives every line it makes the format of the stretch's
    // first line, so it serves only where all its lines share that format (a
    // file of mixed line ends marks the lines with an end of their own).
    bool oneFormat = true;
    for (QTextBlock block = firstBlock; oneFormat && block != lastBlock;) {
        block = block.next();
        oneFormat = block.blockFormatIndex() == firstBlock.blockFormatIndex();
    }

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    if (oneFormat && matches.size() > lines / 2) {
        // Dense matches: one insertion of the replaced stretch is cheaper than
        // many small edits (measured in bench_replace). The stretch keeps the
        // raw text's paragraph separators, which insertText() takes for line
        // breaks.
        QString stretch;
        stretch.reserve(last - first + matches.size() * (replacement.size() - text.size()));
        int from = first;
        for (int match : matches) {
            stretch.append(content.midRef(from, match - from));
            stretch.append(replacement);
            from = match + text.size();
        }
        cursor.setPosition(first);
        cursor.setPosition(last, QTextCursor::KeepAnchor);
        cursor.insertText(stretch);
    } else {
        int shift = 0;
        for (int match : matches) {
            cursor.setPosition(match + shift);
            cursor.setPosition(match + shift + text.size(), QTextCursor::KeepAnchor);
            cursor.insertText(replacement);
            shift += replacement.size() - text.size();
        }
    }
    cursor.endEditBlock();
    editor->setTextCursor(cursor);
}

void FindDialog::on_cancelButton_clicked()
{
    close();
}
