#pragma once
// The auto-run list: table Autorun of voice.mdb. Each call opens voice.mdb for itself and
// closes it again; a missing or unreadable database reports failure and changes nothing.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

struct AutorunRow {
    qint32 autorunID = 0;
    QString filename; // full path of the script file
    QString tapidevice; // AddressName of the device
    qint32 autoload = 0; // 1 = open the script at start-up
    qint32 autoactivate = 0; // 1 = also activate its line
};

// Every row in autorunID order; *ok is false when the table could not be read.
QList<AutorunRow> readAutorunRows(bool *ok = nullptr);
std::optional<AutorunRow> readAutorunRow(qint32 autorunID);
// The database generates autorunID.
bool insertAutorunRow(const AutorunRow &row);
bool updateAutorunRow(const AutorunRow &row);
bool deleteAutorunRow(qint32 autorunID);
