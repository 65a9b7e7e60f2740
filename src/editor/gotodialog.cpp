#include "editor/gotodialog.h"
#include "ui_gotodialog.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <climits>

#include "editor/codeedit.h"

GoToDialog::GoToDialog(CodeEdit* editor)
    : QDialog(nullptr)
    , editor(editor)
    , ui(new Ui::GoToDialog)
{
    ui->setupUi(this);
    setFixedSize(size());
}

GoToDialog::~GoToDialog()
{
    delete ui;
}

void GoToDialog::show()
{
    if (!editor)
        return;

    // Lines do not wrap, so blocks and lines coincide. The maximum leaves room
    // for one digit more than the line count has; values past the count are
    // pulled back as they are typed.
    const int lineCount = editor->document()->blockCount();
    qint64 maximum = 10;
    for (int rest = lineCount; rest > 0; rest /= 10)
        maximum *= 10;
    ui->gotoSpin->setMaximum(int(qMin<qint64>(maximum, INT_MAX)));
    ui->gotoSpin->setValue(editor->textCursor().blockNumber() + 1);
    ui->gotoSpin->selectAll();
    ui->gotoSpin->setFocus();
    QDialog::show();
    activateWindow();
}

void GoToDialog::on_gotoSpin_valueChanged(int value)
{
    if (!editor)
        return;
    const int lineCount = editor->document()->blockCount();
    if (value > lineCount)
        ui->gotoSpin->setValue(lineCount);
}

// Line 0, which the spin box allows, stands for the start of the document.
void GoToDialog::on_gotoButton_clicked()
{
    if (!editor)
        return;

    const int line = ui->gotoSpin->value();
    if (line < 0 || line > editor->document()->blockCount())
        return;

    const int scroll = editor->verticalScrollBar()->value();
    QTextCursor cursor(editor->document()->findBlockByNumber(qMax(0, line - 1)));
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    editor->centerIfScrolled(scroll);
    close();
    // The keyboard goes back to the text at its new place.
    editor->activateWindow();
    editor->setFocus(Qt::OtherFocusReason);
}
