// The installed IP phone (edition 7) and voice.mdb as the office's own tools see it: a copy of
// the file alone holds what the program did once it was idle a moment, also after a kill; a PIN
// written in clear by another tool leaves no trace in the file or its journal once the start
// has hashed it, even when the program is killed at once; and a column added to the phone book
// by the sqlite3 tool while the program runs changes nothing for the calls it screens; the
// README's backup command copies what another tool wrote before a kill.

#include "ip_station.h"
#include "sip_console.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

using namespace IpStation;

namespace {

// A start of a sanitizer build beside a busy suite takes minutes.
constexpr int kStartMs = 180000;

// The sqlite3 tool on a database file: its output, or "failed: <its message>".
QString sqliteTool(const QString &file, const QString &sql)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), { file, sql });
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(tool.readAllStandardError());
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// What a query reads in a copy of the file alone, as a backup of the program folder takes it.
QString readInACopy(const QString &file, const QString &sql)
{
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("copy.mdb"));
    return QFile::copy(file, copy) ? sqliteTool(copy, sql) : QStringLiteral("no copy");
}

void killAtOnce(QProcess &program)
{
    ::kill(pid_t(program.processId()), SIGKILL);
    program.waitForFinished(kWaitMs);
}

} // namespace

class TestDatabaseFilesInstalled : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    quint16 m_port = 0;
    QString voice() const { return m_installed.program() + QStringLiteral("voice.mdb"); }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 tool is not installed");
        m_port = unusedUdpPort();
        QVERIFY(installStation(m_installed, m_port, { QStringLiteral("general/screencalls=1") }));
        // A first start makes the databases.
        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(lineActive(m_installed), kStartMs);
        program.terminate();
        QVERIFY(program.waitForFinished(kWaitMs));
        QVERIFY(!QFile::exists(voice() + QStringLiteral("-wal"))); // a normal stop leaves no journal
    }

    // The line's row in the device stack is the last the start writes.
    void aCopyOfTheFileAloneHoldsWhatWasDoneAfterAKill()
    {
        QCOMPARE(sqliteTool(voice(), QStringLiteral("DELETE FROM tapidevicestack")), QString());
        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(lineActive(m_installed), kStartMs);
        const QString rows = QStringLiteral("SELECT count(*) FROM tapidevicestack");
        QTRY_COMPARE_WITH_TIMEOUT(readInACopy(voice(), rows), QStringLiteral("1"), kWaitMs);
        killAtOnce(program);
        QCOMPARE(readInACopy(voice(), rows), QStringLiteral("1"));
    }

    void aClearPinIsGoneFromTheFilesWhenTheProgramIsKilledAfterItsStart()
    {
        QCOMPARE(sqliteTool(voice(),
                     QStringLiteral("DELETE FROM tapidevicestack;"
                                    "UPDATE UserInfo SET pasword = '20468135' WHERE mailboxnr = '100'")),
            QString());
        QVERIFY(E2e::readFile(voice()).contains("20468135"));
        // Another tool has the file open meanwhile: the program's connections are not the last
        // ones, so none of its closes writes the journal back.
        const QString viewer = QStringLiteral("viewer");
        QSqlDatabase open = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), viewer);
        open.setDatabaseName(voice());
        QVERIFY(open.open());
        QSqlQuery read(open);
        QVERIFY(read.exec(QStringLiteral("SELECT count(*) FROM UserInfo")) && read.next());
        read.finish();
        QProcess program;
        QVERIFY(m_installed.start(program));
        // The line opens (its row is new: a killed run leaves its own) after the start has hashed
        // the PINs, long before the program is idle.
        QTRY_VERIFY_WITH_TIMEOUT(lineActive(m_installed), kStartMs);
        killAtOnce(program);
        QVERIFY(!E2e::readFile(voice()).contains("20468135"));
        QVERIFY(!E2e::readFile(voice() + QStringLiteral("-wal")).contains("20468135"));
        QVERIFY(sqliteTool(voice(), QStringLiteral("SELECT pasword FROM UserInfo WHERE mailboxnr = '100'"))
                    .startsWith(QStringLiteral("$argon2id$")));
        read = QSqlQuery();
        open = QSqlDatabase();
        QSqlDatabase::removeDatabase(viewer);
    }

    void aScreenedCallAfterTheSqliteToolAddedAColumn()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        QCOMPARE(
            sqliteTool(voice(),
                QStringLiteral("INSERT INTO phone_book (fname, sname, handle) VALUES ('Trudy', 'Tester', 'trudy66')")),
            QString());
        QProcess program;
        QVERIFY(m_installed.start(program));
        QProcess watch;
        QVERIFY(startWatchOnceActive(m_installed, watch));
        // A listed caller rings until it hangs up (a refusal fails the scenario).
        const auto listedCallRings = [&] {
            const QByteArray failure
                = SipConsole::runSipp(QStringLiteral("tests/platform/sip/listed-caller-rings.xml"), m_port, 30);
            if (!failure.isEmpty())
                return QString::fromUtf8(failure);
            QStringList seen;
            if (!watchShows(watch, &seen, QStringLiteral("disconnect")) || seen.filter(QStringLiteral("ring")).isEmpty()
                || seen.filter(QStringLiteral("disconnect cancelled")).isEmpty())
                return seen.join(u'\n');
            return QString();
        };
        QCOMPARE(listedCallRings(), QString());
        QCOMPARE(sqliteTool(voice(), QStringLiteral("ALTER TABLE phone_book ADD COLUMN x")), QString());
        for (int call = 2; call <= 3; ++call)
            QCOMPARE(listedCallRings(), QString());
        QCOMPARE(program.state(), QProcess::Running);
        watch.kill();
        watch.waitForFinished(kWaitMs);
        program.terminate();
        QVERIFY(program.waitForFinished(kWaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }

    // The README's backup: a mailbox another tool added while the program ran, which a kill can
    // leave in the journal alone, is in the copy SQLite makes with its own command, run in the
    // program folder as written.
    void theReadmeBackupHoldsWhatAnotherToolWroteBeforeAKill()
    {
        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(lineActive(m_installed), kStartMs);
        QCOMPARE(sqliteTool(voice(),
                     QStringLiteral("INSERT INTO UserInfo (mailboxnr, Firstname) VALUES ('777', 'Backed Up')")),
            QString());
        killAtOnce(program);
        QProcess backup;
        backup.setWorkingDirectory(m_installed.program());
        backup.start(QStringLiteral("sqlite3"), { QStringLiteral("voice.mdb"), QStringLiteral(".backup copy.mdb") });
        QVERIFY(backup.waitForFinished(60000));
        QCOMPARE(backup.exitCode(), 0);
        const QString copy = m_installed.program() + QStringLiteral("copy.mdb");
        QCOMPARE(sqliteTool(copy, QStringLiteral("SELECT Firstname FROM UserInfo WHERE mailboxnr = '777'")),
            QStringLiteral("Backed Up"));
        QFile::remove(copy);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFilesInstalled)
#include "tst_database_files_installed.moc"
