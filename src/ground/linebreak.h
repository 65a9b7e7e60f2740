#pragma once

#include <QStringView>

// Returns the length of the line break of a text document that starts at
// position i of text: 2 for a carriage return followed by a line feed; 1 for a
// line feed, a lone carriage return, a paragraph separator (U+2029) or one of
// the two frame marks (U+FDD0, U+FDD1), where a text document breaks lines
// too; 0 where no line break starts. Inline: it runs over every character of
// a file being opened.
inline int lineBreakAt(QStringView text, int i)
{
    const ushort c = text[i].unicode();
    if (c > '\r' && c < 0x2029)
        return 0;
    if (c == '\n' || c == 0x2029 || c == 0xfdd0 || c == 0xfdd1)
        return 1;
    if (c != '\r')
        return 0;
    return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? 2 : 1;
}
