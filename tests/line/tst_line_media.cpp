// The media of a line's call on the simulated provider: a caller rings, the line answers,
// and the tests check the prompt copies the far end heard, the speech files, the recordings
// and digits the line produced and what the engine was told. A small stand-in sink passes
// the call's media events on, and stops a recording on a key or a far-end hang-up as the
// engine does.

#include "core/app_state.h"
#include "core/timer.h"
#include "line/line_events.h"
#include "line/line_media_control.h"
#include "line/line_state.h"
#include "line/prompt_files.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_media.h"
#include "platform/telephony/telephony.h"
#include "script/action_builders.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "support/fixture.h"
#include "telephony/avi_wave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <memory>

using namespace Tel;

namespace {

constexpr quint32 kLineFilter = 0x1FF7FFF;
constexpr int kPlayGreeting = 2;

quint32 le32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
quint16 le16At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

QByteArray waveFile(const QByteArray &samples, quint32 rate, quint16 bits)
{
    return waveHeader(pcmFormat(1, rate, bits), quint32(samples.size())) + samples;
}

QByteArray rampSamples(int bytes)
{
    QByteArray samples(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        samples[i] = char(20 + i % 200);
    return samples;
}

// What the engine was told, as short texts: "digit 35", "played", "recorded", "sent".
class EngineRecorder : public LineEvents {
public:
    void VoiceEventRing() override { told.append(QStringLiteral("ring")); }
    void VoiceEventVoiceConnect() override { told.append(QStringLiteral("connect")); }
    void VoiceEventHangup() override { told.append(QStringLiteral("hangup")); }
    void VoiceEventDTMFDigit(qint16 Digit) override
    {
        told.append(QStringLiteral("digit %1").arg(Digit));
        if (onKey)
            onKey();
    }
    void VoiceEventDTMFSent() override { told.append(QStringLiteral("sent")); }
    void VoiceEventVoicePlayFinished() override { told.append(QStringLiteral("played")); }
    void VoiceEventVoiceRecordFinished(const RecordResult &) override { told.append(QStringLiteral("recorded")); }
    void DelayTimer_Timer() override { told.append(QStringLiteral("delay")); }
    void EndCall() override { told.append(QStringLiteral("end call")); }

    QStringList told;
    std::function<void()> onKey;
};

// One line with a connected call: window "Index 1" on address 1 of the edition's lines.
struct MediaLine {
    explicit MediaLine(int edition, const QString &provider, double speedUp = 100)
        : folder(edition)
    {
        SimDriver::reset();
        SimDriver::setSpeedUp(speedUp);
        Timer::setTimeScale(speedUp);
        SimDriver::setRingIntervalMs(3000);
        SimDriver::setLogging(true);
        SimDriver::clearLog();
        QDir().mkpath(folder.path(QStringLiteral("temp")));

        DefaultScripts::fillAnsweringScript(script);
        greeting = ActionBuilders::buildAction(script, kPlayGreeting, 1, QString());
        script.LineDevice.ProviderFile = provider;
        state.CurrentNodeKey = script.Actions[greeting].Key;

        tapi = createTapiObject();
        tapi->initialize();
        tapi->setEventFilter(kLineFilter);
        tapi->registerCallNotifications(tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1);

        LineMediaControl::Owner window;
        window.tag = [] { return QStringLiteral("Index 1"); };
        window.tapiObject = [this] { return tapi.get(); };
        window.timers = { &tapiPlayTimer, &tapiRecordTimer, &digitPauze, &playWaitTimer, &delayTimer };
        window.StartFaxReceiveOnCall = [this] { engine.told.append(QStringLiteral("fax")); };
        window.StartTalking = [this] { engine.told.append(QStringLiteral("operator")); };
        media = std::make_unique<LineMediaControl>(script, state, engine, window);
        QObject::connect(tapi.get(), &TapiObject::event, media.get(),
            [this](quint32 code, const Event &event) { sink(code, event); });
    }
    ~MediaLine() { Timer::setTimeScale(1); }

    // The stand-in sink: media events go to line control; a far-end hang-up stops the
    // recording as the engine's hang-up handling does.
    void sink(quint32 code, const Event &event)
    {
        if (media->handleMediaEvent(code, event))
            return;
        if (code == TE_CALLSTATE && event.callState == CS_DISCONNECTED && event.call == state.CurrentCall) {
            state.Call->CallerHungUp = -1;
            media->TapiRecordWaveStop();
        }
    }

    bool connectCall()
    {
        call = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Ann"));
        if (!call || call->answer() != S_OK)
            return false;
        if (!QTest::qWaitFor([this] { return call->state() == CS_CONNECTED; }, 5000))
            return false;
        state.CurrentCall = call;
        return true;
    }

    QString path(const QString &relative) const { return folder.path(relative); }

    ProgramFolderFixture folder;
    ScriptModel script;
    // The line's telephony object, as line control holds it.
    std::unique_ptr<TapiObject> tapi;
    LineState state;
    EngineRecorder engine;
    Timer tapiPlayTimer { QStringLiteral("TapiPlayTimer"), nullptr, 1000 };
    Timer tapiRecordTimer { QStringLiteral("TapiRecordTimer"), nullptr, 1000 };
    Timer digitPauze { QStringLiteral("DigitPauze"), nullptr, 1000 };
    Timer playWaitTimer { QStringLiteral("PlayWaitTimer"), nullptr, 0 };
    Timer delayTimer { QStringLiteral("DelayTimer"), nullptr, 0 };
    std::unique_ptr<LineMediaControl> media;
    int greeting = 0;
    CallPtr call;
};

const QString kBoard = QStringLiteral("d41mt.tsp");
const QString kModem = QStringLiteral("unimdm.tsp");

} // namespace

class TestLineMedia : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;

    static void writeBeep(const MediaLine &line)
    {
        line.folder.writeFile(QStringLiteral("sysvox/beep.wav"), waveFile(QByteArray(4000, '\0'), 8000, 16));
    }

private slots:
    void initTestCase()
    {
        // The speech engine must never reach for the account's sound server.
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("runtime")));
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home->filePath(QStringLiteral("runtime"))));
    }

    // A board line plays a copy with 250 ms of silence in front of the prompt, named by
    // the window's counter; the ".avi" the caller named becomes the wave of the same name.
    void playsNumberedCopiesWithLeadIn()
    {
        MediaLine line(2, kBoard);
        const QByteArray samples = rampSamples(8000);
        line.folder.writeFile(QStringLiteral("vox/menu.wav"), waveFile(samples, 8000, 8));
        QVERIFY(line.connectCall());
        // The console's watch names the prompt, not the copy the line plays.
        QStringList watched;
        const int watching = SimDriver::watch([&watched](const SimDriver::LineEvent &event) {
            if (event.kind == u"play")
                watched << event.detail;
        });
        const auto unwatch = qScopeGuard([watching] { SimDriver::unwatch(watching); });

        QCOMPARE(line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/menu.avi")), 0, 0), qint16(-1));
        QTRY_COMPARE(line.engine.told, QStringList { QStringLiteral("played") });
        QCOMPARE(line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/menu.wav")), 0, 0), qint16(-1));
        QTRY_COMPARE(line.engine.told.size(), 2);

        const auto &played = SimDriver::log().played;
        QCOMPARE(played.size(), 2);
        QCOMPARE(played[0].path, line.path(QStringLiteral("temp/templayIndex 10.wav")));
        QCOMPARE(played[1].path, line.path(QStringLiteral("temp/templayIndex 11.wav")));
        QCOMPARE(watched, QStringList({ QStringLiteral("menu.wav"), QStringLiteral("menu.wav") }));
        const QByteArray &copy = played[0].bytes;
        QCOMPARE(copy.mid(44), QByteArray(2000, char(128)) + samples);
        QVERIFY(!line.state.Call->PlaybackTerminal);
    }

    void playsAPromptAsItIsNow_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<char>("heard");
        QTest::addColumn<int>("copy");
        QTest::newRow("unchanged") << QStringLiteral("nothing") << 'A' << 1;
        QTest::newRow("rewritten in place") << QStringLiteral("rewrite") << 'B' << 2;
        QTest::newRow("replaced by a longer file") << QStringLiteral("replace") << 'C' << 2;
        QTest::newRow("copies emptied for a new call") << QStringLiteral("empty copies") << 'A' << 0;
        QTest::newRow("its copy removed") << QStringLiteral("remove copy") << 'A' << 2;
        QTest::newRow("its copy written over") << QStringLiteral("overwrite copy") << 'A' << 2;
    }
    // A prompt played again is neither read nor copied again: it plays the copy made of it
    // before. Yet each play is of the file as it is then, from a copy that holds it, and the
    // copies played before keep what they held.
    void playsAPromptAsItIsNow()
    {
        QFETCH(QString, between);
        QFETCH(char, heard);
        QFETCH(int, copy);
        MediaLine line(2, kBoard);
        const QString menu = line.path(QStringLiteral("vox/menu.wav"));
        const auto samples = [](char value) { return QByteArray(value == 'C' ? 1200 : 800, value); };
        line.folder.writeFile(QStringLiteral("vox/menu.wav"), waveFile(samples('A'), 8000, 8));
        // A prompt of the program folder, not one written a moment ago.
        QFile old(menu);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        old.close();
        QVERIFY(line.connectCall());
        const auto play = [&line, &menu] {
            const qsizetype before = line.engine.told.size();
            return line.media->Tapiplaywavestart(menu, 0, 0) == qint16(-1)
                && QTest::qWaitFor([&line, before] { return line.engine.told.size() > before; });
        };
        const QByteArray leadIn(2000, char(128));
        for (int k = 0; k < 3; ++k)
            QVERIFY(play());

        if (between == u"rewrite") {
            QFile file(menu);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(waveFile(samples('B'), 8000, 8));
        } else if (between == u"replace") {
            line.folder.writeFile(QStringLiteral("vox/menu.new"), waveFile(samples('C'), 8000, 8));
            QVERIFY(QFile::remove(menu));
            QVERIFY(QFile::rename(line.path(QStringLiteral("vox/menu.new")), menu));
        } else if (between == u"empty copies") {
            for (int k = 0; k < 2; ++k)
                QVERIFY(QFile::remove(line.media->playbackCopyPath(k)));
            line.state.TempFileCounter = 0;
            line.state.PlaybackCopiesUpTo = -1;
        } else if (between == u"remove copy") {
            QVERIFY(QFile::remove(line.media->playbackCopyPath(1)));
        } else if (between == u"overwrite copy") {
            QFile file(line.media->playbackCopyPath(1));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a wave");
        }
        QVERIFY(play());

        const auto &played = SimDriver::log().played;
        QCOMPARE(played.size(), 4);
        // The first play reads the prompt once; from the second on it is kept, its one copy
        // played again.
        QCOMPARE(played[1].path, line.media->playbackCopyPath(1));
        QCOMPARE(played[2].path, line.media->playbackCopyPath(1));
        QCOMPARE(played[3].bytes.mid(44), leadIn + samples(heard));
        const QString lastCopy = played[3].path;
        QCOMPARE(lastCopy, line.media->playbackCopyPath(copy));
        QCOMPARE(line.folder.readFile(QDir(line.path(QString())).relativeFilePath(lastCopy)).mid(44),
            leadIn + samples(heard));
        if (between == u"rewrite" || between == u"replace")
            QCOMPARE(line.folder.readFile(QStringLiteral("temp/templayIndex 11.wav")).mid(44), leadIn + samples('A'));
    }

    // A prompt heard again is kept; a caller's message is read at every play, however often
    // it is heard, so long messages never crowd the script's prompts out nor hold memory.
    void keepsPromptsButNotCallersMessages()
    {
        MediaLine line(2, kBoard);
        const QByteArray wave = waveFile(rampSamples(1600), 8000, 8);
        line.folder.writeFile(QStringLiteral("vox/menu.wav"), wave);
        line.folder.writeFile(QStringLiteral("messages/100/m1.wav"), wave);
        for (const QString &file : { QStringLiteral("vox/menu.wav"), QStringLiteral("messages/100/m1.wav") }) {
            QFile old(line.path(file));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        }
        QVERIFY(line.connectCall());
        PromptFiles::clear();
        const auto playThrice = [&line](const QString &file) {
            for (int k = 0; k < 3; ++k) {
                const qsizetype before = line.engine.told.size();
                if (line.media->Tapiplaywavestart(line.path(file), 0, 0) != qint16(-1)
                    || !QTest::qWaitFor([&line, before] { return line.engine.told.size() > before; }))
                    return false;
            }
            return true;
        };
        QVERIFY(playThrice(QStringLiteral("messages/100/m1.wav")));
        QCOMPARE(PromptFiles::keptBytes(), 0);
        QVERIFY(playThrice(QStringLiteral("vox/menu.wav")));
        QVERIFY(PromptFiles::keptBytes() > 0);
        QCOMPARE(SimDriver::log().played.size(), 6);
        QCOMPARE(SimDriver::log().played[2].bytes.mid(44 + 2000), rampSamples(1600));
    }

    // The start gives false, starting nothing, in each of its refusals.
    void refusesWithoutCallDeviceOrFile()
    {
        MediaLine line(4, kModem);
        line.folder.writeFile(QStringLiteral("vox/menu.wav"), waveFile(rampSamples(800), 8000, 8));
        const QString menu = line.path(QStringLiteral("vox/menu.wav"));
        line.state.Call->RecordWaveFile = QStringLiteral("kept.wav");
        QCOMPARE(line.media->Tapiplaywavestart(menu, 0, 0), qint16(0));
        QCOMPARE(line.state.Call->RecordWaveFile, QStringLiteral("kept.wav"));

        QVERIFY(line.connectCall());
        line.state.WaveOutDevice = -1;
        QCOMPARE(line.media->Tapiplaywavestart(menu, 0, 0), qint16(0));
        line.state.WaveOutDevice = 0;
        QCOMPARE(line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/missing.wav")), 0, 0), qint16(0));
        QCOMPARE(line.media->Tapiplaywavestart(QString(), 0, 0), qint16(0));
        line.state.CurrentNodeKey = QStringLiteral("ID 999");
        QCOMPARE(line.media->Tapiplaywavestart(menu, 0, 0), qint16(0));
        QVERIFY(SimDriver::log().played.isEmpty());
    }

    // An IP line plays the ".avi" of the prompt's name itself, without a device check or a
    // copy, on an audio terminal with a video terminal beside it; its count-down is the
    // recording's own audio length.
    void ipLinePlaysTheAviDirectly()
    {
        MediaLine line(7, QStringLiteral("h323.tsp"));
        const QByteArray audio(3 * 16000, '\0');
        line.folder.writeFile(QStringLiteral("vox/menu.avi"), Tel::Media::recordingAvi(pcmFormat(1, 8000, 16), audio));
        QVERIFY(line.connectCall());
        line.state.WaveOutDevice = -1;

        QCOMPARE(line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/menu.wav")), 0, 0), qint16(-1));
        QCOMPARE(line.media->playSecondsLeft(), 3);
        QTRY_COMPARE(line.engine.told, QStringList { QStringLiteral("played") });
        QCOMPARE(SimDriver::log().played.value(0).path, line.path(QStringLiteral("vox/menu.avi")));
        QList<int> selected;
        for (const SimDriver::TerminalSelection &t : SimDriver::log().terminals) {
            if (t.selected && t.terminalClass == QLatin1String(kFilePlaybackTerminalClass))
                selected.append(t.mediaType);
        }
        QCOMPARE(selected, (QList<int> { TAPIMEDIATYPE_AUDIO, TAPIMEDIATYPE_VIDEO }));
        QVERIFY(QDir(line.path(QStringLiteral("temp"))).entryList({ QStringLiteral("templay*") }).isEmpty());

        // Played again, the recording is measured from what is kept of it until it changes.
        const auto secondsPlayed = [&line] {
            const qsizetype before = line.engine.told.size();
            if (line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/menu.wav")), 0, 0) != qint16(-1))
                return -1;
            const qint32 seconds = line.media->playSecondsLeft();
            return QTest::qWaitFor([&line, before] { return line.engine.told.size() > before; }) ? seconds : -1;
        };
        QCOMPARE(secondsPlayed(), 3);
        QCOMPARE(secondsPlayed(), 3);
        line.folder.writeFile(
            QStringLiteral("vox/menu.avi"), Tel::Media::recordingAvi(pcmFormat(1, 8000, 16), audio.left(16000)));
        QCOMPARE(secondsPlayed(), 1);
        QVERIFY(QDir(line.path(QStringLiteral("temp"))).entryList({ QStringLiteral("templay*") }).isEmpty());
    }

    // A prompt without its recording plays on an IP line from its wave file, so shipped and
    // recorded wave prompts are heard there; once the recording is there, it wins.
    void ipLinePlaysTheWaveOfAPromptWithoutRecording()
    {
        MediaLine line(7, QStringLiteral("h323.tsp"));
        line.folder.writeFile(QStringLiteral("vox/menu.wav"), waveFile(rampSamples(16000), 8000, 8));
        QVERIFY(line.connectCall());
        line.state.WaveOutDevice = -1;

        QCOMPARE(line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/menu.wav")), 0, 0), qint16(-1));
        QTRY_COMPARE(line.engine.told, QStringList { QStringLiteral("played") });
        QCOMPARE(SimDriver::log().played.value(0).path, line.path(QStringLiteral("vox/menu.wav")));

        line.folder.writeFile(
            QStringLiteral("vox/menu.avi"), Tel::Media::recordingAvi(pcmFormat(1, 8000, 16), QByteArray(16000, '\0')));
        QCOMPARE(line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/menu.wav")), 0, 0), qint16(-1));
        QTRY_COMPARE(line.engine.told.size(), 2);
        QCOMPARE(SimDriver::log().played.value(1).path, line.path(QStringLiteral("vox/menu.avi")));
    }

    // A key during a prompt reaches the engine as its character code and cancels the wait
    // after the prompt, so the end is reported as soon as the prompt ends.
    void keyCancelsTheWaitAfterThePrompt()
    {
        MediaLine line(4, kModem);
        line.folder.writeFile(QStringLiteral("vox/menu.wav"), waveFile(rampSamples(40000), 8000, 8));
        int waits = 0;
        QObject::connect(&line.playWaitTimer, &Timer::tick, [&waits] { ++waits; });
        QVERIFY(line.connectCall());
        QCOMPARE(line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/menu.wav")), 1, 5), qint16(-1));
        QCOMPARE(line.playWaitTimer.Interval(), 5000);
        QVERIFY(line.tapi->eventFilter() & TE_DIGITEVENT);
        SimDriver::pressKeys(line.call, QStringLiteral("#"), 100);
        QTRY_COMPARE(line.engine.told, (QStringList { QStringLiteral("digit 35"), QStringLiteral("played") }));
        QCOMPARE(line.playWaitTimer.Interval(), 0);
        QCOMPARE(waits, 0);
    }

    // A prompt whose end never comes is stopped by the count-down: a 4-second prompt at the
    // fifth tick after it became active.
    void countDownStopsAStalledPrompt()
    {
        MediaLine line(4, kModem, 1);
        line.folder.writeFile(QStringLiteral("vox/long.wav"), waveFile(rampSamples(32000), 8000, 8));
        QVERIFY(line.connectCall());
        QCOMPARE(line.media->Tapiplaywavestart(line.path(QStringLiteral("vox/long.wav")), 0, 0), qint16(-1));
        QCOMPARE(line.media->playSecondsLeft(), 4);
        QTRY_VERIFY(line.tapiPlayTimer.Enabled());
        for (int tick = 1; tick <= 4; ++tick)
            line.tapiPlayTimer.fire();
        QVERIFY(line.tapiPlayTimer.Enabled());
        QVERIFY(line.engine.told.isEmpty());
        line.tapiPlayTimer.fire();
        QTRY_COMPARE(line.engine.told, QStringList { QStringLiteral("played") });
    }

    void speaksGreetingInTheLineFormat_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("leadInBytes");
        QTest::newRow("board") << 2 << kBoard << 11025 << 8 << 2756;
        QTest::newRow("modem") << 4 << kModem << 8000 << 16 << 4000;
    }
    // The greeting's text with its variables is rendered into the window's speech file in
    // the line's format, and the copy of it is played.
    void speaksGreetingInTheLineFormat()
    {
        QFETCH(int, edition);
        QFETCH(QString, provider);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, leadInBytes);
        MediaLine line(edition, provider);
        line.script.replaceVariables({ { QStringLiteral("CallerName"), QStringLiteral("Ann"), 0 } });
        ScriptAction &greeting = line.script.Actions[line.greeting];
        greeting.Param[1] = QStringLiteral("text to speech");
        greeting.Param[5] = QStringLiteral("Hello ~CallerName~");
        greeting.Param[8] = QStringLiteral("100");
        QVERIFY(line.connectCall());

        QCOMPARE(line.media->Tapiplaywavestart(QString(), 0, 0), qint16(-1));
        QFile spoken(line.path(QStringLiteral("temp/tempTTSIndex 1.wav")));
        QVERIFY(spoken.open(QIODevice::ReadOnly));
        const QByteArray wave = spoken.readAll();
        QCOMPARE(le16At(wave, 22), quint16(1));
        QCOMPARE(le32At(wave, 24), quint32(rate));
        QCOMPARE(le16At(wave, 34), quint16(bits));
        QVERIFY(wave.size() > 44 + rate / 4);

        QTRY_COMPARE(line.engine.told, QStringList { QStringLiteral("played") });
        const QByteArray copy = SimDriver::log().played.value(0).bytes;
        const char silence = bits == 8 ? char(128) : char(0);
        QCOMPARE(copy.mid(44, leadInBytes), QByteArray(leadInBytes, silence));
        QCOMPARE(copy.mid(44 + leadInBytes), wave.mid(44));

        greeting.Param[5] = QStringLiteral("   ");
        QCOMPARE(line.media->Tapiplaywavestart(QString(), 0, 0), qint16(0));
    }

    // A recording: the beep's copy plays, the recording terminal writes the window's AVI,
    // a key ends it and the wave the caller asked for appears.
    void recordsAfterTheBeepUntilAKey()
    {
        MediaLine line(2, kBoard);
        writeBeep(line);
        QVERIFY(line.connectCall());
        line.engine.onKey = [&line] { line.media->TapiRecordWaveStop(); };
        const QString target = line.path(QStringLiteral("messages/box1/v1.tmp"));
        QDir().mkpath(line.path(QStringLiteral("messages/box1")));

        QCOMPARE(line.media->TapiRecordWaveStart(target, 60), qint16(-1));
        QCOMPARE(line.state.Call->RecordWaveFile, line.path(QStringLiteral("messages/box1/v1.wav")));
        QTRY_VERIFY(line.state.Call->RecordTerminal != nullptr);
        QCOMPARE(SimDriver::log().played.value(0).path, line.path(QStringLiteral("temp/templayIndex 11.wav")));
        const auto &terminals = SimDriver::log().terminals;
        const auto recording
            = std::find_if(terminals.begin(), terminals.end(), [](const SimDriver::TerminalSelection &t) {
                  return t.terminalClass == QLatin1String(kFileRecordingTerminalClass);
              });
        QVERIFY(recording != terminals.end());
        QCOMPARE(recording->mediaType, int(TAPIMEDIATYPE_MULTITRACK));
        QCOMPARE(recording->direction, int(TD_RENDER));

        QTRY_VERIFY(line.tapiRecordTimer.Enabled());
        SimDriver::pressKeys(line.call, QStringLiteral("5"), 500);
        QTRY_COMPARE(line.engine.told, (QStringList { QStringLiteral("digit 53"), QStringLiteral("recorded") }));
        // Converted, the working file is gone.
        QVERIFY(!QFile::exists(line.path(QStringLiteral("temp/recIndex 1.avi"))));
        QVERIFY(QFile::exists(line.path(QStringLiteral("messages/box1/v1.wav"))));
        QVERIFY(!line.state.Call->RecordTerminal);
        QVERIFY(!line.tapiRecordTimer.Enabled());
    }

    void handOverLeavesTheRecordingUnconverted_data()
    {
        QTest::addColumn<bool>("fax");
        QTest::newRow("operator takes the call") << false;
        QTest::newRow("fax tone") << true;
    }
    // A recording ended because the call goes to the operator or to fax is handed over:
    // it is not converted and the engine hears of no finished recording.
    void handOverLeavesTheRecordingUnconverted()
    {
        QFETCH(bool, fax);
        MediaLine line(4, kModem);
        writeBeep(line);
        QVERIFY(line.connectCall());
        QCOMPARE(line.media->TapiRecordWaveStart(line.path(QStringLiteral("greeting.wav")), 60), qint16(-1));
        QTRY_VERIFY(line.tapiRecordTimer.Enabled());
        (fax ? line.state.IncomingFax : line.state.DialerTalk) = true;
        line.media->TapiRecordWaveStop();
        QTRY_COMPARE(line.engine.told, QStringList { fax ? QStringLiteral("fax") : QStringLiteral("operator") });
        QVERIFY(!line.state.DialerTalk);
        QVERIFY(!QFile::exists(line.path(QStringLiteral("greeting.wav"))));
    }

    // A far-end hang-up cuts gDisconnectRemove seconds off the recording and joins it onto
    // the message the call saved before.
    void hangUpTrimsAndJoinsTheRecording()
    {
        MediaLine line(4, kModem);
        writeBeep(line);
        gDisconnectRemove = QStringLiteral("1");
        const QByteArray first = QByteArray(8000, '\1');
        line.folder.writeFile(QStringLiteral("messages/box1/v1.wav"), waveFile(first, 8000, 16));
        line.folder.writeFile(QStringLiteral("messages/box1/v1.new"), QByteArray());
        line.state.Call->CallMessageFile = line.path(QStringLiteral("messages/box1/v1.wav"));
        line.state.Call->MessageFile = line.path(QStringLiteral("messages/box1/v2.wav"));
        line.folder.writeFile(QStringLiteral("speech.wav"), waveFile(rampSamples(48000), 8000, 16));
        QVERIFY(line.connectCall());

        QCOMPARE(line.media->TapiRecordWaveStart(line.state.Call->MessageFile, 60), qint16(-1));
        QTRY_VERIFY(line.tapiRecordTimer.Enabled());
        QVERIFY(SimDriver::sendFarEndAudio(line.call, line.path(QStringLiteral("speech.wav"))));
        SimDriver::hangUp(line.call);
        QTRY_COMPARE(line.engine.told, QStringList { QStringLiteral("recorded") });

        const auto &recordings = SimDriver::log().recordings;
        QCOMPARE(recordings.size(), 1);
        const quint32 byteRate = le32At(recordings[0].format, 8);
        const qsizetype kept = recordings[0].samples.size() - byteRate;
        QVERIFY(kept > 0);
        QFile joined(line.state.Call->CallMessageFile);
        QVERIFY(joined.open(QIODevice::ReadOnly));
        const QByteArray wave = joined.readAll();
        QCOMPARE(qsizetype(le32At(wave, 40)), first.size() + kept);
        QCOMPARE(wave.mid(44, first.size()), first);
        QCOMPARE(line.state.Call->MessageFile, line.state.Call->CallMessageFile);
        QVERIFY(!QFile::exists(line.path(QStringLiteral("messages/box1/v2.wav"))));
    }

    void silenceEndsTheRecordingOnlyFromFiveSeconds_data()
    {
        QTest::addColumn<int>("silence");
        QTest::addColumn<bool>("endedBySilence");
        QTest::newRow("4 s arms nothing") << 4 << false;
        QTest::newRow("5 s is watched") << 5 << true;
    }
    // With 5 seconds or more the silence ends the recording; below, it runs until its
    // maximum length (61 s after it became active).
    void silenceEndsTheRecordingOnlyFromFiveSeconds()
    {
        QFETCH(int, silence);
        QFETCH(bool, endedBySilence);
        MediaLine line(4, kModem, 200);
        writeBeep(line);
        line.state.Call->SilenceSeconds = silence;
        QVERIFY(line.connectCall());
        QCOMPARE(line.media->TapiRecordWaveStart(line.path(QStringLiteral("greeting.wav")), 60), qint16(-1));
        QTRY_COMPARE_WITH_TIMEOUT(line.engine.told, QStringList { QStringLiteral("recorded") }, 20000);

        const auto &recordings = SimDriver::log().recordings;
        QCOMPARE(recordings.size(), 1);
        const qint64 seconds = recordings[0].samples.size() / le32At(recordings[0].format, 8);
        // The lines run 200 times faster than they read, so a loaded machine's late timer adds
        // simulated seconds; anything well short of the 60 s maximum was ended by the silence.
        if (endedBySilence)
            QVERIFY2(seconds < 40, qPrintable(QString::number(seconds)));
        else
            QVERIFY2(seconds >= 60, qPrintable(QString::number(seconds)));
        QVERIFY(QFile::exists(line.path(QStringLiteral("greeting.wav"))));
    }

    void generatesDigitsUpToTheFirstComma_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("sentNow");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<bool>("pauseAtOnce");
        QTest::newRow("no comma") << "47"
                                  << "47"
                                  << "" << false;
        QTest::newRow("pauses inside") << "9,,123"
                                       << "9"
                                       << ",,123" << false;
        QTest::newRow("leading comma") << ",5"
                                       << ""
                                       << ",5" << true;
        QTest::newRow("trailing comma") << "12,"
                                        << "12"
                                        << "," << false;
    }
    // The digits before the first comma go out now; after the line reports them sent the
    // rest waits for the pause timer, or the engine hears that all were sent.
    void generatesDigitsUpToTheFirstComma()
    {
        QFETCH(QString, digits);
        QFETCH(QString, sentNow);
        QFETCH(QString, pending);
        QFETCH(bool, pauseAtOnce);
        MediaLine line(4, kModem);
        QVERIFY(line.connectCall());
        line.media->TapiGenerateDigits(digits);
        QCOMPARE(line.state.Call->PendingDigits, pending);
        QCOMPARE(line.digitPauze.Enabled(), pauseAtOnce);
        if (sentNow.isEmpty()) {
            QVERIFY(SimDriver::log().digits.isEmpty());
            return;
        }
        QCOMPARE(SimDriver::log().digits.value(0).digits, sentNow);
        QCOMPARE(SimDriver::log().digits.value(0).mode, int(LINEDIGITMODE_DTMF));
        if (pending.isEmpty()) {
            QTRY_COMPARE(line.engine.told, QStringList { QStringLiteral("sent") });
        } else {
            QTRY_VERIFY(line.digitPauze.Enabled());
            QVERIFY(line.engine.told.isEmpty());
        }
    }
    // After a pause the rest is sent from PendingDigits itself, which the send empties first.
    void sendsTheRestHandedInFromItsOwnPendingDigits()
    {
        MediaLine line(4, kModem);
        QVERIFY(line.connectCall());
        line.state.Call->PendingDigits = QStringLiteral("123");
        line.media->TapiGenerateDigits(line.state.Call->PendingDigits);
        QCOMPARE(SimDriver::log().digits.value(0).digits, QStringLiteral("123"));
        QVERIFY(line.state.Call->PendingDigits.isEmpty());
    }
};

QTEST_MAIN(TestLineMedia)
#include "tst_line_media.moc"
