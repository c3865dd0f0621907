#pragma once
// Script variables in an author's SQL statement. A statement marks where a variable's value
// goes with "~" + name + "~"; the values never become part of the SQL text: each mark in a
// value position turns into a "?" placeholder and the value is bound, so a caller's name or
// number can never change the statement. The stored statement itself is left as written.

#include "core/one_based.h"
#include "script/script_model.h"

#include <QString>
#include <QVariantList>

struct BoundStatement {
    // The statement with "?" where values go.
    QString statement;
    // One value per "?", in order: texts as QString, plain numbers as qint64 or double.
    QVariantList values;
    // Why the statement cannot run; empty when it can. Names variables, never their values.
    QString refusal;

    bool isUsable() const { return refusal.isEmpty(); }
};

// Binds the variables' current values into the statement.
// - A single-quoted literal (with an N or n directly before it) holding at least one mark
//   becomes one "?" bound to its text with the marks replaced; a literal without marks stays.
// - A mark elsewhere becomes "?": a plain decimal number binds as a number, any other value as
//   text, and an empty value refuses the statement.
// - A mark inside a quoted name ("name" or [name]) refuses the statement; marks inside
//   comments stay as written; "~~" of the empty-named variable is removed.
// - At one position the first variable in table order whose mark fits wins; a mark that
//   names no variable is plain text. Values are never searched for marks.
BoundStatement bindScriptVariables(const QString &text, const OneBasedTable<ScriptVariable> &variables);
