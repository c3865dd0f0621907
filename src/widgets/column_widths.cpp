#include "widgets/column_widths.h"

#include <QTreeView>

void widenColumnsToContents(QTreeView *view, const QList<int> &columns)
{
    if (!view->model())
        return;
    for (int column : columns) {
        const int width = view->columnWidth(column);
        if (view->isColumnHidden(column) || width == 0)
            continue;
        const int needed = static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(column);
        if (needed > width)
            view->setColumnWidth(column, needed);
    }
}
