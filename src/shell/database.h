#pragma once
// The system's databases, voice.mdb and fax.mdb in the program folder, on SQLite. Each
// owner (the main window, each line window, the caller-ID feed) keeps its own named
// connection for its lifetime. Values always go in as bound parameters. A failed
// statement never stops its caller: these functions report failure in their result and
// the caller goes on with its default.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace Db {

QString voicePath(); // gProgramDir + "voice.mdb"
QString faxPath(); // gProgramDir + "fax.mdb"

// Opens (or reopens) the connection of this name on a database file; invalid when the
// file cannot be opened.
QSqlDatabase open(const QString &connectionName, const QString &filePath);
// An open connection by name, or an invalid one.
QSqlDatabase connection(const QString &connectionName);
void close(const QString &connectionName);

// Runs one statement with its values bound in order; false when it failed.
bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
// Runs a query with its values bound; *ok tells whether it ran. Step through with next().
QSqlQuery select(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);
// The first column of the first row, or the default when there is none or it failed.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
    const QVariant &defaultValue = QVariant());

} // namespace Db
