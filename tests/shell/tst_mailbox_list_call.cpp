// A mailbox deleted in the mailbox list takes no more messages: while the line waits for
// calls, the operator deletes mailbox 205 through Setup > Delete Mailbox, and the next caller
// to the line whose script leaves messages for 205 is not recorded.

#include "support/board_line.h"
#include "support/main_window.h"

#include "core/app_state.h"
#include "line_window/line_window.h"
#include "messages/windows/select_mailbox_form.h"
#include "platform/telephony/sim_driver.h"
#include "shell/main_form.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QDir>
#include <QTest>

using BoardLine::columnOf;
using Tel::SimDriver;

class TestMailboxListCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        SelectMailboxForm::setTestDriver({});
        Msg::Hook::clear();
        unloadMainWindows();
    }

    void aDeletedMailboxTakesNoMessage()
    {
        BoardLine::Line line;
        line.folder().writeFile(QStringLiteral("messages/box205/v11.wav"), BoardLine::toneSamples(800));
        line.folder().writeFile(QStringLiteral("uservox/grt205.wav"), BoardLine::toneSamples(800));
        MainForm *main = loadMainWindow();
        // The line waits for calls already: activation refuses a script for a missing mailbox.
        QVERIFY(line.activate());

        Msg::Hook::setEnabled(true);
        Msg::Hook::setNextAnswer(Msg::Yes);
        QString caption;
        SelectMailboxForm::setTestDriver([&caption](SelectMailboxForm &list) {
            caption = list.windowTitle();
            list.selectMailbox(QStringLiteral("205"));
            list.pressDelete();
            list.pressCancel();
        });
        main->mDeleteMailbox->trigger();
        QCOMPARE(caption, QStringLiteral("Delete Mailbox"));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("Are you sure?") });
        QVERIFY(!columnOf(QStringLiteral("UserInfo"), QStringLiteral("mailboxnr")).contains(QStringLiteral("205")));
        QVERIFY(!QFileInfo::exists(line.folder().path(QStringLiteral("messages/box205/v11.wav"))));
        QVERIFY(!QFileInfo::exists(line.folder().path(QStringLiteral("uservox/grt205.wav"))));

        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550199")));
        // The caller's keys reached the script, which then went past its Leave Message.
        QTRY_COMPARE_WITH_TIMEOUT(
            line.window().script().GetVariableValue(QStringLiteral("Code")), QStringLiteral("40"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(caller.call()->state(), int(Tel::CS_DISCONNECTED), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
        QCOMPARE(caller.recordingStartedMs(), qint64(-1));
        QVERIFY(SimDriver::log().recordings.isEmpty());
        QCOMPARE(QDir(line.folder().path(QStringLiteral("messages/box205"))).entryList({ QStringLiteral("v*.wav") }),
            QStringList());
    }
};

QTEST_MAIN(TestMailboxListCall)
#include "tst_mailbox_list_call.moc"
