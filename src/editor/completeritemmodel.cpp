/*
 * Keeps completion entries in a list, with a hash from word to row, so that addItems() finds a
 * repeated word without a search; the two must change together.
 */
#include "editor/completeritemmodel.h"

CompleterItemModel::CompleterItemModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int CompleterItemModel::rowCount(const QModelIndex& /*parent*/) const
{
    return items.size();
}

int CompleterItemModel::columnCount(const QModelIndex& /*parent*/) const
{
    return 2;
}

QVariant CompleterItemModel::data(const QModelIndex& index, int role) const
{
    // The column is not looked at: both columns give the same values.
    const int row = index.row();
    if (row < 0 || row >= items.size())
        return QVariant();
    const CompletionEntry& entry = items.at(row);
    switch (role) {
    case Qt::UserRole:
        return entry.word;
    case Qt::UserRole + 1:
        return entry.detail;
    case Qt::DisplayRole:
        return entry.word + QLatin1Char(' ') + entry.detail;
    default:
        return QVariant();
    }
}

void CompleterItemModel::addItems(const QList<CompletionEntry>& entries)
{
    QList<CompletionEntry> added;
    for (const CompletionEntry& entry : entries) {
        const auto known = rows.constFind(entry.word);
        if (known == rows.constEnd()) {
            // The row counts the entries still waiting in added: with 5 items and 2 added, the
            // next new word gets row 7.
            rows.insert(entry.word, items.size() + added.size());
            added.append(entry);
            continue;
        }
        // A word listed again adds no row; it lends its detail to a row
        // without one.
        const int row = known.value();
        // With 5 items, row 6 is still waiting, as added[1].
        CompletionEntry& existing = row < items.size() ? items[row] : added[row - items.size()];
        if (existing.detail.isEmpty() && !entry.detail.isEmpty()) {
            existing.detail = entry.detail;
            // Views have not been told of waiting rows yet, so only a row in items needs the
            // signal.
            if (row < items.size())
                emit dataChanged(index(row, 0), index(row, 1));
        }
    }
    if (added.isEmpty())
        return;
    beginInsertRows(QModelIndex(), items.size(), items.size() + added.size() - 1);
    items.append(added);
    endInsertRows();
}

void CompleterItemModel::clear()
{
    beginResetModel();
    items.clear();
    // A word left here would lead addItems() to a row that is gone.
    rows.clear();
    endResetModel();
}
