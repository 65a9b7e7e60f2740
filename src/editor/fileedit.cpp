#include "editor/fileedit.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ground/eventlog.h"
#include "editor/codedocumentlayout.h"
#include "editor/codeedit.h"
#include "editor/filetab.h"
#include "highlight/templatechooser.h"
#include "editor/recoverystore.h"
#include "ground/atomicwrite.h"

namespace {
const qint64 maximumFileSize = qint64(1) << 30;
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
    layout_->insertWidget(0, tabBar);
    layout_->insertWidget(1, codeEdit_);

    connect(tabBar, SIGNAL(currentChanged(int)), this, SLOT(on_tabChanged(int)));
    connect(tabBar, SIGNAL(tabCloseRequested(int)), this, SLOT(on_tabCloseRequested(int)));
    connect(tabBar, SIGNAL(tabMoved(int, int)), this, SLOT(on_tabMoved(int, int)));

    hide();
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

int FileEdit::addTab(FileTab* tab)
{
    // The record goes first: inserting the first tab makes the tab bar
    // announce it as current at once.
    tabs.append(tab);
    const int index = tabBar->addTab(tab->title);
    tabBar->setTabToolTip(index, tab->path);
    connect(tab->document, SIGNAL(modificationChanged(bool)), this,
            SLOT(on_document_modificationChanged(bool)));
    if (recoveryStore)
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
    if (index >= 0) {
        // One edit, so that undo goes back to the text the tab had.
        QTextCursor cursor(tabs.at(index)->document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(copy.text);
    } else {
        auto* document = new QTextDocument(this);
        document->setPlainText(copy.text);
        document->setDocumentLayout(new CodeDocumentLayout(document));
        auto* tab = new FileTab;
        tab->document = document;
        tab->path = copy.path;
        tab->title = copy.path.isEmpty() ? tr("New File") : QFileInfo(copy.path).fileName();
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
    if (index < 0) {
        // Only regular files: a device or a pipe could block or never end.
        if (!QFileInfo(path).isFile())
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // A text of a gibibyte or more cannot be held as a QString, and a read
        // that stops short would open a cut text that a save then writes
        // back over the whole file.
        const qint64 size = file.size();
        if (size >= maximumFileSize)
            return false;
        QByteArray bytes = file.readAll();
        file.close();
        if (bytes.size() < size)
            return false;
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);

        auto* document = new QTextDocument(this);
        document->setPlainText(QString::fromUtf8(bytes));
        document->setModified(false);
        document->setDocumentLayout(new CodeDocumentLayout(document));
        chooseHighlightTemplate(document, path);
        auto* tab = new FileTab;
        tab->document = document;
        tab->path = path;
        tab->title = QFileInfo(path).fileName();
        if (nul >= 0)
            tab->cutSource = QFileInfo(path).canonicalFilePath();
        index = addTab(tab);
    }
    // An already open file keeps its modified state: it was not read again,
    // so its unsaved changes are still only in the document.
    tabBar->setCurrentIndex(index);
    emit fileOpened(index);
    emit fileOpened(path);
    writeLog(QStringLiteral("File opened."));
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
    QTextDocument* document = tabs.at(index)->document;
    if (!document || document == emptyDocument)
        return false;
    // The text after a NUL byte never reached the document: writing it back
    // over its own file would destroy that part. Save as elsewhere works.
    const QString cutSource = tabs.at(index)->cutSource;
    if (!cutSource.isEmpty() && QFileInfo(path).canonicalFilePath() == cutSource)
        return false;

    // The raw text keeps no-break spaces, which toPlainText() would turn into
    // plain spaces; only the block separators become line feeds.
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!writeFileAtomically(path, text.toUtf8()))
        return false;

    document->setModified(false);
    emit fileSaved(index);
    emit fileSaved(path);
    writeLog(QStringLiteral("File saved."));
    return true;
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
    tab->path = path;
    tab->title = QFileInfo(path).fileName();
    tabBar->setTabText(index, tab->title);
    tabBar->setTabToolTip(index, path);
    if (fileSave(index, path)) {
        // A new file takes the template of its kind once it has a name.
        if (wasNew)
            chooseHighlightTemplate(tab->document, path);
        return true;
    }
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
    if (index < 0 || index >= tabs.size())
        return false;
    FileTab* tab = tabs.at(index);
    if (!tab->document || tab->document == emptyDocument)
        return false;

    if (tab->document->isModified()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            nullptr, tr("The %1 has been modified.").arg(tab->title),
            tr("Do you want to save your changes in %1?").arg(tab->title),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            const bool saved = tab->path.isEmpty() ? fileSaveAs(index) : fileSave(index);
            // The user asked to keep the changes; a cancelled or failed save
            // must not throw them away.
            if (!saved)
                return false;
        }
    }

    if (recoveryStore)
        recoveryStore->forget(tab->document);
    tabs.removeAt(index);
    tabBar->removeTab(index);
    if (tabs.isEmpty())
        codeEdit_->showDocument(emptyDocument);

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
    bool allClosed = true;
    for (int i = tabs.size() - 1; i >= 0; --i) {
        if (!fileClose(i))
            allClosed = false;
    }
    return allClosed;
}

void FileEdit::on_tabChanged(int index)
{
    if (isHidden())
        show();
    if (index >= 0 && index < tabs.size()) {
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
    const QString name = TemplateChooser::instance()->templateFor(path, document->firstBlock().text());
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
