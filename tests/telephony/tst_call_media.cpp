// The terminals of an IP or video call on a made call: streams, sub-streams and terminals the
// test builds, so each edge of the collection and the selection can be set up exactly.
#include "telephony/call_media.h"

#include "core/settings.h"
#include "platform/telephony/sim_driver.h"
#include "support/fixture.h"

#include <QTest>

#include <memory>
#include <optional>

namespace {

using namespace Tel;

// A terminal that reports what it was built with: start and stop succeed without leaving the idle
// state. It does not hold a volume of its own, so tests of levels use LevelTerminal below.
class MadeTerminal : public Terminal {
public:
    MadeTerminal(QString terminalClass, int mediaType, int direction)
        : m_class(std::move(terminalClass))
        , m_mediaType(mediaType)
        , m_direction(direction)
    {
    }
    QString terminalClass() const override { return m_class; }
    QString name() const override { return m_class; }
    int mediaType() const override { return m_mediaType; }
    int direction() const override { return m_direction; }
    int state() const override { return TMS_IDLE; }
    int start() override { return S_OK; }
    int stop() override { return S_OK; }

private:
    QString m_class;
    int m_mediaType;
    int m_direction;
};

// A sound card's speaker or microphone: holds its level.
class LevelTerminal : public MadeTerminal {
public:
    using MadeTerminal::MadeTerminal;
    int volume() const override { return level; }
    int setVolume(int volume) override
    {
        level = volume;
        return S_OK;
    }
    // Starts at a known volume, which lets a test tell a terminal that was left alone from one
    // that was set.
    int level = kStartVolume;
};

// A stream whose lists the test fills and reads directly. Terminals are held by shared pointer and
// compared by object, so two of the same class and direction stay distinct.
class MadeStream : public Stream {
public:
    MadeStream(QString name, int mediaType, int direction)
        : m_name(std::move(name))
        , m_mediaType(mediaType)
        , m_direction(direction)
    {
    }
    QString name() const override { return m_name; }
    int mediaType() const override { return m_mediaType; }
    int direction() const override { return m_direction; }
    QList<TerminalPtr> terminals() const override { return selected; }
    QList<StreamPtr> subStreams() const override { return subs; }
    int selectTerminal(const TerminalPtr &terminal) override
    {
        // Fails before the list is touched, so a refused terminal leaves no trace on the stream.
        if (refuses)
            return E_REFUSED;
        selected.append(terminal);
        return S_OK;
    }
    int unselectTerminal(const TerminalPtr &terminal) override
    {
        // Succeeds even when the terminal is not on the stream, unlike the same method of
        // MadeCall, which then gives E_FAIL.
        selected.removeAll(terminal);
        return S_OK;
    }

    // Echo cancellation offered in the range when it is set; every setting kept.
    int audioDeviceRange(int property, PropertyRange *range) const override
    {
        // The range is left unwritten on failure, so the result has to be looked at first. A
        // stream with echoRange unset is one without the control.
        if (!echoRange || property != ADP_ECHOCANCELLATION)
            return E_NOTSUPPORTED;
        *range = *echoRange;
        return S_OK;
    }
    int setAudioDeviceProperty(int property, long value, int flags) override
    {
        // Appends even a setting equal to the last one, so a test can count how often it was
        // applied. Values outside echoRange are accepted too; keeping to the range is up to the
        // code under test.
        settings.append({ property, value, flags });
        return S_OK;
    }

    QList<TerminalPtr> selected;
    QList<StreamPtr> subs;
    bool refuses = false;
    std::optional<PropertyRange> echoRange;
    struct Setting {
        int property;
        long value;
        int flags;
        bool operator==(const Setting &) const = default;
    };
    QList<Setting> settings;

private:
    QString m_name;
    int m_mediaType;
    int m_direction;
};

class MadeAddress : public Address {
public:
    int index() const override { return 1; }
    TapiObject *object() const override { return nullptr; }
    QString name() const override { return QStringLiteral("IP Line 1"); }
    QString serviceProviderName() const override { return QStringLiteral("sip.tsp"); }
    bool capability(int, qint32 *) const override { return false; }
    bool hasTerminalSupport(int * = nullptr) const override { return true; }
    bool supportsMediaType(int) const override { return true; }
    CallPtr createCall(const QString &, int, int, int * = nullptr) override { return nullptr; }
    TerminalPtr defaultStaticTerminal(int mediaType, int direction, int * = nullptr) const override
    {
        // Directions other than TD_RENDER give the microphone. Both pointers are null until a test
        // fills them, and a null one makes a sound card without that terminal.
        if (mediaType != TAPIMEDIATYPE_AUDIO)
            return nullptr;
        return direction == TD_RENDER ? speaker : microphone;
    }
    TerminalPtr createTerminal(const QString &terminalClass, int mediaType, int direction, int * = nullptr) override
    {
        // Remembers the last terminal made. This is how a test gets at the preview window, or sees
        // from a null pointer that none was asked for.
        created = std::make_shared<MadeTerminal>(terminalClass, mediaType, direction);
        return created;
    }
    TerminalPtr created;
    std::shared_ptr<LevelTerminal> speaker;
    std::shared_ptr<LevelTerminal> microphone;
};

// A connected call with two separate places for terminals: the streams in madeStreams, where the
// selection puts them, and onCall for those selected on the call itself, which muting changes.
// Methods such as answer and disconnect succeed without changing its state.
class MadeCall : public Call {
public:
    AddressPtr address() const override { return madeAddress; }
    int state() const override { return CS_CONNECTED; }
    int privilege() const override { return 0; }
    quint32 handle() const override { return 1; }
    QString callerIdNumber() const override { return {}; }
    QString callerIdName() const override { return {}; }
    QString calledIdNumber() const override { return {}; }
    QByteArray userUserInfo() const override { return {}; }
    int setUserUserInfo(const QByteArray &) override { return S_OK; }
    int releaseUserUserInfo() override { return S_OK; }
    int bearerMode() const override { return 0; }
    int setBearerMode(int) override { return S_OK; }
    int answer() override { return S_OK; }
    int connect(bool) override { return S_OK; }
    int disconnect(int) override { return S_OK; }
    int setMediaType(int) override { return S_OK; }
    int selectTerminal(const TerminalPtr &terminal) override
    {
        onCall.append(terminal);
        return S_OK;
    }
    int unselectTerminal(const TerminalPtr &terminal) override
    {
        return onCall.removeAll(terminal) > 0 ? S_OK : E_FAIL;
    }
    TerminalPtr requestTerminal(const QString &, int, int, int * = nullptr) override { return nullptr; }
    QList<StreamPtr> streams() override { return madeStreams; }
    int detectDigits(int) override { return S_OK; }
    int generateDigits(const QString &, int) override { return S_OK; }
    int detectTones(const QList<DetectTone> &) override { return S_OK; }
    QByteArray deviceId(const QString &, int * = nullptr) const override { return {}; }

    std::shared_ptr<MadeAddress> madeAddress = std::make_shared<MadeAddress>();
    QList<StreamPtr> madeStreams;
    QList<TerminalPtr> onCall;
};

std::shared_ptr<MadeStream> addStream(MadeCall &call, const QString &name, int mediaType, int direction)
{
    // The call and the caller share the stream. The concrete type is returned so that a test can
    // still set refuses or selected once the stream is on the call. Streams are given out in the
    // order they were added here.
    auto stream = std::make_shared<MadeStream>(name, mediaType, direction);
    call.madeStreams.append(stream);
    return stream;
}

// Makes a new object at each call, so the same arguments twice give two different terminals; a
// test keeps the pointer to recognise its terminal later.
TerminalPtr terminal(int mediaType, int direction, const QString &terminalClass = QStringLiteral("static"))
{
    return std::make_shared<MadeTerminal>(terminalClass, mediaType, direction);
}

// The streams of an audio and video call, in the order the providers give them.
struct VideoCall {
    // Declared first because members are initialised in the order of declaration, and the streams
    // below are added to this call as they are made.
    std::shared_ptr<MadeCall> call = std::make_shared<MadeCall>();
    std::shared_ptr<MadeStream> audioCapture
        = addStream(*call, QStringLiteral("Audio Capture Stream"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
    std::shared_ptr<MadeStream> audioRender
        = addStream(*call, QStringLiteral("Audio Render Stream"), TAPIMEDIATYPE_AUDIO, TD_RENDER);
    // The video names differ in case from the audio ones, so a lookup that minds case would miss
    // them.
    std::shared_ptr<MadeStream> videoCapture
        = addStream(*call, QStringLiteral("video capture stream"), TAPIMEDIATYPE_VIDEO, TD_CAPTURE);
    std::shared_ptr<MadeStream> videoRender
        = addStream(*call, QStringLiteral("VIDEO RENDER STREAM"), TAPIMEDIATYPE_VIDEO, TD_RENDER);
};

// A call on an address whose sound card has a speaker and a microphone, both at unity level.
struct SoundCardCall {
    std::shared_ptr<MadeCall> call = std::make_shared<MadeCall>();
    std::shared_ptr<LevelTerminal> speaker
        = std::make_shared<LevelTerminal>(QStringLiteral("speaker"), TAPIMEDIATYPE_AUDIO, TD_RENDER);
    std::shared_ptr<LevelTerminal> microphone
        = std::make_shared<LevelTerminal>(QStringLiteral("microphone"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
    CallMedia::CallMediaState media;
    // Gives the address the same objects the test holds, so a level set through the address can be
    // read from speaker and microphone here.
    SoundCardCall()
    {
        call->madeAddress->speaker = speaker;
        call->madeAddress->microphone = microphone;
    }
};

struct Failures {
    QStringList places;
    CallMedia::ErrorSink sink()
    {
        // The sink refers to this object, which must outlive it. It keeps the place and drops the
        // code, so tests check where a step failed and how many times, not with which result.
        return [this](const QString &place, int) { places.append(place); };
    }
};

} // namespace

// Covers the collection and selection of terminals, then the level scales, then the speaker,
// microphone and echo settings that SetSoundCard applies. The made classes above set up the exact
// cases; the last test uses a simulated line instead, to check the way from telephony.ini to the
// driver's log.
class TestCallMedia : public QObject {
    Q_OBJECT

private slots:
    void terminalsInUseAreCollectedOnceInStreamOrder()
    {
        VideoCall made;
        const TerminalPtr speaker = terminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr microphone = terminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        const TerminalPtr subOnly = terminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        const TerminalPtr deep = terminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        made.audioCapture->selected = { microphone };
        // The microphone again on a sub-stream, then a terminal of the sub-stream's own sub-stream.
        auto sub = std::make_shared<MadeStream>(QStringLiteral("sub"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        auto subSub = std::make_shared<MadeStream>(QStringLiteral("subsub"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        // The microphone is now on a stream, on its sub-stream and, further down, on the render
        // stream as well, yet it may be collected once only.
        sub->selected = { microphone, subOnly };
        sub->subs = { subSub };
        subSub->selected = { deep };
        made.audioCapture->subs = { sub };
        made.audioRender->selected = { speaker, microphone };
        // An equal but separate object counts as another terminal.
        const TerminalPtr twin = terminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        made.videoRender->selected = { twin };

        // The list starts out holding the speaker. As the speaker comes fourth in the result, old
        // contents must be cleared, not added to. The order is depth first: a stream's own
        // terminals, then those of its sub-streams, then the next stream.
        QList<TerminalPtr> collected { speaker };
        QCOMPARE(CallMedia::Call_GetTerminalsInUse(made.call, collected), CallMedia::kDone);
        QCOMPARE(collected, (QList<TerminalPtr> { microphone, subOnly, deep, speaker, twin }));
    }

    void aCallWithoutStreamsHasNoTerminals()
    {
        auto call = std::make_shared<MadeCall>();
        // Filled beforehand to show that a call without streams still empties the list and counts
        // as done.
        QList<TerminalPtr> collected { terminal(TAPIMEDIATYPE_AUDIO, TD_RENDER) };
        QCOMPARE(CallMedia::Call_GetTerminalsInUse(call, collected), CallMedia::kDone);
        QVERIFY(collected.isEmpty());
    }

    void selectionPutsTerminalsOnTheirStreamsAndAddsThePreview()
    {
        VideoCall made;
        const TerminalPtr speaker = terminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr microphone = terminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        const TerminalPtr window = terminal(TAPIMEDIATYPE_VIDEO, TD_RENDER, QLatin1String(kVideoWindowTerminalClass));
        const TerminalPtr camera = terminal(TAPIMEDIATYPE_VIDEO, TD_CAPTURE);
        CallMedia::CallMediaState state;
        Failures failures;

        // Terminals find their stream by what they are, not by their position: the speaker is
        // first in the list and lands on the second stream.
        QCOMPARE(CallMedia::selectTerminalsOnStreams(
                     made.call, { speaker, microphone, window, camera }, state, failures.sink()),
            CallMedia::kDone);
        QCOMPARE(made.audioRender->selected, QList<TerminalPtr> { speaker });
        QCOMPARE(made.audioCapture->selected, QList<TerminalPtr> { microphone });
        QCOMPARE(made.videoRender->selected, QList<TerminalPtr> { window });
        // The camera, then the preview: a new video window on the capture stream.
        const TerminalPtr preview = made.call->madeAddress->created;
        QVERIFY(preview);
        QCOMPARE(preview->terminalClass(), QLatin1String(kVideoWindowTerminalClass));
        QCOMPARE(made.videoCapture->selected, (QList<TerminalPtr> { camera, preview }));
        // Names are compared without case: both capture streams are kept.
        QCOMPARE(state.AudioCaptureStream, StreamPtr(made.audioCapture));
        QCOMPARE(state.VideoCaptureStream, StreamPtr(made.videoCapture));
        QVERIFY(failures.places.isEmpty());
    }

    void theFirstOfTwoMatchingStreamsTakesTheTerminal()
    {
        VideoCall made;
        auto second = addStream(*made.call, QStringLiteral("Audio Capture Stream"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        const TerminalPtr microphone = terminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        CallMedia::CallMediaState state;
        // The search must end at the first match in call order; going on would put the microphone
        // on both streams or remember the later one.
        CallMedia::selectTerminalsOnStreams(made.call, { microphone }, state);
        QCOMPARE(made.audioCapture->selected, QList<TerminalPtr> { microphone });
        QVERIFY(second->selected.isEmpty());
        QCOMPARE(state.AudioCaptureStream, StreamPtr(made.audioCapture));
    }

    void anAudioCallStopsAtThePreviewWithItsAudioInPlace()
    {
        auto call = std::make_shared<MadeCall>();
        auto capture = addStream(*call, QStringLiteral("Audio Capture Stream"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        auto render = addStream(*call, QStringLiteral("Audio Render Stream"), TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr speaker = terminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr microphone = terminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        CallMedia::CallMediaState state;
        Failures failures;

        // The result is a failure because the preview finds no video capture stream, but what was
        // placed before stays: the selection does not roll back. So kFailed does not mean that no
        // terminal was selected, and the reported place tells this case from a terminal that found
        // no stream.
        QCOMPARE(CallMedia::selectTerminalsOnStreams(call, { speaker, microphone }, state, failures.sink()),
            CallMedia::kFailed);
        QCOMPARE(render->selected, QList<TerminalPtr> { speaker });
        QCOMPARE(capture->selected, QList<TerminalPtr> { microphone });
        QCOMPARE(state.AudioCaptureStream, StreamPtr(capture));
        QVERIFY(!state.VideoCaptureStream);
        QCOMPARE(failures.places, QStringList { QStringLiteral("Scriptform:SelectPreviewWindow") });
    }

    void aVideoTerminalWithoutAVideoStreamStopsTheSelection()
    {
        auto call = std::make_shared<MadeCall>();
        auto render = addStream(*call, QStringLiteral("Audio Render Stream"), TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr speaker = terminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr window = terminal(TAPIMEDIATYPE_VIDEO, TD_RENDER, QLatin1String(kVideoWindowTerminalClass));
        // Would fit the audio render stream, so its absence there shows that the selection stops
        // at the window instead of skipping it.
        const TerminalPtr after = terminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        CallMedia::CallMediaState state;
        Failures failures;

        QCOMPARE(CallMedia::selectTerminalsOnStreams(call, { speaker, window, after }, state, failures.sink()),
            CallMedia::kFailed);
        QCOMPARE(render->selected, QList<TerminalPtr> { speaker });
        // The preview step is not reached after a failed terminal, so no window was made.
        QVERIFY(!call->madeAddress->created);
        QCOMPARE(failures.places, QStringList { QStringLiteral("Scriptform:selectTerminalsOnStreams") });
    }

    void theCaptureStreamOutlivesItsCallUntilTheNextSelection()
    {
        CallMedia::CallMediaState state;
        StreamPtr first;
        {
            // The call goes out of scope at the closing brace, and the shared pointer in the state
            // must keep the stream. The test's own pointer holds it too, so the comparison below
            // cannot meet a new object at the same address.
            VideoCall made;
            CallMedia::selectTerminalsOnStreams(made.call, { terminal(TAPIMEDIATYPE_VIDEO, TD_CAPTURE) }, state);
            first = made.videoCapture;
        }
        QCOMPARE(state.VideoCaptureStream, first);
        // An audio-only selection leaves the video field alone; a video one replaces it.
        VideoCall next;
        CallMedia::selectTerminalsOnStreams(next.call, { terminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE) }, state);
        QCOMPARE(state.VideoCaptureStream, first);
        CallMedia::selectTerminalsOnStreams(next.call, { terminal(TAPIMEDIATYPE_VIDEO, TD_CAPTURE) }, state);
        QCOMPARE(state.VideoCaptureStream, StreamPtr(next.videoCapture));
    }

    void aRefusedSelectionIsReportedAtItsPlace()
    {
        VideoCall made;
        made.audioCapture->refuses = true;
        CallMedia::CallMediaState state;
        Failures failures;
        QCOMPARE(CallMedia::selectTerminalsOnStreams(
                     made.call, { terminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE) }, state, failures.sink()),
            CallMedia::kFailed);
        // The stream is remembered once it has accepted the terminal, not when it is found, so a
        // refusal leaves the field empty.
        QVERIFY(!state.AudioCaptureStream);
        QCOMPARE(failures.places, QStringList { QStringLiteral("Scriptform:selectTerminalsOnStreams") });
    }

    void levelsMapToTerminalAndPhoneScales_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("terminal");
        QTest::addColumn<int>("phone");
        // Levels 5 and 7 round up where truncation would not: nearest, not truncated.
        const struct {
            // The terminal scale is 65535 times the base-10 logarithm of the level: 2 gives
            // 0.30103 * 65535 = 19728, 10 the full 65535 and 1 gives 0, as do 0 and -1. The phone
            // scale is linear at 13107 a level from 0 up: 65535 at level 5 and 131070 at level 10,
            // more than 16 bits hold.
            int level, terminal, phone;
        } cases[] = { { -1, 0, 0 }, { 0, 0, 0 }, { 1, 0, 13107 }, { 2, 19728, 26214 }, { 5, 45807, 65535 },
            { 7, 55384, 91749 }, { 10, 65535, 131070 } };
        for (const auto &each : cases)
            QTest::addRow("level %d", each.level) << each.level << each.terminal << each.phone;
    }
    void levelsMapToTerminalAndPhoneScales()
    {
        QFETCH(int, level);
        QFETCH(int, terminal);
        QFETCH(int, phone);
        QCOMPARE(CallMedia::terminalVolume(level), terminal);
        QCOMPARE(int(CallMedia::phoneLevel(level)), phone);
    }

    void terminalVolumesShowAsLevelsOfAtMostNine()
    {
        // The way back is linear, a tenth of the full scale a level, rounded to the nearest: 3276
        // is just under half a step and shows 0, 3277 just over and shows 1. The full 65535 would
        // be 10 and is held at 9.
        const struct {
            int volume, level;
        } cases[] = { { 0, 0 }, { 3276, 0 }, { 3277, 1 }, { 32768, 5 }, { 62258, 9 }, { 65535, 9 } };
        for (const auto &each : cases)
            QCOMPARE(CallMedia::levelOfTerminalVolume(each.volume), each.level);
    }

    // Each step of the speaker's label during a call is heard as the label shows it, both ways
    // through the whole range, the top level's full volume included.
    void everySpeakerStepIsHeardAsShown()
    {
        SoundCardCall made;
        CallMedia::SoundControls controls;
        QList<int> levels;
        for (int level = 1; level <= 10; ++level)
            levels.append(level);
        for (int level = 9; level >= 1; --level)
            levels.append(level);
        for (const int level : levels) {
            controls.speakerLevel = level;
            CallMedia::SetSoundCard(QStringLiteral("volume"), made.call->address(), made.call, made.media, controls);
            // The hard step is from 10 to 9: the full volume already shows as 9, yet level 9 must
            // still be set to its own, lower volume. Comparing what the terminal shows with the
            // label would miss it.
            QVERIFY2(made.speaker->level == CallMedia::terminalVolume(level),
                qPrintable(QStringLiteral("level %1 plays at %2").arg(level).arg(made.speaker->level)));
        }
    }

    void aLabelsLevelIsItsLeadingNumber()
    {
        // Blanks before the number are skipped and text after it is ignored. A sign is kept, so -1
        // comes through and the volume scales turn it into silence. Text without a number gives 0.
        const struct {
            const char *text;
            int level;
        } cases[] = { { "7", 7 }, { " 12abc", 12 }, { "-1", -1 }, { "abc", 0 }, { "", 0 } };
        for (const auto &each : cases)
            QCOMPARE(CallMedia::levelOfText(QLatin1String(each.text)), each.level);
    }

    void theSpeakerBoxSilencesAndRestoresTheSpeaker()
    {
        SoundCardCall made;
        CallMedia::SoundControls controls;
        controls.speakerLevel = 7;
        controls.speakerOn = false;
        CallMedia::SetSoundCard(QStringLiteral("volume"), made.call->address(), made.call, made.media, controls);
        QCOMPARE(made.speaker->level, 0);
        controls.speakerOn = true;
        CallMedia::SetSoundCard(QStringLiteral("volume"), made.call->address(), made.call, made.media, controls);
        // Level 7's volume from the table above, not the 0 left by clearing the box. The
        // microphone stays as it was, since volume concerns the speaker alone.
        QCOMPARE(made.speaker->level, 55384);
        QCOMPARE(made.microphone->level, int(Terminal::kStartVolume));
    }

    // Ticking the speaker box again gives back the volume in force before it was cleared while
    // the label still shows it (the half start volume shows as 5), whether the box was cleared
    // during the call or before it; after a level changed meanwhile, that level's volume.
    void theSpeakerBoxGivesBackTheVolumeBeforeIt_data()
    {
        QTest::addColumn<bool>("clearedBeforeTheCall");
        QTest::addColumn<int>("levelWhileCleared");
        QTest::addColumn<int>("volume");
        // Expects the start volume itself. Level 5 worked out anew would give 45807, so this row
        // fails if the label's level is simply applied again.
        QTest::newRow("cleared during the call") << false << 5 << int(Terminal::kStartVolume);
        QTest::newRow("cleared before the call") << true << 5 << int(Terminal::kStartVolume);
        QTest::newRow("level changed while cleared") << false << 6 << CallMedia::terminalVolume(6);
    }
    void theSpeakerBoxGivesBackTheVolumeBeforeIt()
    {
        QFETCH(bool, clearedBeforeTheCall);
        QFETCH(int, levelWhileCleared);
        QFETCH(int, volume);
        SoundCardCall made;
        const AddressPtr address = made.call->address();
        CallMedia::SoundControls controls;
        controls.speakerLevel = 5;
        controls.microphoneLevel = 5;
        controls.speakerOn = false;
        // Both ways must note the terminal's volume before setting it to 0, or there is nothing to
        // give back when the box is ticked.
        if (clearedBeforeTheCall)
            CallMedia::applyAtMediaStart(address, made.call, made.media, controls);
        else
            CallMedia::SetSoundCard(QStringLiteral("volume"), address, made.call, made.media, controls);
        QCOMPARE(made.speaker->level, 0);
        // Runs for the third row alone. A new level while the box is cleared must not be heard,
        // but it puts the noted volume out of date, so ticking the box then gives the volume of
        // level 6.
        if (levelWhileCleared != controls.speakerLevel) {
            controls.speakerLevel = levelWhileCleared;
            CallMedia::SetSoundCard(QStringLiteral("volume"), address, made.call, made.media, controls);
            QCOMPARE(made.speaker->level, 0);
        }
        controls.speakerOn = true;
        CallMedia::SetSoundCard(QStringLiteral("volume"), address, made.call, made.media, controls);
        QCOMPARE(made.speaker->level, volume);
    }

    void muteTakesTheMicrophoneOffTheCallWithItsVolumeKept()
    {
        SoundCardCall made;
        made.call->onCall = { made.speaker, made.microphone };
        CallMedia::SoundControls controls;
        controls.microphoneLevel = 2;
        controls.muted = true;
        // The level 2 asked for here is not applied while muted: the microphone leaves the call
        // and its volume is not touched.
        CallMedia::SetSoundCard(QStringLiteral("gain"), made.call->address(), made.call, made.media, controls);
        QCOMPARE(made.call->onCall, QList<TerminalPtr> { made.speaker });
        QCOMPARE(made.microphone->level, int(Terminal::kStartVolume));
        controls.muted = false;
        // Any What other than "volume" is the microphone's.
        CallMedia::SetSoundCard(QStringLiteral("mike"), made.call->address(), made.call, made.media, controls);
        // The microphone comes back at the end of the list and now gets level 2, which is 19728.
        // Neither call changes the speaker's volume.
        QCOMPARE(made.call->onCall, (QList<TerminalPtr> { made.speaker, made.microphone }));
        QCOMPARE(made.microphone->level, 19728);
        QCOMPARE(made.speaker->level, int(Terminal::kStartVolume));
    }

    void aMissingTerminalIsReportedAndNoCallDoesNothing()
    {
        SoundCardCall made;
        made.call->madeAddress->speaker.reset();
        Failures failures;
        CallMedia::SoundControls controls;
        controls.speakerLevel = 10;
        CallMedia::SetSoundCard(
            QStringLiteral("volume"), made.call->address(), made.call, made.media, controls, failures.sink());
        QCOMPARE(failures.places, QStringList { QStringLiteral("Scriptform:SetSoundcard") });

        failures.places.clear();
        // Without a call there is nothing to set, and that is no failure: no report is made and
        // the microphone keeps its volume.
        CallMedia::SetSoundCard(
            QStringLiteral("gain"), made.call->address(), nullptr, made.media, controls, failures.sink());
        QVERIFY(failures.places.isEmpty());
        QCOMPARE(made.microphone->level, int(Terminal::kStartVolume));
    }

    // Each application sets echo cancellation on the remembered audio capture stream, as the
    // setting reads at the time, when the stream's range can take the value.
    void echoCancellationFollowsTheSettingWithinTheRange_data()
    {
        QTest::addColumn<QString>("setting"); // null: never written
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("set"); // -1: nothing set
        QTest::newRow("on, maximum 1") << "1" << 0 << 1 << 1;
        QTest::newRow("any text but 0 is on") << "yes" << 0 << 1 << 1;
        // On asks for 1 and is set where 1 is the range's maximum; a range of 0 to 2 holds 1 as
        // well but is left alone. Off asks for 0 and needs a minimum of 0, so the last row sets
        // nothing.
        QTest::newRow("on, maximum 2") << "1" << 0 << 2 << -1;
        QTest::newRow("off, minimum 0") << "0" << 0 << 1 << 0;
        QTest::newRow("off by default") << QString() << 0 << 1 << 0;
        QTest::newRow("off, minimum 1") << "0" << 1 << 1 << -1;
    }
    void echoCancellationFollowsTheSettingWithinTheRange()
    {
        QFETCH(QString, setting);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, set);
        ProgramFolderFixture folder(7);
        // A null text differs from an empty one: the setting is left out altogether and the
        // default, off, applies.
        if (!setting.isNull())
            Settings::write(QStringLiteral("ipdialer"), QStringLiteral("enableechocancellation"), setting);
        SoundCardCall made;
        auto capture
            = std::make_shared<MadeStream>(QStringLiteral("Audio Capture Stream"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        capture->echoRange = PropertyRange { min, max, 1, min, kPropertyFlagManual };
        made.media.AudioCaptureStream = capture;
        Failures failures;
        // Both the speaker's and the microphone's application set it.
        for (const char *What : { "volume", "gain" })
            CallMedia::SetSoundCard(QLatin1String(What), made.call->address(), made.call, made.media,
                CallMedia::SoundControls(), failures.sink());
        // The stream records a setting each time it is applied, so two applications make two equal
        // entries. For -1 the expected list is empty and this value goes unused.
        const MadeStream::Setting expected { ADP_ECHOCANCELLATION, set, kPropertyFlagManual };
        const QList<MadeStream::Setting> settings
            = set < 0 ? QList<MadeStream::Setting>() : QList { expected, expected };
        QCOMPARE(capture->settings, settings);
        QVERIFY(failures.places.isEmpty());
    }

    // A stream without the control skips the step (a failure to report); with no stream
    // remembered there is nothing to do, and the levels are applied either way.
    void echoCancellationIsSkippedWithoutTheControlOrTheStream()
    {
        ProgramFolderFixture folder(7);
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("enableechocancellation"), QStringLiteral("1"));
        SoundCardCall made;
        Failures failures;
        CallMedia::SoundControls controls;
        controls.speakerLevel = 10;
        CallMedia::SetSoundCard(
            QStringLiteral("volume"), made.call->address(), made.call, made.media, controls, failures.sink());
        QVERIFY(failures.places.isEmpty());

        auto capture
            = std::make_shared<MadeStream>(QStringLiteral("Audio Capture Stream"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        // This stream has no echoRange, so asking it for the range gives E_NOTSUPPORTED.
        made.media.AudioCaptureStream = capture;
        controls.speakerLevel = 2;
        CallMedia::SetSoundCard(
            QStringLiteral("volume"), made.call->address(), made.call, made.media, controls, failures.sink());
        QVERIFY(capture->settings.isEmpty());
        // One report for the missing control, under the same place as a missing speaker. Level 2
        // is applied all the same, so the failed echo step must not keep the volume from being
        // set.
        QCOMPARE(failures.places, QStringList { QStringLiteral("Scriptform:SetSoundcard") });
        QCOMPARE(made.speaker->level, 19728);
    }

    // A simulated line's audio capture stream offers the range of its section's echocancel
    // (0-1 unless given, none for no control); the driver's log keeps what was set.
    void simulatedLinesOfferTheRangeTheirSectionGives_data()
    {
        QTest::addColumn<QString>("echocancel"); // null: no such key
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("set"); // -1: nothing set
        QTest::newRow("default range, on") << QString() << "1" << 1;
        QTest::newRow("default range, off") << QString() << "0" << 0;
        // The key gives the minimum and the maximum. Off asks for 0, which lies below a minimum of
        // 1, so nothing is set.
        QTest::newRow("1-1, off") << "1-1"
                                  << "0" << -1;
        QTest::newRow("1-1, on") << "1-1"
                                 << "1" << 1;
        QTest::newRow("0-3, on") << "0-3"
                                 << "1" << -1;
        QTest::newRow("none") << "none"
                              << "1" << -1;
        // Text that is no range counts as 0-1, like a missing key, whereas none takes the control
        // away.
        QTest::newRow("unreadable, as the default") << "loud"
                                                    << "1" << 1;
    }
    void simulatedLinesOfferTheRangeTheirSectionGives()
    {
        QFETCH(QString, echocancel);
        QFETCH(QString, setting);
        QFETCH(int, set);
        ProgramFolderFixture folder(7);
        QByteArray section = "[address]\r\nname=Simulated Voice Modem 1\r\nprovider=unimdm.tsp\r\n";
        if (!echocancel.isNull())
            section += "echocancel=" + echocancel.toLatin1() + "\r\n";
        folder.writeFile(QStringLiteral("telephony.ini"), section);
        SimDriver::reset();
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("enableechocancellation"), setting);
        const CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QVERIFY(call);
        CallMedia::CallMediaState media;
        // The state is filled by hand because no selection runs in this test. The capture stream
        // is the first one the driver gives, and the check of its name would catch a change of
        // that order.
        media.AudioCaptureStream = call->streams().value(0);
        QCOMPARE(media.AudioCaptureStream->name(), QStringLiteral("Audio Capture Stream"));
        CallMedia::SetSoundCard(QStringLiteral("gain"), call->address(), call, media, {});

        QList<long> logged;
        // Address and property are checked on the way and the values collected in order, so the
        // comparison below also catches a setting made twice by the one application.
        for (const SimDriver::StreamSetting &each : SimDriver::log().audioDeviceSettings) {
            QCOMPARE(each.address, 1);
            QCOMPARE(each.property, int(ADP_ECHOCANCELLATION));
            logged.append(each.value);
        }
        QCOMPARE(logged, set < 0 ? QList<long>() : QList<long> { set });
        SimDriver::hangUp(call);
    }
};

QTEST_GUILESS_MAIN(TestCallMedia)
#include "tst_call_media.moc"
