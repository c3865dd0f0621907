// A greeting recorded by telephone on a line replaces the live greeting only when the main
// window's copy timer moves it out of the queue of deferred file moves.

#include "support/voice_mail_line.h"

#include "shell/file_move_queue.h"

#include <QFile>
#include <QTest>

using SimLines::waveFile;

// Follows one greeting from the record action to the live file, calling the engine's steps by hand
// in the order a call would reach them. The recording goes to a scratch file, saving it adds a row
// with source and destination to FilesToCopy, and moveNextQueuedFile() then replaces the live
// greeting and removes both scratch file and row.
class TestRecordedGreetingCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordGreetingQueuesOneCopyThatTheCopyTimerCarriesOut();
};

void TestRecordedGreetingCopy::recordGreetingQueuesOneCopyThatTheCopyTimerCarriesOut()
{
    VoiceMailSite site;
    site.write(QStringLiteral("uservox/welcome.wav"), waveFile("old greeting"));
    site.write(QStringLiteral("temp/71temp.wav"), "another line's scratch");
    VoiceMailLine line(QStringLiteral("Index 7"));
    const int record = line.recordGreetingCall(QStringLiteral("variable"), QStringLiteral("Name"), StateIdle);
    // The action names a variable, not a file; its value "welcome" leads to uservox/welcome.wav as
    // the destination.
    line.script().SetVariableValue(QStringLiteral("Name"), QStringLiteral("welcome"));

    line.engine().startRecordGreeting(line.script().Actions[record]);
    const QString scratch = site.path(QStringLiteral("temp/72temp.wav"));
    QCOMPARE(line.engine().own().GreetingFile, scratch);
    QCOMPARE(line.lastCall(), QStringLiteral("record ") + scratch + QStringLiteral(" 300"));
    QCOMPARE(line.status(), qint32(StateRecordingGreeting));

    // Takes the place of the recorder's output, which must exist before the engine is told that
    // recording has finished.
    site.write(QStringLiteral("temp/72temp.wav"), waveFile("new greeting"));
    line.engine().voiceMailRecordFinished();
    QCOMPARE(line.status(), qint32(StateGreetingOptions));
    QCOMPARE(line.lastCall(), QStringLiteral("play ") + site.path(QStringLiteral("sysvox/grt_opt.wav")) + " 1 4");
    // At the options prompt, digit 3 saves the greeting.
    line.state().Call->DigitsEntered = QStringLiteral("3");
    line.engine().optionsMenu();
    QCOMPARE(line.status(), qint32(StateGreetingSaved));
    const QString live = site.path(QStringLiteral("uservox/welcome.wav"));
    // Exactly one row is expected; a second one would make the lists differ.
    QCOMPARE(site.rows(QStringLiteral("SELECT Source, Destination FROM FilesToCopy")),
        QStringList { scratch + u'|' + live });
    // Callers hear the old greeting until the copy timer's tick.
    QCOMPARE(site.folder.readFile(QStringLiteral("uservox/welcome.wav")), waveFile("old greeting"));
    moveNextQueuedFile(site.db());
    QCOMPARE(site.folder.readFile(QStringLiteral("uservox/welcome.wav")), waveFile("new greeting"));
    QVERIFY(!QFile::exists(scratch));
    QVERIFY(site.rows(QStringLiteral("SELECT FID FROM FilesToCopy")).isEmpty());
}

QTEST_MAIN(TestRecordedGreetingCopy)
#include "tst_recorded_greeting_copy.moc"
