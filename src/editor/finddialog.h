#pragma once

#include <QDialog>
#include <QTextDocument>

class CodeEdit;

namespace Ui {
class FindDialog;
}

// The modeless find and replace window. The main window creates it once with
// its code editor and keeps it; actFind calls show() and actFindNext calls
// find(), which also works while the window is closed.
class FindDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FindDialog(CodeEdit* editor);
    ~FindDialog() override;

public slots:
    // Takes the place of QWidget::show() for the main window's action.
    void show();
    void find();

protected slots:
    void on_findButton_clicked();
    void on_replaceButton_clicked();
    void on_replaceAllButton_clicked();
    void on_cancelButton_clicked();

private:
    QTextDocument::FindFlags findFlags() const;

    CodeEdit* editor;
    Ui::FindDialog* ui;
};
