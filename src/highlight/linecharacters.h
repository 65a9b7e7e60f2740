#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// Which characters occur in one line; lets a matcher skip a line that lacks a
// character every match of its pattern needs.
struct LineCharacters
{
    quint64 ascii[2] = {0, 0};
    bool other = false; // some character beyond ASCII occurs

    void scan(QStringView text)
    {
        ascii[0] = ascii[1] = 0;
        other = false;
        for (const QChar c : text) {
            const ushort u = c.unicode();
            if (u < 128)
                ascii[u / 64] |= quint64(1) << (u % 64);
            else
                other = true;
        }
    }
};
