#include "project/createprojectdialog.h"
#include "ui_createprojectdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "quorvane_project/projectinterface.h"

CreateProjectDialog::CreateProjectDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::CreateProjectDialog)
{
    ui->setupUi(this);
    setFixedSize(size());
}

CreateProjectDialog::~CreateProjectDialog()
{
    delete ui;
}

void CreateProjectDialog::setProject(ProjectInterface* project)
{
    this->project = project;
}

void CreateProjectDialog::on_workspaceBrowserButton_clicked()
{
    ui->workspaceEdit->setText(
        QFileDialog::getExistingDirectory(this, tr("Select directory"), QString(), QFileDialog::ShowDirsOnly));
}

void CreateProjectDialog::on_acceptButton_clicked()
{
    if (!project) {
        close();
        return;
    }
    projectName = ui->nameEdit->text();
    if (projectName.isEmpty())
        return;
    workspace = ui->workspaceEdit->text();
    if (workspace.isEmpty())
        return;

    const QString folder = workspace + QLatin1Char('/') + projectName;
    const QString filePath = folder + QLatin1Char('/') + projectName + QLatin1Char('.') + project->projectExtension();

    if (QFileInfo::exists(filePath)) {
        QMessageBox box(QMessageBox::Critical, tr("Create Project"), tr("A project with that name already exists"));
        box.exec();
        return;
    }

    // Failures here surface when the manager cannot create the project file.
    QDir(workspace).mkpath(projectName);
    const QDir projectFolder(folder);
    const QStringList groups = project->groups();
    for (const QString& group : groups) {
        const QString subfolder = project->groupDirectory(group);
        if (!subfolder.isEmpty() && !projectFolder.exists(subfolder))
            projectFolder.mkdir(subfolder);
    }

    emit accepted(project, filePath);
    close();
}
