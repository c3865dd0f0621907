// A mailbox made at the keyboard in the installed program, then used by telephone. On a
// display of its own the operator opens Setup > Add Mailbox, presses Create and fills in
// whichever field each refusal points to until the mailbox exists. After a restart with
// scripts that check a PIN, a person with the line console opens the new mailbox with its
// PIN, is refused with another, and opens a mailbox whose PIN was stored in clear before the
// first start.

#include "core/pin_hash.h"
#include "engine/voice_mail.h"
#include "messages/windows/mailbox_form.h"
#include "support/fixture.h"

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kMainTitle = QStringLiteral("Parlomax Pro   0 Voice");
// The refusals of the mailbox window carry the edition's name.
const QString kRefusalTitle = QStringLiteral("Parlomax Pro");

QString storedPin(const QString &mailbox)
{
    QString pin;
    {
        const QSqlDatabase db = Db::open(QStringLiteral("e2e pin"), Db::voicePath());
        pin = Db::scalar(db, QStringLiteral("SELECT pasword FROM UserInfo WHERE mailboxnr = ?"), { mailbox })
                  .toString();
    }
    Db::close(QStringLiteral("e2e pin"));
    return pin;
}

// Answer at the first ring and ask for the mailbox's PIN: when correct, open the mailbox; when
// not, play wrong.wav. Auto-activated on the given line.
bool savePinScript(const QString &path, const QString &mailbox, int line, QString *error)
{
    ScriptModel script = E2e::firstRingScript();
    const int pin = ActionBuilders::buildAction(script, ActionAskCheckPassword, 1, QString());
    script.Actions[pin].Param[1] = QStringLiteral("pin.wav");
    script.Actions[pin].Param[2] = QStringLiteral("fixed");
    script.Actions[pin].Param[3] = mailbox;
    const QStringList branches = script.Tree.childrenOf(script.Actions[pin].Key);
    const int correct
        = ActionBuilders::buildAction(script, ActionProcessMailbox, script.Tree.tagOf(branches.value(0)), QString());
    script.Actions[correct].Param[1] = QStringLiteral("fixed");
    script.Actions[correct].Param[2] = mailbox;
    const int wrong
        = ActionBuilders::buildAction(script, ActionPlayGreeting, script.Tree.tagOf(branches.value(1)), QString());
    script.Actions[wrong].Param[1] = QStringLiteral("file");
    script.Actions[wrong].Param[2] = QStringLiteral("wrong.wav");
    return E2e::autoActivateOnLine(script, path, line, error);
}

// Where the operator clicks Create, in the mailbox window's pixels: "&Create" shares Alt+C
// with "&Cancel", so the keyboard alone cannot press it.
QPoint measureCreateButton()
{
    ProgramFolderFixture mirror(2);
    createMissingDatabases();
    mailboxform window;
    window.ShowOptions(QStringLiteral("add"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    const QPushButton *create = window.CreateMailBoxButton;
    return create->mapTo(&window, create->rect().center());
}

} // namespace

class TestMailboxWindowKeyboard : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;
    QPoint m_create;

    // One call to the line: the person keys the PIN after the prompt; what the line played
    // next is returned.
    QByteArray heardAfterPin(int line, const QString &keys)
    {
        const QString lineText = QString::number(line);
        const QString heard = m_installed.root() + QStringLiteral("/heard-") + lineText + u'-' + keys;
        QProcess watch;
        if (!m_installed.startConsole(watch, { QStringLiteral("watch"), lineText, QStringLiteral("--save"), heard }))
            return "(no watch)";
        QByteArray said;
        if (!QTest::qWaitFor([&] { return (said += watch.readAllStandardError()).contains("watching line"); }, 10000))
            return "(watch silent)";
        QStringList events;
        const auto readEvents
            = [&] { events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts); };
        const auto plays = [&] {
            readEvents();
            return events.filter(QRegularExpression(QStringLiteral("^play "))).size();
        };
        const auto ended = [&] {
            readEvents();
            return !events.filter(QStringLiteral("disconnect")).isEmpty();
        };
        const ConsoleRun rang = m_installed.console({ QStringLiteral("ring"), lineText });
        QByteArray result = "(nothing played)";
        if (rang.exitCode == 0 && QTest::qWaitFor([&] { return plays() >= 1; }, 30000)
            && m_installed.console({ QStringLiteral("keys"), lineText, keys }).exitCode == 0
            && QTest::qWaitFor([&] { return plays() >= 2; }, 30000)
            && QTest::qWaitFor([&] { return QFileInfo(heard + QStringLiteral("/002.wav")).size() > 44; }, 10000))
            result = E2e::readFile(heard + QStringLiteral("/002.wav"));
        else
            result
                += (QStringLiteral(" ring: ") + rang.out + rang.err + QStringLiteral(" events: ") + events.join(u','))
                       .toUtf8();
        m_installed.console({ QStringLiteral("hangup"), lineText });
        // The line takes the next call once it has let this one go.
        const bool letGo = QTest::qWaitFor(ended, 30000)
            && QTest::qWaitFor([] { return E2e::rowCount(QStringLiteral("off_hook")) == 0; }, 30000);
        watch.kill();
        watch.waitForFinished();
        return letGo ? result : QByteArray("(the line kept the call)");
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_create = measureCreateButton();
        QVERIFY(!m_create.isNull());
        QVERIFY(m_installed.install(2));
        m_program = m_installed.program();
        QVERIFY(E2e::useInstalledProgram(m_installed));
        QVERIFY(E2e::execVoice(
            QStringLiteral("INSERT INTO UserInfo (mailboxnr, Firstname, Lastname, pasword, leavemessage_enabled, "
                           "retrievemessage_enabled) VALUES ('301', 'Bo', 'Berg', '555', 1, 1)")));
    }

    void createdAtTheKeyboardThenOpenedByTelephone()
    {
        {
            KeyboardSession session(m_installed);
            QVERIFY2(session.start(), qPrintable(session.error()));
            const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, kMainTitle);
            QVERIFY2(main, qPrintable(session.error()));
            // The start hashed the PIN stored in clear.
            QTRY_VERIFY_WITH_TIMEOUT(PinHash::isHashed(storedPin(QStringLiteral("301"))), 30000);

            QVERIFY(session.key({ QStringLiteral("alt+s"), QStringLiteral("Return") }));
            const qulonglong window = session.waitForWindow(QStringLiteral("New Mailbox"));
            QVERIFY2(window, qPrintable(session.error()));
            // Each refusal puts the focus into the field it asks for. The pointer moves a
            // little between the clicks: a move to where it already is never completes.
            int clicks = 0;
            const auto pressCreate = [&] { return session.click(window, m_create + QPoint(++clicks % 2 * 3, 0)); };
            for (const char *typed : { "300", "0042", "Ann", "Lee" }) {
                QVERIFY2(pressCreate(), qPrintable(session.error()));
                const qulonglong refusal = session.waitForWindow(kRefusalTitle);
                QVERIFY2(refusal && session.focus(refusal) && session.key({ QStringLiteral("Return") }),
                    qPrintable(session.error()));
                QVERIFY(session.waitUntilGone(refusal));
                QVERIFY2(
                    session.focus(window) && session.type(QString::fromLatin1(typed)), qPrintable(session.error()));
            }
            QVERIFY2(pressCreate(), qPrintable(session.error()));
            const qulonglong created = session.waitForWindow(QStringLiteral("Mailbox 300"));
            QVERIFY2(created, qPrintable(session.error()));
            QVERIFY(session.focus(created) && session.key({ QStringLiteral("Escape") }));
            QVERIFY(session.waitUntilGone(created));
            QVERIFY(session.programRunning());
        }
        QVERIFY(QFileInfo(m_program + QStringLiteral("messages/box300")).isDir());
        QCOMPARE(E2e::readFile(m_program + QStringLiteral("uservox/grt300.wav")),
            E2e::readFile(m_program + QStringLiteral("sysvox/grt.wav")));
        const QString pin = storedPin(QStringLiteral("300"));
        QVERIFY2(pin.startsWith(QStringLiteral("$argon2id$")), qPrintable(pin));
        QVERIFY(PinHash::matchesStored(pin, QStringLiteral("0042")));

        // Restarted with a PIN script for 300 on line 1 and for 301 on line 2.
        QString error;
        QVERIFY(E2e::writeFile(m_program + QStringLiteral("uservox/pin.wav"), E2e::waveFile(1, 5)));
        QVERIFY(E2e::writeFile(m_program + QStringLiteral("uservox/wrong.wav"), E2e::waveFile(1, 11)));
        QVERIFY2(savePinScript(m_program + QStringLiteral("scripts/pin300.cfe"), QStringLiteral("300"), 1, &error),
            qPrintable(error));
        QVERIFY2(savePinScript(m_program + QStringLiteral("scripts/pin301.cfe"), QStringLiteral("301"), 2, &error),
            qPrintable(error));
        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 2, 30000);

        // The announcement opens with "you have"; the refusal is the script's own prompt.
        const QByteArray youHave = E2e::readFile(m_program + QStringLiteral("sysvox/pm_youhave.wav")).mid(44, 4000);
        const QByteArray wrong = E2e::waveFile(1, 11).mid(44, 4000);
        const QByteArray opened = heardAfterPin(1, QStringLiteral("0042#"));
        QVERIFY2(opened.contains(youHave), opened.left(300).constData());
        const QByteArray refused = heardAfterPin(1, QStringLiteral("42#"));
        QVERIFY2(refused.contains(wrong), refused.left(300).constData());
        const QByteArray openedInClear = heardAfterPin(2, QStringLiteral("555#"));
        QVERIFY2(openedInClear.contains(youHave), openedInClear.left(300).constData());

        program.kill();
        program.waitForFinished();
    }
};

QTEST_MAIN(TestMailboxWindowKeyboard)
#include "tst_mailbox_window_keyboard.moc"
