#pragma once

#include <QByteArray>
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
    QByteArray encoding = "UTF-8"; // the text codec the file is read and written with
    bool byteOrderMark = false;    // whether the file starts with a byte-order mark
    QString lineEnd = QStringLiteral("\n"); // the line end written on saving: "\n", "\r\n" or "\r"
};
