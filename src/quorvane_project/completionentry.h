#pragma once

#include <QList>
#include <QString>

// One completion choice: the word inserted and a detail shown after it in the
// completion list. Highlight templates give entries with an empty detail.
struct CompletionEntry
{
    QString word;
    QString detail;

    bool operator==(const CompletionEntry& other) const
    {
        return word == other.word && detail == other.detail;
    }
};
