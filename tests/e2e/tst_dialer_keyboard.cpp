// The installed IP phone started on a display with fresh settings: the dialer is its window,
// its first-run prompt comes once and is saved as shown before it waits, and its line is the
// fresh IP line.

#include "keyboard_session.h"

#include <QSettings>
#include <QTest>

namespace {

const QString kPrompt = QStringLiteral("Parlomax");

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
        const QString ini = m_installed.root() + QStringLiteral("/config/ombrelipphone/settings.ini");
        QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("options/showtips"), QStringLiteral("0"));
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
};

QTEST_MAIN(TestDialerKeyboard)
#include "tst_dialer_keyboard.moc"
