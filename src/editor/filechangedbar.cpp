/*
 * Lays out a message and three buttons in a frame that stays hidden until showMessage(). Clicks go
 * out as the bar's own signals and change nothing here, so whoever handles them also has to hide
 * the bar.
 */
#include "editor/filechangedbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

FileChangedBar::FileChangedBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fileChangedBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setWordWrap(true);
    reloadButton_ = new QPushButton(tr("R&eload"), this);
    reloadButton_->setObjectName(QStringLiteral("reloadButton"));
    keepButton_ = new QPushButton(tr("&Keep Mine"), this);
    keepButton_->setObjectName(QStringLiteral("keepButton"));
    saveAsButton_ = new QPushButton(tr("Save &As..."), this);
    saveAsButton_->setObjectName(QStringLiteral("saveAsButton"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    // The message takes all spare width; the buttons keep their own.
    layout->addWidget(messageLabel, 1);
    layout->addWidget(reloadButton_);
    layout->addWidget(keepButton_);
    layout->addWidget(saveAsButton_);

    connect(reloadButton_, SIGNAL(clicked()), this, SIGNAL(reloadRequested()));
    connect(keepButton_, SIGNAL(clicked()), this, SIGNAL(keepRequested()));
    connect(saveAsButton_, SIGNAL(clicked()), this, SIGNAL(saveAsRequested()));
    // Hidden explicitly, the bar does not appear when its parent is shown.
    hide();
}

void FileChangedBar::showMessage(const QString& message, bool canReload, bool canKeep)
{
    messageLabel->setText(message);
    // Set on each call, so a button hidden for one message can return with the next; with both
    // false only Save As is left.
    reloadButton_->setVisible(canReload);
    keepButton_->setVisible(canKeep);
    show();
}

QString FileChangedBar::message() const
{
    return messageLabel->text();
}
