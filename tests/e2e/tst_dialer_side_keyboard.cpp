// The installed answerphone's dialer at the keyboard and mouse: a typed number becomes a
// phone book contact through Add to phone book and the entry window, and a call is recorded as
// the README's "Record a call" has it (its line-console commands taken from README.md), into the
// file named in the chooser at a tenth of its level.

#include "core/app_state.h"
#include "core/schema.h"
#include "dialer/dialer_form.h"
#include "phonebook/phone_book_table.h"
#include "support/fixture.h"
#include "support/sip_tones.h"

#include "console_watch.h"
#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"
#include "session_clipboard.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QtEndian>

namespace {

// Where the dialer lays out a control in edition 11, measured offscreen.
QPoint centreOfDialerControl(const QString &name)
{
    ProgramFolderFixture mirror(11);
    DialerForm dialer;
    const QWidget *control = dialer.findChild<QWidget *>(name);
    return control ? control->geometry().center() : QPoint();
}

// The samples at ten times their level: a tone whose tenth is exact.
QByteArray tenTimes(const QByteArray &samples)
{
    QByteArray louder(samples.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
        qToLittleEndian<qint16>(qint16(qFromLittleEndian<qint16>(samples.constData() + i) * 10), louder.data() + i);
    return louder;
}

QByteArray waveSamples(const QString &path)
{
    WaveContents wave;
    return readWaveContents(path, &wave) ? wave.samples : QByteArray();
}

const int kWaitMs = 60000;

} // namespace

class TestDialerSideKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(11));
        QSettings ini(
            m_installed.root() + QStringLiteral("/config/parlomaxanswerphone/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("options/showtips"), QStringLiteral("0"));
        ini.setValue(QStringLiteral("ipdialer/showsetup"), QStringLiteral("1"));
    }

    void theTypedNumberBecomesAContact()
    {
        const QPoint numberBox = centreOfDialerControl(QStringLiteral("NumberToDial"));
        const QPoint addButton = centreOfDialerControl(QStringLiteral("AddThoPhoneBookButton"));
        QVERIFY(!addButton.isNull());
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("0 Voice, 0 Fax"));
        QVERIFY2(dialer, qPrintable(session.error()));
        // The dialer empties the number box when its line first reports waiting, which on a
        // busy machine comes after the window shows, even halfway through the typing: the
        // number is typed until the box holds it (read through the clipboard), and typed again
        // when Add then says "Please enter a phone number" instead of opening the entry.
        qulonglong entry = 0;
        QString error;
        for (int tries = 0; !entry && tries < 3; ++tries) {
            QVERIFY2(session.focus(dialer) && session.click(dialer, numberBox)
                    && session.key({ QStringLiteral("ctrl+a") }) && session.type(QStringLiteral("5550188"))
                    && session.key({ QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c") }),
                qPrintable(session.error()));
            if (!SessionClipboard::holds(session, QStringLiteral("5550188"), 15000, &error))
                continue;
            QVERIFY2(session.click(dialer, addButton), qPrintable(session.error()));
            QString shown;
            const qulonglong window
                = session.waitForOneOf({ QStringLiteral("Phonebook Entry"), QStringLiteral("Parlomax") }, &shown);
            QVERIFY2(window, qPrintable(session.error()));
            if (shown == QLatin1String("Phonebook Entry"))
                entry = window;
            else
                QVERIFY(KeyboardSteps::keyUntilGone(session, window, QStringLiteral("Return")));
        }
        QVERIFY2(entry, qPrintable(error));

        // The entry starts at the salutation, then the first and the last name.
        QVERIFY2(session.focus(entry), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("Tab"), QStringLiteral("Tab") }));
        QVERIFY(session.type(QStringLiteral("Smith")));
        QVERIFY(session.key({ QStringLiteral("Return") }));
        QVERIFY(session.waitUntilGone(entry));

        gProgramDir = m_installed.program();
        QVERIFY(createMissingDatabases());
        PhoneBook::PhoneBookFile book;
        const auto contact = book.findByKey(PhoneBook::LookupKey::Phone, QStringLiteral("5550188"));
        QVERIFY(contact);
        QCOMPARE(contact->text(PhoneBook::Field::LastName), QStringLiteral("Smith"));
        QVERIFY(session.programRunning());
    }

    void aRecordedCallHoldsTheFarEndAtATenth()
    {
        const QString tone = m_installed.root() + QStringLiteral("/speech.wav");
        const QByteArray tenth = SipTones::toneSamples(400, 1200, 2000);
        const QByteArray spoken = tenTimes(tenth);
        QVERIFY(E2e::writeFile(tone, waveHeader(pcmFormat(1, 8000, 16), quint32(spoken.size())) + spoken));
        const QPoint numberBox = centreOfDialerControl(QStringLiteral("NumberToDial"));
        const QPoint dialButton = centreOfDialerControl(QStringLiteral("DialHangupButton"));
        const QPoint recordButton = centreOfDialerControl(QStringLiteral("RecordConversationButton"));
        QVERIFY(!dialButton.isNull() && !recordButton.isNull());
        QString error;
        const QList<E2e::ReadmeCommand> readme = E2e::readmeConsoleCommands(
            QStringLiteral("### Record a call"), QStringLiteral("~/parlomax-edition-11/parlomax-line"), &error);
        QStringList written;
        for (const E2e::ReadmeCommand &command : readme)
            written.append(command.arguments.join(u' '));
        QCOMPARE(written,
            QStringList({ QStringLiteral("far-end 1 answer-after 2"), QStringLiteral("say 1 speech.wav"),
                QStringLiteral("hangup 1") }));
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("0 Voice, 0 Fax"));
        QVERIFY2(dialer, qPrintable(session.error()));
        QTRY_COMPARE_WITH_TIMEOUT(m_installed.console(readme[0].arguments).exitCode, 0, kWaitMs);
        QProcess watch;
        QVERIFY(startWatch(m_installed, watch));

        QVERIFY2(session.focus(dialer) && session.click(dialer, numberBox), qPrintable(session.error()));
        QVERIFY2(session.type(QStringLiteral("5550188")), qPrintable(session.error()));
        QVERIFY2(session.click(dialer, dialButton), qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("answer")), qPrintable(seen.join(u'\n')));

        // The chooser stands on "*.wav" in "recorded calls": the name is typed over it.
        QVERIFY2(session.click(dialer, recordButton), qPrintable(session.error()));
        const qulonglong chooser = session.waitForWindow(QStringLiteral("New Wave file"));
        QVERIFY2(chooser && session.focus(chooser) && session.type(QStringLiteral("talk1"))
                && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(chooser));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("record dialer.avi")), qPrintable(seen.join(u'\n')));

        // The README's wave is the tone written here.
        QStringList say = readme[1].arguments;
        const ConsoleRun said = m_installed.console(say.replaceInStrings(QStringLiteral("speech.wav"), tone));
        QVERIFY2(said.exitCode == 0, qPrintable(said.err));
        QCOMPARE(m_installed.console(readme[2].arguments).exitCode, 0);
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));

        // The hang-up stops the recording and converts it, without a click.
        const QString recorded = m_installed.program() + QStringLiteral("recorded calls/talk1.wav");
        QTRY_VERIFY_WITH_TIMEOUT(waveSamples(recorded).indexOf(tenth) >= 0, kWaitMs);
        QVERIFY(session.programRunning());
        watch.kill();
        watch.waitForFinished(10000);
    }
};

int main(int argc, char **argv)
{
    if (SessionClipboard::printIfAsked(argc, argv))
        return 0;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true); // as QTEST_MAIN has it
    TestDialerSideKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialer_side_keyboard.moc"
