/*
 * Fills the lists of ODBC data sources and drivers and turns the chosen values into a connection
 * text. connectText joins the values as they are, without quoting, so refusal has to be asked
 * first; its empty result means the values can be joined.
 */
#include "widgets/odbc_source_boxes.h"

#include "core/odbc_workspace.h"
#include "core/secret_box.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

namespace OdbcBoxes {

namespace {

// The order of the sorted lists: without regard to case first.
bool sortsBefore(const QString &a, const QString &b)
{
    // Names that differ only in case are ordered by a second, exact comparison. Equal texts
    // therefore end up next to each other, which the removal of duplicates in fillLists depends
    // on.
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

void insertSorted(QComboBox *list, const QString &entry, int firstSortedRow)
{
    int row = firstSortedRow;
    while (row < list->count() && !sortsBefore(entry, list->itemText(row)))
        ++row;
    list->insertItem(row, entry);
}

} // namespace

QString none()
{
    return QStringLiteral("(None)");
}

void fillLists(QComboBox *dataSources, QComboBox *drivers)
{
    // Slots connected to the lists do not run while these are half filled. The blocking lasts
    // until the function returns, so the final selection sends no signal either.
    const QSignalBlocker quietSources(dataSources);
    const QSignalBlocker quietDrivers(drivers);
    dataSources->clear();
    drivers->clear();
    // "(None)" stays first whatever the names of the data sources.
    dataSources->addItem(none());
    for (const OdbcDataSource &source : odbcDataSources()) {
        insertSorted(dataSources, source.name, 1);
        insertSorted(drivers, source.description, 0);
    }
    // After a removal the row stays, because the next entry has moved into it: A, A, A, B loses
    // two entries at row 0 and becomes A, B. Entries that differ in case are both kept.
    for (int row = 0; row + 1 < drivers->count();) {
        if (drivers->itemText(row) == drivers->itemText(row + 1))
            drivers->removeItem(row);
        else
            ++row;
    }
    // A combo box selects its first entry by itself when it is filled, so the empty choice has to
    // be set afterwards.
    drivers->setCurrentIndex(-1);
    dataSources->setCurrentIndex(0);
}

// Case counts here. Starting at row 1 skips the "(None)" entry of the data sources, and a start
// past the end gives -1.
int exactEntry(const QComboBox *list, const QString &text, int from)
{
    for (int i = from; i < list->count(); ++i) {
        if (list->itemText(i) == text)
            return i;
    }
    return -1;
}

QString connectText(const Values &values)
{
    const bool dataSource = !values.dataSource.isEmpty();
    QString text = QStringLiteral("ODBC;DSN=") + values.dataSource + u';';
    // A data source stands for driver and server, which are written only without one:
    // "ODBC;DSN=;Driver=d;Server=s;" against "ODBC;DSN=n;".
    if (!dataSource) {
        text += QStringLiteral("Driver=") + values.driver + u';';
        text += QStringLiteral("Server=") + values.server + u';';
    }
    text += QStringLiteral("UID=") + values.user + u';';
    // An empty password box means that the kept password goes on being used.
    text += QStringLiteral("PWD=") + (values.password.isEmpty() ? values.keptPassword : values.password) + u';';
    if (!values.database.isEmpty())
        text += QStringLiteral("Database=") + values.database + u';';
    return text;
}

QString refusal(const Values &values)
{
    // A ";" would end its item early: the rest would be read as items of its own.
    QStringList texts { values.user, values.password, values.database };
    // Checks just the values connectText will write, so a ";" in a driver does no harm once a data
    // source is chosen.
    if (!values.dataSource.isEmpty())
        texts << values.dataSource;
    else
        texts << values.driver << values.server;
    for (const QString &text : std::as_const(texts)) {
        if (text.contains(u';'))
            return QStringLiteral("A connection value cannot contain ;");
    }
    // Such a password would be taken for a protected one when it is read again.
    if (SecretBox::isSealed(values.password))
        return QStringLiteral("A password cannot begin with %1").arg(SecretBox::marker());
    return QString();
}

QString unreadablePasswordText()
{
    return QStringLiteral("The stored password cannot be read on this machine. Type the password again, "
                          "or leave the box empty to keep the stored one.");
}

} // namespace OdbcBoxes
