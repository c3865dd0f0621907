#pragma once
// What the phone book window lists, as tests read it.

#include <QStringList>

class PhonebookForm;

// The "Name" column of every row, in the list's order.
QStringList listedNames(const PhonebookForm &form);
