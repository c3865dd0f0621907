#pragma once
// A phone book of many generated contacts, as the benchmark and the end-to-end test on the
// installed program use it.

#include <QSqlDatabase>
#include <QStringList>

// Adds `count` rows to phone_book in one transaction: random last names over all letters,
// some beginning with a digit or a blank, some Null; first names (some Null), companies, and
// distinct phone and fax numbers. The same rows every time. Returns the phone numbers in row
// order; empty when an insert failed.
QStringList addGeneratedContacts(const QSqlDatabase &db, int count);
