#include "editor/finddialog.h"
#include "ui_finddialog.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QVector>

#include "editor/codeedit.h"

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

    const QString text = ui->findEdit->text();
    const QTextDocument::FindFlags flags = findFlags();
    if (editor->find(text, flags))
        return;

    // Wrap around once; when that finds nothing either, the cursor stays at the
    // end the search restarted from.
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(flags.testFlag(QTextDocument::FindBackward) ? QTextCursor::End : QTextCursor::Start);
    editor->setTextCursor(cursor);
    editor->find(text, flags);
}

void FindDialog::on_findButton_clicked()
{
    find();
}

// Equality with the search text is case-sensitive whatever Match Case says, so
// a differently cased match is selected by the search but never replaced.
void FindDialog::on_replaceButton_clicked()
{
    // With no tab open the editor is hidden on a document no tab shows; an
    // empty search text would otherwise insert into it unseen.
    if (!editor || !editor->isVisible())
        return;

    const QString text = ui->findEdit->text();
    if (editor->textCursor().selectedText() != text)
        find();

    QTextCursor cursor = editor->textCursor();
    if (cursor.selectedText() == text) {
        cursor.insertText(ui->replaceEdit->text());
        editor->setTextCursor(cursor);
    }
}

void FindDialog::on_replaceAllButton_clicked()
{
    if (!editor || !editor->isVisible())
        return;

    QTextDocument* document = editor->document();
    // toPlainText() would also turn no-break spaces into plain spaces all over
    // the document; only the block separators become line feeds here.
    QString content = document->toRawText();
    content.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QString text = ui->findEdit->text();
    if (content.isEmpty() || text.isEmpty())
        return;
    if (!content.contains(text, Qt::CaseSensitive))
        return;

    // The matches are those of a left-to-right, non-overlapping replace over
    // the whole text; everything changes inside one edit block, one undo step.
    // Only the stretch from the first to the last match is touched, so the rest
    // is not re-laid or re-coloured and the view stays at the replacements.
    const Qt::CaseSensitivity sensitivity = ui->matchcaseCheck->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString replacement = ui->replaceEdit->text();
    QVector<int> matches;
    for (int from = content.indexOf(text, 0, sensitivity); from >= 0;
         from = content.indexOf(text, from + text.size(), sensitivity))
        matches.append(from);
    const int first = matches.first();
    const int last = matches.last() + text.size();
    const int lines = document->findBlock(last).blockNumber() - document->findBlock(first).blockNumber() + 1;

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    if (matches.size() > lines / 2) {
        // Dense matches: one insertion of the replaced stretch is cheaper than
        // many small edits (measured in bench_replace).
        QString stretch = content.mid(first, last - first);
        stretch.replace(text, replacement, sensitivity);
        cursor.setPosition(first);
        cursor.setPosition(last, QTextCursor::KeepAnchor);
        cursor.insertText(stretch);
    } else {
        int shift = 0;
        for (int match : qAsConst(matches)) {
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
