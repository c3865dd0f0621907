// The message-waiting rows owed by messages whose row could not be written: written once
// voice.mdb can be, at the next start or by the kept writes' registry, only for messages still
// unheard, and once each; the error log says why each note was there.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "messages/message_notices.h"
#include "messages/message_store.h"
#include "support/fixture.h"
#include "support/held_database.h"
#include "support/kept_writes_timer.h"
#include "support/voice_rows.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <optional>

namespace {

QStringList queuedNumbers()
{
    QStringList numbers;
    QSqlQuery query = Db::select(testVoice(), QStringLiteral("SELECT todial FROM msgwaiting ORDER BY rowid"));
    while (query.next())
        numbers << query.value(0).toString();
    return numbers;
}

} // namespace

class TestMessageNotices : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;
    int m_busyTimeout = 0;

    QString box(const QString &name) const { return m_fixture->path(QStringLiteral("messages/box205/") + name); }
    void writeMessage(const QString &stem, const QString &marker, const QByteArray &owedNumber) const
    {
        m_fixture->writeFile(QStringLiteral("messages/box205/") + stem + QStringLiteral(".wav"), "RIFF");
        if (!marker.isEmpty())
            m_fixture->writeFile(QStringLiteral("messages/box205/") + stem + u'.' + marker, QByteArray());
        m_fixture->writeFile(QStringLiteral("messages/box205/") + stem + QStringLiteral(".mwi"), owedNumber);
    }

private slots:
    void init()
    {
        m_busyTimeout = Db::busyTimeout();
        Db::setBusyTimeout(100);
        m_fixture = std::make_unique<ProgramFolderFixture>();
        QVERIFY(createMissingDatabases());
    }
    void cleanup()
    {
        QVERIFY(KeptWrites::writeAllNow());
        closeTestVoice();
        Db::closeShared();
        m_fixture.reset();
        Db::setBusyTimeout(m_busyTimeout);
    }

    // At the start: a row for each unheard message that owes one, none for a message heard
    // or deleted since, and no second row at a second start.
    void theStartWritesTheRowsOfUnheardMessagesOnce()
    {
        writeMessage(QStringLiteral("v11"), QStringLiteral("new"), "7001");
        writeMessage(QStringLiteral("v12"), QStringLiteral("old"), "7001");
        writeMessage(QStringLiteral("v13"), QString(), "7001");
        m_fixture->writeFile(QStringLiteral("messages/box206/v11.new"), QByteArray());
        m_fixture->writeFile(QStringLiteral("messages/box206/v11.mwi"), "7002");

        MessageNotices::writeOwed();
        QCOMPARE(queuedNumbers(), QStringList({ QStringLiteral("7001"), QStringLiteral("7002") }));
        for (const char *note : { "v11.mwi", "v12.mwi", "v13.mwi" })
            QVERIFY2(!QFile::exists(box(QLatin1String(note))), note);
        QVERIFY(QFile::exists(box(QStringLiteral("v11.new"))));

        MessageNotices::writeOwed();
        QCOMPARE(queuedNumbers().size(), 2);
    }

    // A row that cannot be written while another program holds voice.mdb is owed, and the
    // kept writes' timer writes it once the hold ends.
    void aHeldDatabaseOwesTheRowUntilItIsFree()
    {
        writeMessage(QStringLiteral("v11"), QStringLiteral("new"), QByteArray());
        QFile::remove(box(QStringLiteral("v11.mwi")));
        HeldDatabase another(Db::voicePath());
        QVERIFY(another.held());

        QVERIFY(MessageNotices::queue(
            Db::sharedVoice(), box(QStringLiteral("v11.wav")), QStringLiteral("7001"), QStringLiteral("Index 1")));
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/box205/v11.mwi")), QByteArray("7001"));
        QVERIFY(QFile::exists(m_fixture->path(QStringLiteral("debugerrIndex 1.txt"))));

        QVERIFY(fireKeptWritesTimer());
        QVERIFY(QFile::exists(box(QStringLiteral("v11.mwi"))));

        another.release();
        QVERIFY(fireKeptWritesTimer());
        QVERIFY(!QFile::exists(box(QStringLiteral("v11.mwi"))));
        QCOMPARE(queuedNumbers(), QStringList { QStringLiteral("7001") });
        QVERIFY(!KeptWrites::isKept(KeptWrites::Kind::MessageNotices));
    }

    // The log says why a note was there when its row is written: left by a program that ended
    // before the row, written by the start for a recording it kept, or a row that had failed.
    void theLogSaysWhyTheNoteWasThere_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("heldAtFirst");
        QTest::addColumn<QString>("words");
        const QString leftByTheEnd
            = QStringLiteral(" from the note left when the program ended before its row was written");
        const QString keptRecording
            = QStringLiteral(" from the note of the recording the start kept after the program's end");
        QTest::newRow("left by the end") << QStringLiteral("earlier run") << false << leftByTheEnd;
        QTest::newRow("left by the end, the start's try failed")
            << QStringLiteral("earlier run") << true << leftByTheEnd + QStringLiteral(", after it had failed");
        QTest::newRow("a recording the start kept") << QStringLiteral("kept recording") << false << keptRecording;
        QTest::newRow("a recording the start kept, its try failed")
            << QStringLiteral("kept recording") << true << keptRecording + QStringLiteral(", after it had failed");
        QTest::newRow("a call's row that failed")
            << QStringLiteral("call") << true << QStringLiteral(" after it had failed");
    }
    void theLogSaysWhyTheNoteWasThere()
    {
        QFETCH(QString, origin);
        QFETCH(bool, heldAtFirst);
        QFETCH(QString, words);
        writeMessage(QStringLiteral("v11"), QStringLiteral("new"), origin == u"earlier run" ? "7001" : "");
        if (origin != u"earlier run")
            QVERIFY(QFile::remove(box(QStringLiteral("v11.mwi"))));
        std::optional<HeldDatabase> another;
        if (heldAtFirst) {
            another.emplace(Db::voicePath());
            QVERIFY(another->held());
        }
        if (origin == u"kept recording")
            QVERIFY(MessageNotices::writeNote(box(QStringLiteral("v11.txt")), QStringLiteral("7001")));
        if (origin == u"call")
            QVERIFY(MessageNotices::queue(
                Db::sharedVoice(), box(QStringLiteral("v11.wav")), QStringLiteral("7001"), QStringLiteral("Index 1")));
        else
            MessageNotices::writeOwed();
        if (heldAtFirst) {
            QVERIFY(QFile::exists(box(QStringLiteral("v11.mwi"))));
            another.reset();
            QVERIFY(fireKeptWritesTimer());
        }

        QCOMPARE(queuedNumbers(), QStringList { QStringLiteral("7001") });
        const QByteArray log = m_fixture->readFile(QStringLiteral("debugerrmain.txt"));
        const QByteArray line
            = "msgwaiting row for " + box(QStringLiteral("v11")).toUtf8() + " written" + words.toUtf8() + "---";
        QVERIFY2(log.contains(line), log.constData());
    }

    // A note is owed only while it holds its number: an empty one (its write cut short, or
    // emptied because its folder kept it after its row) brings no row and is never logged as
    // written, and a note that cannot be removed once its row is in brings no second row.
    void aNoteBringsOneRowAtMost()
    {
        writeMessage(QStringLiteral("v11"), QStringLiteral("new"), QByteArray());
        writeMessage(QStringLiteral("v12"), QStringLiteral("new"), "7001");
        MessageStore::FaultHook::setEnabled(true);
        MessageStore::FaultHook::failOn(MessageStore::FaultHook::Operation::Remove, box(QStringLiteral("v12.mwi")));

        MessageNotices::writeOwed();
        MessageNotices::writeOwed();
        MessageStore::FaultHook::clear();
        QCOMPARE(queuedNumbers(), QStringList { QStringLiteral("7001") });
        const QByteArray log = m_fixture->readFile(QStringLiteral("debugerrmain.txt"));
        QVERIFY2(!log.contains("msgwaiting row for " + box(QStringLiteral("v11")).toUtf8()), log.constData());
        QVERIFY(!QFile::exists(box(QStringLiteral("v11.mwi"))));
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/box205/v12.mwi")), QByteArray());

        MessageNotices::writeOwed();
        QCOMPARE(queuedNumbers().size(), 1);
        QVERIFY(!QFile::exists(box(QStringLiteral("v12.mwi"))));
    }

    // A row that can be written neither into voice.mdb nor as its note (its name taken) is
    // held by the running program and written once voice.mdb is free.
    void aRowWithoutItsNoteIsHeldUntilWritten()
    {
        writeMessage(QStringLiteral("v11"), QStringLiteral("new"), QByteArray());
        QFile::remove(box(QStringLiteral("v11.mwi")));
        QVERIFY(QDir().mkpath(box(QStringLiteral("v11.mwi"))));
        HeldDatabase another(Db::voicePath());
        QVERIFY(another.held());

        QVERIFY(!MessageNotices::queue(
            Db::sharedVoice(), box(QStringLiteral("v11.wav")), QStringLiteral("7001"), QStringLiteral("Index 1")));
        MessageNotices::writeOwed();
        QVERIFY(QFileInfo(box(QStringLiteral("v11.mwi"))).isDir());

        another.release();
        MessageNotices::writeOwed();
        QCOMPARE(queuedNumbers(), QStringList { QStringLiteral("7001") });
        MessageNotices::writeOwed();
        QCOMPARE(queuedNumbers().size(), 1);
    }

    // Without a number nothing is queued or owed.
    void aMailboxWithoutANumberOwesNothing()
    {
        writeMessage(QStringLiteral("v11"), QStringLiteral("new"), QByteArray());
        QFile::remove(box(QStringLiteral("v11.mwi")));
        QVERIFY(MessageNotices::queue(
            Db::sharedVoice(), box(QStringLiteral("v11.wav")), QString(), QStringLiteral("Index 1")));
        QVERIFY(queuedNumbers().isEmpty());
        QVERIFY(!QFile::exists(box(QStringLiteral("v11.mwi"))));
    }
};

QTEST_MAIN(TestMessageNotices)
#include "tst_message_notices.moc"
