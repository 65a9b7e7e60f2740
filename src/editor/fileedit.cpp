#include "editor/fileedit.h"

#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include "editor/codedocumentlayout.h"
#include "editor/codeedit.h"
#include "editor/filetab.h"
#include "highlight/templatechooser.h"
#include "editor/recoverystore.h"
#include "editor/filechangedbar.h"
#include "ground/atomicwrite.h"
#include "ground/eventlog.h"
#include "ground/heapmemory.h"
#include "ground/linebreak.h"
#include "ground/regularfile.h"

namespace {
const qint64 maximumFileSize = qint64(1) << 30;

// Files of this many bytes or more give the memory freed after reading them
// back to the system.
const int trimAfterReading = 1 << 20;

// The longest a change told by the file watcher waits for the writes to
// pause before the disk is looked at, in milliseconds.
const int longestCheckWait = 1000;

// Text goes into a document in pieces of about this many characters.
const int insertionPiece = 1 << 16;

// Inserts text at the cursor's position a piece at a time, from its end, and
// drops each piece from text once the document holds it, so that the text and
// the document never both hold all of it. Pieces end after a line feed, so a
// carriage return and line feed pair stays in one piece. A document also
// takes text in front of its lines faster than behind them.
void insertConsuming(QTextCursor* cursor, QString* text)
{
    const int position = cursor->position();
    while (!text->isEmpty()) {
        int start = 0;
        if (text->size() > insertionPiece)
            start = text->lastIndexOf(QLatin1Char('\n'), text->size() - insertionPiece) + 1;
        cursor->setPosition(position);
        cursor->insertText(text->mid(start));
        text->truncate(start);
        text->squeeze();
    }
}

// Returns the text's first line as the document's first block will hold it.
QString firstLineOf(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (lineBreakAt(text, i) > 0)
            return text.left(i);
    }
    return text;
}
// A text of this many characters or more is encoded and written off the GUI
// thread.
const int backgroundSaveSize = 1 << 20;
// A file changed less than this long before it was looked at may change again
// without its time showing it; its bytes are compared then.
const qint64 timeDoubt = qint64(2000) * 1000 * 1000;
// The block format property holding a line's own line end.
const int lineEndProperty = QTextFormat::UserProperty + 0x4c45;

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 * 1000 * 1000 + time.tv_nsec;
}

FileTab::DiskState diskStateOf(const struct stat& info)
{
    FileTab::DiskState state;
    state.exists = true;
    state.size = info.st_size;
    state.modified = nanoseconds(info.st_mtim);
    state.changed = nanoseconds(info.st_ctim);
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.checked = QDateTime::currentMSecsSinceEpoch() * 1000 * 1000;
    return state;
}

// Returns what is at path now (following links), without a hash.
FileTab::DiskState diskStateOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileTab::DiskState();
    return diskStateOf(info);
}

QByteArray hashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QByteArray hashOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// Whether a file exists that nobody may write by its mode bits, or that this
// user may not write.
bool isReadOnlyFile(const QString& path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0)
        return false;
    return (info.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0;
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}
} // namespace

FileEdit::FileEdit(QWidget* parent)
    : QWidget(parent)
{
    tabBar = new QTabBar(this);
    tabBar->setTabsClosable(true);
    tabBar->setMovable(true);
    codeEdit_ = new CodeEdit(this);
    emptyDocument = new QTextDocument(this);
    emptyDocument->setDocumentLayout(new CodeDocumentLayout(emptyDocument));

    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(0);
    layout_->setContentsMargins(0, 0, 0, 0);
    changedBar_ = new FileChangedBar(this);
    layout_->insertWidget(0, tabBar);
    layout_->insertWidget(1, codeEdit_);
    // The bar sits between the tab bar and the editor, in the tab it speaks of.
    layout_->insertWidget(1, changedBar_);

    watcher = new QFileSystemWatcher(this);
    checkTimer = new QTimer(this);
    checkTimer->setSingleShot(true);
    // Writers often touch a file several times in a row; look once they are done.
    checkTimer->setInterval(100);

    connect(tabBar, SIGNAL(currentChanged(int)), this, SLOT(on_tabChanged(int)));
    connect(tabBar, SIGNAL(tabCloseRequested(int)), this, SLOT(on_tabCloseRequested(int)));
    connect(tabBar, SIGNAL(tabMoved(int, int)), this, SLOT(on_tabMoved(int, int)));
    // Coming back from another program, every tab is looked at again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            for (FileTab* tab : qAsConst(tabs))
                scheduleCheck(tab);
        }
    });
    // A tab picked with the mouse is there to be worked on.
    connect(tabBar, &QTabBar::tabBarClicked, codeEdit_, [this](int index) {
        if (index >= 0)
            codeEdit_->setFocus(Qt::MouseFocusReason);
    });
    connect(watcher, SIGNAL(fileChanged(QString)), this, SLOT(on_watcher_fileChanged(QString)));
    connect(watcher, SIGNAL(directoryChanged(QString)), this, SLOT(on_watcher_directoryChanged(QString)));
    connect(checkTimer, SIGNAL(timeout()), this, SLOT(on_checkTimer_timeout()));
    connect(changedBar_, SIGNAL(reloadRequested()), this, SLOT(on_changedBar_reloadRequested()));
    connect(changedBar_, SIGNAL(keepRequested()), this, SLOT(on_changedBar_keepRequested()));
    connect(changedBar_, SIGNAL(saveAsRequested()), this, SLOT(on_changedBar_saveAsRequested()));

    // Switching tabs from the keyboard, wherever the keyboard is in the window.
    const auto addTabKeys = [this](std::initializer_list<QKeySequence> keys, const char* slot) {
        for (const QKeySequence& key : keys)
            connect(new QShortcut(key, this), SIGNAL(activated()), this, slot);
    };
    addTabKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
               SLOT(showNextTab()));
    addTabKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
               SLOT(showPreviousTab()));

    hide();
}

void FileEdit::moveTab(int from, int to)
{
    // The tab bar reports the move, which moves the tab's file along.
    if (from >= 0 && from < tabs.size() && to >= 0 && to < tabs.size())
        tabBar->moveTab(from, to);
}

bool FileEdit::keyboardInWindow() const
{
    const QWidget* focus = QApplication::focusWidget();
    return !focus || focus->window() == window();
}

void FileEdit::showNextTab()
{
    // From a tool window over the main window (Find, say), the keys would
    // change the text that window works on behind its back.
    if (!keyboardInWindow())
        return;
    if (tabBar->count() > 1)
        tabBar->setCurrentIndex((tabBar->currentIndex() + 1) % tabBar->count());
}

void FileEdit::showPreviousTab()
{
    if (!keyboardInWindow())
        return;
    if (tabBar->count() > 1)
        tabBar->setCurrentIndex((tabBar->currentIndex() + tabBar->count() - 1) % tabBar->count());
}

FileEdit::~FileEdit()
{
    // The documents are children of this widget and go with it.
    qDeleteAll(tabs);
}

int FileEdit::currentIndex() const
{
    return tabBar->currentIndex();
}

QTextDocument* FileEdit::currentDocument() const
{
    return document(currentIndex());
}

QTextDocument* FileEdit::document(int index) const
{
    return index >= 0 && index < tabs.size() ? tabs.at(index)->document : nullptr;
}

int FileEdit::indexOf(const QString& path) const
{
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i)->path == path)
            return i;
    }
    return -1;
}

bool FileEdit::contains(const QString& path) const
{
    return indexOf(path) >= 0;
}

int FileEdit::count() const
{
    return tabs.size();
}

const FileTab* FileEdit::tab(int index) const
{
    return index >= 0 && index < tabs.size() ? tabs.at(index) : nullptr;
}

int FileEdit::addTab(FileTab* tab, bool trackRecovery)
{
    // The record goes first: inserting the first tab makes the tab bar
    // announce it as current at once.
    tabs.append(tab);
    const int index = tabBar->addTab(tab->title);
    tabBar->setTabToolTip(index, tab->path);
    connect(tab->document, SIGNAL(modificationChanged(bool)), this,
            SLOT(on_document_modificationChanged(bool)));
    if (recoveryStore && trackRecovery)
        recoveryStore->track(tab->document, tab);
    return index;
}

void FileEdit::setRecoveryStore(RecoveryStore* store)
{
    recoveryStore = store;
    if (!store)
        return;
    for (FileTab* tab : qAsConst(tabs))
        store->track(tab->document, tab);
}

int FileEdit::fileRecover(const RecoveryCopy& copy)
{
    int index = copy.path.isEmpty() ? -1 : indexOf(copy.path);
    // A tab with unsaved text keeps it: another copy of its file, left by a
    // second program that edited it too, opens beside it as a new file.
    const bool besideOpenText = index >= 0 && tabs.at(index)->document->isModified();
    const QString path = besideOpenText ? QString() : copy.path;
    if (besideOpenText)
        index = -1;
    if (index >= 0) {
        // One edit, so that undo goes back to the text the tab had.
        QTextCursor cursor(tabs.at(index)->document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(copy.text);
    } else {
        auto* document = new QTextDocument(this);
        document->setPlainText(copy.text);
        document->setDocumentLayout(new CodeDocumentLayout(document));
        // The template opening the file would choose; a tab already open
        // keeps its own.
        chooseHighlightTemplate(document, copy.path);
        auto* tab = new FileTab;
        tab->document = document;
        tab->path = path;
        tab->title = path.isEmpty() ? tr("New File") : QFileInfo(path).fileName();
        // The file as it is now was shown beside the copy before it was taken
        // back: a save asks only about changes made after this, which are
        // watched for as in any tab.
        if (!path.isEmpty()) {
            tab->disk = diskStateOf(path);
            if (tab->disk.exists)
                tab->disk.hash = hashOfFile(path);
            watchFile(path);
        }
        index = addTab(tab);
    }
    FileTab* tab = tabs.at(index);
    tab->encoding = copy.encoding;
    tab->byteOrderMark = copy.byteOrderMark;
    tab->lineEnd = copy.lineEnd;
    tab->cutSource = copy.cutSource;
    tabBar->setCurrentIndex(index);
    tab->document->setModified(true);
    tabBar->setTabText(index, tab->title + QLatin1Char('*'));
    writeLog(QStringLiteral("File recovered."));
    return index;
}

bool FileEdit::fileNew()
{
    auto* document = new QTextDocument(this);
    document->setDocumentLayout(new CodeDocumentLayout(document));
    auto* tab = new FileTab;
    tab->document = document;
    tab->title = tr("New File");
    tabBar->setCurrentIndex(addTab(tab));
    writeLog(QStringLiteral("New file created."));
    return true;
}

bool FileEdit::fileOpen()
{
    const QString path = askOpenFileName();
    if (path.isEmpty())
        return false;
    return fileOpen(path);
}

bool FileEdit::fileOpen(QString path)
{
    // Every never-saved tab has the empty path: no file to open or switch to.
    if (path.isEmpty())
        return false;
    int index = indexOf(path);
    bool readLarge = false;
    bool holdsNul = false;
    if (index < 0) {
        QByteArray bytes;
        FileTab::DiskState state;
        if (!readFile(path, &bytes, &state)) {
            emit openFailed(path, whyUnreadable(path));
            return false;
        }
        TextFileCodec::Decoded decoded = TextFileCodec::decode(bytes);
        // A text too large to hold opens no tab, as a file too large to read.
        if (decoded.tooLarge) {
            emit openFailed(path, tr("its text is too large for the editor to hold"));
            return false;
        }
        readLarge = bytes.size() >= trimAfterReading;
        // The bytes are not needed once decoded; the document is built
        // without them.
        bytes = QByteArray();
        holdsNul = decoded.text.contains(QChar(0));

        auto* document = new QTextDocument(this);
        document->setDocumentLayout(new CodeDocumentLayout(document));
        auto* tab = new FileTab;
        tab->document = document;
        tab->path = path;
        tab->title = QFileInfo(path).fileName();
        tab->disk = state;
        chooseHighlightTemplate(document, path, firstLineOf(decoded.text));
        // The editor shows the document while it is still empty and the text
        // then goes in: the view lays out only the lines it shows, where
        // showing a full document would make a layout for every line of it.
        index = addTab(tab, false);
        tabBar->setCurrentIndex(index);
        // Reading the file and marking the lines' own line ends are no steps
        // to undo.
        document->setUndoRedoEnabled(false);
        takeText(tab, std::move(decoded));
        document->setUndoRedoEnabled(true);
        document->setModified(false);
        watchFile(path);
        if (recoveryStore)
            recoveryStore->track(document, tab);
    }
    // Reading and decoding a large file left a few of its sizes in freed
    // memory that the allocator keeps unless asked to give it back.
    if (readLarge)
        releaseFreedMemory();
    // An already open file keeps its modified state: it was not read again,
    // so its unsaved changes are still only in the document.
    tabBar->setCurrentIndex(index);
    emit fileOpened(index);
    emit fileOpened(path);
    writeLog(QStringLiteral("File opened."));
    // The document keeps NUL characters, but draws them as nothing. The box
    // is not waited for: callers go on with the tab they opened.
    if (holdsNul) {
        auto* box = new QMessageBox(QMessageBox::Information, tr("NUL characters"),
                                    tr("%1 holds NUL characters. The editor keeps them and writes them back "
                                       "unchanged, but does not show them.")
                                        .arg(QDir::toNativeSeparators(path)),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    return true;
}

bool FileEdit::fileSave(int index, QString path)
{
    if (index < 0)
        return false;
    if (path.isEmpty())
        return fileSaveAs(index);
    if (index >= tabs.size())
        return false;
    FileTab* tab = tabs.at(index);
    QTextDocument* document = tab->document;
    if (!document || document == emptyDocument || tab->saving)
        return false;
    // A text recovered from a copy that was cut at a NUL byte lacks the rest
    // of its file: writing it back over that file would destroy that part.
    // Save as elsewhere works.
    const QString cutSource = tab->cutSource;
    if (!cutSource.isEmpty() && QFileInfo(path).canonicalFilePath() == cutSource)
        return reportSaveFailure(tab, path,
                                 tr("its text was cut at a NUL byte when it was read, and writing it would lose the "
                                    "rest of the file"));

    const QString target = writeTargetPath(path);
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isFile())
        return reportSaveFailure(tab, path, tr("it is not a regular file"));
    // Another program's change the user has not seen is not written over
    // without asking.
    const FileTab::DiskState now = diskStateOf(path);
    if (path == tab->path && now.exists && diskDiffers(tab, now)) {
        if (!askOverwriteChanged(path, target))
            return false;
    }
    if (isReadOnlyFile(target) && tab->readOnlyConfirmed != target) {
        if (!askOverwriteReadOnly(path))
            return false;
        tab->readOnlyConfirmed = target;
    }

    SaveJob job;
    job.text = textForSaving(tab);
    job.encoding = tab->encoding;
    job.byteOrderMark = tab->byteOrderMark;
    job.path = path;
    runSaveJob(tab, &job);
    if (!job.encoded) {
        if (!askSaveAsUtf8(path, tab->encoding))
            return false;
        job.encoding = "UTF-8";
        job.byteOrderMark = false;
        runSaveJob(tab, &job);
        if (!job.encoded)
            return reportSaveFailure(tab, path, tr("the text holds characters that no encoding can write"));
        tab->encoding = job.encoding;
        tab->byteOrderMark = false;
        emit fileFormatChanged(tabs.indexOf(tab));
    }
    if (!job.written)
        return reportSaveFailure(tab, path, job.error);

    index = tabs.indexOf(tab);
    if (path == tab->path) {
        tab->disk = diskStateOf(path);
        tab->disk.hash = job.hash;
        tab->notice = FileTab::DiskNotice::None;
        watchFile(path);
        updateChangedBar();
    }
    tab->saveError.clear();
    document->setModified(false);
    emit fileSaved(index);
    emit fileSaved(path);
    writeLog(QStringLiteral("File saved."));
    return true;
}

int FileEdit::followRename(const QString& oldPath, const QString& newPath)
{
    const int index = indexOf(oldPath);
    if (index < 0 || newPath.isEmpty() || newPath == oldPath)
        return index;
    FileTab* tab = tabs.at(index);
    const bool otherKind = QFileInfo(oldPath).suffix() != QFileInfo(newPath).suffix();
    tab->path = newPath;
    tab->title = QFileInfo(newPath).fileName();
    unwatchFile(oldPath);
    watchFile(newPath);
    // The watcher may already have told of the old name's going. The disk
    // state read before stays: the file is the one it was, and the next
    // check compares it under its new name.
    if (tab->notice == FileTab::DiskNotice::Removed)
        tab->notice = FileTab::DiskNotice::None;
    scheduleCheck(tab);
    tabBar->setTabText(index, tab->title + (tab->document->isModified() ? QStringLiteral("*") : QString()));
    tabBar->setTabToolTip(index, newPath);
    if (otherKind)
        chooseHighlightTemplate(tab->document, newPath);
    updateChangedBar();
    emit fileRenamed(index);
    return index;
}

bool FileEdit::fileSaveAs()
{
    return fileSaveAs(currentIndex());
}

bool FileEdit::fileSaveAs(int index)
{
    if (index < 0 || index >= tabs.size())
        return false;
    const QString path = askSaveFileName();
    if (path.isEmpty())
        return false;
    FileTab* tab = tabs.at(index);
    const bool wasNew = tab->path.isEmpty();
    // A pipe or a device stays what it is: nothing is written, the tab keeps
    // its name.
    const QFileInfo target(writeTargetPath(path));
    if (target.exists() && !target.isFile())
        return reportSaveFailure(tab, path, tr("it is not a regular file"));

    const QString oldPath = tab->path;
    if (path != tab->path) {
        unwatchFile(tab->path);
        tab->path = path;
        tab->title = QFileInfo(path).fileName();
        tab->notice = FileTab::DiskNotice::None;
        updateChangedBar();
    }
    // The dialog asked before choosing an existing file: what it holds now
    // was seen.
    tab->disk = diskStateOf(path);
    if (tab->disk.exists)
        tab->disk.hash = hashOfFile(path);
    // The tab keeps its mark of unsaved changes until the write succeeds.
    tabBar->setTabText(index, tab->title + (tab->document->isModified() ? QStringLiteral("*") : QString()));
    tabBar->setTabToolTip(index, path);
    // The new name stands whether or not the write succeeds; the window
    // title follows it at once.
    if (tab->path != oldPath)
        emit fileRenamed(index);
    if (fileSave(index, path)) {
        // A new file takes the template of its kind once it has a name.
        if (wasNew)
            chooseHighlightTemplate(tab->document, path);
        return true;
    }
    index = tabs.indexOf(tab);
    if (index < 0)
        return false;
    // The new name stands, but a failed write leaves the document modified,
    // and its tab says so.
    if (tab->document->isModified())
        tabBar->setTabText(index, tab->title + QLatin1Char('*'));
    return false;
}

bool FileEdit::fileSave()
{
    return fileSave(currentIndex());
}

bool FileEdit::fileSave(int index)
{
    if (index < 0 || index >= tabs.size())
        return false;
    return fileSave(index, tabs.at(index)->path);
}

QString FileEdit::filePath(int index)
{
    return index >= 0 && index < tabs.size() ? tabs.at(index)->path : QString();
}

bool FileEdit::fileClose()
{
    return fileClose(currentIndex());
}

bool FileEdit::fileClose(int index)
{
    return closeTab(index, nullptr);
}

bool FileEdit::isClosable(const FileTab* tab) const
{
    // A tab whose save is under way stays until the save is done.
    return tab->document && tab->document != emptyDocument && !tab->saving;
}

bool FileEdit::holdsUnsavedWork(const FileTab* tab) const
{
    // A tab whose file is gone from disk holds the only copy of its text.
    return tab->document->isModified() || (!tab->path.isEmpty() && !diskStateOf(tab->path).exists);
}

QMessageBox::StandardButton FileEdit::askToSave(int index)
{
    FileTab* tab = tabs.at(index);
    tab->saveError.clear();
    // The question is asked about the tab in view.
    tabBar->setCurrentIndex(index);
    // Return saves; Cancel is the escape button: Escape and closing the box
    // keep the tab and its changes.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        nullptr, tr("The %1 has been modified.").arg(tab->title),
        tr("Do you want to save your changes in %1?").arg(tab->title),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    return answer == QMessageBox::Yes || answer == QMessageBox::No ? answer : QMessageBox::Cancel;
}

bool FileEdit::closeTab(int index, bool* cancelled, QMessageBox::StandardButton answer)
{
    if (cancelled)
        *cancelled = false;
    if (index < 0 || index >= tabs.size())
        return false;
    FileTab* tab = tabs.at(index);
    if (!isClosable(tab))
        return false;

    if (holdsUnsavedWork(tab)) {
        if (answer == QMessageBox::NoButton)
            answer = askToSave(index);
        if (answer == QMessageBox::Cancel) {
            if (cancelled)
                *cancelled = true;
            return false;
        }
        if (answer == QMessageBox::Yes) {
            const bool saved = tab->path.isEmpty() ? fileSaveAs(index) : fileSave(index);
            // The user asked to keep the changes; a cancelled or failed save
            // must not throw them away.
            if (!saved)
                return false;
            // The questions and the save may have moved the tab.
            index = tabs.indexOf(tab);
            if (index < 0)
                return false;
        }
    }

    if (recoveryStore)
        recoveryStore->forget(tab->document);
    tabs.removeAt(index);
    pendingChecks.removeAll(tab);
    unwatchFile(tab->path);
    tabBar->removeTab(index);
    if (tabs.isEmpty())
        codeEdit_->showDocument(emptyDocument);
    updateChangedBar();

    const QString path = tab->path;
    delete tab->document;
    delete tab;
    emit fileClosed(index);
    emit fileClosed(path);
    writeLog(QStringLiteral("File closed"));
    return true;
}

bool FileEdit::fileCloseAll()
{
    // Every question is asked before any tab closes, last tab first: a
    // cancelled one leaves every tab as it was.
    QHash<const FileTab*, QMessageBox::StandardButton> answers;
    for (int i = tabs.size() - 1; i >= 0; --i) {
        const FileTab* tab = tabs.at(i);
        if (!isClosable(tab) || !holdsUnsavedWork(tab))
            continue;
        const QMessageBox::StandardButton answer = askToSave(i);
        if (answer == QMessageBox::Cancel)
            return false;
        answers.insert(tab, answer);
    }

    bool allClosed = true;
    QStringList unsaved;
    for (int i = tabs.size() - 1; i >= 0; --i) {
        FileTab* tab = tabs.value(i);
        bool cancelled = false;
        // A tab that came to need a question since it was asked about
        // (its file deleted meanwhile, say) is asked now.
        if (closeTab(i, &cancelled, answers.value(tab, QMessageBox::NoButton)))
            continue;
        allClosed = false;
        if (cancelled)
            break;
        // A tab whose save failed says why it stays.
        if (tabs.contains(tab) && !tab->saveError.isEmpty())
            unsaved.prepend(tr("%1: %2").arg(tab->path.isEmpty() ? tab->title : QDir::toNativeSeparators(tab->path),
                                             tab->saveError));
    }
    if (!unsaved.isEmpty()) {
        QMessageBox::warning(nullptr, tr("Files not saved"),
                             tr("These files could not be saved and stay open:\n%1")
                                 .arg(unsaved.join(QLatin1Char('\n'))));
    }
    return allClosed;
}

void FileEdit::on_tabChanged(int index)
{
    if (isHidden())
        show();
    updateChangedBar();
    if (index >= 0 && index < tabs.size()) {
        // The watcher does not tell of every change, such as a move of the
        // file's folder: the tab coming into view is looked at again.
        scheduleCheck(tabs.at(index));
        QTextDocument* document = tabs.at(index)->document;
        // Closing a tab left of the current one renumbers the current tab
        // without changing its document; showing it again would only put the
        // cursor back to the start of its line.
        if (document && document != codeEdit_->document())
            codeEdit_->showDocument(document);
    } else {
        hide();
    }
}

void FileEdit::on_tabCloseRequested(int index)
{
    fileClose(index);
}

void FileEdit::on_document_modificationChanged(bool value)
{
    auto* document = qobject_cast<QTextDocument*>(sender());
    if (!document || document == emptyDocument)
        return;
    // Every tab follows its own document, current or not (a build saves them all).
    for (int index = 0; index < tabs.size(); ++index) {
        if (tabs.at(index)->document == document)
            tabBar->setTabText(index, tabs.at(index)->title + (value ? QStringLiteral("*") : QString()));
    }
}

void FileEdit::on_tabMoved(int from, int to)
{
    // A drag arrives as moves between neighbours, where this is an exchange.
    tabs.move(from, to);
}

void FileEdit::chooseHighlightTemplate(QTextDocument* document, const QString& path)
{
    chooseHighlightTemplate(document, path, document->firstBlock().text());
}

void FileEdit::chooseHighlightTemplate(QTextDocument* document, const QString& path, const QString& firstLine)
{
    const QString name = TemplateChooser::instance()->templateFor(path, firstLine);
    if (!name.isNull())
        codeEdit_->setDocumentHighlightTemplate(document, name);
}

QString FileEdit::askOpenFileName()
{
    return QFileDialog::getOpenFileName(this, tr("Open file..."), QString(), tr("All files (*)"));
}

QString FileEdit::askSaveFileName()
{
    return QFileDialog::getSaveFileName(this, tr("Save file as..."), QString(), tr("All files (*)"));
}

bool FileEdit::askOverwriteChanged(const QString& path, const QString& target)
{
    QString question = tr("%1 has changed on disk since it was read or saved here. Overwrite those changes "
                          "with your version?")
                           .arg(QDir::toNativeSeparators(path));
    // A link that leads elsewhere now would have another file written.
    if (target != path) {
        question += QLatin1Char('\n')
            + tr("It is a link: the file written is %1.").arg(QDir::toNativeSeparators(QDir::cleanPath(target)));
    }
    return QMessageBox::question(nullptr, tr("File changed on disk"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
        == QMessageBox::Yes;
}

bool FileEdit::askOverwriteReadOnly(const QString& path)
{
    return QMessageBox::question(nullptr, tr("Read-only file"),
                                 tr("%1 is read-only. Overwrite it anyway?").arg(QDir::toNativeSeparators(path)),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool FileEdit::askSaveAsUtf8(const QString& path, const QByteArray& encoding)
{
    return QMessageBox::question(nullptr, tr("Encoding"),
                                 tr("%1 holds characters that %2 cannot represent. Save it as UTF-8 instead?")
                                     .arg(QDir::toNativeSeparators(path), QString::fromLatin1(encoding)),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool FileEdit::readFile(const QString& path, QByteArray* bytes, FileTab::DiskState* state) const
{
    // Only regular files, as a device or a pipe could block or never end; a
    // text of a gibibyte or more cannot be held as a QString.
    struct stat info {};
    if (!readRegularFile(path, *bytes, maximumFileSize - 1, &info))
        return false;
    *state = diskStateOf(info);
    state->hash = hashOf(*bytes);
    return true;
}

QString FileEdit::whyUnreadable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return tr("it does not exist");
    if (info.isDir())
        return tr("it is a folder");
    if (!info.isFile())
        return tr("it is not a regular file");
    if (info.size() >= maximumFileSize)
        return tr("the editor holds files of less than %1 MiB").arg(maximumFileSize >> 20);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tr("it cannot be read: %1").arg(file.errorString());
    return tr("it cannot be read");
}

void FileEdit::takeText(FileTab* tab, TextFileCodec::Decoded decoded)
{
    QTextDocument* document = tab->document;
    const bool shown = codeEdit_->document() == document;
    // Where the cursor and its selection's anchor are, by line and column,
    // to be put back there in the new text.
    const QTextCursor before = shown ? codeEdit_->textCursor() : QTextCursor();
    const int line = shown ? before.blockNumber() : 0;
    const int column = shown ? before.positionInBlock() : 0;
    const QTextBlock anchorBlock = shown ? document->findBlock(before.anchor()) : QTextBlock();
    const int anchorLine = anchorBlock.isValid() ? anchorBlock.blockNumber() : line;
    const int anchorColumn = anchorBlock.isValid() ? before.anchor() - anchorBlock.position() : column;
    const int scroll = shown ? codeEdit_->verticalScrollBar()->value() : 0;

    const QByteArray oldEncoding = tab->encoding;
    const bool oldMark = tab->byteOrderMark;
    const QString oldLineEnd = tab->lineEnd;
    const bool oldMixed = tab->mixedLineEnds;
    tab->encoding = decoded.encoding;
    tab->byteOrderMark = decoded.byteOrderMark;

    // The lines' ends and highlighting states are read from the text at
    // hand: it is used up as it goes into the document, and reading them
    // from the document would be slower.
    tab->lineEnd = TextFileCodec::majorityLineEnd(decoded.text, &tab->mixedLineEnds);
    const QList<QString> ends = tab->mixedLineEnds ? TextFileCodec::lineEnds(decoded.text) : QList<QString>();
    if (shown)
        codeEdit_->prepareWholeText(document, decoded.text);
    // One step to undo: the text before the reload comes back whole.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    insertConsuming(&cursor, &decoded.text);
    if (oldMixed || tab->mixedLineEnds)
        markLineEnds(tab, ends);
    cursor.endEditBlock();

    if (shown) {
        QTextCursor restored(document);
        restored.setPosition(CodeEdit::positionAt(document, anchorLine, anchorColumn));
        restored.setPosition(CodeEdit::positionAt(document, line, column), QTextCursor::KeepAnchor);
        codeEdit_->setTextCursor(restored);
        codeEdit_->verticalScrollBar()->setValue(scroll);
    }
    const int index = tabs.indexOf(tab);
    if (index >= 0
        && (oldEncoding != tab->encoding || oldMark != tab->byteOrderMark || oldLineEnd != tab->lineEnd
            || oldMixed != tab->mixedLineEnds))
        emit fileFormatChanged(index);
}

void FileEdit::markLineEnds(FileTab* tab, const QList<QString>& ends)
{
    // Block i ends with line end i; only lines that differ from the most
    // common end carry their own. A new line made by splitting one takes its
    // format, and so its line end, along.
    int i = 0;
    for (QTextBlock block = tab->document->begin(); block.isValid(); block = block.next(), ++i) {
        const QString own = i < ends.size() && ends.at(i) != tab->lineEnd ? ends.at(i) : QString();
        const QVariant marked = block.blockFormat().property(lineEndProperty);
        if (marked.toString() == own && marked.isValid() == !own.isEmpty())
            continue;
        QTextBlockFormat format = block.blockFormat();
        if (own.isEmpty())
            format.clearProperty(lineEndProperty);
        else
            format.setProperty(lineEndProperty, own);
        QTextCursor(block).setBlockFormat(format);
    }
}

QString FileEdit::textForSaving(const FileTab* tab) const
{
    QTextDocument* document = tab->document;
    // The raw text keeps no-break spaces, which toPlainText() would turn into
    // plain spaces; only the block separators become line ends.
    if (!tab->mixedLineEnds) {
        QString text = document->toRawText();
        if (tab->lineEnd.size() == 1) {
            text.replace(QChar::ParagraphSeparator, tab->lineEnd.at(0));
            return text;
        }
        // QString::replace() with a longer text moves the rest of the string
        // for every few hundred matches; build the result in one pass.
        QString written;
        written.reserve(text.size() + document->blockCount() * (tab->lineEnd.size() - 1));
        int start = 0;
        for (int end = text.indexOf(QChar::ParagraphSeparator); end >= 0;
             start = end + 1, end = text.indexOf(QChar::ParagraphSeparator, start)) {
            written.append(text.constData() + start, end - start);
            written.append(tab->lineEnd);
        }
        written.append(text.constData() + start, text.size() - start);
        return written;
    }
    QString text;
    text.reserve(document->characterCount() + document->blockCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        text += block.text();
        if (!block.next().isValid())
            break;
        const QVariant own = block.blockFormat().property(lineEndProperty);
        text += own.isValid() ? own.toString() : tab->lineEnd;
    }
    return text;
}

void FileEdit::runSaveJob(FileTab* tab, SaveJob* job)
{
    auto run = [job] {
        QByteArray bytes;
        job->encoded = TextFileCodec::encode(job->text, job->encoding, job->byteOrderMark, &bytes);
        if (!job->encoded)
            return;
        job->written = writeFileAtomically(job->path, bytes, &job->error);
        if (job->written)
            job->hash = hashOf(bytes);
    };
    tab->saving = true;
    if (job->text.size() < backgroundSaveSize) {
        run();
    } else {
        // A large text is encoded and written by a thread of its own while
        // the window goes on drawing; input waits until the data is on disk,
        // so the text being written cannot change under it.
        QEventLoop loop;
        QThread* thread = QThread::create(run);
        connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        thread->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        thread->wait();
        delete thread;
        QApplication::restoreOverrideCursor();
    }
    tab->saving = false;
}

bool FileEdit::reportSaveFailure(FileTab* tab, const QString& path, const QString& reason)
{
    tab->saveError = reason;
    QMessageBox box(QMessageBox::Warning, tr("Save failed"),
                    tr("%1 could not be saved: %2.").arg(QDir::toNativeSeparators(path), reason),
                    QMessageBox::Save | QMessageBox::Cancel);
    box.button(QMessageBox::Save)->setText(tr("Save As..."));
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Save)
        return false;
    const int index = tabs.indexOf(tab);
    return index >= 0 && fileSaveAs(index);
}

bool FileEdit::diskDiffers(FileTab* tab, const FileTab::DiskState& now) const
{
    const FileTab::DiskState& known = tab->disk;
    if (!now.exists || !known.exists)
        return now.exists != known.exists;
    if (now.size != known.size)
        return true;
    const bool sameTimes = now.modified == known.modified && now.changed == known.changed
        && now.device == known.device && now.inode == known.inode;
    if (sameTimes && known.checked - now.modified > timeDoubt)
        return false;
    // In doubt: the bytes decide.
    const QByteArray hash = hashOfFile(tab->path);
    if (hash.isEmpty() || hash != known.hash)
        return true;
    tab->disk = now;
    tab->disk.hash = hash;
    return false;
}

void FileEdit::checkDisk(FileTab* tab)
{
    if (tab->path.isEmpty() || tab->saving)
        return;
    const FileTab::DiskState now = diskStateOf(tab->path);
    if (!now.exists) {
        // Told again when already told: what took the file's place may have
        // changed, and the bar with it.
        if (tab->disk.exists) {
            tab->notice = FileTab::DiskNotice::Removed;
            updateChangedBar();
        }
        return;
    }
    // A file replaced by a rename is a new file to the watcher.
    watchFile(tab->path);
    if (!diskDiffers(tab, now)) {
        if (tab->notice == FileTab::DiskNotice::Removed) {
            tab->notice = FileTab::DiskNotice::None;
            updateChangedBar();
        }
        return;
    }
    // A file that can no longer be read (too large, unreadable) is not
    // reloaded but told about.
    if (!tab->document->isModified() && fileReload(tabs.indexOf(tab)))
        return;
    tab->notice = FileTab::DiskNotice::Changed;
    updateChangedBar();
}

void FileEdit::scheduleCheck(FileTab* tab)
{
    if (!pendingChecks.contains(tab))
        pendingChecks << tab;
    // The look waits for a pause in the writes, but a file written without
    // pause, such as a log, is still looked at every so often.
    if (!checkTimer->isActive())
        checksWaiting.start();
    if (!checkTimer->isActive() || checksWaiting.elapsed() < longestCheckWait)
        checkTimer->start();
}

void FileEdit::watchFile(const QString& path)
{
    if (path.isEmpty())
        return;
    if (!watcher->files().contains(path) && QFileInfo::exists(path))
        watcher->addPath(path);
    // The folder tells when a deleted file comes back.
    const QString folder = folderOf(path);
    if (!watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        watcher->addPath(folder);
}

void FileEdit::unwatchFile(const QString& path)
{
    if (path.isEmpty())
        return;
    bool folderUsed = false;
    const QString folder = folderOf(path);
    for (const FileTab* tab : qAsConst(tabs)) {
        if (tab->path == path)
            return;
        folderUsed = folderUsed || (!tab->path.isEmpty() && folderOf(tab->path) == folder);
    }
    if (watcher->files().contains(path))
        watcher->removePath(path);
    if (!folderUsed && watcher->directories().contains(folder))
        watcher->removePath(folder);
}

void FileEdit::updateChangedBar()
{
    const FileTab* tab = this->tab(currentIndex());
    if (!tab || tab->notice == FileTab::DiskNotice::None) {
        // An answer from the keyboard goes back to the text it was about.
        const bool barHadKeyboard = changedBar_->isAncestorOf(QApplication::focusWidget());
        changedBar_->hide();
        if (barHadKeyboard)
            codeEdit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (tab->notice == FileTab::DiskNotice::Changed) {
        changedBar_->showMessage(tr("%1 has changed on disk. Reload it, keep your version (the next save writes "
                                    "it over the file), or save it elsewhere.")
                                     .arg(tab->title),
                                 true);
    } else if (QFileInfo::exists(tab->path)) {
        // A folder or another entry took the file's place: no save can write
        // the file there again.
        changedBar_->showMessage(tr("%1 was replaced on disk by something that is not a file, such as a folder. "
                                    "Save your version elsewhere.")
                                     .arg(tab->title),
                                 false, false);
    } else {
        changedBar_->showMessage(tr("%1 was deleted or moved away on disk. Keep your version (the next save "
                                    "writes the file again), or save it elsewhere.")
                                     .arg(tab->title),
                                 false);
    }
}

void FileEdit::takeFileText(FileTab* tab, TextFileCodec::Decoded decoded, const FileTab::DiskState& state)
{
    takeText(tab, std::move(decoded));
    tab->document->setModified(false);
    tab->disk = state;
    tab->notice = FileTab::DiskNotice::None;
    // The tab now holds the file's whole text.
    tab->cutSource.clear();
    updateChangedBar();
}

bool FileEdit::fileReload(int index)
{
    FileTab* tab = const_cast<FileTab*>(this->tab(index));
    QByteArray bytes;
    FileTab::DiskState state;
    if (!tab || tab->path.isEmpty() || tab->saving || !readFile(tab->path, &bytes, &state))
        return false;
    TextFileCodec::Decoded decoded = TextFileCodec::decode(bytes);
    bytes = QByteArray();
    if (decoded.tooLarge)
        return false;
    takeFileText(tab, std::move(decoded), state);
    writeLog(QStringLiteral("File reloaded."));
    return true;
}

bool FileEdit::fileReopen(int index, QByteArray encoding)
{
    FileTab* tab = const_cast<FileTab*>(this->tab(index));
    QByteArray bytes;
    FileTab::DiskState state;
    if (!tab || tab->path.isEmpty() || tab->saving || !readFile(tab->path, &bytes, &state))
        return false;
    TextFileCodec::Decoded decoded = TextFileCodec::decodeAs(bytes, encoding);
    bytes = QByteArray();
    if (!decoded.valid) {
        QMessageBox::warning(nullptr, tr("Encoding"),
                             tr("%1 cannot be read as %2 without changing its bytes.")
                                 .arg(QDir::toNativeSeparators(tab->path), QString::fromLatin1(encoding)));
        return false;
    }
    if (tab->document->isModified()
        && QMessageBox::question(nullptr, tr("Reopen"),
                                 tr("Reopening %1 drops your unsaved changes. Reopen it?").arg(tab->title),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return false;
    takeFileText(tab, std::move(decoded), state);
    return true;
}

bool FileEdit::setFileEncoding(int index, QByteArray encoding, bool byteOrderMark)
{
    FileTab* tab = const_cast<FileTab*>(this->tab(index));
    encoding = TextFileCodec::codecName(encoding);
    if (!tab || encoding.isEmpty())
        return false;
    tab->encoding = encoding;
    tab->byteOrderMark = byteOrderMark && TextFileCodec::hasByteOrderMark(encoding);
    tab->document->setModified(true);
    emit fileFormatChanged(index);
    return true;
}

bool FileEdit::setFileLineEnd(int index, QString lineEnd)
{
    FileTab* tab = const_cast<FileTab*>(this->tab(index));
    if (!tab
        || (lineEnd != QLatin1String("\n") && lineEnd != QLatin1String("\r\n") && lineEnd != QLatin1String("\r")))
        return false;
    // Every line now ends alike.
    tab->lineEnd = lineEnd;
    if (tab->mixedLineEnds)
        markLineEnds(tab, QList<QString>());
    tab->mixedLineEnds = false;
    tab->document->setModified(true);
    emit fileFormatChanged(index);
    return true;
}

void FileEdit::on_watcher_fileChanged(QString path)
{
    for (FileTab* tab : qAsConst(tabs)) {
        if (tab->path == path)
            scheduleCheck(tab);
    }
}

void FileEdit::on_watcher_directoryChanged(QString path)
{
    for (FileTab* tab : qAsConst(tabs)) {
        if (!tab->path.isEmpty() && folderOf(tab->path) == path)
            scheduleCheck(tab);
    }
}

void FileEdit::on_checkTimer_timeout()
{
    const QList<FileTab*> pending = pendingChecks;
    pendingChecks.clear();
    for (FileTab* tab : pending) {
        // A question asked by a check may close tabs meanwhile.
        if (tabs.contains(tab))
            checkDisk(tab);
    }
}

void FileEdit::on_changedBar_reloadRequested()
{
    const int index = currentIndex();
    const FileTab* tab = this->tab(index);
    if (tab && !fileReload(index))
        QMessageBox::warning(nullptr, tr("Reload failed"),
                             tr("%1 could not be read again; the tab keeps its text.")
                                 .arg(QDir::toNativeSeparators(tab->path)));
}

void FileEdit::on_changedBar_keepRequested()
{
    FileTab* tab = const_cast<FileTab*>(this->tab(currentIndex()));
    if (!tab)
        return;
    // What is on disk now counts as seen: the next save writes over it.
    tab->disk = diskStateOf(tab->path);
    if (tab->disk.exists)
        tab->disk.hash = hashOfFile(tab->path);
    tab->notice = FileTab::DiskNotice::None;
    updateChangedBar();
}

void FileEdit::on_changedBar_saveAsRequested()
{
    // The keyboard is in the file dialog while the bar closes.
    const bool barHadKeyboard = changedBar_->isAncestorOf(QApplication::focusWidget());
    fileSaveAs(currentIndex());
    if (barHadKeyboard && changedBar_->isHidden())
        codeEdit_->setFocus(Qt::OtherFocusReason);
}

void FileEdit::setUpFormatMenus(QMenu* reopenMenu, QMenu* encodingMenu, QMenu* lineEndMenu)
{
    this->reopenMenu = reopenMenu;
    this->encodingMenu = encodingMenu;
    this->lineEndMenu = lineEndMenu;
    auto* encodingGroup = new QActionGroup(encodingMenu);
    for (const QByteArray& encoding : TextFileCodec::encodings()) {
        const QString name = QString::fromLatin1(encoding);
        QAction* reopen = reopenMenu->addAction(name);
        reopen->setData(encoding);
        connect(reopen, SIGNAL(triggered()), this, SLOT(on_reopenAction_triggered()));
        // Unicode encodings are offered with their mark too; UTF-16 only with
        // it, which is how a reader tells it apart.
        const bool wide = encoding.startsWith("UTF-16");
        for (const bool mark : {false, true}) {
            if ((mark && !TextFileCodec::hasByteOrderMark(encoding)) || (wide && !mark))
                continue;
            QAction* action = encodingMenu->addAction(mark && !wide ? tr("%1 with BOM").arg(name) : name);
            action->setCheckable(true);
            action->setData(QVariantList{encoding, mark});
            encodingGroup->addAction(action);
            connect(action, SIGNAL(triggered()), this, SLOT(on_encodingAction_triggered()));
        }
    }
    auto* lineEndGroup = new QActionGroup(lineEndMenu);
    const QList<QPair<QString, QString>> lineEnds = {{tr("LF (Unix)"), QStringLiteral("\n")},
                                                     {tr("CRLF (Windows)"), QStringLiteral("\r\n")},
                                                     {tr("CR (classic Mac)"), QStringLiteral("\r")}};
    for (const auto& lineEnd : lineEnds) {
        QAction* action = lineEndMenu->addAction(lineEnd.first);
        action->setCheckable(true);
        action->setData(lineEnd.second);
        lineEndGroup->addAction(action);
        connect(action, SIGNAL(triggered()), this, SLOT(on_lineEndAction_triggered()));
    }
    for (QMenu* menu : {reopenMenu, encodingMenu, lineEndMenu})
        connect(menu, SIGNAL(aboutToShow()), this, SLOT(on_formatMenu_aboutToShow()));
}

void FileEdit::on_formatMenu_aboutToShow()
{
    const FileTab* tab = this->tab(currentIndex());
    if (reopenMenu) {
        for (QAction* action : reopenMenu->actions())
            action->setEnabled(tab && !tab->path.isEmpty());
    }
    if (encodingMenu) {
        for (QAction* action : encodingMenu->actions()) {
            const QVariantList data = action->data().toList();
            action->setEnabled(tab);
            action->setChecked(tab && data.value(0).toByteArray() == tab->encoding
                               && data.value(1).toBool() == tab->byteOrderMark);
        }
    }
    if (lineEndMenu) {
        for (QAction* action : lineEndMenu->actions()) {
            action->setEnabled(tab);
            action->setChecked(tab && !tab->mixedLineEnds && action->data().toString() == tab->lineEnd);
        }
    }
}

void FileEdit::on_reopenAction_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (action)
        fileReopen(currentIndex(), action->data().toByteArray());
}

void FileEdit::on_encodingAction_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QVariantList data = action->data().toList();
    setFileEncoding(currentIndex(), data.value(0).toByteArray(), data.value(1).toBool());
}

void FileEdit::on_lineEndAction_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (action)
        setFileLineEnd(currentIndex(), action->data().toString());
}
