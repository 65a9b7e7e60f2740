#pragma once

#include <QString>

// One issue a project build reported: the file's full path, the message, the
// 1-based line and the kind (1 warning, 2 error, 3 fatal error).
struct ProjectIssue
{
    QString file;
    QString text;
    int line = 0;
    int type = 0;
};
