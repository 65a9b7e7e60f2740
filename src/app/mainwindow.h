#pragma once

#include <QMainWindow>
#include <QMap>
#include <QString>

#include "app/recentprojectlist.h"

class CodeEdit;
class FileEdit;
class FindDialog;
class GoToDialog;
class HighlightTemplateLoader;
class ProjectManager;
class ProjectPluginLoader;
class QHBoxLayout;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolBar;
class SettingLoader;
class SettingWindow;
class SkinLoader;

namespace Ui {
class MainWindow;
}

// The program's single top-level window: project tree, tabbed editor and build
// panel, with the actions, menus and tool bar that drive them. It owns the file
// editor, the project manager, the dialogs and the build panel; it re-reads the
// skin in on_skinLoader_loaded().
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens path as a project of the first plug-in whose project extension
    // equals the text after the path's last dot, or else as a file in a tab.
    void openPath(QString path);

protected slots:
    void on_actSetHighlightTemplate_triggered();
    void on_actRecentProjectOpen_triggered();
    void on_actProjectNew_triggered();
    void on_actProjectOpen_triggered();
    void on_actAbout_triggered();
    void on_actFileCompile_triggered();
    void on_actFileOpen_triggered();
    void on_skinLoader_loaded();
    void on_buildOutputButton_clicked();
    void on_buildIssuesButton_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void restoreWindowGeometry();
    void saveWindowGeometry();

    void loadHighlightTemplateList();
    void addHighlightTemplate(QString name);
    void loadProjectPluginList();
    void addProjectPlugin(QString name);
    void loadRecentProjectList();
    void addRecentProject(QString path, QString name);
    void saveRecentProjectList();

    // The filter of the Open File or Project dialog: all types, then one entry
    // per loaded plug-in with its project extension.
    QString openFileFilter() const;

private:
    Ui::MainWindow* ui;
    FileEdit* fileEdit;
    QPlainTextEdit* outputWidget;
    QListWidget* issueWidget;
    QWidget* buildButtonBar;
    FindDialog* findDialog;
    GoToDialog* goToDialog;
    ProjectManager* projectManager;
    HighlightTemplateLoader* templateLoader;
    SkinLoader* skinLoader;
    SettingLoader* settingLoader;
    QSplitter* mainSplitter;
    QSplitter* buildSplitter;
    QPushButton* buildIssuesButton;
    QPushButton* buildOutputButton;
    QProgressBar* progressBar;
    ProjectPluginLoader* pluginLoader;
    SettingWindow* settingWindow;
    QMap<QString, QString> recentProjects; // project path -> plug-in name
    RecentProjectList recentList; // what the recent-projects file keeps, most recent first
    QToolBar* projectToolBar;
};
