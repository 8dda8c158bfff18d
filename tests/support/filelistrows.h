#pragma once

#include "station/filelist.h"

#include <QAbstractItemModel>

namespace norvane::test {

// The list's entry of that name in the folder shown, invalid when there is none.
inline QModelIndex rowOf(const station::FileExplorer &list, const QString &name)
{
    const QAbstractItemModel *model = list.model();
    for (int row = 0; row < model->rowCount(list.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, station::FileExplorer::NameColumn, list.rootIndex());
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

} // namespace norvane::test
