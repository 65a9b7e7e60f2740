#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class CodeEdit;
class QTabBar;
class QTextDocument;
class QVBoxLayout;
class RecoveryStore;
struct FileTab;
struct RecoveryCopy;

// The tabbed file editor: owns one document per open file, shows the current
// one in its single CodeEdit, asks before discarding changes and marks the
// current tab "*" while its document is modified. The project manager listens
// to fileSaved(QString).
class FileEdit : public QWidget
{
    Q_OBJECT

public:
    explicit FileEdit(QWidget* parent = nullptr);
    ~FileEdit() override;

    CodeEdit* codeEdit() const { return codeEdit_; }
    int currentIndex() const;
    QTextDocument* currentDocument() const;
    QTextDocument* document(int index) const;
    int indexOf(const QString& path) const;
    bool contains(const QString& path) const;
    int count() const;
    // Returns the open file at the index, or nullptr.
    const FileTab* tab(int index) const;
    // Keeps recovery copies of the unsaved tabs in store; nullptr stops it.
    void setRecoveryStore(RecoveryStore* store);
    // Puts a recovered text into the tab of its file (a new tab when none is
    // open), marked modified and not written; returns the tab's index.
    int fileRecover(const RecoveryCopy& copy);

signals:
    void fileSaved(int index);
    void fileClosed(int index);
    void fileOpened(int index);
    void fileSaved(QString path);
    void fileClosed(QString path);
    void fileOpened(QString path);

public slots:
    bool fileNew();
    bool fileOpen();
    bool fileOpen(QString path);
    bool fileClose();
    bool fileClose(int index);
    bool fileCloseAll();
    bool fileSave(int index, QString path);
    bool fileSaveAs();
    bool fileSaveAs(int index);
    bool fileSave();
    bool fileSave(int index);
    QString filePath(int index);

private slots:
    void on_tabChanged(int index);
    void on_tabCloseRequested(int index);
    void on_document_modificationChanged(bool value);
    void on_tabMoved(int from, int to);

protected:
    // The file dialogs, kept apart so that tests can answer them.
    virtual QString askOpenFileName();
    virtual QString askSaveFileName();

private:
    int addTab(FileTab* tab);
    // Gives a file's document the template chosen for the file, if any.
    void chooseHighlightTemplate(QTextDocument* document, const QString& path);

    QTabBar* tabBar;
    CodeEdit* codeEdit_;
    QVBoxLayout* layout_;
    QList<FileTab*> tabs;
    QTextDocument* emptyDocument;
    QPointer<RecoveryStore> recoveryStore;
};
