#pragma once

#include <QString>

class QTextDocument;

// One open file of FileEdit: its document (owned by FileEdit), its path (empty
// until a new file is first saved) and its tab text without the modified mark.
struct FileTab
{
    QTextDocument* document = nullptr;
    QString path;
    QString title;
    QString cutSource; // the file whose text was cut at a NUL byte when opened; never written over
};
