// Deleting a mailbox at the keyboard in the installed program on a display of its own:
// Setup > Delete Mailbox, the mailbox chosen with the arrow keys, Delete and Yes. Its row,
// folder and greeting go, its recycle bin stays, and a person who then rings the line that
// leaves messages for it is not recorded.

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QProcess>
#include <QTest>

namespace {

const QString kMainTitle = QStringLiteral("Parlomax Pro   0 Voice");
// The question before a deletion carries the edition's name.
const QString kQuestionTitle = QStringLiteral("Parlomax Pro");

// Answer at the first ring, then take a message for mailbox 330; auto-activated on line 1.
bool saveMessageScript(const QString &path, QString *error)
{
    ScriptModel script = E2e::firstRingScript();
    E2e::addLeaveMessage(script, 1, QStringLiteral("330"));
    return E2e::autoActivateOnLineOne(script, path, error);
}

bool addMailbox(const QString &number, const QString &lastName)
{
    return E2e::execVoice(
        QStringLiteral("INSERT INTO UserInfo (mailboxnr, Firstname, Lastname, pasword, "
                       "leavemessage_enabled, retrievemessage_enabled) VALUES (?, 'Ann', ?, '', 1, 1)"),
        { number, lastName });
}

int mailboxRows(const QString &number)
{
    int count = -1;
    {
        const QSqlDatabase db = Db::open(QStringLiteral("e2e mailbox rows"), Db::voicePath());
        count = Db::scalar(db, QStringLiteral("SELECT count(*) FROM UserInfo WHERE mailboxnr = ?"), { number }, -1)
                    .toInt();
    }
    Db::close(QStringLiteral("e2e mailbox rows"));
    return count;
}

} // namespace

class TestMailboxListKeyboard : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;

    bool exists(const QString &relative) const { return QFileInfo::exists(m_program + relative); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        m_program = m_installed.program();
        QVERIFY(E2e::useInstalledProgram(m_installed));
        QVERIFY(addMailbox(QStringLiteral("330"), QStringLiteral("Lee")));
        QVERIFY(addMailbox(QStringLiteral("340"), QStringLiteral("Berg")));
        // A heard message (no ".new" marker), so the caption counts no new one.
        for (const char *file :
            { "messages/box330/v12.wav", "uservox/grt330.wav", "messages/recycle bin/box330/v121.wav" })
            QVERIFY(E2e::writeFile(m_program + QString::fromLatin1(file), E2e::waveFile(1, 3)));
        QString error;
        QVERIFY2(saveMessageScript(m_program + QStringLiteral("scripts/messages.cfe"), &error), qPrintable(error));
    }

    void deletedAtTheKeyboardAndNoLongerRecorded()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, kMainTitle);
        QVERIFY2(main, qPrintable(session.error()));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);

        // Setup opens on Add Mailbox; Delete Mailbox is two entries below.
        QVERIFY(session.key({ QStringLiteral("alt+s") }));
        QVERIFY(session.key({ QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return") }));
        const qulonglong list = session.waitForWindow(QStringLiteral("Delete Mailbox"));
        QVERIFY2(list && session.focus(list), qPrintable(session.error()));
        // The list opens on 100, then 330 and 340 in number order.
        QVERIFY(session.key({ QStringLiteral("Down"), QStringLiteral("alt+d") }));
        const qulonglong question = session.waitForWindow(kQuestionTitle);
        QVERIFY2(question && session.focus(question), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("alt+y") }));

        // The folder and the greeting go one after the other: wait until both are gone.
        QTRY_VERIFY_WITH_TIMEOUT(
            !exists(QStringLiteral("messages/box330")) && !exists(QStringLiteral("uservox/grt330.wav")), 30000);
        QVERIFY(exists(QStringLiteral("messages/recycle bin/box330/v121.wav")));
        QCOMPARE(mailboxRows(QStringLiteral("330")), 0);
        QCOMPARE(mailboxRows(QStringLiteral("340")), 1);
        QVERIFY2(session.focus(list) && session.key({ QStringLiteral("Escape") }), qPrintable(session.error()));

        // The person rings the line that took messages for 330: the call ends unrecorded.
        QProcess watch;
        QVERIFY(m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += watch.readAllStandardError()).contains("watching line 1"), 10000);
        QStringList events;
        auto ended = [&watch, &events] {
            events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            return !events.filter(QStringLiteral("disconnect")).isEmpty();
        };
        const ConsoleRun rang = m_installed.console(
            { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("5550199") });
        QVERIFY2(rang.exitCode == 0, qPrintable(rang.err));
        QTRY_VERIFY2_WITH_TIMEOUT(ended(), qPrintable(events.join(u',')), 30000);
        QVERIFY2(events.filter(QStringLiteral("record")).isEmpty(), qPrintable(events.join(u',')));
        QCOMPARE(
            QDir(m_program + QStringLiteral("messages/box330")).entryList({ QStringLiteral("v*.wav") }), QStringList());
        QVERIFY(session.programRunning());
        session.stop();
        watch.kill();
        watch.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestMailboxListKeyboard)
#include "tst_mailbox_list_keyboard.moc"
