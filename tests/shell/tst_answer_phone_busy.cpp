// The busy time-out of Setup > Dialer and the answer-phone quick setup: what is stored
// and what the user is told.

#include "core/app_state.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "core/settings.h"
#include "fax/setup/fax_setup_form.h"
#include "messages/windows/recorder_interface_form.h"
#include "shell/busy_time_out.h"
#include "shell/frm_setup_answer_phone.h"
#include "support/fixture.h"
#include "widgets/message_box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The "unset" default stands for a key that was never written, so a test can tell "nothing stored"
// from any stored text.
QString busySetting()
{
    return Settings::read(QStringLiteral("settings"), QStringLiteral("busy"), QStringLiteral("unset"));
}

// Reads the column straight from the voice database and not through the form, so a test sees what
// was really stored, hash included.
QString pinOfMailbox100()
{
    const QString connection = QStringLiteral("tst_answer_phone");
    QString pin;
    {
        // The handle lives in an inner block so that it is gone before the connection is closed;
        // Qt wants no QSqlDatabase object left when its connection is removed.
        const QSqlDatabase db = Db::open(connection, Db::voicePath());
        pin = Db::scalar(db, QStringLiteral("SELECT pasword FROM UserInfo WHERE mailboxnr = '100'")).toString();
    }
    Db::close(connection);
    return pin;
}

// Mailbox 100 holds the hash of this PIN, or no PIN when it is empty.
bool mailbox100Holds(const QString &pin)
{
    const QString stored = pinOfMailbox100();
    if (pin.isEmpty())
        return stored.isEmpty();
    // Both tests are needed: isHashed makes a PIN kept in clear text fail here, whatever
    // matchesStored would answer for it.
    return PinHash::isHashed(stored) && PinHash::matchesStored(stored, pin);
}

} // namespace

// Each test builds its fixture before any form, so the form is destroyed first and never outlives
// its program folder. Dialog handlers and typed answers are queued before the click or call that
// needs them, because a modal dialog does not return until it is closed.
class TestAnswerPhoneBusy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of each limit: 5 and 60 pass, 4 and 61 are refused.
    void busyTimeAcceptsFiveToSixtySeconds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("5") << "5" << true;
        QTest::newRow("60") << "60" << true;
        // The expected setting is the typed text itself, so this row proves that "07" is stored
        // with its zero and not rewritten as "7".
        QTest::newRow("07 as typed") << "07" << true;
        QTest::newRow("4") << "4" << false;
        QTest::newRow("61") << "61" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "ab" << false;
    }

    void busyTimeAcceptsFiveToSixtySeconds()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        ProgramFolderFixture fixture(11);
        onNextModalDialog([typed](QDialog *dialog) {
            auto *busy = qobject_cast<BusyTimeOut *>(dialog);
            QVERIFY(busy);
            // Nothing is stored yet in a new fixture, so this 5 is the dialog's own default.
            QCOMPARE(busy->TreatAsHangup->text(), QStringLiteral("5"));
            busy->TreatAsHangup->setText(typed);
            busy->OkButton->click();
            // A refused value leaves the dialog open after OK. Without this Cancel the modal call
            // would not come back and the test would hang.
            if (busy->isVisible())
                busy->CancelButton->click();
        });
        BusyTimeOut::EditBusySetting();
        // For "61" the setting must still read "unset" and one message must have been shown; for
        // "60" it must read "60" with no message.
        QCOMPARE(busySetting(), accepted ? typed : QStringLiteral("unset"));
        QCOMPARE(Msg::Hook::shownTexts(),
            accepted ? QStringList()
                     : QStringList { QStringLiteral("You can only select a value between 5 and 60 seconds") });
    }

    // The stored "07" is shown as the number 7, yet the setting keeps its text. The box is changed
    // to 30 before the dialog is rejected, so a save on cancel would show up as "30".
    void busyDialogStartsWithTheStoredSecondsAndCancelKeepsThem()
    {
        ProgramFolderFixture fixture(11);
        Settings::write(QStringLiteral("settings"), QStringLiteral("busy"), QStringLiteral("07"));
        QString shown;
        onNextModalDialog([&shown](QDialog *dialog) {
            auto *busy = qobject_cast<BusyTimeOut *>(dialog);
            shown = busy->TreatAsHangup->text();
            QCOMPARE(busy->windowTitle(), QStringLiteral("Busy or Hangup?"));
            busy->TreatAsHangup->setText(QStringLiteral("30"));
            busy->reject();
        });
        BusyTimeOut::EditBusySetting();
        QCOMPARE(shown, QStringLiteral("7"));
        QCOMPARE(busySetting(), QStringLiteral("07"));
    }

    // The PIN is stored as typed: a PIN with a leading zero stays what its owner types.
    void mailbox100PinIsStoredAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("leading zero") << "0123"
                                      << "0123" << false;
        QTest::newRow("one digit") << "7"
                                   << "7" << false;
        // Fifteen digits is the longest PIN taken; the sixteen-digit row below is one too many and
        // is refused whole, not cut to fifteen.
        QTest::newRow("fifteen digits") << "123456789012345"
                                        << "123456789012345" << false;
        // Blanks around the digits are dropped before the check, so " 4321 " is stored as "4321".
        QTest::newRow("outer blanks") << " 4321 "
                                      << "4321" << false;
        QTest::newRow("sixteen digits") << "1234567890123456"
                                        << "" << true;
        QTest::newRow("letters") << "abcd"
                                 << "" << true;
        QTest::newRow("digits and letters") << "12ab"
                                            << "" << true;
        // "-12" would pass as a number, so this row holds the rule to digits alone.
        QTest::newRow("sign") << "-12"
                              << "" << true;
        // Empty input is a valid answer meaning no PIN: it gives no error message, and blanks
        // alone count as empty.
        QTest::newRow("empty") << ""
                               << "" << false;
        QTest::newRow("blanks only") << "   "
                                     << "" << false;
    }

    void mailbox100PinIsStoredAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        ProgramFolderFixture fixture(11);
        QVERIFY(createMissingDatabases());
        frmSetupAnswerPhone setup;
        Msg::Hook::setNextInput(typed);
        setup.SetupMailbox->click();

        QVERIFY(mailbox100Holds(stored));
        // A PIN handled as a number would turn 0123 into 123, and both would then open the
        // mailbox.
        if (stored == QStringLiteral("0123"))
            QVERIFY(!PinHash::matchesStored(pinOfMailbox100(), QStringLiteral("123")));
        const QList<Msg::Shown> shown = Msg::Hook::shown();
        // The password box itself counts as one shown entry, so a refusal, which adds its message,
        // makes two.
        QCOMPARE(shown.size(), refused ? 2 : 1);
        QCOMPARE(shown.first().kind, QStringLiteral("input"));
        QCOMPARE(shown.first().title, QStringLiteral("Remote Password"));
        QCOMPARE(shown.first().text, QStringLiteral("Please enter the new password for remote message retrieval"));
        QVERIFY(shown.first().hideTyping);
        if (refused) {
            QCOMPARE(shown.last().text,
                QStringLiteral("The password must be 1 to 15 digits (0 to 9). The password was not changed."));
            QCOMPARE(shown.last().title, QStringLiteral("Remote Password"));
        }
    }

    // Starts from a stored PIN, so that a cancel mistaken for empty input would be seen as a lost
    // PIN.
    void cancellingThePinChangesNothing()
    {
        ProgramFolderFixture fixture(11);
        QVERIFY(createMissingDatabases());
        QVERIFY(storeAnswerPhonePin(QStringLiteral("2468")));
        frmSetupAnswerPhone setup;
        Msg::Hook::setNextInputCancelled();
        setup.SetupMailbox->click();
        QVERIFY(mailbox100Holds(QStringLiteral("2468")));
        QCOMPARE(Msg::Hook::shown().size(), 1);
    }

    // Button answers and typed answers wait in separate queues. The No queued first must survive
    // two password boxes, one cancelled and one filled in, and still be there for the message box
    // at the end.
    void aQueuedButtonAnswerIsNeverTakenAsTypedText()
    {
        ProgramFolderFixture fixture(11);
        QVERIFY(createMissingDatabases());
        QVERIFY(storeAnswerPhonePin(QStringLiteral("2468")));
        frmSetupAnswerPhone setup;
        // Queued for a message box that is not shown here: the input box must not read it.
        Msg::Hook::setNextAnswer(Msg::No);
        Msg::Hook::setNextInputCancelled();
        setup.SetupMailbox->click();
        QVERIFY(mailbox100Holds(QStringLiteral("2468")));

        Msg::Hook::setNextInput(QStringLiteral("1357"));
        setup.SetupMailbox->click();
        QVERIFY(mailbox100Holds(QStringLiteral("1357")));
        // The button answer still waits for its message box.
        QCOMPARE(Msg::messageBox(QStringLiteral("Go on?"), Msg::YesNo), Msg::No);
    }

    // The databases are left out on purpose, so the store has nothing to write to. The failure
    // must be reported after the password box, and the attempt must not leave a new voice.mdb
    // behind.
    void aPinThatCannotBeStoredIsReported()
    {
        ProgramFolderFixture fixture(11);
        frmSetupAnswerPhone setup;
        Msg::Hook::setNextInput(QStringLiteral("1234"));
        setup.SetupMailbox->click();
        QCOMPARE(Msg::Hook::shown().size(), 2);
        QVERIFY(Msg::Hook::shown().last().text.startsWith(QStringLiteral("The password could not be stored in ")));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("voice.mdb"))));
    }

    void recordAlwaysEditsTheGreetingOfMailbox100()
    {
        ProgramFolderFixture fixture(11);
        frmSetupAnswerPhone setup;
        QCOMPARE(setup.windowTitle(), QStringLiteral("AnswerPhone Setup"));
        QString file;
        QString caption;
        onNextModalDialog([&](QDialog *dialog) {
            auto *recorder = qobject_cast<recorderinterfaceform *>(dialog);
            QVERIFY(recorder);
            // The values are copied out while the recorder is open and compared after the click
            // has returned.
            file = recorder->Filename;
            caption = recorder->windowTitle();
            recorder->reject();
        });
        setup.SetupMessage->click();
        QCOMPARE(file, fixture.path(QStringLiteral("uservox/grt100.wav")));
        QCOMPARE(caption, QStringLiteral("Greeting Editor - grt100.wav"));

        bool deviceSetupShown = false;
        // A handler serves one dialog, so the device button needs its own, set after the recorder
        // has closed.
        onNextModalDialog([&](QDialog *dialog) {
            deviceSetupShown = qobject_cast<FaxSetupForm *>(dialog) != nullptr;
            dialog->reject();
        });
        setup.SetupDevice->click();
        QVERIFY(deviceSetupShown);
    }
};

QTEST_MAIN(TestAnswerPhoneBusy)
#include "tst_answer_phone_busy.moc"
