// A contact saved through the entry dialog names its caller: the caller rings the board line,
// leaves a message, and the message's details carry the name from the phone book.

#include "support/board_line.h"

#include "phonebook/phone_book.h"
#include "phonebook/windows/phone_entry_form.h"

#include <QLineEdit>
#include <QTest>

// Follows one number through the entry dialog, the phone_book table, a ringing caller and the
// message file that must name that caller. The test driver is set before showModal, because the
// modal call returns only when the driver has pressed Ok.
class TestPhoneBookCall : public QObject {
    Q_OBJECT

private slots:
    void init() { resetAllGlobals(); }

    void aSavedContactNamesTheCallerOfAMessage()
    {
        BoardLine::Line line;
        gPhoneEntryId.clear();
        PhoneEntryForm::setTestDriver([](PhoneEntryForm &dialog) {
            dialog.type(QStringLiteral("FirstName"), QStringLiteral("Ann"));
            dialog.type(QStringLiteral("LastNAme"), QStringLiteral("O'Brien"));
            dialog.type(QStringLiteral("PhoneNumber"), QStringLiteral("+44 (20) 5550123"));
            dialog.pressOk();
        });
        {
            PhoneEntryForm form;
            QCOMPARE(form.showModal(), int(QDialog::Accepted));
        }
        // The plus, blanks and brackets typed above are dropped, so +44 (20) 5550123 is stored as
        // 44205550123, the very text the caller rings with below.
        QCOMPARE(BoardLine::columnOf(QStringLiteral("phone_book"), QStringLiteral("phone")),
            QStringList { QStringLiteral("44205550123") });

        QVERIFY(line.activate());
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("44205550123")));
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        caller.hangUp();
        // The message file is read only after the line is waiting again, once the hang-up has been
        // dealt with.
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
        QTRY_COMPARE(line.folder().readFile(QStringLiteral("messages/box205/v11.txt")),
            QByteArray("Caller ID: 44205550123\r\nCaller Name: Ann O'Brien\r\n"));
    }
};

QTEST_MAIN(TestPhoneBookCall)
#include "tst_phone_book_call.moc"
