#pragma once

#include <QFont>
#include <QMainWindow>
#include <QMap>
#include <QString>

#include "app/filelocation.h"
#include "app/recentprojectlist.h"

class CodeEdit;
class FileEdit;
class FindDialog;
class GoToDialog;
class HighlightTemplateLoader;
class ProjectInterface;
class ProjectManager;
class ProjectPluginLoader;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class QToolBar;
class RecoveryStore;
class SettingLoader;
class SettingWindow;
class SkinLoader;

namespace Ui {
class MainWindow;
}

// The program's single top-level window: project tree, tabbed editor and build
// panel, with the actions, menus and tool bar that drive them. It owns the file
// editor, the project manager, the dialogs and the build panel; it re-reads the
// skin in applySkin().
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens path as a project of the first plug-in whose project extension
    // equals the text after the path's last dot, or else as a file in a tab.
    void openPath(QString path);

    // Opens each location as openPath does, a file's at its line and column;
    // the ones that are not there are named in the status bar.
    void openLocations(const QList<FileLocation>& locations);
    // Shows the window in front of the others, also when it was minimized.
    void bringToFront();

    // Opens again the projects and files that were open when the window last
    // closed and makes the tab that was current current again. Files and
    // projects that are gone are skipped with a note in the status bar.
    void restoreSession();
    // Whether closing the window writes the session; a start that opens a
    // path given on the command line, and does not restore the last
    // session, leaves it for the next start without one.
    void setSavesSession(bool saves) { savesSession = saves; }

protected slots:
    // Slots of the entries made from data and of objects outside the form are
    // connected explicitly; their names keep them out of the form's
    // connect-by-name pass.
    void setHighlightTemplate();
    void openRecentProject();
    void newProject();
    void openProjectOfPlugin();
    void on_actAbout_triggered();
    void compileFile();
    void on_actFileOpen_triggered();
    void applySkin();
    void toggleBuildOutput();
    void toggleBuildIssues();
    void focusEditor();
    // Says in the status bar why a file did not open.
    void reportOpenFailure(QString path, QString reason);
    // Moves the keyboard to the next pane shown (F6), or the one before
    // (Shift+F6): the editor, the project tree, the issue list and the
    // output, in that order and round again.
    void focusNextPane();
    void focusPreviousPane();
    void updatePosition();
    void scheduleWindowTexts();
    void updateWindowTexts();
    void addCreatedProject(ProjectInterface* project, QString path);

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
    void saveSession();
    // Returns the name of the first plug-in whose project extension is the
    // text after the path's last dot; empty when none.
    QString projectPluginFor(const QString& path) const;
    // Returns the name of the open project that holds the file; empty if none.
    QString projectNameOf(const QString& path) const;
    // Returns the index of the tab that shows the file, however its path is
    // spelt; -1 when it is not open.
    int tabOf(const QString& path) const;

    // The filter of the Open File or Project dialog: all types, then one entry
    // per loaded plug-in with its project extension.
    QString openFileFilter() const;

private:
    // Moves the keyboard step panes on from the one that has it.
    void focusPane(int step);

    bool savesSession = true;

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
    QMap<ProjectInterface*, QString> newProjectPlugins; // made by New Project -> plug-in name
    RecentProjectList recentList; // what the recent-projects file keeps, most recent first
    QToolBar* projectToolBar;
    QLabel* positionLabel;
    // The widest position text kept room for, its width and the font measured.
    QString positionRoomText;
    int positionRoomWidth = 0;
    QFont positionRoomFont;
    QLabel* templateLabel;
    QLabel* encodingLabel;
    QLabel* lineEndLabel;
    QTimer* windowTextTimer;
    RecoveryStore* recoveryStore;
};
