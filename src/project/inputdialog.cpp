#include "project/inputdialog.h"
#include "ui_inputdialog.h"

InputDialog::InputDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::InputDialog)
{
    ui->setupUi(this);
    setFixedSize(size());
}

InputDialog::~InputDialog()
{
    delete ui;
}

void InputDialog::setDialogTitle(const QString& title)
{
    dialogTitle = title;
}

void InputDialog::setInputText(const QString& text)
{
    inputText = text;
}

void InputDialog::setButtonText(const QString& text)
{
    buttonText = text;
}

void InputDialog::show()
{
    setWindowTitle(dialogTitle);
    ui->textEdit->setText(inputText);
    ui->acceptButton->setText(buttonText);
    QDialog::show();
    // Shown again, the dialog would give the keyboard back to the button
    // that closed it last: what the user then types is lost, and Return
    // accepts the proposed text. The line takes the keys, its text selected
    // so that typing replaces it.
    ui->textEdit->selectAll();
    ui->textEdit->setFocus();
    raise();
    activateWindow();
}

void InputDialog::on_acceptButton_clicked()
{
    const QString text = ui->textEdit->text();
    if (text.isEmpty())
        return;
    emit accepted(text);
    close();
}
