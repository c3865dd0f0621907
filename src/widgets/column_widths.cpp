#include "widgets/column_widths.h"

#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace {

// The rows a person sees before scrolling: from the top row in view, as many as the view's
// height holds, or the screen's before the view is laid out. Measuring every row would cost a
// long list more than filling it.
std::pair<int, int> rowsInView(const QTreeView *view, const QModelIndex &first)
{
    const int rows = view->model()->rowCount();
    const int top = view->isVisible() ? std::max(view->indexAt(QPoint(0, 0)).row(), 0) : 0;
    const QScreen *screen = view->screen();
    const int room = std::max(view->viewport()->height(), screen ? screen->availableGeometry().height() : 0);
    const int rowHeight = std::max(view->sizeHintForIndex(first).height(), 1);
    return { top, std::min(rows, top + room / rowHeight + 1) };
}

} // namespace

void widenColumnsToContents(QTreeView *view, const QList<int> &columns)
{
    const QAbstractItemModel *model = view->model();
    if (!model || model->rowCount() == 0)
        return;
    const auto [top, end] = rowsInView(view, model->index(0, 0));
    for (int column : columns) {
        const int width = view->columnWidth(column);
        if (view->isColumnHidden(column) || width == 0)
            continue;
        int needed = 0;
        for (int row = top; row < end; ++row)
            needed = std::max(needed, view->sizeHintForIndex(model->index(row, column)).width());
        // The tree's own column also holds the branch indentation.
        const int treeColumn = view->treePosition() < 0 ? view->header()->logicalIndex(0) : view->treePosition();
        if (needed > 0 && column == treeColumn && view->rootIsDecorated())
            needed += view->indentation();
        if (needed > width)
            view->setColumnWidth(column, needed);
    }
}

void widenAllColumnsToContents(QTreeView *view)
{
    if (!view->model())
        return;
    QList<int> columns;
    for (int column = 0; column < view->model()->columnCount(); ++column)
        columns.append(column);
    widenColumnsToContents(view, columns);
}
