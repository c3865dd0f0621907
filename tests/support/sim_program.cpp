/*
 * Prepares the files, database rows and scripts that simulated lines need for whole calls. Program
 * fills a folder and builds the global device table from it; answeringScript binds a script to an
 * entry of that table, so a Program must exist first, and leaveMessage extends the same script.
 * The simulation speed is global and stays raised until Program is destroyed.
 */
#include "support/sim_program.h"

#include "core/database.h"
#include "core/port_record.h"
#include "core/schema.h"
#include "core/timer.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "telephony/avi_wave.h"
#include "telephony/port_table.h"

#include <QDir>
#include <QSqlQuery>
#include <QTest>

namespace SimLines {

namespace {

const QString kRows = QStringLiteral("sim line rows");

} // namespace

QByteArray address(const char *name, const char *provider, int waveOut)
{
    return QByteArray("[address]\nname=") + name + "\nprovider=" + provider + "\nwaveout=" + QByteArray::number(waveOut)
        + "\naddresstypes=1\nterminals=1\nAC_MONITORDIGITSUPPORT=6\nAC_ADDRESSCAPFLAGS=0\n"
          "AC_CALLFEATURES1=-2147483647\n";
}

QByteArray waveFile(const QByteArray &samples)
{
    return waveHeader(pcmFormat(1, 8000, 8), quint32(samples.size())) + samples;
}

QByteArray toneSamples(int bytes, int step)
{
    QByteArray samples(bytes, '\0');
    // With step 7 the samples run 60, 67 and so on up to 179 at index 17, then wrap to 66; a
    // multiple of 120 would give a flat 60.
    for (int i = 0; i < bytes; ++i)
        samples[i] = char(60 + (i * step) % 120);
    return samples;
}

void addMailbox(const QString &number, const QString &notify)
{
    {
        // The inner block destroys the handle before the connection is closed, since Qt expects no
        // live database or query objects when a connection is removed.
        QSqlDatabase db = Db::open(kRows, Db::voicePath());
        QVERIFY(Db::exec(db,
            QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, retrievemessage_enabled, "
                           "msgwaiting) VALUES (?, '1234', 1, 1, ?)"),
            { number, notify }));
    }
    Db::close(kRows);
}

QStringList msgwaitingRows()
{
    QStringList found;
    {
        QSqlDatabase db = Db::open(kRows, Db::voicePath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT todial FROM msgwaiting ORDER BY rowid"));
        while (query.next())
            found.append(query.value(0).toString());
    }
    Db::close(kRows);
    return found;
}

Program::Program(ProgramFolderFixture &folder, const QByteArray &addresses, const QByteArray &modems)
{
    createMissingDatabases();
    folder.writeFile(QStringLiteral("telephony.ini"), addresses);
    if (!modems.isEmpty())
        folder.writeFile(QStringLiteral("modems.ini"), modems);
    QDir().mkpath(folder.path(QStringLiteral("temp")));
    // Unsigned 8-bit samples rest at 0x80, so these 4000 bytes are half a second of silence at
    // 8000 Hz.
    folder.writeFile(QStringLiteral("sysvox/beep.wav"), waveFile(QByteArray(4000, char(0x80))));
    Tel::SimDriver::reset();
    // Comes after the ini files are written, because the table is built from them.
    BuildPortTable();
    setSimulationSpeed(10);
    Tel::SimDriver::setRingIntervalMs(3000);
}

Program::~Program()
{
    Timer::setObserver({});
    setSimulationSpeed(1);
}

void answeringScript(ScriptModel &script, int line, int rings)
{
    // A script whose Tree is already filled keeps its content; only its device and ring count are
    // replaced.
    if (script.Tree.count() == 0)
        DefaultScripts::fillAnsweringScript(script);
    // Addresses count from 0 but their table entries from 1, so address 0 is entry 1.
    script.LineDevice = BoundDevice::fromPortRecord(gPortTable[line + 1]);
    script.Actions[1].Param[1] = QString::number(rings);
}

void leaveMessage(ScriptModel &script, const QString &mailbox, bool greeting)
{
    const int message = ActionBuilders::buildAction(script, ActionLeaveMessage, 1, QString());
    script.Actions[message].Param[1] = greeting ? QStringLiteral("yes") : QStringLiteral("no");
    script.Actions[message].Param[2] = QStringLiteral("30");
    script.Actions[message].Param[3] = QStringLiteral("fixed");
    script.Actions[message].Param[4] = mailbox;
    script.Actions[message].Param[6] = QStringLiteral("0");
}

} // namespace SimLines
