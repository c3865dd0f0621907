#pragma once
// The schema of voice.mdb and fax.mdb: one table of every table and column, from which
// both the installed files and the start-up upgrade take their statements.

#include <QString>

#include <span>

namespace Schema {

enum class File { Voice, Fax };

enum class Kind {
    Text, // text, compared without regard to case
    Text50, // TEXT(50), as the start-up upgrade writes it
    Number,
    Integer,
    YesNo,
    Counter, // assigned by the database on insert
};

struct Column {
    const char *name;
    Kind kind;
};

struct Table {
    File file;
    const char *name;
    std::span<const Column> columns;
};

// What later versions introduced, in the order the upgrade runs it: a table to create
// (column nullptr), a column to add, or the lookup index of a column (index). The
// installed files carry the indexes from the start.
struct UpgradeStep {
    const char *table;
    const char *column;
    bool index = false;
};

// Every table of both files, in the order the installed files create them.
std::span<const Table> tables();
std::span<const UpgradeStep> upgradeSteps(File file);
// The table of this name (compared without regard to case), or nullptr.
const Table *findTable(const QString &name);
const Column *findColumn(const Table &table, const QString &name);

QString createTableStatement(const Table &table);
QString addColumnStatement(const Table &table, const Column &column);
// CREATE INDEX IF NOT EXISTS "<table>_<column>": a second run changes nothing.
QString createIndexStatement(const Table &table, const Column &column);
// The statement of one step; empty when its table or column is unknown.
QString upgradeStatement(const UpgradeStep &step);

} // namespace Schema

// Creates voice.mdb and fax.mdb in the program folder with the installed schema when they
// are missing (or empty), voice.mdb with the row of mailbox 100. An existing file is never
// touched. Run early in the start-up, before anything opens them. False when a missing
// file could not be created.
bool createMissingDatabases();

// Brings voice.mdb and, when present, fax.mdb up to the schema: creates the tables and adds
// the columns that later versions introduced. Every failure is passed over silently.
void UpgradeDatabase();
