#pragma once

#include <QDialog>
#include <QString>

#include "ui_inputdialog.h"

// A small modeless dialog asking for one line of text, used by the project
// manager for a new file's name and a file's new name. accepted(text) is
// emitted only for a non-empty line.
class InputDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InputDialog(QWidget* parent = nullptr);

    void setDialogTitle(const QString& title);
    void setInputText(const QString& text);
    void setButtonText(const QString& text);

public slots:
    void show();

signals:
    void accepted(QString text);

private slots:
    void on_acceptButton_clicked();

private:
    Ui::InputDialog ui;
    QString dialogTitle;
    QString inputText;
    QString buttonText;
};
