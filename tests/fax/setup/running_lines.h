#pragma once
// The lines running on devices, as active line windows record them in tapidevicestack.

#include "core/database.h"

#include <QSqlQuery>
#include <QStringList>
#include <QTest>

inline const QString kRunningLinesConnection = QStringLiteral("testrunninglines");

// A line running on the device, as an active line window records it.
inline void addRunningLine(const QString &addressName)
{
    {
        const QSqlDatabase voice = Db::open(kRunningLinesConnection, Db::voicePath());
        QVERIFY(Db::exec(voice,
            QStringLiteral("INSERT INTO tapidevicestack (addressname, tsp, addressindex, formindex, status) VALUES (?, "
                           "'unimdm.tsp', 1, 'Index 90', 1)"),
            { addressName }));
    }
    Db::close(kRunningLinesConnection);
}

inline QStringList runningLines()
{
    QStringList names;
    {
        const QSqlDatabase voice = Db::open(kRunningLinesConnection, Db::voicePath());
        QSqlQuery rows = Db::select(voice, QStringLiteral("SELECT addressname FROM tapidevicestack ORDER BY rowid"));
        while (rows.next())
            names.append(rows.value(0).toString());
    }
    Db::close(kRunningLinesConnection);
    return names;
}
