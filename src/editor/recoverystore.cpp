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
#include <QTextDocument>
#include <QTimer>

#include "editor/filetab.h"
#include "ground/atomicwrite.h"
#include "ground/eventlog.h"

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
    connect(entry.timer, SIGNAL(timeout()), this, SLOT(on_timer_timeout()));
    entries.insert(document, entry);
    connect(document, SIGNAL(contentsChanged()), this, SLOT(on_document_contentsChanged()));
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

void RecoveryStore::on_document_contentsChanged()
{
    auto* document = qobject_cast<QTextDocument*>(sender());
    if (document && document->isModified())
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
    entries.remove(static_cast<QTextDocument*>(object));
}

void RecoveryStore::on_timer_timeout()
{
    auto* timer = qobject_cast<QTimer*>(sender());
    auto* document = timer ? qobject_cast<QTextDocument*>(timer->parent()) : nullptr;
    if (document)
        snapshot(document);
}

void RecoveryStore::schedule(QTextDocument* document)
{
    auto it = entries.find(document);
    if (it == entries.end())
        return;
    if (!it->pendingSince.isValid())
        it->pendingSince.start();
    const qint64 left = longestMs - it->pendingSince.elapsed();
    it->timer->start(int(qBound<qint64>(0, left, quietMs)));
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
        copy.path = tab->path;
        copy.title = tab->title;
        copy.encoding = tab->encoding;
        copy.byteOrderMark = tab->byteOrderMark;
        copy.lineEnd = tab->lineEnd;
        copy.cutSource = tab->cutSource;
    }
    copy.written = QDateTime::currentDateTimeUtc();
    copy.file = it->file;
    // The one step on this thread: a copy of the text, block separators and
    // all. Everything else happens on the writer's thread.
    copy.text = document->toRawText();

    const quint64 generation = ++*it->generation;
    auto latest = it->generation;
    auto count = written;
    QPointer<RecoveryStore> self(this);
    writer.start([copy, generation, latest, count, self]() mutable {
        // A newer copy or a removal is queued behind this one.
        if (latest->load() != generation)
            return;
        copy.text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        if (writeFileAtomically(copy.file, encode(copy))) {
            ++*count;
            return;
        }
        const QString file = copy.file;
        QMetaObject::invokeMethod(
            self, [file] { writeLog(QStringLiteral("Recovery copy could not be written: ") + file); },
            Qt::QueuedConnection);
    });
}

void RecoveryStore::queueRemoval(Entry& entry)
{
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
        std::shared_ptr<QLockFile> sessionLock = makeLock(root.filePath(session + QLatin1String(lockSuffix)));
        // Held by a running program: its copies are its own.
        if (!sessionLock->tryLock(0))
            continue;
        leftOverSessions.append({ session, sessionLock });
        QDir folder(root.filePath(session));
        for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            RecoveryCopy copy;
            QFile file(info.filePath());
            bool readable = info.fileName().endsWith(QLatin1String(copySuffix)) && info.size() < largestCopy
                && file.open(QIODevice::ReadOnly);
            if (readable) {
                readable = decode(file.readAll(), &copy);
                file.close();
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
    const QByteArray body = copy.text.toUtf8();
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
    copy->text = QString::fromUtf8(body);
    return true;
}
