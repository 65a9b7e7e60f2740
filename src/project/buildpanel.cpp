#include "project/buildpanel.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCharFormat>

#include "highlight/skinloader.h"

BuildPanel::BuildPanel(QObject* parent)
    : QObject(parent)
{
}

BuildPanel::~BuildPanel() = default;

void BuildPanel::setProgressBar(QProgressBar* bar)
{
    progressBar_ = bar;
}

void BuildPanel::setIssueWidget(QListWidget* list)
{
    issueWidget_ = list;
}

void BuildPanel::setOutputWidget(QPlainTextEdit* output)
{
    outputWidget_ = output;
}

void BuildPanel::buildStarted()
{
    if (progressBar_) {
        progressBar_->setValue(0);
        progressBar_->show();
    }
    if (issueWidget_)
        issueWidget_->clear();
    if (outputWidget_)
        outputWidget_->clear();
    building = true;
}

void BuildPanel::buildStatus(int current, int total)
{
    if (!progressBar_)
        return;
    progressBar_->setMaximum(total);
    progressBar_->setValue(current);
}

void BuildPanel::buildFinished()
{
    if (progressBar_) {
        progressBar_->setValue(0);
        progressBar_->hide();
    }
    building = false;
}

void BuildPanel::showResults(const QList<ProjectIssue>& issues, const QString& output)
{
    if (outputWidget_)
        outputWidget_->setPlainText(output);
    if (!issueWidget_)
        return;
    if (!issues.isEmpty())
        issueWidget_->show();
    for (const ProjectIssue& issue : issues) {
        auto* item = new QListWidgetItem(nullptr, IssueItem);
        colourIssueItem(item, issue.type);
        item->setText(issue.text);
        item->setData(FileRole, issue.file);
        item->setData(LineRole, issue.line);
        item->setData(TypeRole, issue.type);
        issueWidget_->addItem(item);
    }
}

bool BuildPanel::isIssue(const QListWidgetItem* item)
{
    return item && item->type() == IssueItem;
}

ProjectIssue BuildPanel::issue(const QListWidgetItem* item)
{
    ProjectIssue issue;
    if (!isIssue(item))
        return issue;
    issue.file = item->data(FileRole).toString();
    issue.text = item->text();
    issue.line = item->data(LineRole).toInt();
    issue.type = item->data(TypeRole).toInt();
    return issue;
}

void BuildPanel::recolour()
{
    if (!issueWidget_)
        return;
    for (int row = 0; row < issueWidget_->count(); ++row) {
        QListWidgetItem* item = issueWidget_->item(row);
        if (isIssue(item))
            colourIssueItem(item, item->data(TypeRole).toInt());
    }
}

void BuildPanel::colourIssueItem(QListWidgetItem* item, int type) const
{
    QString name;
    switch (type) {
    case 1:
        name = QStringLiteral("ISSUE_WARNING");
        break;
    case 2:
        name = QStringLiteral("ISSUE_ERROR");
        break;
    case 3:
        name = QStringLiteral("ISSUE_FATAL_ERROR");
        break;
    default:
        return;
    }
    // A colour the format lacks comes back from its empty brush as black.
    const QTextCharFormat format = SkinLoader::instance()->editorFormat(name);
    item->setBackground(QBrush(format.background().color()));
    item->setForeground(QBrush(format.foreground().color()));
}
