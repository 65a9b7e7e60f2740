#pragma once

#include <QList>
#include <QString>

// The projects opened last, most recent first, each with the plug-in that
// opened it. Stored as one JSON object, project path -> plug-in name, whose
// members are written most recent first; reading takes them in the order of the
// text and keeps the first ten, so a huge file costs little.
class RecentProjectList
{
public:
    struct Entry
    {
        QString path;
        QString pluginName;
    };

    static const int maximumCount = 10;

    // Reads the file at filePath; false (and an empty list) when it is missing,
    // not a regular file or unreadable. Members whose value is not a string, or
    // whose path is empty, are skipped.
    bool read(const QString& filePath);
    // Writes the list to filePath as indented JSON, through a temporary file.
    bool write(const QString& filePath) const;

    // Records path as opened just now: it goes first, and the oldest entry
    // beyond the maximum goes.
    void add(const QString& path, const QString& pluginName);

    QList<Entry> entries() const { return list; }
    void setEntries(const QList<Entry>& entries);

private:
    QList<Entry> list;
};
