// The installed IP phone and the directory service on a local site: the station registers its
// fixed address on its own, and its owner sets the directory identity from the keyboard in
// the setup dialog, which registers it and keeps the password sealed.

#include "keyboard_session.h"
#include "support/directory_stub.h"

#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

const QString kSettingsRoot = QStringLiteral("ombrelipphone");

QString settingsFile(const InstalledProgram &installed)
{
    return installed.root() + QStringLiteral("/config/") + kSettingsRoot + QStringLiteral("/settings.ini");
}

void presetSettings(const InstalledProgram &installed, const QList<std::pair<QString, QString>> &values)
{
    QSettings ini(settingsFile(installed), QSettings::IniFormat);
    for (const auto &[key, value] : values)
        ini.setValue(key, value);
}

QString setting(const InstalledProgram &installed, const QString &key)
{
    return QSettings(settingsFile(installed), QSettings::IniFormat).value(key).toString();
}

} // namespace

class TestDirectoryKeyboard : public QObject {
    Q_OBJECT
    DirectoryStub m_site;

    bool install(InstalledProgram &installed, const QList<std::pair<QString, QString>> &values)
    {
        if (!installed.install(7))
            return false;
        presetSettings(installed,
            QList<std::pair<QString, QString>> { { "options/showtips", "0" }, { "ipdialer/showsetup", "1" },
                { "ipdialer/directorysite", m_site.site() } }
                + values);
        return true;
    }

private Q_SLOTS:
    void theStationRegistersItsFixedAddress()
    {
        InstalledProgram installed;
        QVERIFY(install(installed,
            { { "ipdialer/kelmoraid", "eve0033" }, { "ipdialer/kelmorapassword", "r&d 100%" },
                { "ipdialer/hasfixedipaddress", "1" }, { "ipdialer/fixedipaddress", "198.51.100.9" } }));
        QProcess program;
        QVERIFY(installed.start(program));
        QTRY_COMPARE_WITH_TIMEOUT(m_site.targets().size(), 1, 60000);
        QCOMPARE(m_site.targets().first(),
            QStringLiteral("/asp/directory_update.asp?ID=eve0033&P=r%26d%20100%25&IP=198.51.100.9"));
        QTRY_COMPARE_WITH_TIMEOUT(
            setting(installed, QStringLiteral("ipdialer/lastlocalip")), QStringLiteral("198.51.100.9"), 60000);
        program.kill();
        program.waitForFinished();
    }

    void theOwnerSetsTheIdentityFromTheKeyboard()
    {
        InstalledProgram installed;
        // The timer's address is registered already: the one request is the dialog's.
        QVERIFY(install(installed,
            { { "ipdialer/hasfixedipaddress", "1" }, { "ipdialer/fixedipaddress", "198.51.100.9" },
                { "ipdialer/lastlocalip", "198.51.100.9" } }));
        const int before = m_site.targets().size();
        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("Parlomax IP Phone"));
        QVERIFY2(dialer, qPrintable(session.error()));
        // The setup button stands in the row of buttons at the foot of the window.
        QVERIFY2(session.focus(dialer) && session.click(dialer, QPoint(96, 402)), qPrintable(session.error()));
        const qulonglong setup = session.waitForWindow(QStringLiteral("IP Phone Setup"));
        QVERIFY2(setup, qPrintable(session.error()));
        // The ID box, then the password box below it, in the directory frame.
        QVERIFY2(session.focus(setup) && session.click(setup, QPoint(174, 65)), qPrintable(session.error()));
        QVERIFY2(session.type(QStringLiteral("eve0033")), qPrintable(session.error()));
        QVERIFY2(session.key({ QStringLiteral("Tab") }) && session.type(QStringLiteral("tulip987")),
            qPrintable(session.error()));
        QVERIFY2(session.key({ QStringLiteral("Return") }), qPrintable(session.error()));
        QVERIFY2(session.waitUntilGone(setup), qPrintable(session.error()));
        QCOMPARE(m_site.targets().mid(before),
            QStringList { "/asp/directory_update.asp?ID=eve0033&P=tulip987&IP=198.51.100.9" });
        QCOMPARE(setting(installed, QStringLiteral("ipdialer/kelmoraid")), QStringLiteral("eve0033"));
        QVERIFY(setting(installed, QStringLiteral("ipdialer/kelmorapassword")).startsWith(QStringLiteral("$sbox1$")));
        QFile ini(settingsFile(installed));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains("tulip987"));
        QVERIFY(session.programRunning());
    }
};

QTEST_MAIN(TestDirectoryKeyboard)
#include "tst_directory_keyboard.moc"
