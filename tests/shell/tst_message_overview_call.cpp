// A caller leaves a message on the board line; View Messages then lists it with its owner,
// time, length and state, and shows its comment.

#include "core/conversions.h"
#include "core/timer.h"
#include "messages/windows/load_messages_form.h"
#include "messages/windows/message_list_model.h"
#include "messages/windows/message_overview_form.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "shell/main_form.h"
#include "support/board_line.h"
#include "support/main_window.h"
#include "telephony/avi_wave.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

// Plays a complete call on a simulated board line, then opens View Messages on the files the call
// left in messages/box205. The first test reads the listed row, the new-message count and the
// comment; the second plays the message, which turns it from new to old, and deletes it into the
// recycle bin. The windows are worked by test drivers that run while the menu action is being
// triggered. They are installed before the trigger and removed after it, since the overview's
// driver refers to the test's locals.
class TestMessageOverviewCall : public QObject {
    Q_OBJECT

private slots:
    void init() { resetAllGlobals(); }
    void cleanup() { unloadMainWindows(); }

    void aMessageLeftIsListedInTheOverview()
    {
        BoardLine::Line line;
        BoardLine::execVoice(QStringLiteral("UPDATE UserInfo SET Firstname = ?, Lastname = ? WHERE mailboxnr = '205'"),
            { QStringLiteral("Ann"), QStringLiteral("Lind") });
        QVERIFY(line.activate());
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550100")));
        // The hang-up has to wait until the caller has spoken, otherwise there would be no message
        // to list.
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        caller.hangUp();
        // The waiting status shows that the line is done with the call, so the message files are
        // looked for only after it.
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
        const QString wave = line.folder().path(QStringLiteral("messages/box205/v11.wav"));
        QTRY_VERIFY(QFileInfo::exists(line.folder().path(QStringLiteral("messages/box205/v11.new"))));

        MainForm *main = loadMainWindow();
        // Fires the loader's timer by hand, so the test doesn't depend on its interval.
        frmLoadMessages::setTestDriver([](frmLoadMessages &loader) { loader.LoadTimer->fire(); });
        QStringList row;
        QString newbox;
        QString comment;
        MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
            const MessageListModel &model = *window.model();
            // The row count is part of the loop condition: with no message, or more than one, the
            // row stays empty and the comparison below fails without reading a missing row.
            for (int column = 0; column < 5 && model.rowCount() == 1; ++column)
                row << model.text(0, column);
            newbox = window.panelText(QStringLiteral("newbox"));
            comment = window.messageinfo->toPlainText();
            window.hide();
        });
        main->mViewMessages->trigger();
        MessageOverViewform::setTestDriver({});
        frmLoadMessages::setTestDriver({});

        // Pads the length to two digits with a leading zero, so 7 seconds reads "07" and 12
        // seconds reads "12".
        const QString seconds = QStringLiteral("%1").arg(WaveSeconds(wave), 2, 10, QLatin1Char('0'));
        // The owner is shown as initial and last name, so Ann Lind becomes "A Lind". The time is
        // that of the wave file's last change.
        QCOMPARE(row,
            (QStringList { "205", "A Lind", Conv::dateMonthNameTime(QFileInfo(wave).lastModified()), seconds, "New" }));
        QCOMPARE(newbox, QStringLiteral("1 New Messages"));
        QVERIFY2(comment.startsWith(QStringLiteral("Caller ID: 5550100")), qPrintable(comment));
        // An override cursor set during loading must have been taken off again, or it would stay
        // on the whole application.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void theOperatorPlaysAndRecyclesAMessage()
    {
        BoardLine::Line line;
        // These two choices decide what the rest of the test sees: "yes" lets playing mark the
        // message old, and "save" makes deleting keep a copy in the recycle bin.
        BoardLine::execVoice(QStringLiteral("INSERT INTO make_played_old (how) VALUES ('yes')"));
        BoardLine::execVoice(QStringLiteral("INSERT INTO delete_messages (how) VALUES ('save')"));
        QVERIFY(line.activate());
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550100")));
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        caller.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
        QTRY_VERIFY(QFileInfo::exists(line.folder().path(QStringLiteral("messages/box205/v11.new"))));
        // Both files are read now because the delete removes them from the box; the recycled
        // copies are compared with these bytes.
        const QByteArray wave = line.folder().readFile(QStringLiteral("messages/box205/v11.wav"));
        const QByteArray comment = line.folder().readFile(QStringLiteral("messages/box205/v11.txt"));

        // Playback then goes to a command log, so the test needs no sound hardware.
        Audio::setNullDevice(true);
        MainForm *main = loadMainWindow();
        frmLoadMessages::setTestDriver([](frmLoadMessages &loader) { loader.LoadTimer->fire(); });
        QString column;
        bool markedHeard = false;
        QStringList played;
        MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
            // Emptied right before playing, so that positions in the log count from this
            // playback's first command.
            Audio::NullDevice::clearCommandLog();
            window.menuPlayCurrent_Click();
            played = Audio::NullDevice::commandLog();
            // Status and marker file are read between playing and deleting, while the message is
            // still in the list and the box.
            column = window.model()->text(0, MessageListModel::kStatusColumn);
            markedHeard = QFileInfo::exists(line.folder().path(QStringLiteral("messages/box205/v11.old")));
            // The answer is queued ahead of the delete, since nobody is there to answer a message
            // box.
            Msg::Hook::setNextAnswer(Msg::Yes);
            window.MenuDeleteSelected_Click();
            window.hide();
        });
        main->mViewMessages->trigger();
        MessageOverViewform::setTestDriver({});
        frmLoadMessages::setTestDriver({});

        // value() gives an empty string when the log has fewer than four commands, so a short log
        // fails the comparison instead of reading out of range.
        QCOMPARE(
            played.value(3), QStringLiteral("play ") + line.folder().path(QStringLiteral("messages/box205/v11.wav")));
        QVERIFY(markedHeard);
        QCOMPARE(column, QStringLiteral("Old"));
        QCOMPARE(line.folder().readFile(QStringLiteral("messages/recycle bin/box205/v111.wav")), wave);
        QCOMPARE(line.folder().readFile(QStringLiteral("messages/recycle bin/box205/v111.txt")), comment);
        // The pattern covers the wave, the comment and the .new or .old marker, so none of them
        // may stay behind in the box.
        QCOMPARE(QDir(line.folder().path(QStringLiteral("messages/box205")))
                     .entryList({ QStringLiteral("v11.*") }, QDir::Files),
            QStringList());
    }
};

QTEST_MAIN(TestMessageOverviewCall)
#include "tst_message_overview_call.moc"
