/*
 * Copies the text of each model row from first to last; an empty model gives an empty list.
 */
#include "support/phonebook_window.h"

#include "phonebook/windows/phonebook_form.h"

QStringList listedNames(const PhonebookForm &form)
{
    QStringList names;
    for (int i = 0; i < form.model().rowCount(); ++i)
        names << form.model().row(i).text;
    return names;
}
