#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// One text file on disk as the editor knows it: its path, the encoding, mark
// and line end it is read and written with, and what the disk held when this
// object last read or wrote it. Reads regular files only, finding their
// encoding; saves atomically in the same encoding and line ends, asking its
// caller before writing over a change on disk it has not seen, over a read-only
// file or in UTF-8 instead; watches the file and says, once writes to it pause,
// that it may have changed (lookDue()). Each tab of FileEdit holds one; so can
// anything else that must read or write a user's file the same way, without a
// tab or a widget.
class TextFile : public QObject {
    Q_OBJECT

public:
    // What the file on disk was when this object last read or wrote it.
    struct DiskState {
        bool exists = false;
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds since the epoch, as are changed and checked
        qint64 changed = 0;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 checked = 0; // when these were taken
        QByteArray hash; // of the whole file
    };

    // A file's text as a read found it, with the format and the disk state
    // it was read with; take() makes them the file's own.
    struct Content {
        QString text; // line ends as they were in the file
        QByteArray encoding;
        bool byteOrderMark = false;
        QString lineEnd = QStringLiteral("\n"); // the end most lines end with
        bool mixedLineEnds = false; // lines end in more than one way
        DiskState disk;
    };
    enum class ReadResult {
        Read,
        Unreadable, // missing, not a regular file, too large to read, or unreadable
        TooLarge, // read, but its text is more than the editor can hold
        NotInEncoding // the encoding asked for cannot read its bytes back unchanged
    };

    // The questions a save may need answered before it goes on.
    enum class Question {
        OverwriteChanged, // the file changed on disk since it was read or written here
        OverwriteReadOnly, // the file is read-only
        SaveAsUtf8 // a character has no form in the file's encoding
    };
    // Answers a question about saving to path; target is the file the write
    // changes: path itself, or where its link leads. True goes on, false stops
    // the save with nothing written.
    using Answerer = std::function<bool(Question question, const QString& path, const QString& target)>;
    enum class SaveResult {
        Saved,
        Declined, // a question was answered no, or a save of the file is under way
        Failed // nothing was written; the error says why
    };

    explicit TextFile(const QString& path = QString(), QObject* parent = nullptr);
    ~TextFile() override;

    // Empty for a file not yet given a name.
    QString path() const { return path_; }
    // Names another file; the disk state stays, to be compared with that file.
    void setPath(const QString& path);

    QByteArray encoding() const { return encoding_; }
    bool byteOrderMark() const { return byteOrderMark_; }
    // The line end a save writes: "\n", "\r\n" or "\r".
    QString lineEnd() const { return lineEnd_; }
    // Whether lines keep line ends of their own besides lineEnd().
    bool mixedLineEnds() const { return mixedLineEnds_; }
    // Sets the encoding the next save writes in, by any of its names, with
    // the mark when asked for and the encoding has one; false for an unknown
    // encoding.
    bool setEncoding(const QByteArray& encoding, bool byteOrderMark);
    // Sets the line end every line is written with from now on; false for
    // anything but "\n", "\r\n" and "\r".
    bool setLineEnd(const QString& lineEnd);
    // Takes the encoding, mark and line end as a recovery copy recorded them.
    void restoreFormat(const QByteArray& encoding, bool byteOrderMark, const QString& lineEnd);

    // The file whose text this one holds only the start of, cut at a NUL byte
    // when it was read (as a recovery copy may say); a save never writes over
    // it. Empty once the file's whole text was read.
    QString cutSource() const { return cutSource_; }
    void setCutSource(const QString& path) { cutSource_ = path; }

    const DiskState& disk() const { return disk_; }

    // Reads the whole file at path() and decodes it, in the encoding found
    // for its bytes or, when given, in encoding. Changes nothing here; why,
    // when given, says why an unreadable or too large file opens no text, as
    // a clause ("it does not exist").
    ReadResult read(Content* content, const QByteArray& encoding = QByteArray(), QString* why = nullptr) const;
    // Makes a read's format and disk state this file's: it now knows the
    // file's whole text, as read.
    void take(const Content& content);
    // Returns why the file at path cannot be read, as a clause.
    static QString whyUnreadable(const QString& path);

    // Whether a regular file is at path() now.
    bool isOnDisk() const;
    // Whether the file on disk is no longer the one last read or written
    // here: its size or times say so, or, where they leave doubt, its bytes.
    // Bytes found unchanged make what is on disk now the known state.
    bool changedOnDisk();
    // What is on disk now counts as seen: the next save writes over it
    // without asking.
    void takeDiskAsSeen();
    // What a look at the disk found.
    enum class DiskCheck {
        Nothing, // nothing to tell: no path, a save under way, or no file and none known
        Unchanged, // the file is there as it was known
        Removed, // the file that was there is gone
        Changed // the file is there, changed
    };
    // Looks at the file on disk, and watches it again when watched (a file
    // replaced by a rename is a new file to the system's watch).
    DiskCheck checkDisk();

    // Writes text (line ends as they are to be written) to path, atomically,
    // in this file's encoding and mark. A write to path() first asks, through
    // answer, before it writes over a change on disk not seen here; any
    // write asks before it writes over a read-only file (once for each such
    // file), and before it writes in UTF-8 a text that the encoding cannot
    // hold, which then becomes the file's encoding. A write to another path
    // is a copy: the disk state stays that of path(). A large text is encoded
    // and written on a thread of its own while the calling thread goes on
    // with everything but user input. error, when given, says why a save
    // failed, as a clause.
    SaveResult save(const QString& text, const QString& path, const Answerer& answer, QString* error = nullptr);
    // The same, with the text asked for once the questions are answered, so
    // that no large text is put together for a save that does not happen.
    SaveResult save(
        const std::function<QString()>& text, const QString& path, const Answerer& answer, QString* error = nullptr);
    // Whether a save is being written; reads and looks at the disk wait.
    bool isSaving() const { return saving; }
    // Returns why a save to path could not write a regular file there, as a
    // clause; empty when it can.
    static QString whyNotWritable(const QString& path);

    // Follows the file and its folder on disk (the folder tells when a
    // deleted file comes back) under the current path, until unwatch().
    void watch();
    void unwatch();
    // Looks at the disk soon: once writes to the file pause, or a little
    // after the first of a run of writes that does not pause.
    void scheduleLook();

signals:
    // A look that scheduleLook() or a change on disk asked for is due.
    void lookDue();

private:
    // Whether now, what is on disk, differs from the known state; see
    // changedOnDisk().
    bool differsFrom(const DiskState& now);

    QString path_;
    QByteArray encoding_ = "UTF-8";
    bool byteOrderMark_ = false;
    QString lineEnd_ = QStringLiteral("\n");
    bool mixedLineEnds_ = false;
    QString cutSource_;
    DiskState disk_;
    QString readOnlyConfirmed; // the read-only file the user agreed to overwrite
    bool saving = false;
    QString watchedPath; // empty while not watched
    QTimer* lookTimer;
    // Runs from the first change told since the last look at the disk.
    QElapsedTimer looksWaiting;
};
