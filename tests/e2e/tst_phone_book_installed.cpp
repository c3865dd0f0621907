// The phone book of the installed program holding 100,000 contacts: a caller whose number is
// the last contact's is named in the message the line takes, and a person at the keyboard
// (on a display of its own) adds a contact through Phone Book > Open Phone Book.

#include "core/odbc_workspace.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phonebook_form.h"
#include "script/sqlite_odbc_source.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/generated_contacts.h"
#include "support/main_window.h"
#include "support/phonebook_window.h"

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QAction>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace {

constexpr int kContacts = 100000;

// What the keyboard needs to know of the main window, measured offscreen over edition 2.
struct MainMenus {
    QString title;
    int editorToPhoneBook = 0; // shown menus from Editor to Phone Book
    int setupToPhoneBook = 0; // shown entries of the Setup menu before its Phone Book
};

MainMenus measureMainWindow()
{
    ProgramFolderFixture mirror(2);
    createMissingDatabases();
    MainMenus menus;
    MainForm *main = loadMainWindow();
    menus.title = main->windowTitle();
    bool counting = false;
    for (QAction *action : main->menuBar()->actions()) {
        if (action == main->mEditor->menuAction())
            counting = true;
        else if (counting && action->isVisible())
            ++menus.editorToPhoneBook;
        if (action == main->mphonebook->menuAction())
            break;
    }
    for (QAction *entry : main->mSetup->actions()) {
        if (entry == main->mSetupPhoneBook)
            break;
        // The arrows pass over disabled entries unless the style lets them be active.
        const bool reachable = entry->isEnabled() || main->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled);
        if (entry->isVisible() && !entry->isSeparator() && reachable)
            ++menus.setupToPhoneBook;
    }
    unloadMainWindows();
    return menus;
}

// The row a lookup finds; empty texts when there is none.
PhoneBook::PhoneEntry contact(PhoneBook::LookupKey key, const QString &value)
{
    PhoneBook::PhoneBookFile book;
    return book.findByKey(key, value).value_or(PhoneBook::PhoneEntry());
}

} // namespace

class TestPhoneBookInstalled : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;
    QStringList m_phones;
    MainMenus m_menus;
    SqliteOdbcSource m_odbc;
    bool m_haveOdbc = false;

    // Phone Book > Open Phone Book, from the main window.
    static bool openPhoneBook(KeyboardSession &session, const MainMenus &menus)
    {
        QStringList keys { QStringLiteral("alt+e") };
        for (int i = 0; i < menus.editorToPhoneBook; ++i)
            keys << QStringLiteral("Right");
        return session.key(keys) && session.key({ QStringLiteral("Return") });
    }

    static qulonglong startAtTheMainWindow(KeyboardSession &session, const MainMenus &menus)
    {
        if (!session.start())
            return 0;
        // The tip of the day comes first after the splash; Escape closes it.
        return KeyboardSteps::closeTipOfTheDay(session, menus.title);
    }

    ConsoleRun console(const QStringList &arguments) const { return m_installed.console(arguments); }

private Q_SLOTS:
    void initTestCase()
    {
        // The program's environment names the data source "Dravnet" (before the install takes it).
        m_haveOdbc = m_odbc.setUp(QStringLiteral("Dravnet"));
        QVERIFY(m_installed.install(2));
        m_menus = measureMainWindow();
        QVERIFY(!m_menus.title.isEmpty() && m_menus.editorToPhoneBook > 0);
        m_program = m_installed.program();
        QVERIFY(E2e::useInstalledProgram(m_installed));
        {
            PhoneBook::PhoneBookFile book;
            m_phones = addGeneratedContacts(book.database(), kContacts);
        }
        QCOMPARE(m_phones.size(), kContacts);
        QCOMPARE(E2e::rowCount(QStringLiteral("phone_book")), kContacts);
        QVERIFY(E2e::writeFile(m_program + QStringLiteral("uservox/welcome.wav"), E2e::waveFile(1, 5)));
        QString error;
        QVERIFY2(E2e::saveMessageScript(m_program + QStringLiteral("scripts/messages.cfe"), &error), qPrintable(error));
    }

    // First: the main window's title is the measured one only while no message waits.
    void aContactAddedAtTheKeyboardIsListed()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(startAtTheMainWindow(session, m_menus), qPrintable(session.error()));
        // Alt+E opens the Editor menu; the arrows walk on to the Phone Book menu.
        QVERIFY(openPhoneBook(session, m_menus));
        const qulonglong book = session.waitForWindow(QStringLiteral("Phonebook"));
        QVERIFY2(book && session.focus(book), qPrintable(session.error()));

        // Add; the entry dialog starts at the salutation, then the first and the last name.
        QVERIFY(session.key({ QStringLiteral("alt+a") }));
        const qulonglong entry = session.waitForWindow(QStringLiteral("Phonebook Entry"));
        QVERIFY2(entry && session.focus(entry), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("Tab") }));
        QVERIFY(session.type(QStringLiteral("Yvette")));
        QVERIFY(session.key({ QStringLiteral("Tab") }));
        QVERIFY(session.type(QStringLiteral("Young")));
        QVERIFY(session.key({ QStringLiteral("Return") }));

        using PhoneBook::Field;
        QTRY_COMPARE_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("phone_book")), kContacts + 1, 30000);
        {
            PhoneBook::PhoneBookFile file;
            QSqlQuery added = Db::select(
                file.database(), QStringLiteral("SELECT fname, sname FROM phone_book ORDER BY phone_id DESC LIMIT 1"));
            QVERIFY(added.next());
            QCOMPARE(added.value(0).toString(), QStringLiteral("Yvette"));
            QCOMPARE(added.value(1).toString(), QStringLiteral("Young"));
        }
        // The window, as the program lays it out, lists the new row under "S - Z".
        PhonebookForm window;
        window.chooseTab(5);
        QVERIFY(listedNames(window).contains(QStringLiteral("Young, Yvette")));
        QVERIFY(session.programRunning());
    }

    // Before any message: the main window's title is the measured one.
    void anExternalTableChosenAtTheKeyboardIsListed()
    {
        if (!m_haveOdbc)
            QSKIP("The SQLite3 ODBC driver is not installed");
        {
            const QSqlDatabase db = Db::create(QStringLiteral("external"), m_odbc.databaseFile());
            QVERIFY(Db::exec(db,
                "CREATE TABLE persons (FirstName TEXT, LastName TEXT, ODBCCompany TEXT, "
                "ODBCPhone TEXT, ODBCFax TEXT)"));
            QVERIFY(Db::exec(db,
                "INSERT INTO persons VALUES ('Olga', 'Oakes', 'Oak Ltd', '0123', NULL), "
                "('Al', 'Brown', NULL, NULL, '0456'), ('Zoe', 'Adams', NULL, '0789', NULL)"));
        }
        Db::close(QStringLiteral("external"));

        KeyboardSession session(m_installed);
        const qulonglong main = startAtTheMainWindow(session, m_menus);
        QVERIFY2(main, qPrintable(session.error()));
        // Setup > Phone Book; the arrows move the option down to the external source.
        QStringList keys { QStringLiteral("alt+s") };
        for (int i = 0; i < m_menus.setupToPhoneBook; ++i)
            keys << QStringLiteral("Down");
        QVERIFY(session.key(keys) && session.key({ QStringLiteral("Return") }));
        const qulonglong setup = session.waitForWindow(QStringLiteral("Phonebook Setup Form"));
        QVERIFY2(setup && session.focus(setup), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return") }));

        const auto odbc = [](const char *key) { return Settings::read("ODBC", QLatin1String(key), QString()); };
        // The last key the setup writes.
        QTRY_COMPARE_WITH_TIMEOUT(odbc("label4"), QStringLiteral("ODBCFax"), 30000);
        QCOMPARE(odbc("Book"), QStringLiteral("1"));
        QCOMPARE(odbc("DSN"), QStringLiteral("Dravnet"));
        QCOMPARE(odbc("table"), QStringLiteral("persons"));
        QCOMPARE((QStringList { odbc("label0"), odbc("label1"), odbc("label2"), odbc("label3"), odbc("label4") }),
            (QStringList { "FirstName", "LastName", "ODBCCompany", "ODBCPhone", "ODBCFax" }));

        // Phone Book > Open Phone Book shows the window over the external table. Without a
        // window manager the keyboard stays with the closed setup until it is given back.
        QVERIFY2(session.focus(main) && openPhoneBook(session, m_menus), qPrintable(session.error()));
        const qulonglong book = session.waitForWindow(QStringLiteral("Phonebook"));
        QVERIFY2(book && session.focus(book), qPrintable(session.error()));
        QVERIFY(gODBCWorkspace.create("ODBCWorkSpace", "admin"));
        {
            PhonebookForm window;
            QCOMPARE(listedNames(window), (QStringList { "Adams, Zoe", "Brown, Al", "Oakes, Olga" }));
            QVERIFY(!window.PhoneAddButton->isEnabled() && !window.PhoneEditButton->isEnabled()
                && !window.PhoneDeleteButton->isEnabled());
        }
        gODBCWorkspace.close();
        QVERIFY(session.key({ QStringLiteral("Escape") }));
        QVERIFY(session.programRunning());
        Settings::write("ODBC", "Book", "0");
    }

    void theLastContactCallingIsNamedInTheMessage()
    {
        using PhoneBook::Field;
        const PhoneBook::PhoneEntry last = contact(PhoneBook::LookupKey::Phone, m_phones.last());
        // The generated rows are the same every time; the last one has both names.
        QVERIFY(last[Field::FirstName] && last[Field::LastName]);

        // The programs the keyboard sessions killed left their line's row behind.
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM tapidevicestack")));
        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);
        QProcess watch;
        QVERIFY(m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray watchErr;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (watchErr += watch.readAllStandardError()).contains("watching line 1"), watchErr.constData(), 30000);
        QByteArray events;

        const ConsoleRun rang
            = console({ QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), m_phones.last() });
        QVERIFY2(rang.exitCode == 0, qPrintable(rang.err));
        QTRY_VERIFY_WITH_TIMEOUT((events += watch.readAllStandardOutput()).contains("record recIndex"), 30000);
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        QVERIFY(E2e::writeFile(speech, E2e::waveFile(1, 9)));
        QCOMPARE(console({ QStringLiteral("say"), QStringLiteral("1"), speech }).exitCode, 0);
        QCOMPARE(console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);

        QFile text(m_program + QStringLiteral("messages/box100/v11.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(text.exists() && text.size() > 0, 30000);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString expected = QStringLiteral("Caller ID: ") + m_phones.last() + QStringLiteral("\r\nCaller Name: ")
            + last.text(Field::FirstName) + u' ' + last.text(Field::LastName) + QStringLiteral("\r\nCaller Company: ")
            + last.text(Field::Company) + QStringLiteral("\r\n");
        QCOMPARE(QString::fromLatin1(text.readAll()), expected);
        program.kill();
        program.waitForFinished();
        watch.kill();
        watch.waitForFinished();
    }
};

QTEST_MAIN(TestPhoneBookInstalled)
#include "tst_phone_book_installed.moc"
