#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class InputDialog;
}

// A small modeless dialog asking for one line of text, used by the project
// manager for a new file's name and a file's new name. accepted(text) is
// emitted only for a non-empty line.
class InputDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InputDialog(QWidget* parent = nullptr);
    ~InputDialog() override;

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
    // Held by pointer so that users of this header need not see the generated form.
    Ui::InputDialog* ui;
    QString dialogTitle;
    QString inputText;
    QString buttonText;
};
