// The installed answerphone's dialer at the keyboard and mouse: a typed number becomes a
// phone book contact through Add to phone book and the entry window.

#include "core/app_state.h"
#include "core/schema.h"
#include "dialer/dialer_form.h"
#include "phonebook/phone_book_table.h"
#include "support/fixture.h"

#include "e2e_support.h"
#include "keyboard_session.h"

#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

// Where the dialer lays out a control in edition 11, measured offscreen.
QPoint centreOfDialerControl(const QString &name)
{
    ProgramFolderFixture mirror(11);
    DialerForm dialer;
    const QWidget *control = dialer.findChild<QWidget *>(name);
    return control ? control->geometry().center() : QPoint();
}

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
        QVERIFY2(dialer && session.focus(dialer) && session.click(dialer, numberBox), qPrintable(session.error()));
        QVERIFY2(session.type(QStringLiteral("5550188")), qPrintable(session.error()));
        QVERIFY2(session.click(dialer, addButton), qPrintable(session.error()));

        // The entry starts at the salutation, then the first and the last name.
        const qulonglong entry = session.waitForWindow(QStringLiteral("Phonebook Entry"));
        QVERIFY2(entry && session.focus(entry), qPrintable(session.error()));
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
};

QTEST_MAIN(TestDialerSideKeyboard)
#include "tst_dialer_side_keyboard.moc"
