#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The bar above the editor that tells that the shown file changed or went
// away on disk, and offers to reload it, keep the editor's text (the next save
// writes it) or save it elsewhere.
class FileChangedBar : public QFrame
{
    Q_OBJECT

public:
    explicit FileChangedBar(QWidget* parent = nullptr);

    // Shows message; the reload button only where there is a file to read,
    // and Keep Mine only where a save can write the file again.
    void showMessage(const QString& message, bool canReload, bool canKeep = true);
    QString message() const;

    QPushButton* reloadButton() const { return reloadButton_; }
    QPushButton* keepButton() const { return keepButton_; }
    QPushButton* saveAsButton() const { return saveAsButton_; }

signals:
    void reloadRequested();
    void keepRequested();
    void saveAsRequested();

private:
    QLabel* messageLabel;
    QPushButton* reloadButton_;
    QPushButton* keepButton_;
    QPushButton* saveAsButton_;
};
