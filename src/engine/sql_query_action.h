#pragma once
// The SQL Query action: one statement on an external ODBC data source within one step, with
// the script's variables bound as parameters. Param 1 is the connect text, Param 2 the
// statement, Param 3 the field to get, Param 4 the variable that receives the field's text
// or "DATABASE ERROR", "RECORDSET ERROR" or "FIELD ERROR".

#include <QString>
#include <QVariant>

#include <functional>

struct ScriptAction;
class QObject;
class ScriptModel;
class SqlQueryJob;

// Opens the data source, runs the statement and closes the source again; a select stores
// one field of its first row, any other statement is executed and leaves the variable alone.
// Lower-cases Param 3 in the record once a select ran. While gDebugOn is 1 failures are
// logged on logChannel (the line's tag), naming the data source but never the
// password or a bound value. True when the statement ran; the caller steps on either way.
bool runSqlQueryAction(ScriptAction &action, ScriptModel &script, const QString &logChannel);

// The same off the user-interface thread, so the session's timers and the other lines go on
// while a statement waits: finished is called on the context's thread with the run's result
// once, or never when the context has gone. A statement that does not end within the
// timeout is given up: the result is then the action's error text for a select ("RECORDSET
// ERROR") with a log entry, and whatever the statement does later goes nowhere.
constexpr int kSqlStatementTimeoutMs = 10000;
void startSqlQueryAction(const ScriptAction &action, const ScriptModel &script, const QString &logChannel,
    QObject *context, std::function<void(const SqlQueryJob &job)> finished);
// Stores a result as runSqlQueryAction does; true when the statement ran.
bool applySqlQueryResult(const SqlQueryJob &job, ScriptAction &action, ScriptModel &script);
// Test hooks: a shorter timeout (0 restores the default), and the statements still running.
void setSqlStatementTimeoutForTests(int milliseconds);
int sqlStatementsRunning();

// A statement of the script's own SQL that delivers nothing (the external caller-ID
// statement): the data source is opened, the variables bound and the statement executed as
// the action does it, then closed. Failures are logged at place on logChannel while gDebugOn
// is 1, as the action logs them. True when the statement ran.
bool runScriptStatement(const QString &connectText, const QString &statement, const ScriptModel &script,
    const QString &logChannel, const QString &place);

// A field value as the variable receives it: texts as they are, whole numbers in decimal,
// reals in the number form, dates and times as general dates, booleans as "True" or
// "False", bytes read as Windows-1252.
QString sqlFieldText(const QVariant &value);
