#include "editor/finddialog.h"
#include "ui_finddialog.h"

#include <QTextCursor>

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
    const QString selected = editor->textCursor().selectedText();
    if (!selected.isEmpty())
        ui->findEdit->setText(selected);
    ui->findEdit->selectAll();
    ui->findEdit->setFocus();
    QDialog::show();
    raise();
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
    if (!editor)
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
    if (!editor)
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

    const Qt::CaseSensitivity sensitivity = ui->matchcaseCheck->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    content.replace(text, ui->replaceEdit->text(), sensitivity);

    // One edit over the whole document keeps Replace All a single undo step.
    editor->selectAll();
    QTextCursor cursor = editor->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(content);
    cursor.endEditBlock();
    editor->setTextCursor(cursor);
}

void FindDialog::on_cancelButton_clicked()
{
    close();
}
