#pragma once

#include <QString>

// One single-line rule of a highlight template: a regular expression and the
// style that colours its matches.
struct HighlightRule
{
    QString pattern;
    QString style;
};
