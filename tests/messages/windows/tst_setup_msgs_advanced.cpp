// The message-waiting timings: Ok saves the boxes from the top and stops at the first one
// below its minimum; Cancel and the close box save nothing.

#include "core/settings.h"
#include "messages/windows/setup_msgs_advanced.h"
#include "support/fixture.h"
#include "widgets/message_box.h"

#include <QLineEdit>
#include <QTest>

namespace {

// Plays the operator at the modal timings dialog and checks what each way out leaves behind: the
// dialog's result, the messages shown and the five stored settings. runDialog hands the operator's
// steps to the dialog's test driver and runs the dialog modally, while boxesOf and savedValues
// read the boxes and the settings. Both keep the order of these keys, so one index means the same
// timing in the typed, shown and saved lists.
const QStringList kKeys { "messagewaitingpredialtime", "messagewaitingpostdialtime", "pausetime", "dtmfdigitlength",
    "interdigitdelay" };

// A dash stands for a key without a stored value, so a row can tell a timing that was not saved
// from one that was.
QStringList savedValues()
{
    QStringList values;
    for (const QString &key : kKeys)
        values << Settings::read(QStringLiteral("system"), key, QStringLiteral("-"));
    return values;
}

QList<QLineEdit *> boxesOf(Setup_MsgsAdvanced &dialog)
{
    return { dialog.MessageWaitingPredialTime, dialog.MessageWaitingPostDialTime, dialog.PauseTime,
        dialog.DTMFDigitLength, dialog.Interdigitdelay };
}

// The driver has to be in place before showModal, which returns only once the dialog is closed, so
// the steps must end with the dialog closed.
int runDialog(const std::function<void(Setup_MsgsAdvanced &)> &operatorSteps)
{
    Setup_MsgsAdvanced::setTestDriver(operatorSteps);
    Setup_MsgsAdvanced dialog;
    const int result = dialog.showModal();
    Setup_MsgsAdvanced::setTestDriver(nullptr);
    return result;
}

} // namespace

class TestSetupMsgsAdvanced : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

private slots:
    // QtTest runs init before each data row as well, so what one row saves does not fill the
    // dashes the next row expects.
    void init() { m_fixture = std::make_unique<ProgramFolderFixture>(); }
    void cleanup()
    {
        Setup_MsgsAdvanced::setTestDriver(nullptr);
        m_fixture.reset();
    }

    void loadsTheDefaultsAndTheBoxLengths()
    {
        // Only the pause time is stored beforehand: 2500 in the third box proves the load reads
        // the settings, and the other four boxes prove the defaults.
        Settings::write(QStringLiteral("system"), QStringLiteral("pausetime"), QStringLiteral("2500"));
        Setup_MsgsAdvanced dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Advanced Settings"));
        QStringList texts;
        QList<int> lengths;
        for (QLineEdit *box : boxesOf(dialog)) {
            texts << box->text();
            lengths << box->maxLength();
        }
        QCOMPARE(texts, (QStringList { "3", "1", "2500", "100", "50" }));
        QCOMPARE(lengths, (QList<int> { 1, 1, 4, 4, 4 }));
    }

    // Each refusal row fails at one box further down. The boxes above it hold accepted values and
    // are saved, while that box and those below it stay a dash.
    void okSavesDownToTheFirstRefusal_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("pre-dial 2") << QStringList { "2", "1", "2000", "100", "50" }
                                    << QStringList { "2", "1", "2000", "100", "50" }
                                    << "Pre dialing time for Message waiting needs to be at least 3 seconds"
                                    << QStringList { "-", "-", "-", "-", "-" };
        // The 5 is at least 3, so it is already stored when the 0 below it is refused; a refusal
        // does not take back earlier saves.
        QTest::newRow("post-dial 0") << QStringList { "5", "0", "2000", "100", "50" }
                                     << QStringList { "5", "0", "2000", "100", "50" }
                                     << "Post dialing time for Message waiting needs to be at least 1 seconds"
                                     << QStringList { "5", "-", "-", "-", "-" };
        QTest::newRow("pause 999") << QStringList { "3", "1", "999", "100", "50" }
                                   << QStringList { "3", "1", "999", "100", "50" }
                                   << "Pause time needs to be at least 1000 milli seconds"
                                   << QStringList { "3", "1", "-", "-", "-" };
        // The box itself is rewritten: x becomes 0 on screen, and 0 is then refused as below 100.
        QTest::newRow("a letter counts as 0") << QStringList { "3", "1", "1000", "x", "50" }
                                              << QStringList { "3", "1", "1000", "0", "50" }
                                              << "DTMF Digit length needs to be at least 100 milliseconds"
                                              << QStringList { "3", "1", "1000", "-", "-" };
        QTest::newRow("interdigit 49") << QStringList { "3", "1", "1000", "100", " 49" }
                                       << QStringList { "3", "1", "1000", "100", "49" }
                                       << "Interdigit Delay needs to be at least 50 milliseconds"
                                       << QStringList { "3", "1", "1000", "100", "-" };
        // The minimums themselves are accepted, so the comparison is "less than", not "less than
        // or equal".
        QTest::newRow("every minimum") << QStringList { "3", "1", "1000", "100", "50" }
                                       << QStringList { "3", "1", "1000", "100", "50" } << ""
                                       << QStringList { "3", "1", "1000", "100", "50" };
        QTest::newRow("blanks dropped") << QStringList { "9", "2", "9999", " 150", "60 " }
                                        << QStringList { "9", "2", "9999", "150", "60" } << ""
                                        << QStringList { "9", "2", "9999", "150", "60" };
    }
    void okSavesDownToTheFirstRefusal()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shown);
        QFETCH(QString, message);
        QFETCH(QStringList, saved);

        bool stayedOpen = false;
        const int result = runDialog([&](Setup_MsgsAdvanced &dialog) {
            const QList<QLineEdit *> boxes = boxesOf(dialog);
            for (int i = 0; i < boxes.size(); ++i)
                boxes[i]->setText(typed[i]);
            dialog.pressOk();
            QStringList texts;
            for (QLineEdit *box : boxes)
                texts << box->text();
            QCOMPARE(texts, shown);
            stayedOpen = dialog.isVisible();
            // A refused Ok leaves the dialog open, and without this Cancel showModal would not
            // return. That is why a refusal row expects Rejected as its result.
            if (stayedOpen)
                dialog.pressCancel();
        });
        QCOMPARE(stayedOpen, !message.isEmpty());
        QCOMPARE(result, int(message.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(Msg::Hook::shownTexts(), message.isEmpty() ? QStringList() : QStringList { message });
        QCOMPARE(savedValues(), saved);
    }

    void cancelAndTheCloseBoxSaveNothing()
    {
        // Both rounds share one fixture, so a value saved by the Cancel round would still show up
        // in the close box round.
        for (const bool closeBox : { false, true }) {
            const int result = runDialog([closeBox](Setup_MsgsAdvanced &dialog) {
                // The value 8 is above the minimum of 3, so Ok would have stored it; the dashes
                // are due to the way out alone.
                dialog.MessageWaitingPredialTime->setText(QStringLiteral("8"));
                if (closeBox)
                    dialog.close();
                else
                    dialog.pressCancel();
            });
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(savedValues(), (QStringList { "-", "-", "-", "-", "-" }));
        }
    }
};

QTEST_MAIN(TestSetupMsgsAdvanced)
#include "tst_setup_msgs_advanced.moc"
