#pragma once

#include <QString>

// One group of a script project: its name, the subfolder of the project folder
// holding its files (empty: the project folder), the suffix proposed for new
// files and the text a new file starts with.
struct ScriptGroup
{
    QString name;
    QString directory;
    QString extension;
    QString templateText;
};
