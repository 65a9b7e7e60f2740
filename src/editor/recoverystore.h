#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include "editor/recoverycopy.h"

class QLockFile;
class QTextDocument;
class QTimer;
struct FileTab;

// Keeps a recovery copy of every tracked document while it has unsaved
// changes, so that a crash, a kill or a power cut loses at most the last
// seconds of typing.
//
// Each running program writes into its own session folder under the root
// ("recovery/<session>/"), guarded by a lock file beside it
// ("recovery/<session>.lock"). A copy is written a quiet moment after the last
// change, and at the latest a few seconds after the first unwritten one while
// changes go on. The GUI thread takes only the text that changed since the
// previous copy (all of it for a short document); the worker thread puts the
// full text together, encodes it and writes it atomically, in order.
//
// At start, takeLeftOver() gathers the copies of sessions whose program no
// longer runs (their lock is stale); copies of running programs are left alone.
class RecoveryStore : public QObject {
    Q_OBJECT

public:
    struct LeftOver {
        QList<RecoveryCopy> copies; // readable copies, oldest session first
        QStringList unreadable; // copies that could not be read, where they were moved to
    };

    // Opens a new session under root (relative to the current directory). A
    // root that cannot be made leaves the store inactive: it then writes nothing.
    explicit RecoveryStore(const QString& root = QStringLiteral("recovery"), QObject* parent = nullptr);
    // Waits for the queued writes, removes the session folder when no copy is
    // left in it, and releases the session's lock; copies of documents that
    // were never closed stay for the next start.
    ~RecoveryStore() override;

    bool isActive() const { return !sessionPath_.isEmpty(); }
    QString rootPath() const { return rootPath_; }
    QString sessionPath() const { return sessionPath_; }
    // The quiet time after the last change, and the longest a change waits
    // while changes go on, in milliseconds.
    void setDelays(int quietMs, int longestMs);
    // Documents of at least this many characters are copied by their changes
    // since the previous copy; shorter ones whole.
    void setIncrementalFrom(int characters) { incrementalFrom = characters; }

    // Watches the document, whose file, encoding and line end tab describes;
    // tab must live as long as the document is tracked.
    void track(QTextDocument* document, const FileTab* tab);
    // Stops watching the document and removes its copy: it was closed
    // without saving.
    void forget(QTextDocument* document);
    // Makes a left-over copy the copy of a tracked document by moving it into
    // this session, so that the recovered text stays safe until it is saved.
    bool adopt(QTextDocument* document, const QString& copyFile);
    // Where the document's copy is written; empty for an untracked document.
    QString copyFile(QTextDocument* document) const;
    // Waits until every queued write or removal is done.
    void flush();
    // The number of copies written by this store so far.
    int copiesWritten() const { return written->load(); }

    // Locks every session folder whose program no longer runs, reads its
    // copies and moves the ones that cannot be read to "unreadable/" under
    // the root. The sessions stay locked until releaseLeftOver().
    LeftOver takeLeftOver();
    // Removes a left-over copy for good.
    bool discard(const RecoveryCopy& copy);
    // Removes the left-over session folders that are now empty and unlocks
    // them; copies still in them are offered again at the next start.
    void releaseLeftOver();

    // The bytes of a copy file, and back; decode() fails on anything but a
    // complete, unaltered copy.
    static QByteArray encode(const RecoveryCopy& copy);
    static bool decode(const QByteArray& bytes, RecoveryCopy* copy);

private slots:
    void on_document_contentsChange(int from, int charsRemoved, int charsAdded);
    void on_document_modificationChanged(bool value);
    void on_document_destroyed(QObject* object);
    void on_timer_timeout();

private:
    struct Entry {
        const FileTab* tab = nullptr;
        QString file;
        QTimer* timer = nullptr;
        QElapsedTimer pendingSince; // since the first change not yet written
        QElapsedTimer lastChange;
        std::shared_ptr<std::atomic<quint64>> generation;
        // The raw text of the previous copy, once the worker put it together,
        // and how many leading and trailing characters are unchanged since.
        QString previous;
        bool previousKnown = false;
        bool previousPending = false;
        int head = 0;
        int tail = 0;
        quint64 serial = 0; // of the copy whose text is awaited
    };

    void schedule(QTextDocument* document);
    void snapshot(QTextDocument* document);
    void queueRemoval(Entry& entry);
    void forgetPrevious(Entry& entry);
    void previousArrived(QTextDocument* document, quint64 serial, const QString& text);
    static bool spotCheck(const QTextDocument* document, const Entry& entry, int length);
    void moveAside(const QString& file, const QString& session, QStringList* report);

    QString rootPath_;
    QString sessionPath_;
    std::unique_ptr<QLockFile> lock;
    QHash<QTextDocument*, Entry> entries;
    QList<std::pair<QString, std::shared_ptr<QLockFile>>> leftOverSessions;
    int nextId = 1;
    int quietMs = 1000;
    int longestMs = 3000;
    int incrementalFrom = 1 << 20;
    quint64 lastSerial = 0;
    std::shared_ptr<std::atomic<int>> written = std::make_shared<std::atomic<int>>(0);
    QThreadPool writer;
};
