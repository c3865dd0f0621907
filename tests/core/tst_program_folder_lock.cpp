// The lock of a program folder: one holder at a time, whatever a user does to the folder's
// files meanwhile or left in it before, and free again when its holder ends, however it ends.

#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/kept_writes.h"
#include "core/program_folder_lock.h"
#include "support/fixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kOldLockName = QStringLiteral("parlomax.lock");

// Every file below the folder with its size and time: what a write there would change.
QStringList treeSnapshot(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        files.append(QStringLiteral("%1 %2 %3")
                         .arg(file.filePath())
                         .arg(file.size())
                         .arg(file.lastModified().toMSecsSinceEpoch()));
    }
    files.sort();
    return files;
}

qint64 rowsIn(const QString &file)
{
    qint64 rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM tapidevicestack"), db);
            if (query.next())
                rows = query.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return rows;
}

enum class Write { SharedStatement, NamedConnection, ErrorEntry, KeptFile };

} // namespace

class TestProgramFolderLock : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_folder;

    QString path(const QString &name) const { return m_folder->filePath(name); }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    // Two folders run side by side; one folder runs once, and again once its holder let go.
    void oneHolderForEachFolder()
    {
        QTemporaryDir beside;
        auto first = std::make_unique<ProgramFolderLock>(m_folder->path());
        QCOMPARE(first->tryLock(), ProgramFolderLock::Result::Held);
        ProgramFolderLock other(beside.path());
        QCOMPARE(other.tryLock(), ProgramFolderLock::Result::Held);
        ProgramFolderLock second(m_folder->path() + QStringLiteral("/"));
        QCOMPARE(second.tryLock(), ProgramFolderLock::Result::HeldByAnother);
        QVERIFY(!second.isLocked());
        first.reset();
        QCOMPARE(second.tryLock(), ProgramFolderLock::Result::Held);
        QCOMPARE(
            QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // What a user does to the folder's files while the program runs does not free the folder.
    void changesToTheFolderKeepItLocked_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("every file deleted") << QStringLiteral("rm -rf -- \"$0\"/* \"$0\"/.[!.]*");
        QTest::newRow("a link put in place of the lock file")
            << QStringLiteral("rm -f \"$0/parlomax.lock\" && ln -s \"$0/elsewhere\" \"$0/parlomax.lock\"");
        QTest::newRow("a folder put in place of the lock file")
            << QStringLiteral("rm -f \"$0/parlomax.lock\" && mkdir \"$0/parlomax.lock\"");
    }
    void changesToTheFolderKeepItLocked()
    {
        QFETCH(QString, change);
        ProgramFolderLock running(m_folder->path());
        QCOMPARE(running.tryLock(), ProgramFolderLock::Result::Held);
        QCOMPARE(QProcess::execute(QStringLiteral("bash"), { QStringLiteral("-c"), change, m_folder->path() }), 0);
        ProgramFolderLock second(m_folder->path());
        QCOMPARE(second.tryLock(), ProgramFolderLock::Result::HeldByAnother);
    }

    // What a program or a user left in the folder neither stops a start nor is followed: the
    // folder is locked, the leftover stays as it was and a link's target is not made.
    void leftoversDoNotStopAStart_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("a lock file nobody may write")
            << QStringLiteral("echo old > \"$0/parlomax.lock\" && chmod 0400 \"$0/parlomax.lock\" && "
                              "{ [ $(id -u) != 0 ] || chown 65534:65534 \"$0/parlomax.lock\"; }");
        QTest::newRow("a folder named as the lock file") << QStringLiteral("mkdir \"$0/parlomax.lock\"");
        QTest::newRow("a link to a file that does not exist")
            << QStringLiteral("ln -s \"$0/elsewhere\" \"$0/parlomax.lock\"");
        QTest::newRow("a link to a folder elsewhere") << QStringLiteral("mkdir \"$0/elsewhere\" && ln -s "
                                                                        "\"$0/elsewhere\" \"$0/parlomax.lock\"");
    }
    void leftoversDoNotStopAStart()
    {
        QFETCH(QString, leave);
        QCOMPARE(QProcess::execute(QStringLiteral("bash"), { QStringLiteral("-c"), leave, m_folder->path() }), 0);
        const QFileInfo before(path(kOldLockName));
        const QStringList elsewhere = QDir(path(QStringLiteral("elsewhere"))).entryList(QDir::AllEntries);
        ProgramFolderLock start(m_folder->path());
        QString error;
        QCOMPARE(start.tryLock(&error), ProgramFolderLock::Result::Held);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QFileInfo after(path(kOldLockName));
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.lastModified(), before.lastModified());
        QCOMPARE(QFileInfo::exists(path(QStringLiteral("elsewhere"))), before.isSymLink() && before.isDir());
        QCOMPARE(QDir(path(QStringLiteral("elsewhere"))).entryList(QDir::AllEntries), elsewhere);
    }

    // Another process holds the folder until it is killed (SIGKILL): then the folder is free.
    void theLockOfAKilledHolderIsFree()
    {
        QProcess holder;
        holder.start(QStringLiteral("bash"),
            { QStringLiteral("-c"), QStringLiteral("exec 9<\"$0\" && flock -n 9 && echo held && exec sleep 600"),
                m_folder->path() });
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        QTRY_VERIFY((said += holder.readAllStandardOutput()).contains("held"));
        ProgramFolderLock start(m_folder->path());
        QCOMPARE(start.tryLock(), ProgramFolderLock::Result::HeldByAnother);
        holder.kill();
        QVERIFY(holder.waitForFinished(60000));
        QCOMPARE(start.tryLock(), ProgramFolderLock::Result::Held);
    }

    // The folder's path names another folder once the locked one was moved away and a copy
    // put in its place, or none once it is gone; the files changed inside leave it the same.
    void thePathNamesTheLockedFolderUntilItIsReplaced_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("files changed inside")
            << QStringLiteral("rm -rf -- \"$0\"/* && echo new > \"$0/voice.mdb\"") << true;
        QTest::newRow("moved and copied back")
            << QStringLiteral("mv \"$0\" \"$0.moved\" && cp -a \"$0.moved\" \"$0\"") << false;
        QTest::newRow("moved away") << QStringLiteral("mv \"$0\" \"$0.moved\"") << false;
        QTest::newRow("moved back") << QStringLiteral("mv \"$0\" \"$0.moved\" && mv \"$0.moved\" \"$0\"") << true;
    }
    void thePathNamesTheLockedFolderUntilItIsReplaced()
    {
        QFETCH(QString, change);
        QFETCH(bool, same);
        const QString folder = path(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile(folder + QStringLiteral("/voice.mdb")).open(QIODevice::WriteOnly));
        ProgramFolderLock running(folder);
        QCOMPARE(running.tryLock(), ProgramFolderLock::Result::Held);
        QVERIFY(running.pathNamesTheLockedFolder());
        QCOMPARE(QProcess::execute(QStringLiteral("bash"), { QStringLiteral("-c"), change, folder }), 0);
        QCOMPARE(running.pathNamesTheLockedFolder(), same);
    }

    // Once a copy stands in place of the locked folder, nothing of the program is written into
    // it: its databases are not opened there again by path (no row of the copy's is deleted)
    // and no log is made there.
    void nothingIsWrittenIntoAFolderPutInPlaceOfItsOwn_data()
    {
        QTest::addColumn<int>("write");
        QTest::newRow("a statement on the long-lived connection") << int(Write::SharedStatement);
        QTest::newRow("a connection opened by path") << int(Write::NamedConnection);
        QTest::newRow("an error entry") << int(Write::ErrorEntry);
        QTest::newRow("a kept file tried again") << int(Write::KeptFile);
    }
    void nothingIsWrittenIntoAFolderPutInPlaceOfItsOwn()
    {
        QFETCH(int, write);
        ProgramFolderFixture fixture;
        const QString folder = QDir::cleanPath(gProgramDir);
        const auto forget = qScopeGuard([&folder] {
            ProgramFolder::release();
            KeptWrites::writeAllNow();
            Db::closeThreadConnections();
            QDir(folder + QStringLiteral(".moved")).removeRecursively();
        });
        {
            QSqlDatabase made = Db::create(QStringLiteral("made"), Db::voicePath());
            QVERIFY(Db::exec(made, QStringLiteral("CREATE TABLE tapidevicestack (addressname TEXT)")));
            QVERIFY(Db::exec(made, QStringLiteral("INSERT INTO tapidevicestack VALUES ('Line 1')")));
        }
        Db::close(QStringLiteral("made"));
        ProgramFolderLock running(gProgramDir);
        QCOMPARE(running.tryLock(), ProgramFolderLock::Result::Held);
        ProgramFolder::hold(&running);
        QCOMPARE(Db::scalar(Db::sharedVoice(), QStringLiteral("SELECT COUNT(*) FROM tapidevicestack")).toInt(), 1);

        QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                     { QStringLiteral("-c"), QStringLiteral("mv \"$0\" \"$0.moved\" && cp -a \"$0.moved\" \"$0\""),
                         folder }),
            0);
        const QStringList copy = treeSnapshot(folder);
        switch (Write(write)) {
        case Write::SharedStatement:
            QVERIFY(!Db::exec(Db::sharedVoice(), QStringLiteral("DELETE FROM tapidevicestack")));
            break;
        case Write::NamedConnection:
            QVERIFY(!Db::open(QStringLiteral("line"), Db::voicePath()).isOpen());
            Db::close(QStringLiteral("line"));
            break;
        case Write::ErrorEntry:
            LogError(QStringLiteral("main"), 0, QStringLiteral("the lines are stopped"), QStringLiteral("here"));
            break;
        case Write::KeptFile:
            KeptWrites::keep(KeptWrites::Kind::WholeFiles, [&folder] {
                QFile kept(folder + QStringLiteral("/config/kept.ini"));
                return kept.open(QIODevice::WriteOnly) && kept.write("[kept]\n") > 0;
            });
            QVERIFY(!KeptWrites::writeAllNow());
            QVERIFY(KeptWrites::isKept(KeptWrites::Kind::WholeFiles));
            break;
        }
        QVERIFY(!ProgramFolder::isStillOwn());
        QCOMPARE(treeSnapshot(folder), copy);
        QCOMPARE(rowsIn(Db::voicePath()), 1);
    }

    // A folder that does not exist cannot be locked: the error names it and why.
    void aMissingFolderIsUnavailable()
    {
        const QString missing = path(QStringLiteral("missing"));
        ProgramFolderLock start(missing);
        QString error;
        QCOMPARE(start.tryLock(&error), ProgramFolderLock::Result::Unavailable);
        QVERIFY2(error.startsWith(missing + QStringLiteral(": ")), qPrintable(error));
        QVERIFY(!start.isLocked());
        QVERIFY(!QFileInfo::exists(missing));
    }
};

QTEST_GUILESS_MAIN(TestProgramFolderLock)
#include "tst_program_folder_lock.moc"
