// The installed IP phone started on a display with fresh settings: the dialer is its window,
// its first-run prompt comes once and is saved as shown before it waits, and its line is the
// fresh IP line. The answerphone's number box keeps only what can be dialled of what is typed.

#include "session_clipboard.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTest>

namespace {

const QString kPrompt = QStringLiteral("Parlomax");
void presetSettings(const InstalledProgram &installed, const QString &root, const QStringList &keyValues)
{
    QSettings ini(
        installed.root() + QStringLiteral("/config/") + root + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    for (const QString &keyValue : keyValues)
        ini.setValue(keyValue.section(u'=', 0, 0), keyValue.section(u'=', 1));
}

} // namespace

class TestDialerKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;

    QString setting(const QString &key) const
    {
        const QString ini = m_installed.root() + QStringLiteral("/config/ombrelipphone/settings.ini");
        return QSettings(ini, QSettings::IniFormat).value(key).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(7));
        presetSettings(m_installed, QStringLiteral("ombrelipphone"), { QStringLiteral("options/showtips=0") });
    }

    void theIpPhoneAsksForItsSetupOnce()
    {
        {
            KeyboardSession session(m_installed);
            QVERIFY2(session.start(), qPrintable(session.error()));
            QVERIFY2(session.waitForWindow(QStringLiteral("Parlomax IP Phone")), qPrintable(session.error()));
            const qulonglong prompt = session.waitForWindow(kPrompt);
            QVERIFY2(prompt, qPrintable(session.error()));
            // Saved before the prompt waits: a program ended now would not ask again.
            QCOMPARE(setting(QStringLiteral("ipdialer/showsetup")), QStringLiteral("1"));
            QCOMPARE(setting(QStringLiteral("settings/zodeduvuvardevice")), QStringLiteral("IP Line 1"));
            QCOMPARE(session.waitForWindow(QStringLiteral("IP Phone"), 0), 0ull);

            // Escape cancels: the hint where the setup is follows.
            QVERIFY2(session.focus(prompt) && session.key({ QStringLiteral("Escape") }), qPrintable(session.error()));
            QVERIFY(session.waitUntilGone(prompt));
            const qulonglong hint = session.waitForWindow(kPrompt);
            QVERIFY2(hint && hint != prompt, qPrintable(session.error()));
            QVERIFY2(session.focus(hint) && session.key({ QStringLiteral("Return") }), qPrintable(session.error()));
            QVERIFY(session.waitUntilGone(hint));
        }
        KeyboardSession again(m_installed);
        QVERIFY2(again.start(), qPrintable(again.error()));
        QVERIFY2(again.waitForWindow(QStringLiteral("Parlomax IP Phone")), qPrintable(again.error()));
        // The prompt would come 2 s after the window loads.
        QCOMPARE(again.waitForWindow(kPrompt, 8000), 0ull);
        QVERIFY(again.programRunning());
    }

    void theAnswerphoneKeepsWhatCanBeDialled()
    {
        InstalledProgram installed;
        QVERIFY(installed.install(11));
        presetSettings(installed, QStringLiteral("parlomaxanswerphone"),
            { QStringLiteral("options/showtips=0"), QStringLiteral("ipdialer/showsetup=1") });
        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("0 Voice, 0 Fax"));
        QVERIFY2(dialer, qPrintable(session.error()));
        // The number box stands top left: a click gives it the keyboard in the window just shown.
        // The dialer empties the box when its line first reports waiting, which on a busy
        // machine comes after the window shows: the number is then typed again.
        QString error;
        bool held = false;
        for (int tries = 0; !held && tries < 3; ++tries) {
            QVERIFY2(session.focus(dialer) && session.click(dialer, QPoint(80, 62))
                    && session.key({ QStringLiteral("ctrl+a") }) && session.type(QStringLiteral("(555) 0166x"))
                    && session.key({ QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c") }),
                qPrintable(session.error()));
            held = SessionClipboard::holds(session, QStringLiteral("5550166"), 15000, &error);
        }
        QVERIFY2(held, qPrintable(error));
    }
};

int main(int argc, char **argv)
{
    if (SessionClipboard::printIfAsked(argc, argv))
        return 0;
    QGuiApplication app(argc, argv);
    TestDialerKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialer_keyboard.moc"
