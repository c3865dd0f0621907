// The greeting editor on the null sound devices: a greeting recorded, played and saved as the
// operator does it, the save question at New, Open and closing, the failures that must leave
// the greeting as it was, the note kept beside the file, and the free editor's New.

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/timer.h"
#include "core/wave_header.h"
#include "messages/message_store.h"
#include "messages/windows/recorder_interface_form.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "platform/audio/wave_device.h"
#include "support/fixture.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <memory>

using Audio::WaveDevice;
namespace FaultHook = MessageStore::FaultHook;

namespace {

// 8000 Hz 16-bit mono: 16 bytes a millisecond.
constexpr int kBytesPerMs = 16;
// The spoken input and the header expected in a saved file are both built from this format, so a
// change here must go together with kBytesPerMs: 8000 samples of 2 bytes on one channel are 16000
// bytes a second.
const std::string kFormat = Wave::pcmFormat(1, 8000, 16);

// The header carries the byte count of the samples. Empty samples are allowed and give a wave of
// no length, which init() uses as the recording template.
QByteArray wave(const QByteArray &samples)
{
    return QByteArray::fromStdString(Wave::header(kFormat, quint32(samples.size()))) + samples;
}

// Samples no silence looks like, different for each step.
QByteArray toneSamples(int milliseconds, int step)
{
    // The loop below fills every byte of the uninitialised array. A value lies between 1 and 250
    // and is never 0, which lets verifySaved() tell the tone from the zeros after it. With step 7
    // the byte at index 36 is 1 + 252 % 250 = 3.
    QByteArray samples(milliseconds * kBytesPerMs, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char(1 + (i * step) % 250);
    return samples;
}

// Relative to the program folder, and the name the store has to give for mailbox 300: tests open
// the greeting by its number and look for the result here.
const QString kGreeting = QStringLiteral("uservox/grt300.wav");

} // namespace

// Qt Test calls init() and cleanup() around every test function and data row, so each starts with
// a new folder and no editor. The helpers work on m_editor, so openGreeting() or openFreeEditor()
// has to come before record(), closeEditor() or transport().
class TestGreetingEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Declared after the folder and therefore destroyed before it, since an editor can still save
    // while it goes. It is null after closeEditor(), and a reference got from an open function is
    // dead from then on.
    std::unique_ptr<recorderinterfaceform> m_editor;

    QString path(const QString &relative) const { return m_folder->path(relative); }

    // The input the next recordings hear: a 2-second tone of the step.
    QByteArray speak(int step)
    {
        // 2000 ms make 32000 bytes. The step is part of the file name, so speaking a second step
        // leaves the first input file as it was. The bare samples are returned for the comparison
        // with the saved file.
        const QByteArray samples = toneSamples(2000, step);
        const QString name = QStringLiteral("input%1.wav").arg(step);
        m_folder->writeFile(name, wave(samples));
        Audio::NullDevice::setRecordingInput(path(name));
        return samples;
    }

    // The editor as a mailbox window opens it.
    recorderinterfaceform &openGreeting(const QString &mailbox)
    {
        // The assignment destroys an editor that is still open. The title set below does not last:
        // after OpenFile() the window of mailbox 300 reads "Greeting Editor - grt300.wav".
        m_editor = std::make_unique<recorderinterfaceform>();
        m_editor->Filename = MessageStore::mailboxGreetingPath(mailbox);
        m_editor->setWindowTitle(QStringLiteral("Record greeting for mailbox ") + mailbox);
        m_editor->OpenFile(m_editor->Filename);
        return *m_editor;
    }

    recorderinterfaceform &openFreeEditor()
    {
        // No file is named here. ShowEditOptions() is the step that openGreeting() leaves out, and
        // New and Open are enabled in this editor but not in that one.
        m_editor = std::make_unique<recorderinterfaceform>();
        m_editor->ShowEditOptions();
        return *m_editor;
    }

    // Records until the position passes the milliseconds, then stops.
    void record(int milliseconds)
    {
        // A check that fails in this helper returns from the helper alone, and the calling test
        // goes on with its next line. The recording has to count as changed as soon as it runs,
        // not only once it is stopped.
        m_editor->Record();
        QVERIFY(m_editor->recordingChanged());
        // QTRY_VERIFY keeps events running while it waits. The position may overshoot, so a
        // recording is at least about as long as asked, not exactly as long; with 0 the wait ends
        // at once.
        QTRY_VERIFY(m_editor->MMControl1->positionMs() >= milliseconds);
        m_editor->Stop();
    }

    // Exit, then the opener unloads the editor; the answer goes to a closing question.
    void closeEditor(Msg::Answer answer = Msg::No)
    {
        // The answer is set after Exit() and before the reset, because the question comes when the
        // editor is destroyed. restoreOverrideCursor() takes one cursor off Qt's stack and does
        // nothing when none is set.
        m_editor->Exit();
        QVERIFY(!m_editor->isVisible());
        Msg::Hook::setNextAnswer(answer);
        m_editor.reset();
        QApplication::restoreOverrideCursor();
    }

    // The texts add up until Msg::Hook::clear(). Comparing the full list therefore also catches a
    // box that should not have appeared.
    QStringList shown() const { return Msg::Hook::shownTexts(); }
    QString question(const QString &relative) const
    {
        return QStringLiteral("Save Changes to ") + path(relative) + u'?';
    }

    bool enabled(const char *key) const
    {
        // A null button reads as disabled, so a check that a command is disabled depends on its
        // key being spelt right.
        const QAction *button = m_editor->toolbarButton(QLatin1String(key));
        return button && button->isEnabled();
    }
    // The enabled commands among pause, stop, play and record.
    QStringList transport() const
    {
        // The order comes from the key list, and expected lists must follow it: a playing editor
        // gives "pause", "stop", a resting one "play", "record".
        QStringList on;
        for (const char *key : { "pause", "stop", "play", "record" }) {
            if (enabled(key))
                on << QLatin1String(key);
        }
        return on;
    }

    // A saved recording: the 44-byte header of 8000 Hz 16-bit mono, then the samples.
    void verifySaved(const QString &relative, const QByteArray &spoken)
    {
        // The exact length of a recording is not known beforehand, so the expected header is
        // computed from the samples found. The size check comes first because the length of the
        // tail, samples minus spoken, must not be negative.
        const QByteArray saved = m_folder->readFile(relative);
        QVERIFY(saved.size() >= int(Wave::kHeaderBytes) + spoken.size());
        const QByteArray samples = saved.mid(Wave::kHeaderBytes);
        QCOMPARE(
            saved.left(Wave::kHeaderBytes), QByteArray::fromStdString(Wave::header(kFormat, quint32(samples.size()))));
        // Read without the help of Wave::header(), which the comparison above relies on. The size
        // leaves out the tag and itself, 8 bytes: 32000 bytes of samples give 44 + 32000 - 8 =
        // 32036.
        QCOMPARE(qFromLittleEndian<quint32>(saved.constData() + 4), quint32(saved.size() - 8)); // the RIFF size
        QCOMPARE(samples.left(spoken.size()), spoken);
        // Recording past the end of the input adds silence. The 2-second tone recorded for 2500 ms
        // leaves some 500 ms here, or 8000 bytes of zeros.
        QCOMPARE(samples.mid(spoken.size()), QByteArray(samples.size() - spoken.size(), '\0'));
    }

private slots:
    void init()
    {
        // The folder has to exist before path() can be used. The template written below is a
        // header without samples, so a recording begun from it has nothing ahead of the spoken
        // tone.
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        QDir().mkpath(path(QStringLiteral("uservox")));
        m_folder->writeFile(QStringLiteral("sysvox/base.wav"), wave({}));
        Audio::setNullDevice(true);
        // The command log and the recording input belong to the device class and not to an editor,
        // so they would carry over from one test to the next.
        Audio::NullDevice::clearCommandLog();
        Audio::NullDevice::setRecordingInput({});
        setSimulationSpeed(10);
    }

    void cleanup()
    {
        // An editor is still here when a test failed early or left it open. No is set first, so
        // that destroying a changed editor saves nothing, and the folder goes last because the
        // editor works in it.
        if (m_editor) {
            Msg::Hook::setNextAnswer(Msg::No);
            m_editor.reset();
            QApplication::restoreOverrideCursor();
        }
        FaultHook::clear();
        Audio::NullDevice::setRecordingInput({});
        m_folder.reset();
    }

    void aMissingGreetingIsRecordedAndSaved()
    {
        // A greeting that has no file yet still offers play and record. New and Open are disabled,
        // as the mailbox fixes the file.
        recorderinterfaceform &editor = openGreeting(QStringLiteral("300"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Greeting Editor - grt300.wav"));
        QCOMPARE(transport(), (QStringList { "play", "record" }));
        QVERIFY(!enabled("new") && !enabled("open") && enabled("exit") && enabled("help"));
        QVERIFY(!editor.menufilenew->isEnabled());

        // The second recording has to replace the first, not be added to it. Both run past the
        // 2-second input, so each tone is taken in whole.
        speak(1);
        record(2500);
        const QByteArray second = speak(2);
        record(2200);
        QCOMPARE(transport(), (QStringList { "play", "record" }));
        closeEditor(Msg::Yes);

        QCOMPARE(shown(), QStringList { question(kGreeting) });
        // Only the second recording: the first one's tone is nowhere.
        verifySaved(kGreeting, second);
        // 100 ms of the first tone are 1600 bytes running 1, 2, 3 and on. The second tone runs 1,
        // 3, 5, so it cannot be mistaken for the first.
        QVERIFY(!m_folder->readFile(kGreeting).contains(toneSamples(100, 1)));
        // Every recording started from the template, in the working copy.
        const QString workingCopy = recorderinterfaceform::workingCopyPath();
        QCOMPARE(workingCopy, path(QStringLiteral("temp/rec.wav")));
        QVERIFY(Audio::NullDevice::commandLog().contains(QStringLiteral("record ") + workingCopy));
        // Nothing was typed in the note box, so no note file may appear beside the wave.
        QVERIFY(!QFile::exists(path(QStringLiteral("uservox/grt300.txt"))));
    }

    void theSaveQuestion_data()
    {
        // A No at New does not drop the recording: it goes along to b.wav, and the closing
        // question names that file. A Cancel at closing cannot keep the editor, which is already
        // being destroyed, so it has to count as not saving.
        QTest::addColumn<QString>("step"); // "open", "new" or "close"
        QTest::addColumn<int>("answer"); // to the question the step asks
        QTest::addColumn<QString>("fileAfter");
        QTest::addColumn<QStringList>("questions"); // the step's, then the closing one's

        QTest::newRow("Cancel during Open keeps the file")
            << "open" << int(Msg::Cancel) << "uservox/a.wav" << QStringList { "uservox/a.wav", "uservox/a.wav" };
        QTest::newRow("No at New asks again with the new name")
            << "new" << int(Msg::No) << "uservox/b.wav" << QStringList { "uservox/a.wav", "uservox/b.wav" };
        QTest::newRow("Cancel while closing closes without saving")
            << "close" << int(Msg::Cancel) << "uservox/a.wav" << QStringList { "uservox/a.wav" };
    }

    void theSaveQuestion()
    {
        QFETCH(QString, step);
        QFETCH(int, answer);
        QFETCH(QString, fileAfter);
        QFETCH(QStringList, questions);
        const QByteArray earlier = wave(toneSamples(300, 7));
        m_folder->writeFile(QStringLiteral("uservox/a.wav"), earlier);
        recorderinterfaceform &editor = openFreeEditor();
        editor.OpenFile(path(QStringLiteral("uservox/a.wav")));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Greeting Editor - a.wav"));
        speak(1);
        record(300);

        // The chooser is set to answer "b" in every row. If a Cancel at Open were ignored,
        // Filename would become uservox/b.wav and the check below would fail.
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) {
            chooser.typeName(QStringLiteral("b"));
            chooser.pressOk();
        });
        Msg::Hook::setNextAnswer(Msg::Answer(answer));
        // The "close" row matches neither branch. Its question comes in closeEditor(), which sets
        // the answer again.
        if (step == u"open")
            editor.OpenFile(QString());
        else if (step == u"new")
            editor.NewFile();
        QCOMPARE(editor.Filename, path(fileAfter));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Greeting Editor - ") + QFileInfo(fileAfter).fileName());
        QVERIFY(editor.recordingChanged());

        closeEditor(step == u"close" ? Msg::Answer(answer) : Msg::No);
        QStringList asked;
        for (const QString &file : questions)
            asked << question(file);
        QCOMPARE(shown(), asked);
        // No row answers Yes, so the bytes written at the start must still be there.
        QCOMPARE(m_folder->readFile(QStringLiteral("uservox/a.wav")), earlier);
    }

    void aFailedSaveLeavesTheGreeting_data()
    {
        QTest::addColumn<QString>("failing"); // "device save", "rename" or "copy"
        QTest::newRow("the device's save") << "device save";
        QTest::newRow("the rename over the greeting") << "rename";
        QTest::newRow("the copy beside the greeting") << "copy";
    }

    void aFailedSaveLeavesTheGreeting()
    {
        // The earlier greeting is 500 ms of another tone, so neither a lost file nor a partly
        // replaced one can pass for it.
        QFETCH(QString, failing);
        const QByteArray earlier = wave(toneSamples(500, 3));
        m_folder->writeFile(kGreeting, earlier);
        recorderinterfaceform &editor = openGreeting(QStringLiteral("300"));
        const QByteArray spoken = speak(1);
        record(2100);
        editor.VoxFileInfo->setPlainText(QStringLiteral("new words"));

        // failNext() is called after the recording has ended, so it meets the save and not an
        // earlier command. The other two rows leave the device alone and make one file operation
        // on the greeting's path fail.
        if (failing == u"device save")
            Audio::NullDevice::failNext(QStringLiteral("save"), QStringLiteral("the disk is full"));
        FaultHook::setEnabled(true);
        if (failing == u"rename")
            FaultHook::failOn(FaultHook::Operation::Rename, path(kGreeting));
        if (failing == u"copy")
            FaultHook::failOn(FaultHook::Operation::Copy, path(kGreeting));
        Msg::Hook::setNextAnswer(Msg::Yes);
        // Reopening the file that is already open raises the save question, and the Yes set before
        // it starts the save that is to fail.
        editor.OpenFile(editor.Filename);

        QCOMPARE(shown(),
            (QStringList {
                question(kGreeting), QStringLiteral("The recording could not be saved to ") + path(kGreeting) }));
        QCOMPARE(m_folder->readFile(kGreeting), earlier);
        // A single name in the folder means that no partial copy stays behind, and that the note
        // was not written either although "new words" was typed: it has to wait until its
        // recording is saved.
        QCOMPARE(QDir(path(QStringLiteral("uservox"))).entryList(QDir::Files), QStringList { "grt300.wav" });
        QVERIFY(editor.recordingChanged());

        // The recording was kept: once the fault is gone the same save goes through.
        FaultHook::clear();
        // Empties the list of texts, so that the closing question stands alone in the comparison
        // below.
        Msg::Hook::clear();
        closeEditor(Msg::Yes);
        QCOMPARE(shown(), QStringList { question(kGreeting) });
        verifySaved(kGreeting, spoken);
        QCOMPARE(m_folder->readFile(QStringLiteral("uservox/grt300.txt")), QByteArray("new words\r\n"));
    }

    void aRecordingThatNeverStartedOffersNothing()
    {
        // The operator sees a general sentence, while the device's own error text is looked for in
        // the log, here with debugging on.
        gDebugOn = 1;
        recorderinterfaceform &editor = openGreeting(QStringLiteral("300"));
        Audio::NullDevice::failNext(QStringLiteral("record"), QStringLiteral("no input device"));
        editor.Record();
        QCOMPARE(shown(), QStringList { "No sound input is available for recording." });
        QVERIFY(!editor.recordingChanged());
        QCOMPARE(transport(), (QStringList { "play", "record" }));
        QFile log(DebugLogFile(QStringLiteral("errmain")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("no input device"));

        // A Yes would save if a question came. The count stays at 1, the refusal already shown, so
        // none did, and no greeting file was made.
        closeEditor(Msg::Yes);
        QCOMPARE(shown().size(), 1);
        QVERIFY(!QFile::exists(path(kGreeting)));
    }

    void aFailedRecordKeepsTheUnsavedOne()
    {
        recorderinterfaceform &editor = openGreeting(QStringLiteral("300"));
        const QByteArray spoken = speak(1);
        record(2100);
        Audio::NullDevice::failNext(QStringLiteral("record"), QStringLiteral("no input device"));
        // Called directly, as record() would go on to wait for a running position. The refusal
        // must leave the working copy alone: a template laid over it before the device has
        // accepted would wipe the first recording.
        editor.Record();
        QCOMPARE(shown(), QStringList { "No sound input is available for recording." });
        QVERIFY(editor.recordingChanged());
        QCOMPARE(transport(), (QStringList { "play", "record" }));

        // What the closing question offers is the first recording, not an empty one.
        closeEditor(Msg::Yes);
        verifySaved(kGreeting, spoken);
    }

    void withoutTemplateOrWorkingFolder_data()
    {
        QTest::addColumn<QString>("missing"); // "template" or "temp folder"
        QTest::newRow("no template: a fresh 8000 Hz 16-bit mono header") << "template";
        QTest::newRow("temp cannot be written: nothing changes") << "temp folder";
    }

    void withoutTemplateOrWorkingFolder()
    {
        QFETCH(QString, missing);
        const QByteArray earlier = wave(toneSamples(500, 3));
        m_folder->writeFile(kGreeting, earlier);
        recorderinterfaceform &editor = openGreeting(QStringLiteral("300"));
        // The template or the folder is taken away after the editor has opened, so the trouble
        // falls on Record() itself.
        if (missing == u"template") {
            QFile::remove(path(QStringLiteral("sysvox/base.wav")));
        } else {
            // A file where the folder was: nothing can be written below it.
            QVERIFY(QDir(path(QStringLiteral("temp"))).removeRecursively());
            m_folder->writeFile(QStringLiteral("temp"), "not a folder");
        }
        const QByteArray spoken = speak(1);
        // Not through record(), which checks at once that the recording counts as changed; in the
        // "temp folder" row it must not.
        editor.Record();
        if (missing == u"template") {
            QTRY_VERIFY(editor.MMControl1->positionMs() >= 2000);
            editor.Stop();
            closeEditor(Msg::Yes);
            verifySaved(kGreeting, spoken);
            return;
        }
        const QString refusal = QStringLiteral("The working copy ") + path(QStringLiteral("temp/rec.wav"))
            + QStringLiteral(" cannot be written.");
        QCOMPARE(shown(), QStringList { refusal });
        QCOMPARE(editor.Filename, path(kGreeting));
        QVERIFY(!editor.recordingChanged());
        QCOMPARE(transport(), (QStringList { "play", "record" }));
        // With nothing recorded, closing has to ask nothing. A question answered with Yes could
        // have replaced the 500 ms greeting.
        closeEditor(Msg::Yes);
        QCOMPARE(shown().size(), 1);
        QCOMPARE(m_folder->readFile(kGreeting), earlier);
    }

    void playingEndsWithOneCompletion()
    {
        m_folder->writeFile(QStringLiteral("uservox/a.wav"), wave(toneSamples(2500, 5)));
        m_folder->writeFile(QStringLiteral("uservox/short.wav"), wave(toneSamples(1999, 5)));
        recorderinterfaceform &editor = openFreeEditor();
        editor.OpenFile(path(QStringLiteral("uservox/a.wav")));
        QSignalSpy done(editor.MMControl1, &WaveDevice::done);
        qint64 endedMs = -1;
        // The lambda below holds a reference to endedMs. This object is declared after that
        // variable and so destroyed first, which cuts the connection in time; the device lives on
        // in m_editor.
        const QObject endWatch; // the watch goes with this function
        connect(editor.MMControl1, &WaveDevice::done, &endWatch, [&endedMs] {
            if (endedMs < 0)
                endedMs = Timer::programMs();
        });

        // Taken before Play(), so the measured span covers the whole run: 40000 bytes at 16 a
        // millisecond are 2500 ms.
        const qint64 startedMs = Timer::programMs();
        editor.Play();
        QCOMPARE(transport(), (QStringList { "pause", "stop" }));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().first().toInt(), 1);
        // Told when the program's clock has run the whole wave, not before.
        QVERIFY2(endedMs - startedMs >= 2500, qPrintable(QString::number(endedMs - startedMs)));
        QCOMPARE(transport(), (QStringList { "play", "record" }));
        QCOMPARE(editor.MMControl1->positionMs(), qint64(0));

        // Stopped before its end, a play says nothing.
        editor.Play();
        QTRY_VERIFY(editor.MMControl1->positionMs() >= 500);
        editor.Stop();
        QCOMPARE(transport(), (QStringList { "play", "record" }));
        // Waits longer than the whole wave would have needed, so that a late completion would be
        // counted. Program time is divided by the time scale: at a scale of 10 this is 250 + 50 =
        // 300 real milliseconds.
        QVERIFY(waitPastTimers(int(2500 / Timer::timeScale()) + 50));
        QCOMPARE(done.count(), 1);
        QCOMPARE(editor.timebox->text(), QStringLiteral("0"));

        // The status tick shows whole seconds: the end of a 1999 ms file reads "1".
        editor.OpenFile(path(QStringLiteral("uservox/short.wav")));
        {
            // With its signals blocked the device stays at 1999 after the end, where the first
            // play was back at 0. That leaves the status tick an end position to show. The block
            // ends with the braces.
            const QSignalBlocker quiet(editor.MMControl1);
            editor.Play();
            QTRY_COMPARE(editor.MMControl1->mode(), WaveDevice::Mode::Stopped);
            QCOMPARE(editor.MMControl1->positionMs(), qint64(1999));
        }
        QTRY_COMPARE(editor.timebox->text(), QStringLiteral("1"));
    }

    void theNoteIsKeptBesideTheFile()
    {
        m_folder->writeFile(kGreeting, wave(toneSamples(100, 3)));
        const QString note = QStringLiteral("uservox/grt300.txt");
        // Each call opens a new editor, so the edit function first sees what was read from the
        // note file. record(0) gives the editor an unsaved recording, which makes closing ask its
        // question.
        const auto saveWith = [this](const std::function<void(QPlainTextEdit &)> &edit) {
            recorderinterfaceform &editor = openGreeting(QStringLiteral("300"));
            edit(*editor.VoxFileInfo);
            record(0);
            closeEditor(Msg::Yes);
        };

        saveWith([](QPlainTextEdit &box) {
            QVERIFY(box.toPlainText().isEmpty());
            box.setPlainText(QStringLiteral("abc"));
        });
        QCOMPARE(m_folder->readFile(note), QByteArray("abc\r\n"));
        // Nothing is edited here, yet the file grows: the box already ends in a line end, and the
        // save adds another CR LF.
        saveWith([](QPlainTextEdit &box) { QCOMPARE(box.toPlainText(), QStringLiteral("abc\n")); });
        QCOMPARE(m_folder->readFile(note), QByteArray("abc\r\n\r\n"));
        // An emptied box leaves the note file as it was; the file is neither emptied nor removed.
        saveWith([](QPlainTextEdit &box) { box.clear(); });
        QCOMPARE(m_folder->readFile(note), QByteArray("abc\r\n\r\n"));

        // The accented letter is stored as the single byte E9, not as the two bytes of UTF-8, and
        // a line end in the box becomes CR LF. Reading turns both back.
        saveWith([](QPlainTextEdit &box) { box.setPlainText(QStringLiteral("caf\u00e9\nzwei")); });
        QCOMPARE(m_folder->readFile(note), QByteArray("caf\xe9\r\nzwei\r\n"));
        recorderinterfaceform &editor = openGreeting(QStringLiteral("300"));
        QCOMPARE(editor.VoxFileInfo->toPlainText(), QStringLiteral("caf\u00e9\nzwei\n"));
    }

    void theFreeEditorMakesANewFile()
    {
        // Until a file is named there is nothing to play or to record into, so the transport list
        // is empty while New and Open are enabled.
        recorderinterfaceform &editor = openFreeEditor();
        QCOMPARE(editor.windowTitle(), QStringLiteral("Greeting Editor"));
        QVERIFY(enabled("new") && enabled("open") && editor.menufileopen->isEnabled());
        QCOMPARE(transport(), QStringList());

        // A cancelled chooser changes nothing.
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) { chooser.pressCancel(); });
        editor.NewFile();
        QVERIFY(editor.Filename.isEmpty());
        QCOMPARE(transport(), QStringList());

        // The name is typed without folder or ending; the editor has to come out with
        // uservox/hello.wav.
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) {
            chooser.typeName(QStringLiteral("hello"));
            chooser.pressOk();
        });
        editor.NewFile();
        QCOMPARE(editor.Filename, path(QStringLiteral("uservox/hello.wav")));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Greeting Editor - hello.wav"));
        QCOMPARE(transport(), (QStringList { "play", "record" }));
        // The file comes into being only when a recording is saved.
        QVERIFY(!QFile::exists(path(QStringLiteral("uservox/hello.wav"))));
        const QByteArray spoken = speak(4);
        record(2000);
        closeEditor(Msg::Yes);
        verifySaved(QStringLiteral("uservox/hello.wav"), spoken);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the moc output has to be included after it;
// without that the test's meta-object would be missing at link time.
QTEST_MAIN(TestGreetingEditor)
#include "tst_greeting_editor.moc"
