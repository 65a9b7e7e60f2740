#include "app/mainwindow.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Quorvane"));
}

void MainWindow::openPath(QString path)
{
    Q_UNUSED(path)
}
