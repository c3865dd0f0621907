#pragma once

#include <QList>

class QTreeView;

// Widens each of the list's `columns` that is narrower than its cells' texts in the rows a
// person sees before scrolling, so that they read whole; a column keeps a width it was given
// that is wider. Hidden and zero-width columns stay as they are.
void widenColumnsToContents(QTreeView *view, const QList<int> &columns);

// The same for every column of the list.
void widenAllColumnsToContents(QTreeView *view);
