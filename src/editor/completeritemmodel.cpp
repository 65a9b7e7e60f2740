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
    if (entries.isEmpty())
        return;
    beginInsertRows(QModelIndex(), items.size(), items.size() + entries.size() - 1);
    items.append(entries);
    endInsertRows();
}

void CompleterItemModel::clear()
{
    beginResetModel();
    items.clear();
    endResetModel();
}
