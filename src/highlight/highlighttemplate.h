#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "highlight/highlightrule.h"
#include "highlight/multihighlightrule.h"
#include "quorvane_project/completionentry.h"

// One language description as read from templates/<name>.json. Both rule
// lists are grouped by style name in ascending character order, because the
// highlighter lets earlier rules reserve text.
struct HighlightTemplate
{
    QList<HighlightRule> highlightRules;
    QList<MultiHighlightRule> multiHighlightRules;
    QList<CompletionEntry> completions;
    // Patterns of a line, up to the cursor, after which Return indents the new
    // line one level deeper; empty for a template that names none.
    QStringList blockStarts;
    // The files the template is for: extensions without dot, whole file names,
    // and a pattern that the first line of a file matches.
    QStringList extensions;
    QStringList fileNames;
    QString firstLinePattern;
};
