#include "editor/textfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "editor/textfilecodec.h"
#include "ground/atomicwrite.h"
#include "ground/regularfile.h"

namespace {
const qint64 maximumFileSize = qint64(1) << 30;

// A text of this many characters or more is encoded and written off the
// calling thread.
const int backgroundSaveSize = 1 << 20;

// A file changed less than this long before it was looked at may change again
// without its time showing it; its bytes are compared then.
const qint64 timeDoubt = qint64(2000) * 1000 * 1000;

// Writers often touch a file several times in a row: the look at the disk
// waits this long for them to be done, in milliseconds ...
const int lookDelay = 100;
// ... and at the longest this long from the first change told since the last
// look.
const int longestLookWait = 1000;

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 * 1000 * 1000 + time.tv_nsec;
}

TextFile::DiskState diskStateOf(const struct stat& info)
{
    TextFile::DiskState state;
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
TextFile::DiskState diskStateOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return TextFile::DiskState();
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
    struct stat info { };
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0)
        return false;
    return (info.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0;
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Returns why a write cannot make target a regular file, or an empty string.
QString whyTargetNotWritable(const QString& target)
{
    const QFileInfo info(target);
    return info.exists() && !info.isFile() ? TextFile::tr("it is not a regular file") : QString();
}

// One save's text on its way to disk.
struct SaveJob {
    QString text;
    QByteArray encoding;
    bool byteOrderMark = false;
    QString path;
    bool encoded = false; // every character had a form in the encoding
    bool written = false;
    QString error;
    QByteArray hash; // of the bytes written

    void run()
    {
        QByteArray bytes;
        encoded = TextFileCodec::encode(text, encoding, byteOrderMark, &bytes);
        if (!encoded)
            return;
        written = writeFileAtomically(path, bytes, &error);
        if (written)
            hash = hashOf(bytes);
    }
};

// The one system watch every watched TextFile shares: each watch of its own
// would take one of the few the system gives a user.
class SharedWatch : public QObject {
public:
    // Returns the watch, made on first use unless told not to.
    static SharedWatch* instance(bool make = true)
    {
        static QPointer<SharedWatch> watch;
        if (!watch && make)
            watch = new SharedWatch(QCoreApplication::instance());
        return watch;
    }

    void add(TextFile* file, const QString& path)
    {
        files[path] << file;
        folders[folderOf(path)] << file;
    }

    void remove(TextFile* file, const QString& path)
    {
        if (drop(&files, path, file) && watcher.files().contains(path))
            watcher.removePath(path);
        const QString folder = folderOf(path);
        if (drop(&folders, folder, file) && watcher.directories().contains(folder))
            watcher.removePath(folder);
    }

    // Watches path and its folder where they exist and are not watched yet.
    void ensure(const QString& path)
    {
        if (!watcher.files().contains(path) && QFileInfo::exists(path))
            watcher.addPath(path);
        const QString folder = folderOf(path);
        if (!watcher.directories().contains(folder) && QFileInfo(folder).isDir())
            watcher.addPath(folder);
    }

private:
    explicit SharedWatch(QObject* parent)
        : QObject(parent)
    {
        connect(&watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { scheduleLooks(files.value(path)); });
        connect(&watcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& folder) { scheduleLooks(folders.value(folder)); });
    }

    // Takes file off the list of key; returns whether no file is left on it,
    // and so nothing needs key watched.
    static bool drop(QHash<QString, QList<TextFile*>>* map, const QString& key, TextFile* file)
    {
        const auto it = map->find(key);
        if (it == map->end())
            return false;
        it->removeOne(file);
        if (!it->isEmpty())
            return false;
        map->erase(it);
        return true;
    }

    static void scheduleLooks(const QList<TextFile*>& told)
    {
        for (TextFile* file : told)
            file->scheduleLook();
    }

    QFileSystemWatcher watcher;
    QHash<QString, QList<TextFile*>> files; // the watching files of each path
    QHash<QString, QList<TextFile*>> folders; // and of each folder
};
} // namespace

TextFile::TextFile(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path)
{
    lookTimer = new QTimer(this);
    lookTimer->setSingleShot(true);
    lookTimer->setInterval(lookDelay);
    connect(lookTimer, SIGNAL(timeout()), this, SIGNAL(lookDue()));
}

TextFile::~TextFile()
{
    unwatch();
}

void TextFile::setPath(const QString& path)
{
    path_ = path;
}

bool TextFile::setEncoding(const QByteArray& encoding, bool byteOrderMark)
{
    const QByteArray name = TextFileCodec::codecName(encoding);
    if (name.isEmpty())
        return false;
    encoding_ = name;
    byteOrderMark_ = byteOrderMark && TextFileCodec::hasByteOrderMark(name);
    return true;
}

bool TextFile::setLineEnd(const QString& lineEnd)
{
    if (lineEnd != QLatin1String("\n") && lineEnd != QLatin1String("\r\n") && lineEnd != QLatin1String("\r"))
        return false;
    lineEnd_ = lineEnd;
    mixedLineEnds_ = false;
    return true;
}

void TextFile::restoreFormat(const QByteArray& encoding, bool byteOrderMark, const QString& lineEnd)
{
    encoding_ = encoding;
    byteOrderMark_ = byteOrderMark;
    lineEnd_ = lineEnd;
}

TextFile::ReadResult TextFile::read(Content* content, const QByteArray& encoding, QString* why) const
{
    // Only regular files, as a device or a pipe could block or never end; a
    // text of a gibibyte or more cannot be held as a QString.
    QByteArray bytes;
    struct stat info { };
    if (path_.isEmpty() || !readRegularFile(path_, bytes, maximumFileSize - 1, &info)) {
        if (why)
            *why = whyUnreadable(path_);
        return ReadResult::Unreadable;
    }
    DiskState disk = diskStateOf(info);
    disk.hash = hashOf(bytes);
    TextFileCodec::Decoded decoded
        = encoding.isEmpty() ? TextFileCodec::decode(bytes) : TextFileCodec::decodeAs(bytes, encoding);
    // The bytes are not needed once decoded; the text is handed on without
    // them.
    bytes = QByteArray();
    if (decoded.tooLarge) {
        if (why)
            *why = tr("its text is too large for the editor to hold");
        return ReadResult::TooLarge;
    }
    if (!decoded.valid)
        return ReadResult::NotInEncoding;
    content->encoding = decoded.encoding;
    content->byteOrderMark = decoded.byteOrderMark;
    content->lineEnd = TextFileCodec::majorityLineEnd(decoded.text, &content->mixedLineEnds);
    content->disk = disk;
    content->text = std::move(decoded.text);
    return ReadResult::Read;
}

void TextFile::take(const Content& content)
{
    encoding_ = content.encoding;
    byteOrderMark_ = content.byteOrderMark;
    lineEnd_ = content.lineEnd;
    mixedLineEnds_ = content.mixedLineEnds;
    disk_ = content.disk;
    cutSource_.clear();
}

QString TextFile::whyUnreadable(const QString& path)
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

bool TextFile::isOnDisk() const
{
    return !path_.isEmpty() && diskStateOf(path_).exists;
}

bool TextFile::changedOnDisk()
{
    return differsFrom(diskStateOf(path_));
}

bool TextFile::differsFrom(const DiskState& now)
{
    const DiskState& known = disk_;
    if (!now.exists || !known.exists)
        return now.exists != known.exists;
    if (now.size != known.size)
        return true;
    const bool sameTimes = now.modified == known.modified && now.changed == known.changed && now.device == known.device
        && now.inode == known.inode;
    if (sameTimes && known.checked - now.modified > timeDoubt)
        return false;
    // In doubt: the bytes decide.
    const QByteArray hash = hashOfFile(path_);
    if (hash.isEmpty() || hash != known.hash)
        return true;
    disk_ = now;
    disk_.hash = hash;
    return false;
}

void TextFile::takeDiskAsSeen()
{
    disk_ = diskStateOf(path_);
    if (disk_.exists)
        disk_.hash = hashOfFile(path_);
}

TextFile::DiskCheck TextFile::checkDisk()
{
    if (path_.isEmpty() || saving)
        return DiskCheck::Nothing;
    const DiskState now = diskStateOf(path_);
    // Told again when already told: what took the file's place may have
    // changed.
    if (!now.exists)
        return disk_.exists ? DiskCheck::Removed : DiskCheck::Nothing;
    // A file replaced by a rename is a new file to the watch.
    if (!watchedPath.isEmpty())
        watch();
    return differsFrom(now) ? DiskCheck::Changed : DiskCheck::Unchanged;
}

QString TextFile::whyNotWritable(const QString& path)
{
    return whyTargetNotWritable(writeTargetPath(path));
}

TextFile::SaveResult TextFile::save(const QString& text, const QString& path, const Answerer& answer, QString* error)
{
    return save([&text] { return text; }, path, answer, error);
}

TextFile::SaveResult TextFile::save(
    const std::function<QString()>& text, const QString& path, const Answerer& answer, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return SaveResult::Failed;
    };
    if (saving)
        return SaveResult::Declined;
    // A text recovered from a copy that was cut at a NUL byte lacks the rest
    // of its file: writing it back over that file would destroy that part.
    // Writing it elsewhere works.
    if (!cutSource_.isEmpty() && QFileInfo(path).canonicalFilePath() == cutSource_)
        return fail(
            tr("its text was cut at a NUL byte when it was read, and writing it would lose the rest of the file"));

    const QString target = writeTargetPath(path);
    const QString notWritable = whyTargetNotWritable(target);
    if (!notWritable.isEmpty())
        return fail(notWritable);
    // Another program's change that was not seen here is not written over
    // without asking.
    const DiskState now = diskStateOf(path);
    if (path == path_ && now.exists && differsFrom(now)) {
        if (!answer(Question::OverwriteChanged, path, target))
            return SaveResult::Declined;
    }
    if (isReadOnlyFile(target) && readOnlyConfirmed != target) {
        if (!answer(Question::OverwriteReadOnly, path, target))
            return SaveResult::Declined;
        readOnlyConfirmed = target;
    }

    SaveJob job;
    job.text = text();
    job.encoding = encoding_;
    job.byteOrderMark = byteOrderMark_;
    job.path = path;
    const auto runJob = [this, &job] {
        saving = true;
        if (job.text.size() < backgroundSaveSize) {
            job.run();
        } else {
            // A large text is encoded and written by a thread of its own
            // while the window goes on drawing; input waits until the data is
            // on disk, so the text being written cannot change under it.
            const bool showsBusy = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                && QThread::currentThread() == QCoreApplication::instance()->thread();
            QEventLoop loop;
            QThread* thread = QThread::create([&job] { job.run(); });
            connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
            if (showsBusy)
                QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            thread->start();
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            thread->wait();
            delete thread;
            if (showsBusy)
                QGuiApplication::restoreOverrideCursor();
        }
        saving = false;
    };
    runJob();
    if (!job.encoded) {
        if (!answer(Question::SaveAsUtf8, path, target))
            return SaveResult::Declined;
        job.encoding = "UTF-8";
        job.byteOrderMark = false;
        runJob();
        if (!job.encoded)
            return fail(tr("the text holds characters that no encoding can write"));
        encoding_ = job.encoding;
        byteOrderMark_ = false;
    }
    if (!job.written)
        return fail(job.error);
    if (path == path_) {
        disk_ = diskStateOf(path);
        disk_.hash = job.hash;
    }
    return SaveResult::Saved;
}

void TextFile::watch()
{
    if (path_.isEmpty())
        return;
    SharedWatch* shared = SharedWatch::instance();
    if (watchedPath != path_) {
        // The new path first, so that a folder both share stays watched.
        shared->add(this, path_);
        if (!watchedPath.isEmpty())
            shared->remove(this, watchedPath);
        watchedPath = path_;
    }
    shared->ensure(path_);
}

void TextFile::unwatch()
{
    if (watchedPath.isEmpty())
        return;
    if (SharedWatch* shared = SharedWatch::instance(false))
        shared->remove(this, watchedPath);
    watchedPath.clear();
}

void TextFile::scheduleLook()
{
    // The look waits for a pause in the writes, but a file written without
    // pause, such as a log, is still looked at every so often.
    if (!lookTimer->isActive())
        looksWaiting.start();
    if (!lookTimer->isActive() || looksWaiting.elapsed() < longestLookWait)
        lookTimer->start();
}
