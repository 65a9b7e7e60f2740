#pragma once

#include <QString>

// A file to open and the place in it to show: line and column count from 1,
// 0 where none was given. Made from the command line, and passed on to a
// running editor by a start that hands it its files.
struct FileLocation {
    QString path;
    int line = 0;
    int column = 0;
};
