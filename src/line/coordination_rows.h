#pragma once
// The rows of the coordination tables (booting, off_hook) that the lines of this run meant to
// write or remove and could not (a full disk, the file held by another program). A row left
// behind keeps every line from answering or activating until the next start, so each one is
// written again before its table is next read, and whoever reads is told which rows still fail.
// A row's write waits only briefly for another program's hold on the file: the answer or the
// activation it belongs to goes on, and the row waits for the next check instead.
// These rows stay out of the kept writes' registry (core/kept_writes.h): they say what a line
// of this run does now and only this run's lines read them, each read writing the kept rows of
// its table first, so a timer would write nothing sooner that anyone sees; and a last try at
// the end saves nothing, as every start clears both tables before any line runs.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace CoordinationRows {

// How long a row's write waits for another connection's lock before it is kept (ms).
constexpr int kWaitMs = 50;

// Inserts or removes the row of the line `tag`; on failure keeps it to be written again.
// A later change of the same row replaces what was kept. False when it failed.
bool setRow(const QSqlDatabase &db, const QString &table, const QString &tag, bool insert);
// Removes every row (the start, before any line exists); the rows that stay are removed later.
bool clearTable(const QSqlDatabase &db, const QString &table);
// Writes what is kept for the table; the tags of the rows that still could not be written.
QStringList retry(const QSqlDatabase &db, const QString &table);

} // namespace CoordinationRows
