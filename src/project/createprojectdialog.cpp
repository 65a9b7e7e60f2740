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

void CreateProjectDialog::refuse(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, tr("Create Project"), text);
    box.exec();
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
    // A relative workspace would be taken from the program's own folder,
    // which users do not see: the project would land in the installation.
    if (QDir::isRelativePath(workspace)) {
        refuse(tr("The workspace must be a full path, such as a folder chosen with Browser"));
        return;
    }

    const QString folder = workspace + QLatin1Char('/') + projectName;
    const QString filePath = folder + QLatin1Char('/') + projectName + QLatin1Char('.') + project->projectExtension();

    // The name is that of one folder in the workspace: a "/" would make the
    // project elsewhere (or nowhere, the manager failing to create its file
    // without a word), and "." or ".." would make the workspace or its parent
    // the project folder, with the project file outside it.
    if (projectName.contains(QLatin1Char('/')) || projectName == QLatin1String(".")
        || projectName == QLatin1String("..")) {
        refuse(tr("A project name cannot hold \"/\" or be \".\" or \"..\""));
        return;
    }
    if (QFileInfo::exists(filePath)) {
        refuse(tr("A project with that name already exists"));
        return;
    }

    if (!QDir(workspace).mkpath(projectName)) {
        refuse(tr("The project folder %1 could not be created").arg(QDir::toNativeSeparators(folder)));
        return;
    }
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
