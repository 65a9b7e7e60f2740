#pragma once

#include <QDialog>
#include <QString>

class ProjectInterface;

namespace Ui {
class CreateProjectDialog;
}

// Asks for a new project's name and workspace, makes the project folder with
// the plug-in's group folders and emits accepted() with the path of the
// project file, which the project manager then creates and opens. Owned by
// the project manager; shown modelessly.
class CreateProjectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateProjectDialog(QWidget* parent = nullptr);
    ~CreateProjectDialog() override;

    void setProject(ProjectInterface* project);

signals:
    void accepted(ProjectInterface* project, QString path);

private slots:
    void on_workspaceBrowserButton_clicked();
    void on_acceptButton_clicked();

private:
    // Shows why the project is not created; the dialog stays open.
    static void refuse(const QString& text);
    // Held by pointer so that users of this header need not see the generated form.
    Ui::CreateProjectDialog* ui;
    ProjectInterface* project = nullptr; // not owned
    QString workspace;
    QString projectName;
};
