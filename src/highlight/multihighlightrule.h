#pragma once

#include <QString>

// One multi-line rule of a highlight template: a span that opens where start
// matches and runs, across lines if need be, to the next match of end.
struct MultiHighlightRule
{
    QString start;
    QString end;
    QString style;
};
