#pragma once
// Edition 4 laid out as the README's "A fax from line 1 to line 2" leaves it: line 1 the fax
// device, lines 1 and 2 running the default fax script (pages to mailbox 100), and a queue
// row written as the README's sqlite3 line writes it.

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "script/default_scripts.h"

#include "e2e_support.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTest>

namespace FaxBetweenLines {

inline const QString kQueue = QStringLiteral("e2e fax between lines queue");

// After the install, before the start.
inline bool setUp(InstalledProgram &installed, QString *error)
{
    if (!E2e::useInstalledProgram(installed))
        return false;
    applyEdition(4); // its settings root
    gProgramDir = installed.program();
    ScriptModel script;
    DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
    for (const int line : { 1, 2 }) {
        if (!E2e::autoActivateOnDevice(script, installed.program() + QStringLiteral("scripts/fax%1.cfe").arg(line),
                QStringLiteral("Simulated Voice Modem %1").arg(line), error))
            return false;
    }
    Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), QStringLiteral("Simulated Voice Modem 1"));
    Settings::write(QStringLiteral("fax"), QStringLiteral("localid"), QStringLiteral("+1 555 0111"));
    return true;
}

// A row to line 2 with three tries, due at once; its faxid, 0 when it could not be written.
inline qint32 queueToLineTwo(const QString &attachments)
{
    qint32 faxid = 0;
    {
        QSqlDatabase db = Db::open(kQueue, Db::faxPath());
        if (Db::exec(db,
                QStringLiteral("INSERT INTO faxes (tofax, coverpage, resolution, fromname, attachments, total_tries, "
                               "last_try, a_send_year, a_send_month, a_send_day, a_send_hour, a_send_minutes) "
                               "VALUES ('5550102', '', 'fine', 'Ann Lee', ?, 3, 0, '2000', '1', '1', '0', '0')"),
                { attachments }))
            faxid = Db::scalar(db, QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
    }
    Db::close(kQueue);
    return faxid;
}

inline QString statusOf(qint32 faxid)
{
    QString status;
    {
        QSqlDatabase db = Db::openReadOnly(kQueue, Db::faxPath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT current_status FROM faxes WHERE faxid = ?"), { faxid });
        if (query.next())
            status = query.value(0).toString();
    }
    Db::close(kQueue);
    return status;
}

// The watch of line 2, started again until the line is there to watch.
inline bool watchLineTwo(InstalledProgram &installed, QProcess &watch)
{
    QByteArray said;
    return QTest::qWaitFor(
        [&] {
            if (watch.state() == QProcess::NotRunning) {
                said.clear();
                installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("2") });
            }
            return (said += watch.readAllStandardError()).contains("watching line 2");
        },
        60000);
}

} // namespace FaxBetweenLines
