#include "editor/fileedit.h"

#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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
#include <QVBoxLayout>

#include "editor/codedocumentlayout.h"
#include "editor/codeedit.h"
#include "editor/filechangedbar.h"
#include "editor/filetab.h"
#include "editor/recoverystore.h"
#include "editor/textfile.h"
#include "editor/textfilecodec.h"
#include "ground/eventlog.h"
#include "ground/heapmemory.h"
#include "ground/linebreak.h"
#include "highlight/templatechooser.h"

namespace {
// Files of this many bytes or more give the memory freed after reading them
// back to the system.
const int trimAfterReading = 1 << 20;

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
// The block format property holding a line's own line end.
const int lineEndProperty = QTextFormat::UserProperty + 0x4c45;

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

    connect(tabBar, SIGNAL(currentChanged(int)), this, SLOT(on_tabChanged(int)));
    connect(tabBar, SIGNAL(tabCloseRequested(int)), this, SLOT(on_tabCloseRequested(int)));
    connect(tabBar, SIGNAL(tabMoved(int, int)), this, SLOT(on_tabMoved(int, int)));
    // Coming back from another program, every tab is looked at again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            for (FileTab* tab : qAsConst(tabs))
                tab->file->scheduleLook();
        }
    });
    // A tab picked with the mouse is there to be worked on.
    connect(tabBar, &QTabBar::tabBarClicked, codeEdit_, [this](int index) {
        if (index >= 0)
            codeEdit_->setFocus(Qt::MouseFocusReason);
    });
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
    // The documents and files are children of this widget and go with it.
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
        if (tabs.at(i)->file->path() == path)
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
    tabBar->setTabToolTip(index, tab->file->path());
    connect(tab->document, SIGNAL(modificationChanged(bool)), this,
            SLOT(on_document_modificationChanged(bool)));
    connect(tab->file, SIGNAL(lookDue()), this, SLOT(on_file_lookDue()));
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
        tab->file = new TextFile(path, this);
        tab->title = path.isEmpty() ? tr("New File") : QFileInfo(path).fileName();
        // The file as it is now was shown beside the copy before it was taken
        // back: a save asks only about changes made after this, which are
        // watched for as in any tab.
        if (!path.isEmpty()) {
            tab->file->takeDiskAsSeen();
            tab->file->watch();
        }
        index = addTab(tab);
    }
    FileTab* tab = tabs.at(index);
    tab->file->restoreFormat(copy.encoding, copy.byteOrderMark, copy.lineEnd);
    tab->file->setCutSource(copy.cutSource);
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
    tab->file = new TextFile(QString(), this);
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
        auto* file = new TextFile(path, this);
        TextFile::Content content;
        QString why;
        // A text too large to hold opens no tab, as a file too large to read.
        if (file->read(&content, QByteArray(), &why) != TextFile::ReadResult::Read) {
            delete file;
            emit openFailed(path, why);
            return false;
        }
        readLarge = content.disk.size >= trimAfterReading;
        holdsNul = content.text.contains(QChar(0));

        auto* document = new QTextDocument(this);
        document->setDocumentLayout(new CodeDocumentLayout(document));
        auto* tab = new FileTab;
        tab->document = document;
        tab->file = file;
        tab->title = QFileInfo(path).fileName();
        chooseHighlightTemplate(document, path, firstLineOf(content.text));
        // The editor shows the document while it is still empty and the text
        // then goes in: the view lays out only the lines it shows, where
        // showing a full document would make a layout for every line of it.
        index = addTab(tab, false);
        tabBar->setCurrentIndex(index);
        // Reading the file and marking the lines' own line ends are no steps
        // to undo.
        document->setUndoRedoEnabled(false);
        takeText(tab, std::move(content));
        document->setUndoRedoEnabled(true);
        document->setModified(false);
        file->watch();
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
    TextFile* file = tab->file;
    QTextDocument* document = tab->document;
    if (!document || document == emptyDocument || file->isSaving())
        return false;

    const QByteArray encoding = file->encoding();
    const bool byteOrderMark = file->byteOrderMark();
    const auto answer = [this, file](TextFile::Question question, const QString& path, const QString& target) {
        switch (question) {
        case TextFile::Question::OverwriteChanged:
            return askOverwriteChanged(path, target);
        case TextFile::Question::OverwriteReadOnly:
            return askOverwriteReadOnly(path);
        case TextFile::Question::SaveAsUtf8:
            return askSaveAsUtf8(path, file->encoding());
        }
        return false;
    };
    QString error;
    const TextFile::SaveResult result = file->save([this, tab] { return textForSaving(tab); }, path, answer, &error);
    // A text that its encoding could not hold was written in UTF-8.
    if (file->encoding() != encoding || file->byteOrderMark() != byteOrderMark)
        emit fileFormatChanged(tabs.indexOf(tab));
    if (result == TextFile::SaveResult::Declined)
        return false;
    if (result == TextFile::SaveResult::Failed)
        return reportSaveFailure(tab, path, error);

    index = tabs.indexOf(tab);
    if (path == file->path()) {
        tab->notice = FileTab::DiskNotice::None;
        file->watch();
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
    tab->file->setPath(newPath);
    tab->title = QFileInfo(newPath).fileName();
    tab->file->watch();
    // The watcher may already have told of the old name's going. The disk
    // state read before stays: the file is the one it was, and the next
    // check compares it under its new name.
    if (tab->notice == FileTab::DiskNotice::Removed)
        tab->notice = FileTab::DiskNotice::None;
    tab->file->scheduleLook();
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
    const QString oldPath = tab->file->path();
    const bool wasNew = oldPath.isEmpty();
    // A pipe or a device stays what it is: nothing is written, the tab keeps
    // its name.
    const QString notWritable = TextFile::whyNotWritable(path);
    if (!notWritable.isEmpty())
        return reportSaveFailure(tab, path, notWritable);

    if (path != oldPath) {
        tab->file->unwatch();
        tab->file->setPath(path);
        tab->title = QFileInfo(path).fileName();
        tab->notice = FileTab::DiskNotice::None;
        updateChangedBar();
    }
    // The dialog asked before choosing an existing file: what it holds now
    // was seen.
    tab->file->takeDiskAsSeen();
    // The tab keeps its mark of unsaved changes until the write succeeds.
    tabBar->setTabText(index, tab->title + (tab->document->isModified() ? QStringLiteral("*") : QString()));
    tabBar->setTabToolTip(index, path);
    // The new name stands whether or not the write succeeds; the window
    // title follows it at once.
    if (path != oldPath)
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
    return fileSave(index, tabs.at(index)->file->path());
}

QString FileEdit::filePath(int index)
{
    return index >= 0 && index < tabs.size() ? tabs.at(index)->file->path() : QString();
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
    return tab->document && tab->document != emptyDocument && !tab->file->isSaving();
}

bool FileEdit::holdsUnsavedWork(const FileTab* tab) const
{
    // A tab whose file is gone from disk holds the only copy of its text.
    return tab->document->isModified() || (!tab->file->path().isEmpty() && !tab->file->isOnDisk());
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
            const bool saved = tab->file->path().isEmpty() ? fileSaveAs(index) : fileSave(index);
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
    tab->file->unwatch();
    tabBar->removeTab(index);
    if (tabs.isEmpty())
        codeEdit_->showDocument(emptyDocument);
    updateChangedBar();

    const QString path = tab->file->path();
    delete tab->document;
    delete tab->file;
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
            unsaved.prepend(tr("%1: %2").arg(tab->file->path().isEmpty() ? tab->title
                                                                         : QDir::toNativeSeparators(tab->file->path()),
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
        tabs.at(index)->file->scheduleLook();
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

void FileEdit::takeText(FileTab* tab, TextFile::Content content)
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

    TextFile* file = tab->file;
    const QByteArray oldEncoding = file->encoding();
    const bool oldMark = file->byteOrderMark();
    const QString oldLineEnd = file->lineEnd();
    const bool oldMixed = file->mixedLineEnds();
    file->take(content);

    // The lines' ends and highlighting states are read from the text at
    // hand: it is used up as it goes into the document, and reading them
    // from the document would be slower.
    const QList<QString> ends = file->mixedLineEnds() ? TextFileCodec::lineEnds(content.text) : QList<QString>();
    if (shown)
        codeEdit_->prepareWholeText(document, content.text);
    // One step to undo: the text before the reload comes back whole.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    insertConsuming(&cursor, &content.text);
    if (oldMixed || file->mixedLineEnds())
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
        && (oldEncoding != file->encoding() || oldMark != file->byteOrderMark() || oldLineEnd != file->lineEnd()
            || oldMixed != file->mixedLineEnds()))
        emit fileFormatChanged(index);
}

void FileEdit::markLineEnds(FileTab* tab, const QList<QString>& ends)
{
    // Block i ends with line end i; only lines that differ from the most
    // common end carry their own. A new line made by splitting one takes its
    // format, and so its line end, along.
    const QString lineEnd = tab->file->lineEnd();
    int i = 0;
    for (QTextBlock block = tab->document->begin(); block.isValid(); block = block.next(), ++i) {
        const QString own = i < ends.size() && ends.at(i) != lineEnd ? ends.at(i) : QString();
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
    const QString lineEnd = tab->file->lineEnd();
    // The raw text keeps no-break spaces, which toPlainText() would turn into
    // plain spaces; only the block separators become line ends.
    if (!tab->file->mixedLineEnds()) {
        QString text = document->toRawText();
        if (lineEnd.size() == 1) {
            text.replace(QChar::ParagraphSeparator, lineEnd.at(0));
            return text;
        }
        // QString::replace() with a longer text moves the rest of the string
        // for every few hundred matches; build the result in one pass.
        QString written;
        written.reserve(text.size() + document->blockCount() * (lineEnd.size() - 1));
        int start = 0;
        for (int end = text.indexOf(QChar::ParagraphSeparator); end >= 0;
             start = end + 1, end = text.indexOf(QChar::ParagraphSeparator, start)) {
            written.append(text.constData() + start, end - start);
            written.append(lineEnd);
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
        text += own.isValid() ? own.toString() : lineEnd;
    }
    return text;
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

void FileEdit::checkDisk(FileTab* tab)
{
    switch (tab->file->checkDisk()) {
    case TextFile::DiskCheck::Nothing:
        return;
    case TextFile::DiskCheck::Removed:
        // Told again when already told: what took the file's place may have
        // changed, and the bar with it.
        tab->notice = FileTab::DiskNotice::Removed;
        updateChangedBar();
        return;
    case TextFile::DiskCheck::Unchanged:
        if (tab->notice == FileTab::DiskNotice::Removed) {
            tab->notice = FileTab::DiskNotice::None;
            updateChangedBar();
        }
        return;
    case TextFile::DiskCheck::Changed:
        break;
    }
    // A file that can no longer be read (too large, unreadable) is not
    // reloaded but told about.
    if (!tab->document->isModified() && fileReload(tabs.indexOf(tab)))
        return;
    tab->notice = FileTab::DiskNotice::Changed;
    updateChangedBar();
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
    } else if (QFileInfo::exists(tab->file->path())) {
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

void FileEdit::takeFileText(FileTab* tab, TextFile::Content content)
{
    takeText(tab, std::move(content));
    tab->document->setModified(false);
    tab->notice = FileTab::DiskNotice::None;
    updateChangedBar();
}

bool FileEdit::fileReload(int index)
{
    FileTab* tab = const_cast<FileTab*>(this->tab(index));
    TextFile::Content content;
    if (!tab || tab->file->isSaving() || tab->file->read(&content) != TextFile::ReadResult::Read)
        return false;
    takeFileText(tab, std::move(content));
    writeLog(QStringLiteral("File reloaded."));
    return true;
}

bool FileEdit::fileReopen(int index, QByteArray encoding)
{
    FileTab* tab = const_cast<FileTab*>(this->tab(index));
    if (!tab || tab->file->isSaving())
        return false;
    TextFile::Content content;
    const TextFile::ReadResult read = tab->file->read(&content, encoding);
    if (read == TextFile::ReadResult::Unreadable)
        return false;
    if (read != TextFile::ReadResult::Read) {
        QMessageBox::warning(nullptr, tr("Encoding"),
                             tr("%1 cannot be read as %2 without changing its bytes.")
                                 .arg(QDir::toNativeSeparators(tab->file->path()), QString::fromLatin1(encoding)));
        return false;
    }
    if (tab->document->isModified()
        && QMessageBox::question(nullptr, tr("Reopen"),
                                 tr("Reopening %1 drops your unsaved changes. Reopen it?").arg(tab->title),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return false;
    takeFileText(tab, std::move(content));
    return true;
}

bool FileEdit::setFileEncoding(int index, QByteArray encoding, bool byteOrderMark)
{
    FileTab* tab = const_cast<FileTab*>(this->tab(index));
    if (!tab || !tab->file->setEncoding(encoding, byteOrderMark))
        return false;
    tab->document->setModified(true);
    emit fileFormatChanged(index);
    return true;
}

bool FileEdit::setFileLineEnd(int index, QString lineEnd)
{
    FileTab* tab = const_cast<FileTab*>(this->tab(index));
    if (!tab)
        return false;
    const bool wasMixed = tab->file->mixedLineEnds();
    if (!tab->file->setLineEnd(lineEnd))
        return false;
    // Every line now ends alike.
    if (wasMixed)
        markLineEnds(tab, QList<QString>());
    tab->document->setModified(true);
    emit fileFormatChanged(index);
    return true;
}

void FileEdit::on_file_lookDue()
{
    for (FileTab* tab : qAsConst(tabs)) {
        if (tab->file == sender()) {
            checkDisk(tab);
            return;
        }
    }
}

void FileEdit::on_changedBar_reloadRequested()
{
    const int index = currentIndex();
    const FileTab* tab = this->tab(index);
    if (tab && !fileReload(index))
        QMessageBox::warning(nullptr, tr("Reload failed"),
                             tr("%1 could not be read again; the tab keeps its text.")
                                 .arg(QDir::toNativeSeparators(tab->file->path())));
}

void FileEdit::on_changedBar_keepRequested()
{
    FileTab* tab = const_cast<FileTab*>(this->tab(currentIndex()));
    if (!tab)
        return;
    // What is on disk now counts as seen: the next save writes over it.
    tab->file->takeDiskAsSeen();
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
            action->setEnabled(tab && !tab->file->path().isEmpty());
    }
    if (encodingMenu) {
        for (QAction* action : encodingMenu->actions()) {
            const QVariantList data = action->data().toList();
            action->setEnabled(tab);
            action->setChecked(tab && data.value(0).toByteArray() == tab->file->encoding()
                               && data.value(1).toBool() == tab->file->byteOrderMark());
        }
    }
    if (lineEndMenu) {
        for (QAction* action : lineEndMenu->actions()) {
            action->setEnabled(tab);
            action->setChecked(tab && !tab->file->mixedLineEnds()
                               && action->data().toString() == tab->file->lineEnd());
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
