#pragma once

#include <QList>
#include <QListWidgetItem>
#include <QObject>
#include <QString>

#include "quorvane_project/projectissue.h"

class QListWidget;
class QPlainTextEdit;
class QProgressBar;

// The build side of the main window: the progress bar that follows a build,
// the output pane and the issue list. The project manager drives it from the
// plug-ins' build signals; the widgets are the main window's and may stay null.
// Each issue lives in its list item (an item of type IssueItem with the issue's
// fields in the roles below), so the list holds exactly the last build's issues.
class BuildPanel : public QObject {
    Q_OBJECT

public:
    enum ItemType { IssueItem = QListWidgetItem::UserType + 1 };
    enum ItemRole { FileRole = Qt::UserRole + 1, LineRole, TypeRole };

    explicit BuildPanel(QObject* parent = nullptr);
    ~BuildPanel() override;

    void setProgressBar(QProgressBar* bar);
    void setIssueWidget(QListWidget* list);
    void setOutputWidget(QPlainTextEdit* output);
    QProgressBar* progressBar() const { return progressBar_; }
    QListWidget* issueWidget() const { return issueWidget_; }
    QPlainTextEdit* outputWidget() const { return outputWidget_; }

    // True from a build's start to its end.
    bool isBuilding() const { return building; }

    // A build began: the bar shows at 0, the list and the pane are emptied.
    void buildStarted();
    void buildStatus(int current, int total);
    // A build ended: the bar hides and the build state ends.
    void buildFinished();
    // A project's build ended with these results: the output replaces the
    // pane's text and the issues fill the list, which shows when there are any.
    void showResults(const QList<ProjectIssue>& issues, const QString& output);

    // Whether item shows an issue of the last build, and that issue.
    static bool isIssue(const QListWidgetItem* item);
    static ProjectIssue issue(const QListWidgetItem* item);

    // Gives every issue item the colours of its type from the current skin.
    void recolour();

private:
    void colourIssueItem(QListWidgetItem* item, int type) const;

    QProgressBar* progressBar_ = nullptr;
    QListWidget* issueWidget_ = nullptr;
    QPlainTextEdit* outputWidget_ = nullptr;
    bool building = false;
};
