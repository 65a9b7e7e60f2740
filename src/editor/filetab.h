#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// One open file of FileEdit: its document (owned by FileEdit), its path (empty
// until a new file is first saved) and its tab text without the modified mark.
struct FileTab
{
    // What the file on disk was when this tab last read or wrote it.
    struct DiskState
    {
        bool exists = false;
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds since the epoch, as are changed and checked
        qint64 changed = 0;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 checked = 0; // when these were taken
        QByteArray hash;    // of the whole file
    };
    // What the tab tells about its file on disk.
    enum class DiskNotice { None, Changed, Removed };

    QTextDocument* document = nullptr;
    QString path;
    QString title;
    // The file whose text was cut at a NUL byte when it was read, as a
    // recovery copy may say; never written over.
    QString cutSource;
    QByteArray encoding = "UTF-8"; // the text codec the file is read and written with
    bool byteOrderMark = false;    // whether the file starts with a byte-order mark
    QString lineEnd = QStringLiteral("\n"); // the line end written on saving: "\n", "\r\n" or "\r"
    // Whether lines keep line ends of their own: blocks whose line end is not
    // lineEnd carry it as a block format property.
    bool mixedLineEnds = false;

    DiskState disk;
    DiskNotice notice = DiskNotice::None;
    QString saveError;           // why the last save failed; empty after a successful one
    QString readOnlyConfirmed;   // the read-only file the user agreed to overwrite
    bool saving = false;         // a save of this tab is being written
};
