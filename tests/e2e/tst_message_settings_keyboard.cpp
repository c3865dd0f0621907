// The message settings in the installed program, at the keyboard: Setup > Messages opens
// them, and Ok with what they loaded writes the two mode tables and the three settings.

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"
#include "main_menu_path.h"

#include <QSettings>
#include <QTest>

namespace {

// Installs the program once, opens the dialog with key presses alone, then checks from outside
// what the running program stored. The menu path measured in initTestCase gives the test both the
// main window's title and the number of Down presses. Settings are read back from the ini file,
// and howRows reads the tables over a connection of its own.
QStringList howRows(const QString &table)
{
    QStringList rows;
    {
        // The inner block destroys the query and the database handle before the connection is
        // closed by name; Qt expects none in use when a connection is removed.
        QSqlDatabase db = Db::open(QStringLiteral("e2e how"), Db::voicePath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT how FROM %1 ORDER BY rowid").arg(table));
        while (query.next())
            rows << query.value(0).toString();
    }
    Db::close(QStringLiteral("e2e how"));
    return rows;
}

} // namespace

class TestMessageSettingsKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    MenuPath m_path;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        m_path = measureMenuPath(2, &MainForm::mSetup, &MainForm::mSetupMessages);
        // With a negative count the key loop would add no Down, and Return would land on the wrong
        // entry.
        QVERIFY(m_path.downs >= 0);
        QVERIFY(E2e::useInstalledProgram(m_installed));
    }

    void okWithWhatWasLoadedWritesTheChoices()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, m_path.title);
        QVERIFY2(main, qPrintable(session.error()));

        QStringList keys { QStringLiteral("alt+s") };
        // With downs at 3 the keys are alt+s, Down, Down, Down, Return.
        for (int i = 0; i < m_path.downs; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        QVERIFY2(session.key(keys), qPrintable(session.error()));
        const qulonglong dialog = session.waitForWindow(QStringLiteral("Messages Setup"));
        QVERIFY2(dialog && session.focus(dialog), qPrintable(session.error()));
        QVERIFY2(session.key({ QStringLiteral("alt+o") }), qPrintable(session.error()));

        const QString ini = m_installed.root() + QStringLiteral("/config/ombreldialogic/settings.ini");
        // Each call builds a new QSettings, so polling can pick up what the other process writes.
        const auto setting = [&](const char *key) {
            return QSettings(ini, QSettings::IniFormat)
                .value(QStringLiteral("system/") + QLatin1String(key))
                .toString();
        };
        // Ok is handled in another process, so this check polls; the three after it read once.
        QTRY_COMPARE_WITH_TIMEOUT(setting("messagewaitingdevice"), QStringLiteral("Use No Tapi Device"), 30000);
        QCOMPARE(setting("disconnectremove"), QStringLiteral("0"));
        QCOMPARE(howRows(QStringLiteral("delete_messages")), QStringList { "save" });
        QCOMPARE(howRows(QStringLiteral("make_played_old")), QStringList { "no" });
        // 0ull gives both sides the same type, as QCOMPARE needs.
        QTRY_COMPARE_WITH_TIMEOUT(session.waitForWindow(QStringLiteral("Messages Setup"), 0), 0ull, 10000);
        QVERIFY(session.programRunning());
    }
};

QTEST_MAIN(TestMessageSettingsKeyboard)
#include "tst_message_settings_keyboard.moc"
