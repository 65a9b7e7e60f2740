#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include "quorvane_project/completionentry.h"

// The completion entries of the document the editor shows, in template order
// then the document's own entries, each word once. Qt::UserRole gives the word that is matched
// and inserted, Qt::UserRole + 1 the detail, the display role "word detail".
class CompleterItemModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit CompleterItemModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void addItems(const QList<CompletionEntry>& entries);
    void clear();

private:
    QList<CompletionEntry> items;
    QHash<QString, int> rows; // row of each word in items
};
