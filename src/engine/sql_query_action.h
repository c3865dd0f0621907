#pragma once
// The SQL Query action: one statement on an external ODBC data source within one step, with
// the script's variables bound as parameters. Param 1 is the connect text, Param 2 the
// statement, Param 3 the field to get, Param 4 the variable that receives the field's text
// or "DATABASE ERROR", "RECORDSET ERROR" or "FIELD ERROR".

#include <QString>
#include <QVariant>

struct ScriptAction;
class ScriptModel;

// Opens the data source, runs the statement and closes the source again; a select stores
// one field of its first row, any other statement is executed and leaves the variable alone.
// Lower-cases Param 3 in the record once a select ran. While gDebugOn is 1 failures are
// logged on logChannel (the line window's tag), naming the data source but never the
// password or a bound value. True when the statement ran; the caller steps on either way.
bool runSqlQueryAction(ScriptAction &action, ScriptModel &script, const QString &logChannel);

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
