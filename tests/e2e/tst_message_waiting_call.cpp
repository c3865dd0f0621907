// The message-waiting call-out followed from outside, as a person with the line console
// follows it: the program dials each queued number on its line and the far end is set to be
// busy, then to answer only after the program's hold has ended the call.

#include "core/settings.h"
#include "script/default_scripts.h"

#include "e2e_support.h"

#include <QProcess>
#include <QTest>

class TestMessageWaitingCall : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        QVERIFY(E2e::useInstalledProgram(m_installed));
        ScriptModel script;
        DefaultScripts::fillAnswerPhoneFlow(script);
        QString error;
        QVERIFY2(
            E2e::autoActivateOnLineOne(script, m_installed.program() + QStringLiteral("scripts/answer.cfe"), &error),
            qPrintable(error));
        const QString system = QStringLiteral("system");
        Settings::write(system, QStringLiteral("messagewaitingdevice"), QStringLiteral("Simulated Board Line 1"));
        Settings::write(system, QStringLiteral("messagewaitingpredialtime"), QStringLiteral("1"));
        // The program holds its call 3 s after dialling: long enough to hear busy (2 s), too
        // short for a far end that answers after 5 s.
        Settings::write(system, QStringLiteral("messagewaitingpostdialtime"), QStringLiteral("3"));
    }

    void busyThenAnsweredTooLate()
    {
        QProcess program;
        QVERIFY(m_installed.start(program));
        const QStringList busy = { QStringLiteral("far-end"), QStringLiteral("1"), QStringLiteral("busy") };
        QTRY_VERIFY_WITH_TIMEOUT(m_installed.console(busy).exitCode == 0, 30000);
        QProcess watch;
        QVERIFY(m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += watch.readAllStandardError()).contains("watching line 1"), 10000);
        QStringList events;
        auto seen = [&watch, &events](const QString &event) {
            events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            return events.contains(event);
        };

        // A busy number is dialled once and leaves the queue.
        QVERIFY(
            E2e::execVoice(QStringLiteral("INSERT INTO msgwaiting (todial) VALUES (?)"), { QStringLiteral("201") }));
        QTRY_VERIFY2_WITH_TIMEOUT(seen(QStringLiteral("disconnect busy")),
            qPrintable(events.join(u',') + QStringLiteral(" active lines: ")
                + QString::number(E2e::rowCount(QStringLiteral("tapidevicestack"))) + QStringLiteral(" queued: ")
                + QString::number(E2e::rowCount(QStringLiteral("msgwaiting")))),
            60000);
        QCOMPARE(events, QStringList({ "dial 201", "disconnect busy" }));
        QCOMPARE(E2e::rowCount(QStringLiteral("msgwaiting")), 0);

        // The program holds the call only for its post-dial time: it hangs up before the far end answers.
        QCOMPARE(m_installed
                     .console({ QStringLiteral("far-end"), QStringLiteral("1"), QStringLiteral("answer-after"),
                         QStringLiteral("5") })
                     .exitCode,
            0);
        events.clear();
        QVERIFY(
            E2e::execVoice(QStringLiteral("INSERT INTO msgwaiting (todial) VALUES (?)"), { QStringLiteral("305") }));
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("disconnect normal")), 60000);
        QCOMPARE(events, QStringList({ "dial 305", "disconnect normal" }));
        QCOMPARE(E2e::rowCount(QStringLiteral("msgwaiting")), 0);

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestMessageWaitingCall)
#include "tst_message_waiting_call.moc"
