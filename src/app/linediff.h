#pragma once

#include <QStringList>
#include <QVector>

// A run of lines that differs between two texts: oldCount lines from oldStart
// of the first are replaced by newCount lines from newStart of the second
// (0-based; a count of 0 is a pure insertion or removal).
struct LineChange {
    int oldStart = 0;
    int oldCount = 0;
    int newStart = 0;
    int newCount = 0;

    bool operator==(const LineChange& other) const
    {
        return oldStart == other.oldStart && oldCount == other.oldCount && newStart == other.newStart
            && newCount == other.newCount;
    }
};

// Returns the runs of lines that differ between before and after, in order,
// keeping as many lines in common as it can. Past maxEdits single-line edits
// it stops searching and reports the whole differing middle as one run.
QVector<LineChange> diffLines(const QStringList& before, const QStringList& after, int maxEdits = 4000);
