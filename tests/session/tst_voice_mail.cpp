// Voice mail by telephone on line sessions bound to fake lines: leaving messages, the
// options menus, recording greetings, working a mailbox and receiving faxes. The tests
// check the states, prompts, files and rows the engine produced.

#include "support/voice_mail_line.h"

#include "core/app_state.h"
#include "core/timer.h"
#include "engine/voice_mail.h"
#include "messages/message_counts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using SimLines::waveFile;

// Drives the voice mail engine through telephone calls on a line whose fake logs the play, record
// and fax requests. A test fills a temporary site with files and mailbox rows, adds an action to a
// line's script, puts a call on it and calls the engine's entry points in the order a real call
// would. Nothing plays or records here, so the tests supply the waves, the pressed keys and the
// end of each sound themselves. The new message count and the caption are globals shared between
// tests, so tests that check the count set it to zero first.
class TestVoiceMail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot ending in _data with the slot of the same name without the ending: it
    // fills the rows, the other runs once for each row. Renaming one of a pair without the other
    // breaks the link, and the QFETCH calls then find no data.
    void leaveMessageForAnInvalidMailboxTakesItsBranch_data();
    void leaveMessageForAnInvalidMailboxTakesItsBranch();
    void leaveMessagePlaysTheGreetingThenRecordsAndKeeps();
    void mailboxAndPasswordPrompts_data();
    void mailboxAndPasswordPrompts();
    void optionsMenus_data();
    void optionsMenus();
    void keepingARecordingWithoutSoundKeepsNothing_data();
    void keepingARecordingWithoutSoundKeepsNothing();
    void aCallerGoneBeforeASoundLeavesNoMessage_data();
    void aCallerGoneBeforeASoundLeavesNoMessage();
    void recordGreetingCancelLeavesNothing();
    void recordGreetingRefusesUnusableNames_data();
    void recordGreetingRefusesUnusableNames();
    void aGreetingThatCannotBeQueuedIsCancelled();
    void announcementLists_data();
    void announcementLists();
    void processMailboxCountsAndAnnounces();
    void walkingRenamesAndDeleteMarksTheSet();
    void menuRetries_data();
    void menuRetries();
    void keyEightLeavesTheMenu_data();
    void keyEightLeavesTheMenu();
    void theGreetingMenuLeadsToAMailboxGreetingRecording();
    void aFailedJoinKeepsBothRecordingsAsMessages();
    void everyWayOfKeepingAMessageMarksCountsAndAnnouncesIt_data();
    void everyWayOfKeepingAMessageMarksCountsAndAnnouncesIt();
    void twoLinesRecordingAtOnceGetDistinctStems();
    void receiveFax();
};

// --- Leave Message ---------------------------------------------------------------------

void TestVoiceMail::leaveMessageForAnInvalidMailboxTakesItsBranch_data()
{
    // A QVariant can carry a database NULL, which an int column could not tell from 0. The three
    // rows cover a mailbox that has no row, one whose flag is NULL and one whose flag is 0, and
    // the same outcome is expected for them.
    QTest::addColumn<QVariant>("leave");
    QTest::addColumn<bool>("row");
    QTest::newRow("no row") << QVariant() << false;
    QTest::newRow("flag null") << QVariant() << true;
    QTest::newRow("flag 0") << QVariant(0) << true;
}

// The refusal is seen in the script position, not in a prompt: the engine moves to the first node
// of the action's first branch, and no call reaches the line.
void TestVoiceMail::leaveMessageForAnInvalidMailboxTakesItsBranch()
{
    QFETCH(QVariant, leave);
    QFETCH(bool, row);
    VoiceMailSite site;
    if (row)
        site.addMailbox(QStringLiteral("300"), leave, 1);
    VoiceMailLine line(QStringLiteral("Index 3"));
    // The spaces around the number are deliberate: the mailbox is expected as "300" further down,
    // so the engine has to trim what the action holds.
    const int message = line.leaveMessageFor(QStringLiteral(" 300 "));
    line.callAt(message, StateIdle);
    line.engine().startLeaveMessage(line.script().Actions[message]);
    QCOMPARE(line.status(), qint32(StateIdle));
    QCOMPARE(line.state().CurrentNodeKey, line.firstBranchStart(message));
    // The engine has only moved the current node here; the enabled timer is what makes the script
    // go on with it. Without this check a call stuck on the branch would pass.
    QVERIFY(line.session.timers().DoActionTimer->Enabled());
    QCOMPARE(line.state().Call->CurrentMailbox, QStringLiteral("300"));
    // The message folder exists even though the mailbox was refused, so a folder on disk does not
    // prove that a mailbox is valid.
    QVERIFY(QDir(site.path(QStringLiteral("messages/box300"))).exists());
    QVERIFY(line.fake->calls.isEmpty());
}

// Follows one message from the greeting to the finished files. Between the engine calls the test
// stands in for the line: it reports the end of the greeting by calling
// recordMessageAfterGreeting, writes the wave, then reports the end of the recording.
void TestVoiceMail::leaveMessagePlaysTheGreetingThenRecordsAndKeeps()
{
    VoiceMailSite site;
    site.addMailbox(QStringLiteral("200"), 1, 1, QStringLiteral(" 555 "));
    site.write(QStringLiteral("uservox/grt200.wav"), waveFile(QByteArray(8, char(0x80))));
    // v31 and v32 are taken; a stray v33.wav without its text may be what a deletion that did
    // not finish left behind: it takes its stem too, and stays.
    site.writeMessage(QStringLiteral("messages/box200"), QStringLiteral("v31"), QStringLiteral("new"));
    site.writeMessage(QStringLiteral("messages/box200"), QStringLiteral("v32"), QStringLiteral("old"));
    site.write(QStringLiteral("messages/box200/v33.wav"), "stale");
    // The line's number is part of the stem: "Index 3" gives v3 followed by a counter. With v31,
    // v32 and v33 taken, the next free name is v34.
    VoiceMailLine line(QStringLiteral("Index 3"));
    const int message = line.leaveMessageFor(QStringLiteral("200"));
    line.param(message, 1) = QStringLiteral("yes");
    // The length is not a whole number on purpose: 59.5 has to reach the line as 60 in the record
    // call below.
    line.param(message, 2) = QStringLiteral("59.5");
    // Parameter 5 switches the options menu. With "no" the message is kept as soon as the
    // recording ends, which is why no optionsMenu call follows.
    line.param(message, 5) = QStringLiteral("no");
    // A negative silence time is taken by its size: -4 gives the SilenceSeconds of 4 checked
    // below.
    line.param(message, 6) = QStringLiteral("-4");
    line.callAt(message, StateIdle);
    line.state().cCallerID = QStringLiteral("0123");
    line.state().cCallerName = QStringLiteral("Ann Lee");
    gNewVoiceMessages = 0;

    line.engine().startLeaveMessage(line.script().Actions[message]);
    const QString txt = site.path(QStringLiteral("messages/box200/v34.txt"));
    // MessageFile names the text file, not the wave, and it is fixed before the greeting plays.
    // The wave and the marker share its stem, so code that needs the wave has to swap the ending.
    QCOMPARE(line.state().Call->MessageFile, txt);
    QCOMPARE(line.status(), qint32(StateMailboxGreeting));
    QCOMPARE(line.panel(), QStringLiteral("Status: playing mailbox greeting"));
    QCOMPARE(line.lastCall(), QStringLiteral("play ") + site.path(QStringLiteral("uservox/grt200.wav")) + " 0 0");
    QCOMPARE(line.state().Call->SilenceSeconds, 4);
    // The number was stored as " 555 " and is expected trimmed. It is read when the action starts
    // and used once the message is kept, where it becomes the msgwaiting row.
    QCOMPARE(line.engine().own().MsgWaitingNumber, QStringLiteral("555"));

    line.engine().recordMessageAfterGreeting();
    // The line is handed the .txt name also for recording, while the sound belongs in the .wav
    // beside it.
    QCOMPARE(line.lastCall(), QStringLiteral("record ") + txt + QStringLiteral(" 60"));
    QCOMPARE(line.status(), qint32(StateRecordingMessage));
    QCOMPARE(line.panel(), QStringLiteral("Status: recording message"));
    // The fake line logs the request without writing a wave, so the file written next is the sole
    // recording the engine can find.
    QVERIFY(!QFile::exists(site.path(QStringLiteral("messages/box200/v34.wav"))));

    // The recording ends; without options the message is kept at once.
    site.write(QStringLiteral("messages/box200/v34.wav"), waveFile("abcd"));
    // Ending the recording runs the whole keeping step in this one call: text file, marker, count,
    // notification row, LastMessage and the move to the next node. The checks after it look at
    // these results one by one.
    line.engine().voiceMailRecordFinished();
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box200/v34.txt")),
        QByteArray("Caller ID: 0123\r\nCaller Name: Ann Lee\r\n"));
    QVERIFY(QFile::exists(site.path(QStringLiteral("messages/box200/v34.new"))));
    QCOMPARE(gNewVoiceMessages, 1);
    QCOMPARE(site.rows(QStringLiteral("SELECT todial FROM msgwaiting")), QStringList { "555" });
    // LastMessage holds a path relative to the messages folder, with backslashes, and names the
    // wave instead of the text file.
    QCOMPARE(line.script().GetVariableValue(QStringLiteral("LastMessage")), QStringLiteral("\\box200\\v34.wav"));
    QCOMPARE(line.status(), qint32(StateIdle));
    // A kept message leaves the action by its next sibling, where a refused mailbox leaves by a
    // child branch.
    QCOMPARE(line.state().CurrentNodeKey, line.script().Tree.nextSiblingOf(line.keyOf(message)));
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box200/v33.wav")), QByteArray("stale"));
}

// --- Ask & Check Mailbox Number and Password -------------------------------------------

void TestVoiceMail::mailboxAndPasswordPrompts_data()
{
    QTest::addColumn<qint16>("type");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<qint32>("state");
    QTest::newRow("mailbox number") << qint16(ActionAskCheckMailbox) << true << qint32(StateMailboxPrompt);
    QTest::newRow("password") << qint16(ActionAskCheckPassword) << true << qint32(StatePasswordPrompt);
    // The last row makes the line refuse the sound. A caller who hears no prompt cannot answer it,
    // so the call is expected to end instead of waiting for digits.
    QTest::newRow("prompt cannot start") << qint16(ActionAskCheckPassword) << false << qint32(StateIdle);
}

// Both actions share one starting method and differ in the state they end up in: the action's type
// alone decides between StateMailboxPrompt and StatePasswordPrompt.
void TestVoiceMail::mailboxAndPasswordPrompts()
{
    QFETCH(qint16, type);
    QFETCH(bool, starts);
    QFETCH(qint32, state);
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 1"));
    const int ask = line.add(type, 1);
    line.param(ask, 1) = QStringLiteral("askbox.wav");
    line.callAt(ask, StateIdle);
    // Digits left from an earlier step would otherwise count as the start of the answer: "12"
    // still in the buffer would turn an entered 300 into 12300. They are cleared even when the
    // prompt cannot start.
    line.state().Call->DigitsEntered = QStringLiteral("12");
    line.fake->playStarts = starts;
    line.engine().startMailboxOrPasswordPrompt(line.script().Actions[ask]);
    // The fake logs the request before it answers, so the play call is listed in the refused row
    // too.
    QCOMPARE(line.fake->calls,
        QStringList { QStringLiteral("play ") + site.path(QStringLiteral("uservox/askbox.wav")) + " 1 0" });
    QCOMPARE(line.status(), state);
    QCOMPARE(line.state().Call->DigitsEntered, QString());
    // The line is hung up exactly when the prompt did not start.
    QCOMPARE(line.hungUp(), !starts);
}

// --- the options menus -----------------------------------------------------------------

void TestVoiceMail::optionsMenus_data()
{
    // The three menus share optionsMenu, which goes by the line's state. The same key can mean
    // opposite things: 3 cancels a message but keeps a greeting, and 5 keeps a message but cancels
    // a greeting.
    QTest::addColumn<qint32>("menu");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<qint32>("state"); // after the choice
    QTest::addColumn<QString>("call"); // the last call on the line; "%f" is the recording
    QTest::addColumn<bool>("recordingLeft"); // the recorded wave is still there
    QTest::addColumn<int>("copyRows");

    const qint32 m = StateMessageOptions;
    const qint32 g = StateGreetingOptions;
    const qint32 b = StateMailboxGreetingOptions;
    QTest::newRow("message 1 listens") << m << "1" << 13 << "play %f 1 0" << true << 0;
    // Two digits are in the buffer and the last one decides: "12" acts as 2 and records again. Had
    // the first one counted, the recording would be played instead.
    QTest::newRow("message 2 records again") << m << "12" << 14 << "record %f 45" << false << 0;
    QTest::newRow("message 3 cancels") << m << "3" << 16 << "play %s/rec_canc.wav 1 0" << false << 0;
    QTest::newRow("message 5 keeps") << m << "5" << 15 << "play %s/rec_saved.wav 1 0" << true << 0;
    // Silence is treated differently by the menus: a message is kept when no key comes, a greeting
    // is cancelled. A caller who simply stops after speaking does not lose the message, while an
    // unconfirmed greeting replaces nothing.
    QTest::newRow("message no key keeps") << m << "" << 15 << "play %s/rec_saved.wav 1 0" << true << 0;
    QTest::newRow("greeting 1 listens") << g << "1" << 23 << "play %f 1 0" << true << 0;
    QTest::newRow("greeting 2 records again") << g << "2" << 24 << "record %f 300" << false << 0;
    // The key carries spaces to show that they are ignored. Keeping a greeting leaves the
    // recording in place, because the queued copy still needs it as its source.
    QTest::newRow("greeting 3 keeps") << g << " 3 " << 25 << "play %s/grt_saved.wav 1 0" << true << 1;
    QTest::newRow("greeting 5 cancels") << g << "5" << 26 << "play %s/grt_canc.wav 1 0" << false << 0;
    QTest::newRow("greeting no key cancels") << g << "" << 26 << "play %s/grt_canc.wav 1 0" << false << 0;
    QTest::newRow("mailbox greeting 1 listens") << b << "1" << 39 << "play %f 1 0" << true << 0;
    QTest::newRow("mailbox greeting 2 records again") << b << "2" << 37 << "record %f 300" << false << 0;
    QTest::newRow("mailbox greeting 3 keeps") << b << "3" << 41 << "play %s/pm_saved.wav 1 0" << true << 1;
    QTest::newRow("mailbox greeting # cancels") << b << "#" << 40 << "play %s/pm_cancel.wav 1 0" << false << 0;
}

void TestVoiceMail::optionsMenus()
{
    QFETCH(qint32, menu);
    QFETCH(QString, keys);
    QFETCH(qint32, state);
    QFETCH(QString, call);
    QFETCH(bool, recordingLeft);
    QFETCH(int, copyRows);
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 2"));
    const bool message = menu == StateMessageOptions;
    // The action's type has to match the menu, since the engine reads the settings from the action
    // the call stands on. A mailbox greeting is recorded from within a Process Mailbox action.
    const int action = line.add(message    ? ActionLeaveMessage
            : menu == StateGreetingOptions ? ActionRecordGreeting
                                           : ActionProcessMailbox,
        1);
    line.param(action, 1) = QStringLiteral("file");
    // Parameter 2 means different things: for a message it is the recording length, so 45 returns
    // in the "record %f 45" row; for a greeting it is the target file. The 300 of the greeting
    // rows therefore does not come from the action.
    line.param(action, 2) = message ? QStringLiteral("45") : QStringLiteral("hello.wav");
    line.param(action, 5) = QStringLiteral("yes");
    line.callAt(action, menu);
    line.state().Call->CurrentMailbox = QStringLiteral("100");
    QString recording;
    if (message) {
        // A message is passed to the line by its .txt name, so %f stands for that name here, while
        // the check for what is left on disk looks at the .wav.
        line.state().Call->MessageFile = site.path(QStringLiteral("messages/box100/v21.txt"));
        site.write(QStringLiteral("messages/box100/v21.wav"), waveFile("take one"));
        site.write(QStringLiteral("messages/box100/v21.txt"));
        recording = site.path(QStringLiteral("messages/box100/v21.wav"));
        call.replace(QStringLiteral("%f"), line.state().Call->MessageFile);
    } else {
        // A greeting is recorded to a scratch file in the temp folder and reaches uservox through
        // the copy queue, so a cancelled take cannot damage the greeting in use. The name starts
        // with the line number: Index 2 gives 21temp.wav.
        line.engine().own().GreetingFile = site.path(QStringLiteral("temp/21temp.wav"));
        site.write(QStringLiteral("temp/21temp.wav"), waveFile("take one"));
        recording = line.engine().own().GreetingFile;
        call.replace(QStringLiteral("%f"), recording);
    }
    call.replace(QStringLiteral("%s"), site.path(QStringLiteral("sysvox")));
    line.state().Call->DigitsEntered = keys;

    line.engine().optionsMenu();
    QCOMPARE(line.status(), state);
    QCOMPARE(line.lastCall(), call);
    // The chosen key must be gone after the choice, or the menu that follows a replay would act on
    // it again.
    QCOMPARE(line.state().Call->DigitsEntered, QString());
    QCOMPARE(QFile::exists(recording), recordingLeft);
    // A cancelled message has to take its text file along with its wave. A text file left behind
    // would go on occupying the stem.
    if (message && state == StateMessageCancelled)
        QCOMPARE(site.files(QStringLiteral("messages/box100")), QStringList());
    const QStringList copies = site.rows(QStringLiteral("SELECT Source, Destination FROM FilesToCopy"));
    QCOMPARE(copies.size(), copyRows);
    // The engine adds a FilesToCopy row and does not copy by itself, so the test looks at the row.
    // A recorded greeting goes to the name in the action, a mailbox greeting to grt plus the
    // mailbox number, here grt100.wav.
    if (copyRows == 1) {
        const QString destination = site.path(
            menu == StateGreetingOptions ? QStringLiteral("uservox/hello.wav") : QStringLiteral("uservox/grt100.wav"));
        QCOMPARE(copies.first(), recording + u'|' + destination);
    }
}

// A caller who keeps a recording that holds not one sample hears it was not kept, as a
// cancel would tell; nothing is counted or announced.
void TestVoiceMail::keepingARecordingWithoutSoundKeepsNothing_data()
{
    QTest::addColumn<QString>("options"); // the action's Play Options
    QTest::addColumn<qint32>("state");
    QTest::newRow("with options") << "yes" << qint32(StateMessageCancelled);
    QTest::newRow("kept at once") << "no" << qint32(StateIdle);
}

// The test starts in the recording state and skips startLeaveMessage, so it has to set the
// mailbox, the file name and the number to notify itself.
void TestVoiceMail::keepingARecordingWithoutSoundKeepsNothing()
{
    QFETCH(QString, options);
    QFETCH(qint32, state);
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 2"));
    const int action = line.add(ActionLeaveMessage, 1);
    line.param(action, 5) = options;
    line.callAt(action, StateRecordingMessage);
    line.state().Call->CurrentMailbox = QStringLiteral("100");
    line.state().Call->MessageFile = site.path(QStringLiteral("messages/box100/v21.txt"));
    // With a number present, an empty msgwaiting table shows that the engine held the notification
    // back, and not merely that it had nobody to notify.
    line.engine().own().MsgWaitingNumber = QStringLiteral("555");
    // This is a wave file with a header and no samples, so a check of the file's existence or size
    // alone would take it for a recording.
    site.write(QStringLiteral("messages/box100/v21.wav"), waveFile({}));
    gNewVoiceMessages = 0;

    line.engine().voiceMailRecordFinished();
    if (options == u"yes") {
        line.state().Call->DigitsEntered = QStringLiteral("9"); // a keeping key
        line.engine().optionsMenu();
        QCOMPARE(line.lastCall(), QStringLiteral("play ") + site.path(QStringLiteral("sysvox/rec_canc.wav")) + " 1 0");
    }

    QCOMPARE(line.status(), state);
    // The wave written above must be gone as well, and neither a text file nor a marker may have
    // been created on the way.
    QCOMPARE(site.files(QStringLiteral("messages/box100")), QStringList());
    QCOMPARE(gNewVoiceMessages, 0);
    QCOMPARE(site.rows(QStringLiteral("SELECT todial FROM msgwaiting")), QStringList());
    QCOMPARE(line.script().GetVariableValue(QStringLiteral("LastMessage")), QString());
}

namespace {

// Where the caller's hang-up finds a message left after the mailbox greeting.
enum class GoneDuring { Greeting, Beep, CutRecording, UnwrittenWave };

} // namespace

// A caller who hangs up as the greeting ends (the hang-up reported while the beep plays, or
// a recording whose last seconds the cut took) leaves no file, count, notification or
// LastMessage behind.
void TestVoiceMail::aCallerGoneBeforeASoundLeavesNoMessage_data()
{
    QTest::addColumn<GoneDuring>("gone");
    QTest::newRow("greeting") << GoneDuring::Greeting;
    QTest::newRow("beep") << GoneDuring::Beep;
    QTest::newRow("every sample cut") << GoneDuring::CutRecording;
    QTest::newRow("no wave written") << GoneDuring::UnwrittenWave;
}

// Each row hangs up at a different point and expects the same empty result. A message name has
// already been chosen by then, so the hang-up also has to leave nothing behind under that name.
void TestVoiceMail::aCallerGoneBeforeASoundLeavesNoMessage()
{
    QFETCH(GoneDuring, gone);
    VoiceMailSite site;
    site.addMailbox(QStringLiteral("205"), 1, 1, QStringLiteral("555"));
    site.write(QStringLiteral("uservox/grt205.wav"), waveFile(QByteArray(8, char(0x80))));
    VoiceMailLine line(QStringLiteral("Index 1"));
    const int message = line.leaveMessageFor(QStringLiteral("205"));
    line.param(message, 1) = QStringLiteral("yes");
    line.param(message, 5) = QStringLiteral("no");
    line.callAt(message, StateIdle);
    line.state().cCallerID = QStringLiteral("0123");
    gNewVoiceMessages = 0;
    // The caption is refreshed after the count is set to zero, so the saved text matches that
    // count. Comparing with an older caption could fail or pass because of what an earlier test
    // left there.
    UpdateMessageIndicator();
    const QString caption = gCaptionShort;

    line.engine().startLeaveMessage(line.script().Actions[message]);
    QCOMPARE(line.state().Call->MessageFile, site.path(QStringLiteral("messages/box205/v11.txt")));
    // In the greeting row this call is left out, so the hang-up comes while the greeting still
    // counts as playing and recording has not been asked for.
    if (gone != GoneDuring::Greeting)
        line.engine().recordMessageAfterGreeting();
    // The fake hands this empty result to the engine when the recording ends, which is how a
    // hang-up during the beep looks.
    if (gone == GoneDuring::Beep)
        line.fake->recordOutcomeAtEnd = RecordResult {};
    if (gone == GoneDuring::CutRecording)
        site.write(QStringLiteral("messages/box205/v11.wav"), waveFile({}));
    // The engine is called from inside the hang-up, so its cleaning up is done when this returns.
    // The "no wave written" row reaches this point with recording started and no file on disk.
    line.fake->hangUp();

    QCOMPARE(site.files(QStringLiteral("messages/box205")), QStringList());
    QCOMPARE(gNewVoiceMessages, 0);
    QCOMPARE(gCaptionShort, caption);
    QCOMPARE(site.rows(QStringLiteral("SELECT todial FROM msgwaiting")), QStringList());
    QCOMPARE(line.script().GetVariableValue(QStringLiteral("LastMessage")), QString());
    QCOMPARE(line.status(), qint32(StateWaitingForCall));
}

// --- Record Greeting -------------------------------------------------------------------

void TestVoiceMail::recordGreetingCancelLeavesNothing()
{
    // Runs the steps in their real order, from the start of the action to the menu, so that the
    // scratch name comes from the engine: Index 7 records to 71temp.wav. The test has to write its
    // wave under just that name.
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 7"));
    const int record = line.recordGreetingCall(QStringLiteral("file"), QStringLiteral("menu.wav"), StateIdle);
    line.engine().startRecordGreeting(line.script().Actions[record]);
    site.write(QStringLiteral("temp/71temp.wav"), waveFile("take"));
    line.engine().voiceMailRecordFinished();
    line.engine().optionsMenu(); // no key
    QCOMPARE(line.status(), qint32(StateGreetingCancelled));
    QVERIFY(site.files(QStringLiteral("temp")).isEmpty());
    QVERIFY(site.rows(QStringLiteral("SELECT FID FROM FilesToCopy")).isEmpty());
}

void TestVoiceMail::recordGreetingRefusesUnusableNames_data()
{
    // The name can come from the action itself or from a script variable, which is known only when
    // the call runs. Both ways have to be checked before recording starts, since the name later
    // becomes a path under uservox.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // The spaces do not count towards the length: " ab " is trimmed to two letters and refused.
    QTest::newRow("two letters") << "file"
                                 << " ab "
                                 << "";
    QTest::newRow("empty variable") << "variable"
                                    << "Name"
                                    << "  ";
    // Joined to the uservox folder, this value would point at a sound in sysvox, so a kept
    // greeting would overwrite a system prompt. The next row does the same with backslashes, which
    // also separate folders on Windows.
    QTest::newRow("variable leaving uservox") << "variable"
                                              << "Name"
                                              << "../sysvox/beep";
    QTest::newRow("variable with backslashes") << "variable"
                                               << "Name"
                                               << "..\\sysvox\\beep";
}

void TestVoiceMail::recordGreetingRefusesUnusableNames()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, value);
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 7"));
    const int record = line.recordGreetingCall(type, name, StateIdle);
    // The rows of type "file" do not use this variable; setting it there changes nothing.
    line.script().SetVariableValue(QStringLiteral("Name"), value);
    line.engine().startRecordGreeting(line.script().Actions[record]);
    // An unusable name ends the call before any sound or recording, so the caller does not speak a
    // greeting that could not be stored.
    QVERIFY(line.hungUp());
    QVERIFY(line.fake->calls.isEmpty());
    QVERIFY(site.rows(QStringLiteral("SELECT FID FROM FilesToCopy")).isEmpty());
}

void TestVoiceMail::aGreetingThatCannotBeQueuedIsCancelled()
{
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 7"));
    line.recordGreetingCall(QStringLiteral("file"), QStringLiteral("menu.wav"), StateGreetingOptions);
    line.engine().own().GreetingFile = site.path(QStringLiteral("temp/71temp.wav"));
    site.write(QStringLiteral("temp/71temp.wav"), waveFile("take"));
    // Without the table the insert fails, which is the simplest way to make queueing go wrong
    // while the recording itself is fine.
    QVERIFY(Db::exec(site.db(), QStringLiteral("DROP TABLE FilesToCopy")));
    // Key 3 keeps a greeting in the normal case. When the copy cannot be queued, the caller has to
    // hear the cancel prompt instead of the saved one, and the scratch file is removed because no
    // queued copy will fetch it.
    line.state().Call->DigitsEntered = QStringLiteral("3");
    line.engine().optionsMenu();
    QCOMPARE(line.status(), qint32(StateGreetingCancelled));
    QCOMPARE(line.lastCall(), QStringLiteral("play ") + site.path(QStringLiteral("sysvox/grt_canc.wav")) + " 1 0");
    QVERIFY(!QFile::exists(line.engine().own().GreetingFile));
}

// --- Process Mailbox -------------------------------------------------------------------

void TestVoiceMail::announcementLists_data()
{
    QTest::addColumn<qint32>("count");
    // The rows sit at the edges of how a number is spoken. Up to 20 one file does it, above that
    // tens and units are separate: 45 is 40.wav then 5.wav. Past 99 the number is replaced by
    // pm_more.wav.
    QTest::addColumn<QString>("said"); // the new count's part of the list
    QTest::newRow("0") << 0 << "0.wav,";
    QTest::newRow("20") << 20 << "20.wav,";
    QTest::newRow("21") << 21 << "20.wav,S1.wav,";
    QTest::newRow("45") << 45 << "40.wav,S5.wav,";
    QTest::newRow("99") << 99 << "90.wav,S9.wav,";
    QTest::newRow("120") << 120 << "pm_more.wav,<200>,";
}

void TestVoiceMail::announcementLists()
{
    QFETCH(qint32, count);
    QFETCH(QString, said);
    ProgramFolderFixture folder;
    const QString s = folder.path(QStringLiteral("sysvox/"));
    // The capital S in a row stands for the sysvox folder and is replaced here. The first file of
    // a row carries no S because the expected list puts the folder in front of it.
    said.replace(QStringLiteral("S"), s);
    // The same count as new messages, and as heard ones (no pause after "more" there).
    const QString heard = count > 99 ? QStringLiteral("pm_more.wav,") : said;
    // An entry in angle brackets is a pause, the others are sound files, and each entry ends with
    // a comma. For 0 the list runs pm_youhave, 0, pm_new, 0, pm_oldmsgs, pm_main3: the offers to
    // play messages, pm_main1 and pm_main2, drop out and their pauses with them.
    const QString expected = s + QStringLiteral("pm_youhave.wav,<200>,") + s + said + QStringLiteral("<100>,") + s
        + QStringLiteral("pm_new.wav,<500>,") + s + heard + QStringLiteral("<100>,") + s
        + QStringLiteral("pm_oldmsgs.wav,")
        + (count > 0 ? QStringLiteral("<200>,") + s + QStringLiteral("pm_main1.wav,") : QString())
        + (count > 0 ? QStringLiteral("<100>,") + s + QStringLiteral("pm_main2.wav,") : QString()) + s
        + QStringLiteral("pm_main3.wav,");
    QCOMPARE(VoiceMail::mailboxAnnouncement(count, count), expected);
}

void TestVoiceMail::processMailboxCountsAndAnnounces()
{
    VoiceMailSite site;
    // Leaving messages is off and retrieval is on for this mailbox. The two flags are separate:
    // this box opens although it would refuse a caller's message.
    site.addMailbox(QStringLiteral("300"), 0, 1);
    const QString box = QStringLiteral("messages/box300");
    site.writeMessage(box, QStringLiteral("v11"), QStringLiteral("new"));
    site.writeMessage(box, QStringLiteral("v12"), QStringLiteral("new"));
    site.writeMessage(box, QStringLiteral("v13"), QStringLiteral("new"));
    site.write(box + QStringLiteral("/v14.new")); // its wave is gone: not counted
    site.write(QStringLiteral("sysvox/pm_youhave.wav"), waveFile("you have"));
    VoiceMailLine line(QStringLiteral("Index 3"));
    const int mailbox = line.add(ActionProcessMailbox, 1);
    line.param(mailbox, 1) = QStringLiteral("variable");
    line.param(mailbox, 2) = QStringLiteral("Box");
    line.callAt(mailbox, StateIdle);
    line.script().SetVariableValue(QStringLiteral("Box"), QStringLiteral("300"));
    // The retry count and the digit are leftovers that starting the action has to clear. Otherwise
    // the menu would begin with three tries used up and a key already pressed.
    line.state().Call->NrOfRetries = 3;
    line.state().Call->DigitsEntered = QStringLiteral("9");

    line.engine().startProcessMailbox(line.script().Actions[mailbox]);
    QCOMPARE(line.engine().own().NewMessageCount, 3);
    QCOMPARE(line.engine().own().OldMessageCount, 0);
    QCOMPARE(line.state().Call->NrOfRetries, 0);
    QCOMPARE(line.state().Call->DigitsEntered, QString());
    // The announcement is built into one file named after the line's tag, so lines that announce
    // at the same moment do not write over each other.
    const QString announcement = site.path(QStringLiteral("temp/combinIndex 3.wav"));
    QVERIFY(QFile::exists(announcement));
    QCOMPARE(line.lastCall(), QStringLiteral("play ") + announcement + QStringLiteral(" 1 3"));
    QCOMPARE(line.status(), qint32(StateMailboxMenu));

    // Retrieval not enabled: the invalid-mailbox branch.
    line.script().SetVariableValue(QStringLiteral("Box"), QStringLiteral("200"));
    site.addMailbox(QStringLiteral("200"), 1, 0);
    // The action still stands at its own node, so it can be started again with the other mailbox.
    // Box 200 accepts messages but has retrieval off, the reverse of box 300.
    line.engine().startProcessMailbox(line.script().Actions[mailbox]);
    QCOMPARE(line.state().CurrentNodeKey, line.firstBranchStart(mailbox));
}

// Follows the markers of two new messages while they are heard and deleted. A message's state lies
// in the ending of its marker file: .new, .old or .del. Its text and wave stay as they are
// throughout.
void TestVoiceMail::walkingRenamesAndDeleteMarksTheSet()
{
    VoiceMailSite site;
    const QString box = QStringLiteral("messages/box100");
    // The walk goes by name compared character by character, so v110 comes before v12 although 110
    // is the larger number. The v111 marker between them has no wave and must not stop the walk.
    site.writeMessage(box, QStringLiteral("v110"), QStringLiteral("new"));
    site.write(box + QStringLiteral("/v111.new")); // no wave: skipped
    site.writeMessage(box, QStringLiteral("v12"), QStringLiteral("new"));
    site.writeMessage(box, QStringLiteral("v13"), QStringLiteral("old"));
    VoiceMailLine line(QStringLiteral("Index 3"));
    const int mailbox = line.add(ActionProcessMailbox, 1);
    line.param(mailbox, 1) = QStringLiteral("fixed");
    line.param(mailbox, 2) = QStringLiteral("100");
    line.callAt(mailbox, StateMailboxMenu);
    line.state().Call->CurrentMailbox = QStringLiteral("100");
    // The count is normally set by startProcessMailbox, which this test skips. The main menu
    // relies on it: with 0 new messages key 1 counts as a failed try, as the menuRetries rows
    // show.
    line.engine().own().NewMessageCount = 2;
    const QString folder = site.path(box);

    line.state().Call->DigitsEntered = QStringLiteral("1");
    line.engine().mailboxMainMenu();
    // The play call still carries the .new name although the marker on disk is already .old. The
    // walk remembers the name it found, and the line needs it just to reach the wave of that stem.
    QCOMPARE(line.lastCall(), QStringLiteral("play ") + folder + QStringLiteral("/v110.new 1 0"));
    QCOMPARE(line.status(), qint32(StatePlayingMailboxMessage));
    QCOMPARE(site.files(box),
        (QStringList { "v110.old", "v110.txt", "v110.wav", "v111.new", "v12.new", "v12.txt", "v12.wav", "v13.old",
            "v13.txt", "v13.wav" }));

    line.engine().mailboxMessageEnded();
    QCOMPARE(line.status(), qint32(StateMailboxMessageMenu));
    // Delete: the marker heard at the start becomes ".del", the next message plays.
    line.state().Call->DigitsEntered = QStringLiteral("3");
    // One key does two things: v110.old becomes v110.del, and v12 starts playing, which turns its
    // marker to .old. Deleting only changes the marker, so v110.txt and v110.wav are still listed.
    line.engine().mailboxMessageMenu();
    QCOMPARE(line.lastCall(), QStringLiteral("play ") + folder + QStringLiteral("/v12.new 1 0"));
    QCOMPARE(site.files(box),
        (QStringList { "v110.del", "v110.txt", "v110.wav", "v111.new", "v12.old", "v12.txt", "v12.wav", "v13.old",
            "v13.txt", "v13.wav" }));

    // Again, then delete the heard message too.
    line.engine().mailboxMessageEnded();
    line.state().Call->DigitsEntered = QStringLiteral("1");
    line.engine().mailboxMessageMenu();
    // Hearing a message again repeats the remembered .new name, though its marker has been .old
    // since the first time.
    QCOMPARE(line.lastCall(), QStringLiteral("play ") + folder + QStringLiteral("/v12.new 1 0"));
    line.engine().mailboxMessageEnded();
    line.state().Call->DigitsEntered = QStringLiteral("3");
    // Emptying the log first lets the check below compare the whole list, which proves that the
    // announcement is the one call made after the last message.
    line.fake->calls.clear();
    line.engine().mailboxMessageMenu();
    QVERIFY(QFile::exists(site.path(box + QStringLiteral("/v12.del"))));
    // Past the last message the action starts again with the new counts.
    QCOMPARE(line.fake->calls,
        QStringList { QStringLiteral("play ") + site.path(QStringLiteral("temp/combinIndex 3.wav")) + " 1 3" });
    // The recount finds no new message: v110 and v12 are marked .del, and v111.new has no wave.
    // What remains is v13.old, the one old message.
    QCOMPARE(line.engine().own().NewMessageCount, 0);
    QCOMPARE(line.engine().own().OldMessageCount, 1);
}

void TestVoiceMail::menuRetries_data()
{
    // Menus and keys are read in step, one letter and one key for each menu end, so both strings
    // must have the same length. hangupAt counts from 0: 4 is the fifth end.
    QTest::addColumn<QString>("menus"); // one letter per menu end: m main, s message, g greeting menu
    QTest::addColumn<QString>("keys"); // one key per menu end, "-" for none
    QTest::addColumn<int>("hangupAt"); // the menu end that hangs up, -1 for none
    QTest::addColumn<qint32>("retries"); // at the end
    QTest::newRow("no key four times, the fifth hangs up") << "mmmmm"
                                                           << "-----" << 4 << 4;
    // Key 1 asks for new messages and there are none. The total of 2 fits one count for the
    // useless key and one for playing the menu again.
    QTest::newRow("key 1 without new messages counts twice") << "m"
                                                             << "1" << -1 << 2;
    // The total fits two counts for each of the first two wrong keys, giving 4, and one for the
    // third, giving 5: the call ends there, so the menu is not repeated.
    QTest::newRow("the third wrong key hangs up") << "mmm"
                                                  << "975" << 2 << 5;
    // The count is shared by the menus. The wrong 9 brings it to 2, key 2 moves on to the old
    // message without adding, and the two wrong keys there lead to the hang-up at 4. A caller
    // cannot gain fresh tries by changing menus.
    QTest::newRow("main retries carry into the message menu") << "mmss"
                                                              << "9255" << 3 << 4;
    QTest::newRow("the message menu repeats on no key") << "ms"
                                                        << "2-" << -1 << 1;
}

void TestVoiceMail::menuRetries()
{
    QFETCH(QString, menus);
    QFETCH(QString, keys);
    QFETCH(int, hangupAt);
    QFETCH(qint32, retries);
    VoiceMailSite site;
    // One old message with its matching count below lets key 2 lead into the message menu, while
    // key 1 still finds nothing new.
    site.writeMessage(QStringLiteral("messages/box100"), QStringLiteral("v11"), QStringLiteral("old"));
    VoiceMailLine line(QStringLiteral("Index 3"));
    const int mailbox = line.add(ActionProcessMailbox, 1);
    line.callAt(mailbox, StateMailboxMenu);
    line.state().Call->CurrentMailbox = QStringLiteral("100");
    line.engine().own().OldMessageCount = 1;
    for (int i = 0; i < menus.size(); ++i) {
        // Guards against a hang-up that comes early: later menu ends would otherwise run on a
        // finished call and hide which step went wrong.
        QVERIFY2(!line.hungUp(), qPrintable(QStringLiteral("hung up before menu end %1").arg(i)));
        line.state().Call->DigitsEntered = keys.at(i) == u'-' ? QString() : QString(keys.at(i));
        if (menus.at(i) == u'm') {
            // The state is set by hand before each end, because the previous key may have started
            // a sound and left the line in another state. This skips the end of that sound, which
            // is not what is tested here.
            line.engine().SetStatus(StateMailboxMenu);
            line.engine().mailboxMainMenu();
        } else if (menus.at(i) == u'g') {
            line.engine().SetStatus(StateMailboxGreetingMenu);
            line.engine().mailboxGreetingMenu();
        } else {
            line.engine().SetStatus(StateMailboxMessageMenu);
            line.engine().mailboxMessageMenu();
        }
        QCOMPARE(line.hungUp(), i == hangupAt);
    }
    QCOMPARE(line.state().Call->NrOfRetries, retries);
}

void TestVoiceMail::keyEightLeavesTheMenu_data()
{
    QTest::addColumn<qint32>("menu");
    QTest::addColumn<bool>("announced"); // back to the announcement, else on to the next node
    QTest::newRow("main menu") << qint32(StateMailboxMenu) << false;
    QTest::newRow("message menu") << qint32(StateMailboxMessageMenu) << true;
    QTest::newRow("greeting menu") << qint32(StateMailboxGreetingMenu) << true;
}

// Key 8 goes one level up. From the main menu that means out of the action to its next sibling;
// from the two menus below it the action starts again, and with it the announcement.
void TestVoiceMail::keyEightLeavesTheMenu()
{
    QFETCH(qint32, menu);
    QFETCH(bool, announced);
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 3"));
    const int mailbox = line.add(ActionProcessMailbox, 1);
    line.param(mailbox, 1) = QStringLiteral("fixed");
    // The restart reads the mailbox from the action's parameters again, so setting CurrentMailbox
    // alone would not be enough for the lower menus.
    line.param(mailbox, 2) = QStringLiteral("100");
    line.callAt(mailbox, menu);
    line.state().Call->CurrentMailbox = QStringLiteral("100");
    line.state().Call->NrOfRetries = 2;
    line.state().Call->DigitsEntered = QStringLiteral("8");
    if (menu == StateMailboxMenu)
        line.engine().mailboxMainMenu();
    else if (menu == StateMailboxMessageMenu)
        line.engine().mailboxMessageMenu();
    else
        line.engine().mailboxGreetingMenu();
    if (announced) {
        QCOMPARE(line.lastCall(),
            QStringLiteral("play ") + site.path(QStringLiteral("temp/combinIndex 3.wav")) + QStringLiteral(" 1 3"));
        QCOMPARE(line.status(), qint32(StateMailboxMenu));
        // Starting the action anew also clears the retries, so the 2 set above is gone. Leaving
        // the main menu plays nothing.
        QCOMPARE(line.state().Call->NrOfRetries, 0);
    } else {
        QVERIFY(line.fake->calls.isEmpty());
        QCOMPARE(line.state().CurrentNodeKey, line.script().Tree.nextSiblingOf(line.keyOf(mailbox)));
    }
}

// Walks the greeting path of a mailbox from the main menu to the point where the caller decides
// about the new recording. The test calls the matching method whenever a sound would have ended.
void TestVoiceMail::theGreetingMenuLeadsToAMailboxGreetingRecording()
{
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 4"));
    const int mailbox = line.add(ActionProcessMailbox, 1);
    line.callAt(mailbox, StateMailboxMenu);
    line.state().Call->CurrentMailbox = QStringLiteral("100");
    line.state().Call->DigitsEntered = QStringLiteral("3");
    line.engine().mailboxMainMenu();
    QCOMPARE(line.status(), qint32(StateMailboxGreetingMenu));
    line.state().Call->DigitsEntered = QStringLiteral("1");
    line.engine().mailboxGreetingMenu();
    QCOMPARE(line.lastCall(), QStringLiteral("play ") + site.path(QStringLiteral("uservox/grt100.wav")) + " 1 0");
    // The end of the old greeting returns to the same menu, which is why key 2 can follow without
    // passing through the main menu.
    line.engine().mailboxGreetingEnded();
    QCOMPARE(line.status(), qint32(StateMailboxGreetingMenu));
    line.state().Call->DigitsEntered = QStringLiteral("2");
    line.engine().mailboxGreetingMenu();
    QCOMPARE(line.status(), qint32(StateMailboxGreetingInfo));
    line.engine().recordingInfoEnded();
    // The mailbox greeting uses the same scratch naming as a recorded greeting, here 41temp.wav
    // for Index 4. The old grt100.wav stays untouched until the caller keeps the new one.
    const QString scratch = site.path(QStringLiteral("temp/41temp.wav"));
    QCOMPARE(line.lastCall(), QStringLiteral("record ") + scratch + QStringLiteral(" 300"));
    QCOMPARE(line.status(), qint32(StateRecordingMailboxGreeting));
    site.write(QStringLiteral("temp/41temp.wav"), waveFile("greeting"));
    line.engine().voiceMailRecordFinished();
    QCOMPARE(line.status(), qint32(StateMailboxGreetingOptions));
    QCOMPARE(
        line.lastCall(), QStringLiteral("play ") + site.path(QStringLiteral("sysvox/pm_grtsuboptions.wav")) + " 1 4");
}

// --- keeping messages ------------------------------------------------------------------

void TestVoiceMail::aFailedJoinKeepsBothRecordingsAsMessages()
{
    VoiceMailSite site;
    site.addMailbox(QStringLiteral("200"), 1, 1, QStringLiteral("777"));
    VoiceMailLine line(QStringLiteral("Index 1"));
    const int message = line.leaveMessageFor(QStringLiteral("200"));
    line.param(message, 7) = QStringLiteral("yes");
    line.callAt(message, StateIdle);
    line.state().cCallerID = QStringLiteral("0123");
    gNewVoiceMessages = 0;
    // Leaves one recording. Finishing a message moves the call on to the next node, so the node is
    // set back to the action first. The file helper wants a path inside the program folder, so the
    // folder's part is cut off and .txt becomes .wav.
    const auto leave = [&](const QByteArray &recorded) {
        line.state().CurrentNodeKey = line.keyOf(message);
        line.engine().startLeaveMessage(line.script().Actions[message]);
        site.folder.writeFile(
            line.state().Call->MessageFile.mid(site.folder.programDir().size()).replace(QStringLiteral(".txt"), ".wav"),
            recorded);
        line.engine().voiceMailRecordFinished();
    };
    leave(waveFile("first"));
    QCOMPARE(line.state().Call->CallMessageFile, site.path(QStringLiteral("messages/box200/v11.txt")));
    QCOMPARE(gNewVoiceMessages, 0);
    // The first wave can no longer be read as a wave: the join must fail.
    site.write(QStringLiteral("messages/box200/v11.wav"), "RIFF not a wave");
    // Joining fails, so the second recording is kept at once as a message of its own and brings
    // the count to 1. The first stays held back, and its file must not be changed by the attempt.
    leave(waveFile("second"));
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box200/v11.wav")), QByteArray("RIFF not a wave"));
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box200/v12.wav")), waveFile("second"));
    QVERIFY(QFile::exists(site.path(QStringLiteral("messages/box200/v12.new"))));
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box200/v12.txt")), QByteArray("Caller ID: 0123\r\n"));
    QCOMPARE(gNewVoiceMessages, 1);
    // The hang-up now keeps the first recording as well, which gives a count of 2 and a second
    // notification for the same number.
    line.fake->hangUp();
    QVERIFY(QFile::exists(site.path(QStringLiteral("messages/box200/v11.new"))));
    QCOMPARE(gNewVoiceMessages, 2);
    QCOMPARE(site.rows(QStringLiteral("SELECT todial FROM msgwaiting")), (QStringList { "777", "777" }));
    QVERIFY(site.files(QStringLiteral("temp")).filter(QStringLiteral("tr")).isEmpty());

    // A join that works leaves one message holding both recordings.
    VoiceMailLine other(QStringLiteral("Index 2"));
    const int joined = other.add(ActionLeaveMessage, 1);
    // Copying the parameters gives this action the same mailbox and the same join setting without
    // repeating them.
    other.script().Actions[joined].Param = line.script().Actions[message].Param;
    other.callAt(joined, StateIdle);
    for (const QByteArray &recorded : { QByteArray("aa"), QByteArray("bb") }) {
        other.state().CurrentNodeKey = other.keyOf(joined);
        other.engine().startLeaveMessage(other.script().Actions[joined]);
        site.folder.writeFile(other.state()
                                  .Call->MessageFile.mid(site.folder.programDir().size())
                                  .replace(QStringLiteral(".txt"), ".wav"),
            waveFile(recorded));
        other.engine().voiceMailRecordFinished();
    }
    // The joined message is announced once, when the call ends.
    QCOMPARE(gNewVoiceMessages, 2);
    other.fake->hangUp();
    QCOMPARE(gNewVoiceMessages, 3);
    QCOMPARE(site.rows(QStringLiteral("SELECT todial FROM msgwaiting")), (QStringList { "777", "777", "777" }));
    // The samples "aa" and "bb" end up under a single header with a correct length: gluing the two
    // files together would have left a second header in the middle. The listing below shows that
    // no v22 file remains.
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box200/v21.wav")), waveFile("aabb"));
    QCOMPARE(site.files(QStringLiteral("messages/box200")).filter(QStringLiteral("v2")),
        (QStringList { "v21.new", "v21.txt", "v21.wav" }));
}

namespace {

// How a caller's message comes to be kept.
enum class Kept { WhenRecorded, AtTheHangUp, JoinedAtTheHangUp };

} // namespace

// A message is kept the same way whichever step keeps it: its marker, then the count, the
// indicator and the notification row. A marker that cannot be written (a folder holds its
// name) leaves a message no reader finds: it is neither counted nor announced, and the error
// entry says so, with debugging off.
void TestVoiceMail::everyWayOfKeepingAMessageMarksCountsAndAnnouncesIt_data()
{
    // The place is the name the error entry has to carry. It follows the step that keeps the
    // message, not the one that recorded it: a joined message finishes recording earlier but is
    // kept at the hang-up, so its rows name the hang-up.
    QTest::addColumn<Kept>("kept");
    QTest::addColumn<bool>("markable");
    QTest::addColumn<QString>("place");
    const QString played = QStringLiteral("ScriptForm:VoiceEventVoicePlayFinished");
    const QString hangup = QStringLiteral("Scriptform:VoiceEventHangup");
    QTest::newRow("recorded") << Kept::WhenRecorded << true << played;
    QTest::newRow("recorded, marker blocked") << Kept::WhenRecorded << false << played;
    QTest::newRow("hang-up") << Kept::AtTheHangUp << true << hangup;
    QTest::newRow("hang-up, marker blocked") << Kept::AtTheHangUp << false << hangup;
    QTest::newRow("joined") << Kept::JoinedAtTheHangUp << true << hangup;
    QTest::newRow("joined, marker blocked") << Kept::JoinedAtTheHangUp << false << hangup;
}

void TestVoiceMail::everyWayOfKeepingAMessageMarksCountsAndAnnouncesIt()
{
    QFETCH(Kept, kept);
    QFETCH(bool, markable);
    QFETCH(QString, place);
    VoiceMailSite site;
    site.addMailbox(QStringLiteral("200"), 1, 1, QStringLiteral("777"));
    VoiceMailLine line(QStringLiteral("Index 1"));
    const int message = line.leaveMessageFor(QStringLiteral("200"));
    // The joined rows use a single recording: with joining on, even that one waits for the end of
    // the call.
    line.param(message, 7) = kept == Kept::JoinedAtTheHangUp ? QStringLiteral("yes") : QStringLiteral("no");
    line.callAt(message, StateIdle);
    line.state().cCallerID = QStringLiteral("0123");
    gNewVoiceMessages = 0;

    line.engine().startLeaveMessage(line.script().Actions[message]);
    QCOMPARE(line.state().Call->MessageFile, site.path(QStringLiteral("messages/box200/v11.txt")));
    site.write(QStringLiteral("messages/box200/v11.wav"), waveFile("hello"));
    // Writing a file below v11.new turns that name into a folder, so the marker file cannot be
    // created there.
    if (!markable)
        site.write(QStringLiteral("messages/box200/v11.new/held"));
    // In the hang-up rows the recording is still running when the call ends, so its end is not
    // reported separately and the hang-up has to keep the message itself.
    if (kept != Kept::AtTheHangUp)
        line.engine().voiceMailRecordFinished();
    line.fake->hangUp();

    // The test has to ask for a file, since in the blocked rows something named v11.new exists
    // too: the folder.
    QCOMPARE(QFileInfo(site.path(QStringLiteral("messages/box200/v11.new"))).isFile(), markable);
    QCOMPARE(site.files(QStringLiteral("messages/box200")),
        markable ? (QStringList { "v11.new", "v11.txt", "v11.wav" }) : (QStringList { "v11.txt", "v11.wav" }));
    // The caller's details and LastMessage do not depend on the marker. They are expected even
    // where it could not be written, so the recording is not lost.
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box200/v11.txt")), QByteArray("Caller ID: 0123\r\n"));
    QCOMPARE(line.script().GetVariableValue(QStringLiteral("LastMessage")), QStringLiteral("\\box200\\v11.wav"));
    QCOMPARE(gNewVoiceMessages, markable ? 1 : 0);
    QCOMPARE(gCaptionShort.startsWith(QStringLiteral("1 V")), markable);
    QCOMPARE(
        site.rows(QStringLiteral("SELECT todial FROM msgwaiting")), markable ? QStringList { "777" } : QStringList());
    const QByteArray errors = site.folder.readFile(QStringLiteral("debugerrIndex 1.txt"));
    QCOMPARE(errors.contains(("cannot mark it new: " + site.path(QStringLiteral("messages/box200/v11.txt"))).toUtf8()),
        !markable);
    QCOMPARE(errors.contains(place.toUtf8()), !markable);
}

void TestVoiceMail::twoLinesRecordingAtOnceGetDistinctStems()
{
    VoiceMailSite site;
    for (int i = 1; i <= 10; ++i)
        site.writeMessage(QStringLiteral("messages/box100"), QStringLiteral("v1%1").arg(i), QStringLiteral("new"));
    VoiceMailLine one(QStringLiteral("Index 1"));
    VoiceMailLine eleven(QStringLiteral("Index 11"));
    QList<VoiceMailLine *> lines { &one, &eleven };
    QStringList stems;
    for (VoiceMailLine *line : lines) {
        const int message = line->leaveMessageFor(QStringLiteral("100"));
        line->callAt(message, StateIdle);
        line->engine().startLeaveMessage(line->script().Actions[message]);
        QCOMPARE(line->status(), qint32(StateRecordingMessage));
        // The second line picks its name before this test has written any wave, so looking for
        // existing waves alone would not keep the two apart.
        stems << QFileInfo(line->state().Call->MessageFile).completeBaseName();
    }
    QCOMPARE(stems, (QStringList { "v111", "v112" }));
    // Both recordings end and are kept; each message is whole.
    for (VoiceMailLine *line : lines) {
        // Cutting the last three characters removes "txt" and leaves the dot, so "wav" completes
        // the name.
        const QString wave = line->state().Call->MessageFile.chopped(3) + QStringLiteral("wav");
        QFile file(wave);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The line's own tag serves as the sound. If the lines wrote to each other's files, the
        // contents would show it, which equal samples would hide.
        file.write(waveFile(line->session.Tag().toLatin1()));
        file.close();
        line->engine().voiceMailRecordFinished();
    }
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box100/v111.wav")), waveFile("Index 1"));
    QCOMPARE(site.folder.readFile(QStringLiteral("messages/box100/v112.wav")), waveFile("Index 11"));
    QVERIFY(QFile::exists(site.path(QStringLiteral("messages/box100/v111.new"))));
    QVERIFY(QFile::exists(site.path(QStringLiteral("messages/box100/v112.new"))));
}

// --- Receive Fax -----------------------------------------------------------------------

void TestVoiceMail::receiveFax()
{
    // The mailbox number comes from a variable that has no value at first, so the same action
    // shows the refusal and then the reception.
    VoiceMailSite site;
    VoiceMailLine line(QStringLiteral("Index 1"));
    const int fax = line.add(ActionReceiveFax, 1);
    line.param(fax, 1) = QStringLiteral("variable");
    line.param(fax, 2) = QStringLiteral("Box");
    line.callAt(fax, StateIdle);

    // An empty variable names no mailbox.
    line.engine().startReceiveFax(line.script().Actions[fax]);
    QCOMPARE(line.state().CurrentNodeKey, line.firstBranchStart(fax));
    // The first child of the action is looked up through the tree, and its tag leads to the entry
    // in Actions. This proves that the call took the branch meant for an invalid fax mailbox, not
    // just some first branch.
    QCOMPARE(
        line.script().Actions[line.script().Tree.tagOf(line.script().Tree.childrenOf(line.keyOf(fax)).value(0))].Type,
        qint16(BranchFaxMailboxInvalid));
    QVERIFY(line.fake->calls.isEmpty());

    // The refusal has moved the call into the branch, so it is put back on the action before the
    // second start.
    line.state().CurrentNodeKey = line.keyOf(fax);
    line.script().SetVariableValue(QStringLiteral("Box"), QStringLiteral("100"));
    line.engine().startReceiveFax(line.script().Actions[fax]);
    QCOMPARE(line.status(), qint32(StateFaxReceiving));
    QCOMPARE(line.panel(), QStringLiteral("Status: Receiving Fax, Handshaking"));
    QCOMPARE(line.fake->calls, QStringList { QStringLiteral("receive fax") });
    // The folder has to exist when reception starts, so that the fax has somewhere to go.
    QVERIFY(QDir(site.path(QStringLiteral("messages/box100"))).exists());
}

// The test class is declared in a .cpp file, so the generated moc file has to be included at the
// end, after the class. Without it the code that Q_OBJECT promises would be missing when linking.
QTEST_MAIN(TestVoiceMail)
#include "tst_voice_mail.moc"
