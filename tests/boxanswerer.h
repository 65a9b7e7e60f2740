#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>

// Answers each modal message box that shows while it lives with the given
// button, so that no test waits on a box.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button)
        : button(button)
    {
        startTimer(5);
    }

protected:
    void timerEvent(QTimerEvent*) override
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(button)->click();
    }

private:
    QMessageBox::StandardButton button;
};
