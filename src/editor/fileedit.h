#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "editor/filetab.h"
#include "editor/textfilecodec.h"

class CodeEdit;
class FileChangedBar;
class QFileSystemWatcher;
class QMenu;
class QTabBar;
class QTimer;
class QTextDocument;
class QVBoxLayout;
class RecoveryStore;
struct FileTab;
struct RecoveryCopy;

// The tabbed file editor: owns one document per open file, shows the current
// one in its single CodeEdit, asks before discarding changes and marks the
// current tab "*" while its document is modified. The project manager listens
// to fileSaved(QString).
//
// A file is read in the encoding found for it and written back in the same
// encoding, byte-order mark and line ends, so that an unchanged text gives the
// same bytes. Open files are watched: a tab without unsaved changes follows
// its file, and a tab with changes shows a bar that offers to reload, keep the
// editor's text or save elsewhere. A save never writes over a change on disk
// the user has not seen without asking, and a failed save says why.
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
    void on_watcher_fileChanged(QString path);
    void on_watcher_directoryChanged(QString path);
    void on_checkTimer_timeout();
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
    // Reads a whole file for a tab, with what it was on disk; false when it
    // cannot be read or is too large.
    bool readFile(const QString& path, QByteArray* bytes, FileTab::DiskState* state) const;
    // Returns why the file at path could not be read, as a clause.
    static QString whyUnreadable(const QString& path);
    // Puts decoded text into the tab's document and takes its format,
    // keeping the cursor line and scroll where the document is shown. The
    // decoded text is let go of as soon as the document holds it.
    void takeText(FileTab* tab, TextFileCodec::Decoded decoded);
    // Takes a file's text read again from disk: the tab is then unmodified,
    // its disk state is that of the read, and any notice of a change is gone.
    void takeFileText(FileTab* tab, TextFileCodec::Decoded decoded, const FileTab::DiskState& state);
    // Gives line i of the tab's document its own line end when ends[i]
    // differs from the tab's line end, and takes it from every other line.
    void markLineEnds(FileTab* tab, const QList<QString>& ends);
    QString textForSaving(const FileTab* tab) const;
    // One save's text on its way to disk.
    struct SaveJob
    {
        QString text;
        QByteArray encoding;
        bool byteOrderMark = false;
        QString path;
        bool encoded = false; // every character had a form in the encoding
        bool written = false;
        QString error;
        QByteArray hash; // of the bytes written
    };
    // Encodes and writes the job's text, marking the tab as being saved.
    void runSaveJob(FileTab* tab, SaveJob* job);
    // Shows why a save failed and offers Save As; returns that save's result.
    bool reportSaveFailure(FileTab* tab, const QString& path, const QString& reason);
    bool diskDiffers(FileTab* tab, const FileTab::DiskState& now) const;
    void checkDisk(FileTab* tab);
    void scheduleCheck(FileTab* tab);
    void watchFile(const QString& path);
    void unwatchFile(const QString& path);
    void updateChangedBar();

    QTabBar* tabBar;
    CodeEdit* codeEdit_;
    QVBoxLayout* layout_;
    QList<FileTab*> tabs;
    QTextDocument* emptyDocument;
    QPointer<RecoveryStore> recoveryStore;
    FileChangedBar* changedBar_;
    QFileSystemWatcher* watcher;
    QTimer* checkTimer;
    QList<FileTab*> pendingChecks;
    // Runs from the first change told since the last look at the disk.
    QElapsedTimer checksWaiting;
    QMenu* reopenMenu = nullptr;
    QMenu* encodingMenu = nullptr;
    QMenu* lineEndMenu = nullptr;
};
