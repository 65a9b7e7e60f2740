#pragma once

#include <QDialog>

class CodeEdit;

namespace Ui {
class GoToDialog;
}

// The modeless go-to-line window. The main window creates it once with its code
// editor and keeps it; actGoTo calls show().
class GoToDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GoToDialog(CodeEdit* editor);
    ~GoToDialog() override;

public slots:
    // Takes the place of QWidget::show() for the main window's action.
    void show();

protected slots:
    void on_gotoButton_clicked();
    void on_gotoSpin_valueChanged(int value);

private:
    CodeEdit* editor;
    Ui::GoToDialog* ui;
};
