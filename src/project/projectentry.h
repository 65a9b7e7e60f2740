#pragma once

#include <QMap>
#include <QString>

class QTreeWidgetItem;

// The tree of one open project: its top-level item, its group items by group
// name and its file items by the index the plug-in announced.
struct ProjectEntry
{
    QTreeWidgetItem* root = nullptr;
    QMap<QString, QTreeWidgetItem*> groupItems;
    QMap<int, QTreeWidgetItem*> fileItems;
};
