#pragma once

#include <QString>

class QTextDocument;
class TextFile;

// One open file of FileEdit: its document and the file it was read from and
// is saved to (both owned by FileEdit), and what its tab shows.
struct FileTab
{
    // What the tab tells about its file on disk.
    enum class DiskNotice { None, Changed, Removed };

    QTextDocument* document = nullptr;
    // The file on disk; its path is empty until a new file is first saved.
    TextFile* file = nullptr;
    QString title; // the tab text without the modified mark
    DiskNotice notice = DiskNotice::None;
    QString saveError; // why the last save failed; empty after a successful one
};
