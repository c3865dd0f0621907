#pragma once
// The ODBC connection boxes of the dialogs that name a data source (the SQL action, the
// phone book setup): the data-source list, "(None)" first and then the driver manager's
// data sources sorted; the driver list, the drivers those data sources use, sorted and
// each once; and the connect text the boxes make.

#include <QString>

class QComboBox;

namespace OdbcBoxes {

// "(None)": the first entry of the data-source list, for a driver and server instead.
QString none();

// Fills both lists from the driver manager and selects "(None)" and no driver. Without an
// ODBC environment the data-source list holds only "(None)" and the driver list nothing.
void fillLists(QComboBox *dataSources, QComboBox *drivers);
// The row of the first entry exactly equal to the text, from row `from` on; -1 when none.
int exactEntry(const QComboBox *list, const QString &text, int from = 0);

struct Values {
    QString dataSource; // empty for "(None)"
    QString driver;
    QString server;
    QString user;
    QString password; // as typed
    QString database;
    QString keptPassword; // stored, sealed, and not readable here: used when none is typed
};

// "ODBC;DSN=" + data source + ";"; without a data source "Driver=" and "Server=" items;
// then "UID=" and "PWD=", and "Database=" when a database is named.
QString connectText(const Values &values);
// Why the values cannot make a connect text; empty when they can.
QString refusal(const Values &values);
// What a dialog says when the stored password cannot be opened on this machine.
QString unreadablePasswordText();

} // namespace OdbcBoxes
