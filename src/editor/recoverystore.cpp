#include "editor/recoverystore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "editor/filetab.h"
#include "editor/textfile.h"
#include "editor/textfilecodec.h"
#include "ground/atomicwrite.h"
#include "ground/eventlog.h"
#include "ground/regularfile.h"

namespace {

const QByteArray magic = QByteArrayLiteral("QUORVANE-RECOVERY 1\n");
const char* const copySuffix = ".recovery";
const char* const lockSuffix = ".lock";
const char* const unreadableFolder = "unreadable";
// A copy as large as a file the editor refuses to open cannot be a sound one.
const qint64 largestCopy = qint64(1) << 30;

std::unique_ptr<QLockFile> makeLock(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path);
    // A running program's lock never goes stale by age; only a lock whose
    // program is gone does.
    lock->setStaleLockTime(0);
    return lock;
}

// Whether the lock file at path was left unreadable (a power cut can leave a
// new file empty) by a program that is gone. QLockFile never takes such a lock
// as stale; but a running program holds a file lock on its lock file, and
// writes its lock file the moment it makes it.
bool isAbandoned(const QString& path)
{
    QLockFile probe(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (probe.getLockInfo(&pid, &host, &application))
        return false;
    const QFileInfo info(path);
    if (!info.exists() || info.lastModified().secsTo(QDateTime::currentDateTime()) < 10)
        return false;
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unheld;
#else
    return false;
#endif
}

} // namespace

RecoveryStore::RecoveryStore(const QString& root, QObject* parent)
    : QObject(parent)
{
    writer.setMaxThreadCount(1);
    rootPath_ = QDir::current().absoluteFilePath(root);
    QDir rootDir(rootPath_);
    if (!rootDir.mkpath(QStringLiteral("."))) {
        writeLog(QStringLiteral("Recovery folder could not be created: ") + rootPath_);
        return;
    }
    // The lock comes before the folder, so another program never sees this
    // session's folder without its lock.
    const QString stem = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-"))
        + QString::number(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = attempt == 0 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
        auto candidate = makeLock(rootDir.filePath(name + QLatin1String(lockSuffix)));
        if (!candidate->tryLock(0))
            continue;
        if (rootDir.exists(name) || !rootDir.mkdir(name)) {
            candidate->unlock();
            continue;
        }
        lock = std::move(candidate);
        sessionPath_ = rootDir.filePath(name);
        return;
    }
    writeLog(QStringLiteral("Recovery folder could not be created: ") + rootPath_);
}

RecoveryStore::~RecoveryStore()
{
    writer.waitForDone();
    releaseLeftOver();
    if (!isActive())
        return;
    QDir session(sessionPath_);
    if (session.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        session.removeRecursively();
    lock->unlock();
}

void RecoveryStore::setDelays(int quietMs, int longestMs)
{
    this->quietMs = quietMs;
    this->longestMs = longestMs;
}

void RecoveryStore::track(QTextDocument* document, const FileTab* tab)
{
    if (!isActive() || !document || entries.contains(document))
        return;
    Entry entry;
    entry.tab = tab;
    entry.file = QDir(sessionPath_).filePath(QString::number(nextId++) + QLatin1String(copySuffix));
    // The timer goes with its document; its parent names the document.
    entry.timer = new QTimer(document);
    entry.timer->setSingleShot(true);
    entry.generation = std::make_shared<std::atomic<quint64>>(0);
    // A long document's text is not taken yet: most long files are opened to
    // be read, and a copy of the text would double what they hold in memory.
    // Its first copy takes the whole text, the later ones the changed part.
    connect(entry.timer, SIGNAL(timeout()), this, SLOT(on_timer_timeout()));
    entries.insert(document, entry);
    // A document without a layout announces no contentsChange().
    document->documentLayout();
    connect(document, SIGNAL(contentsChange(int, int, int)), this, SLOT(on_document_contentsChange(int, int, int)));
    connect(document, SIGNAL(modificationChanged(bool)), this, SLOT(on_document_modificationChanged(bool)));
    connect(document, SIGNAL(destroyed(QObject*)), this, SLOT(on_document_destroyed(QObject*)));
    if (document->isModified())
        schedule(document);
}

void RecoveryStore::forget(QTextDocument* document)
{
    auto it = entries.find(document);
    if (it == entries.end())
        return;
    document->disconnect(this);
    delete it->timer;
    queueRemoval(*it);
    entries.erase(it);
}

bool RecoveryStore::adopt(QTextDocument* document, const QString& copyFile)
{
    auto it = entries.find(document);
    if (it == entries.end())
        return false;
    // A write of this document still queued would land on the adopted copy.
    ++*it->generation;
    forgetPrevious(*it);
    writer.waitForDone();
    QFile::remove(it->file);
    return QFile::rename(copyFile, it->file);
}

QString RecoveryStore::copyFile(QTextDocument* document) const
{
    return entries.value(document).file;
}

void RecoveryStore::flush()
{
    writer.waitForDone();
}

void RecoveryStore::on_document_contentsChange(int from, int /*charsRemoved*/, int charsAdded)
{
    auto* document = qobject_cast<QTextDocument*>(sender());
    auto it = entries.find(document);
    if (it == entries.end())
        return;
    // What lies before the change and after its new text is as it was.
    const int length = document->characterCount() - 1;
    it->head = qMax(0, qMin(it->head, from));
    it->tail = qMax(0, qMin(it->tail, length - from - charsAdded));
    if (document->isModified())
        schedule(document);
}

void RecoveryStore::on_document_modificationChanged(bool value)
{
    auto* document = qobject_cast<QTextDocument*>(sender());
    auto it = entries.find(document);
    if (it == entries.end())
        return;
    if (value) {
        schedule(document);
        return;
    }
    // Saved, or undone back to the saved text: nothing left to recover.
    it->timer->stop();
    it->pendingSince.invalidate();
    queueRemoval(*it);
}

void RecoveryStore::on_document_destroyed(QObject* object)
{
    // Deleted without being closed (the editor went away): the copy stays
    // for the next start. The timer goes with the document.
    // Only the address is compared: the object is no longer a QTextDocument.
    entries.remove(reinterpret_cast<QTextDocument*>(object));
}

void RecoveryStore::on_timer_timeout()
{
    auto* timer = qobject_cast<QTimer*>(sender());
    auto* document = timer ? qobject_cast<QTextDocument*>(timer->parent()) : nullptr;
    auto it = entries.find(document);
    if (it == entries.end())
        return;
    // Changes came since the timer was armed: wait for the rest of the quiet
    // time, but not past the longest wait.
    if (it->pendingSince.isValid() && it->lastChange.isValid()) {
        const qint64 quietLeft = quietMs - it->lastChange.elapsed();
        const qint64 longestLeft = longestMs - it->pendingSince.elapsed();
        if (quietLeft > 0 && longestLeft > 0) {
            timer->start(int(qMin(quietLeft, longestLeft)));
            return;
        }
    }
    snapshot(document);
}

void RecoveryStore::schedule(QTextDocument* document)
{
    auto it = entries.find(document);
    if (it == entries.end())
        return;
    // Called on every keystroke: the timer is only armed here, never
    // restarted; when it fires it sees whether it came too early.
    it->lastChange.start();
    if (!it->pendingSince.isValid())
        it->pendingSince.start();
    if (!it->timer->isActive())
        it->timer->start(int(qBound<qint64>(0, longestMs - it->pendingSince.elapsed(), quietMs)));
}

void RecoveryStore::snapshot(QTextDocument* document)
{
    auto it = entries.find(document);
    if (it == entries.end())
        return;
    it->pendingSince.invalidate();
    if (!document->isModified()) {
        queueRemoval(*it);
        return;
    }
    RecoveryCopy copy;
    if (const FileTab* tab = it->tab) {
        copy.path = tab->file->path();
        copy.title = tab->title;
        copy.encoding = tab->file->encoding();
        copy.byteOrderMark = tab->file->byteOrderMark();
        copy.lineEnd = tab->file->lineEnd();
        copy.cutSource = tab->file->cutSource();
    }
    copy.written = QDateTime::currentDateTimeUtc();
    copy.file = it->file;

    // The previous copy's text is still being put together: wait for it.
    if (it->previousPending) {
        it->timer->start(50);
        return;
    }
    // The one step on this thread: the text changed since the previous copy,
    // or all of it for a short document. The worker does the rest.
    const int length = document->characterCount() - 1;
    const bool incremental = length >= incrementalFrom;
    QString previous;
    int head = 0;
    int tail = 0;
    QString middle;
    if (incremental && it->previousKnown && spotCheck(document, *it, length)) {
        previous = it->previous;
        const int known = qMin(length, previous.size());
        head = qMin(it->head, known);
        tail = qMin(it->tail, known - head);
        QTextCursor cursor(document);
        cursor.setPosition(head);
        cursor.setPosition(length - tail, QTextCursor::KeepAnchor);
        middle = cursor.selectedText();
    } else {
        middle = document->toRawText();
    }
    it->head = length;
    it->tail = length;
    it->previous.clear();
    it->previousKnown = false;
    it->previousPending = incremental;
    const quint64 serial = ++lastSerial;
    it->serial = serial;

    const quint64 generation = ++*it->generation;
    auto latest = it->generation;
    auto count = written;
    QPointer<RecoveryStore> self(this);
    QTextDocument* source = document;
    writer.start(
        [copy, previous, head, middle, tail, incremental, serial, generation, latest, count, self, source]() mutable {
            // A removal is queued behind this one.
            if (latest->load() != generation)
                return;
            if (previous.isNull()) {
                copy.text = middle;
            } else {
                copy.text.reserve(head + middle.size() + tail);
                copy.text.append(previous.constData(), head);
                copy.text.append(middle);
                copy.text.append(previous.constData() + previous.size() - tail, tail);
            }
            if (incremental) {
                const QString text = copy.text;
                QMetaObject::invokeMethod(
                    self, [self, source, serial, text] { self->previousArrived(source, serial, text); },
                    Qt::QueuedConnection);
            }
            copy.text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            try {
                if (writeFileAtomically(copy.file, encode(copy))) {
                    ++*count;
                    return;
                }
            } catch (const std::bad_alloc&) {
                // A text too large to hold twice: no copy, as for a failed write.
            }
            const QString file = copy.file;
            QMetaObject::invokeMethod(
                self, [file] { writeLog(QStringLiteral("Recovery copy could not be written: ") + file); },
                Qt::QueuedConnection);
        });
}

void RecoveryStore::previousArrived(QTextDocument* document, quint64 serial, const QString& text)
{
    auto it = entries.find(document);
    // Serials are never reused, so a document made since at the same address
    // does not take another's text.
    if (it == entries.end() || it->serial != serial)
        return;
    it->previous = text;
    it->previousKnown = true;
    it->previousPending = false;
}

bool RecoveryStore::spotCheck(const QTextDocument* document, const Entry& entry, int length)
{
    // A cheap guard against a change that was never announced: samples of
    // the parts taken as unchanged must match the document.
    const QString& previous = entry.previous;
    const int known = qMin(length, previous.size());
    const int head = qMin(entry.head, known);
    const int tail = qMin(entry.tail, known - head);
    const int samples = 32;
    for (int i = 0; i < samples; ++i) {
        if (head > 0) {
            const int at = int(qint64(head - 1) * i / (samples - 1));
            if (document->characterAt(at) != previous.at(at))
                return false;
        }
        if (tail > 0) {
            const int back = int(qint64(tail - 1) * i / (samples - 1)) + 1;
            if (document->characterAt(length - back) != previous.at(previous.size() - back))
                return false;
        }
    }
    return true;
}

void RecoveryStore::forgetPrevious(Entry& entry)
{
    // The next copy starts from the whole text again; a text still awaited
    // from the worker is not taken.
    entry.previous.clear();
    entry.previousKnown = false;
    entry.previousPending = false;
    entry.serial = 0;
}

void RecoveryStore::queueRemoval(Entry& entry)
{
    forgetPrevious(entry);
    ++*entry.generation;
    const QString file = entry.file;
    writer.start([file] { QFile::remove(file); });
}

RecoveryStore::LeftOver RecoveryStore::takeLeftOver()
{
    LeftOver result;
    QDir root(rootPath_);
    if (!root.exists())
        return result;
    const QString own = QFileInfo(sessionPath_).fileName();
    const QStringList sessions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& session : sessions) {
        if (session == own || session == QLatin1String(unreadableFolder))
            continue;
        const QString lockPath = root.filePath(session + QLatin1String(lockSuffix));
        std::shared_ptr<QLockFile> sessionLock = makeLock(lockPath);
        if (!sessionLock->tryLock(0) && !(isAbandoned(lockPath) && QFile::remove(lockPath) && sessionLock->tryLock(0)))
            continue; // held by a running program: its copies are its own
        leftOverSessions.append({ session, sessionLock });
        QDir folder(root.filePath(session));
        for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            RecoveryCopy copy;
            QByteArray content;
            bool readable = false;
            try {
                readable = info.fileName().endsWith(QLatin1String(copySuffix))
                    && readRegularFile(info.filePath(), content, largestCopy - 1) && decode(content, &copy);
            } catch (const std::bad_alloc&) {
                // A text too large to hold is set aside like a damaged copy.
            }
            if (readable) {
                copy.file = info.filePath();
                result.copies.append(copy);
            } else {
                moveAside(info.filePath(), session, &result.unreadable);
            }
        }
    }
    // Locks of sessions whose folder is gone: remove the stale ones.
    for (const QString& name : root.entryList({ QStringLiteral("*") + QLatin1String(lockSuffix) }, QDir::Files)) {
        const QString session = name.left(name.size() - int(qstrlen(lockSuffix)));
        if (session == own || root.exists(session))
            continue;
        auto orphan = makeLock(root.filePath(name));
        if (orphan->tryLock(0))
            orphan->unlock();
    }
    return result;
}

bool RecoveryStore::discard(const RecoveryCopy& copy)
{
    return !copy.file.isEmpty() && QFile::remove(copy.file);
}

void RecoveryStore::releaseLeftOver()
{
    QDir root(rootPath_);
    for (const auto& session : leftOverSessions) {
        QDir folder(root.filePath(session.first));
        if (folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            root.rmdir(session.first);
        session.second->unlock();
    }
    leftOverSessions.clear();
}

void RecoveryStore::moveAside(const QString& file, const QString& session, QStringList* report)
{
    QDir root(rootPath_);
    root.mkpath(QLatin1String(unreadableFolder));
    const QString base = root.filePath(
        QLatin1String(unreadableFolder) + QLatin1Char('/') + session + QLatin1Char('-') + QFileInfo(file).fileName());
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('.') + QString::number(n);
    // Never deleted: when it cannot be moved it stays where it is.
    if (!QFile::rename(file, target))
        target = file;
    report->append(target);
    writeLog(QStringLiteral("Recovery copy could not be read: ") + target);
}

QByteArray RecoveryStore::encode(const RecoveryCopy& copy)
{
    // In pieces: a whole text's conversion sets aside three bytes a
    // character, more than a QByteArray holds for a large text.
    QByteArray body;
    const QString& text = copy.text;
    for (int from = 0; from < text.size();) {
        const int length = TextFileCodec::pieceLength(text, from);
        body += QStringView(text).mid(from, length).toUtf8();
        from += length;
    }
    QJsonObject header;
    header.insert(QStringLiteral("path"), copy.path);
    header.insert(QStringLiteral("untitled"), copy.isUntitled());
    header.insert(QStringLiteral("title"), copy.title);
    header.insert(QStringLiteral("encoding"), QString::fromLatin1(copy.encoding));
    header.insert(QStringLiteral("byteOrderMark"), copy.byteOrderMark);
    header.insert(QStringLiteral("lineEnd"), copy.lineEnd);
    header.insert(QStringLiteral("cutSource"), copy.cutSource);
    header.insert(QStringLiteral("written"), copy.written.toUTC().toString(Qt::ISODateWithMs));
    header.insert(QStringLiteral("length"), double(body.size()));
    header.insert(QStringLiteral("sha256"),
        QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    return magic + QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' + body;
}

bool RecoveryStore::decode(const QByteArray& bytes, RecoveryCopy* copy)
{
    if (!bytes.startsWith(magic))
        return false;
    const int headerEnd = bytes.indexOf('\n', magic.size());
    if (headerEnd < 0)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(magic.size(), headerEnd - magic.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject header = document.object();
    const QByteArray body = bytes.mid(headerEnd + 1);
    const QString lineEnd = header.value(QStringLiteral("lineEnd")).toString();
    const QDateTime written
        = QDateTime::fromString(header.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs);
    const QString path = header.value(QStringLiteral("path")).toString();
    if (header.value(QStringLiteral("length")).toDouble(-1) != double(body.size())
        || header.value(QStringLiteral("sha256")).toString().toLatin1()
            != QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()
        || !written.isValid() || !header.value(QStringLiteral("untitled")).isBool()
        || header.value(QStringLiteral("untitled")).toBool() != path.isEmpty()
        || (lineEnd != QLatin1String("\n") && lineEnd != QLatin1String("\r\n") && lineEnd != QLatin1String("\r")))
        return false;
    copy->path = path;
    copy->title = header.value(QStringLiteral("title")).toString();
    copy->encoding = header.value(QStringLiteral("encoding")).toString().toLatin1();
    copy->byteOrderMark = header.value(QStringLiteral("byteOrderMark")).toBool();
    copy->lineEnd = lineEnd;
    copy->cutSource = header.value(QStringLiteral("cutSource")).toString();
    copy->written = written;
    // The text may hold NUL characters, where fromUtf8(QByteArray) would stop.
    copy->text = QString::fromUtf8(body.constData(), body.size());
    return true;
}
