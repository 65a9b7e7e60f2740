#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "editor/filetab.h"
#include "editor/textfile.h"

class CodeEdit;
class FileChangedBar;
class QMenu;
class QTabBar;
class QTextDocument;
class QVBoxLayout;
class RecoveryStore;
struct FileTab;
struct RecoveryCopy;

// The tabbed file editor: one tab per open file, each a document and the
// TextFile it is read from and saved to; shows the current document in its
// single CodeEdit, asks the user what a close, a save or a change on disk needs
// answered, and marks a tab "*" while its document is modified. The project
// manager listens to fileSaved(QString).
//
// The TextFile reads, writes and watches the file; the tab puts its text into
// the document, keeping each line's own line end, and takes it out again for
// saving. A tab without unsaved changes follows its file on disk, and a tab
// with changes shows a bar that offers to reload, keep the editor's text or
// save elsewhere. A failed save says why and offers Save As.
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
    FileChangedBar* changedBar() const { return changedBar_; }
    // Follows a file this program renamed on disk: the tab showing oldPath,
    // if any, shows and saves newPath from then on, with its text, undo
    // steps and modified state as they were. Returns its index, or -1.
    int followRename(const QString& oldPath, const QString& newPath);

    // Fills the File menu's submenus: reopen in an encoding, save in an
    // encoding, and the line end to save with. Each acts on the current tab.
    void setUpFormatMenus(QMenu* reopenMenu, QMenu* encodingMenu, QMenu* lineEndMenu);

signals:
    void fileSaved(int index);
    void fileClosed(int index);
    void fileOpened(int index);
    void fileSaved(QString path);
    void fileClosed(QString path);
    void fileOpened(QString path);
    // The encoding, byte-order mark or line end of tab index changed.
    void fileFormatChanged(int index);
    // fileOpen(path) opened no tab for a file that is not open: reason says
    // why, as a clause ("it does not exist").
    void openFailed(QString path, QString reason);
    // Tab index shows another path: followRename, or a save under another
    // name, emitted before the write whether or not it succeeds.
    void fileRenamed(int index);

public slots:
    bool fileNew();
    bool fileOpen();
    bool fileOpen(QString path);
    bool fileClose();
    bool fileClose(int index);
    // Closes every tab, last first; false when a tab stays open. Cancelling
    // a question about unsaved changes stops there.
    bool fileCloseAll();
    bool fileSave(int index, QString path);
    bool fileSaveAs();
    bool fileSaveAs(int index);
    bool fileSave();
    bool fileSave(int index);
    QString filePath(int index);
    // Reads the tab's file again, dropping unsaved changes.
    bool fileReload(int index);
    // Reads the tab's file again in encoding, dropping unsaved changes; refused
    // when that encoding cannot read the file's bytes back unchanged.
    bool fileReopen(int index, QByteArray encoding);
    // The encoding, mark and line end the next save writes; each marks the
    // document modified.
    bool setFileEncoding(int index, QByteArray encoding, bool byteOrderMark);
    bool setFileLineEnd(int index, QString lineEnd);
    // Moves tab from to the place of tab to, as a drag does.
    void moveTab(int from, int to);
    // Makes the tab right of the current one current, the first after the
    // last (Ctrl+Tab, Ctrl+Page Down).
    void showNextTab();
    // Makes the tab left of the current one current, the last before the
    // first (Ctrl+Shift+Tab, Ctrl+Page Up).
    void showPreviousTab();

private slots:
    void on_tabChanged(int index);
    void on_tabCloseRequested(int index);
    void on_document_modificationChanged(bool value);
    void on_tabMoved(int from, int to);
    // A tab's file asks to be looked at on disk.
    void on_file_lookDue();
    void on_changedBar_reloadRequested();
    void on_changedBar_keepRequested();
    void on_changedBar_saveAsRequested();
    void on_formatMenu_aboutToShow();
    void on_reopenAction_triggered();
    void on_encodingAction_triggered();
    void on_lineEndAction_triggered();

protected:
    // The file dialogs, kept apart so that tests can answer them.
    virtual QString askOpenFileName();
    virtual QString askSaveFileName();

private:
    // The questions a save may ask; each returns whether to go on.
    // target is the file a save writes: path itself, or where its link leads.
    bool askOverwriteChanged(const QString& path, const QString& target);
    bool askOverwriteReadOnly(const QString& path);
    bool askSaveAsUtf8(const QString& path, const QByteArray& encoding);

    // Whether the tab can be closed at all: it shows a document of its own
    // and is not being saved.
    bool isClosable(const FileTab* tab) const;
    // Whether closing the tab would lose work: unsaved changes, or a file
    // gone from disk whose only copy the tab holds.
    bool holdsUnsavedWork(const FileTab* tab) const;
    // Whether the keyboard is in this editor's window, not in a tool window
    // over it.
    bool keyboardInWindow() const;
    // Shows tab index and asks whether to save it: Yes, No or Cancel.
    QMessageBox::StandardButton askToSave(int index);
    // Closes tab index; when it holds unsaved work, acts on answer, asking
    // first when answer is NoButton. cancelled, when given, tells whether the
    // close was cancelled.
    bool closeTab(int index, bool* cancelled, QMessageBox::StandardButton answer = QMessageBox::NoButton);
    // Adds a tab for tab's document; a tab whose text is still to come is
    // given to the recovery store by its caller.
    int addTab(FileTab* tab, bool trackRecovery = true);
    // Gives a file's document the template chosen for the file, if any.
    void chooseHighlightTemplate(QTextDocument* document, const QString& path);
    void chooseHighlightTemplate(QTextDocument* document, const QString& path, const QString& firstLine);
    // Puts a read's text into the tab's document and makes the read's format
    // and disk state its file's, keeping the cursor line and scroll where the
    // document is shown. The text is let go of as soon as the document holds
    // it.
    void takeText(FileTab* tab, TextFile::Content content);
    // Takes a file's text read again from disk: the tab is then unmodified
    // and any notice of a change is gone.
    void takeFileText(FileTab* tab, TextFile::Content content);
    // Gives line i of the tab's document its own line end when ends[i]
    // differs from the tab's line end, and takes it from every other line.
    void markLineEnds(FileTab* tab, const QList<QString>& ends);
    // Returns the text of the tab's document as its file is to hold it: each
    // line break the file's line end, or the line's own.
    QString textForSaving(const FileTab* tab) const;
    // Shows why a save failed and offers Save As; returns that save's result.
    bool reportSaveFailure(FileTab* tab, const QString& path, const QString& reason);
    // Looks at the tab's file on disk: an unmodified tab follows a change,
    // any other tells of it in the bar.
    void checkDisk(FileTab* tab);
    void updateChangedBar();

    QTabBar* tabBar;
    CodeEdit* codeEdit_;
    QVBoxLayout* layout_;
    QList<FileTab*> tabs;
    QTextDocument* emptyDocument;
    QPointer<RecoveryStore> recoveryStore;
    FileChangedBar* changedBar_;
    QMenu* reopenMenu = nullptr;
    QMenu* encodingMenu = nullptr;
    QMenu* lineEndMenu = nullptr;
};
