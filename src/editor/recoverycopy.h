#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One recovery copy of a document with unsaved changes: its text and what is
// needed to put it back into a tab.
struct RecoveryCopy {
    QString file; // where the copy lies on disk; empty for one not yet written
    QString path; // the document's file; empty for a new document never saved
    QString title; // the tab text without the modified mark
    QByteArray encoding = "UTF-8";
    bool byteOrderMark = false;
    QString lineEnd = QStringLiteral("\n");
    QString cutSource; // the file whose text was cut at a NUL byte when it was read
    QDateTime written; // when the copy was taken, in UTC
    QString text; // lines separated by line feeds

    bool isUntitled() const { return path.isEmpty(); }
};
