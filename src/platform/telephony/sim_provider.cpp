/*
 * Simulates a telephony system in memory: lines come from an address file, calls move through
 * their states on a clock that can be sped up, and no hardware is needed except on SIP lines,
 * which are handed to their own code. A SimTapiObject loads the lines through the one Provider,
 * hands out an address for each and registers for calls; an address creates calls, and a call owns
 * its streams and selected terminals. State changes of a simulated call go through
 * SimCall::setState(), which tells watchers at once and queues events for observers and for the
 * older line interface. Delays go through Provider::after(), whose steps cannot be cancelled, so
 * each step checks on arrival that its call or terminal still exists and that its state or
 * generation still fits. Terminals play and record against the same clock, and what was dialled,
 * played, recorded or set is kept in the provider's log.
 */
#include "platform/telephony/sim_provider.h"

#include "core/conversions.h"
#include "core/provider_file.h"
#include "core/routines.h"
#include "core/timer.h"
#include "core/whole_file.h"
#include "platform/fax/fax_work_files.h"
#include "platform/telephony/data_modem.h"
#include "platform/telephony/description_files.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_link.h"
#include "platform/telephony/sip/sip_call.h"
#include "platform/telephony/static_audio_terminal.h"
#include "platform/telephony/video_window_terminal.h"
#include "platform/video/video.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <utility>

namespace Tel {

namespace {

// A class name is a GUID, which callers nearly always spell as it is defined: the exact
// comparison comes first, the slower one that ignores case only for a name of its length.
bool isTerminalClass(const QString &name, const char *terminalClass)
{
    const QLatin1String wanted(terminalClass);
    return name == wanted || (name.size() == wanted.size() && name.compare(wanted, Qt::CaseInsensitive) == 0);
}

// A pass-through call is answered after this time, whatever fate and answer delay its line has
// set.
constexpr qint64 kPassThroughMs = 100;
// A recording reaches its file as it goes, this often, so a program killed during it leaves
// what was said until then, as a real recording terminal does.
constexpr qint64 kRecordingStreamMs = 500;
// An ordinary digit costs its tone and the gap after it, 150 ms together; a flash or a pause is
// counted without a gap.
constexpr int kDigitToneMs = 100;
constexpr int kDigitGapMs = 50;
constexpr int kFlashMs = 500;
constexpr int kPauseMs = 1000;

// Raised in the SimCall constructor and lowered in its destructor, so it shows calls that
// something still holds after they have ended.
int gAliveCalls = 0;

// The names under which the address file may set a capability. A name missing from this table
// gives -1 from addressCapabilityCode(), and load() then passes over the key without a complaint.
const struct {
    const char *name;
    AddressCapability code;
} kCapabilityNames[] = {
    { "AC_ADDRESSTYPES", AC_ADDRESSTYPES },
    { "AC_BEARERMODES", AC_BEARERMODES },
    { "AC_MAXACTIVECALLS", AC_MAXACTIVECALLS },
    { "AC_MAXONHOLDCALLS", AC_MAXONHOLDCALLS },
    { "AC_MAXONHOLDPENDINGCALLS", AC_MAXONHOLDPENDINGCALLS },
    { "AC_MONITORDIGITSUPPORT", AC_MONITORDIGITSUPPORT },
    { "AC_ANSWERMODES", AC_ANSWERMODES },
    { "AC_CALLERIDSUPPORT", AC_CALLERIDSUPPORT },
    { "AC_CALLEDIDSUPPORT", AC_CALLEDIDSUPPORT },
    { "AC_ADDRESSCAPFLAGS", AC_ADDRESSCAPFLAGS },
    { "AC_CALLFEATURES1", AC_CALLFEATURES1 },
    { "AC_ADDRESSFEATURES", AC_ADDRESSFEATURES },
    { "AC_ADDRESSID", AC_ADDRESSID },
    { "AC_CALLCOMPLETIONCONDITIONS", AC_CALLCOMPLETIONCONDITIONS },
    { "AC_CALLCOMPLETIONMODES", AC_CALLCOMPLETIONMODES },
    { "AC_GATHERDIGITSMINTIMEOUT", AC_GATHERDIGITSMINTIMEOUT },
    { "AC_GATHERDIGITSMAXTIMEOUT", AC_GATHERDIGITSMAXTIMEOUT },
};

// Recordings are made in the lines' own format, whatever the far end sends.
QByteArray lineRecordingFormat()
{
    // One channel of 8000 samples at 2 bytes makes 16000 bytes a second, or 16 bytes for each
    // millisecond; the offsets of a recording are counted in these bytes.
    return Media::pcmFormat(1, 8000, 16);
}

// Adds up how long dialling the string takes on the simulated clock. For "1,2!" that is 150 + 1000
// + 150 + 500 = 1800 ms; an empty string takes 0.
int digitsDurationMs(const QString &digits)
{
    int ms = 0;
    for (const QChar digit : digits) {
        if (digit == u'!')
            ms += kFlashMs;
        else if (digit == u',')
            ms += kPauseMs;
        else
            ms += kDigitToneMs + kDigitGapMs;
    }
    return ms;
}

// A simulated line has the camera its file gives it; a SIP line has the machine's, while there is one.
bool hasCamera(const SimLine &line)
{
    return line.isSip() ? Video::cameraPresent() : line.camera;
}

// A SIP line's file names its account, not its abilities: what the file leaves out is what an
// IP line can do.
void fillSipLineDefaults(const IniSection &section, SimLine *line)
{
    // The section is asked, not the line: load() has already put its own default of 1 into
    // addressTypes, so the field can no longer show whether the file named a value.
    if (!section.has(QStringLiteral("addresstypes")))
        line->addressTypes = LINEADDRESSTYPE_IPADDRESS | LINEADDRESSTYPE_PHONENUMBER;
    for (const auto &capability : defaultCapabilitiesOf(line->provider)) {
        const int code = addressCapabilityCode(capability.first);
        // The comparison drops both the -1 of an unknown name and the address types, which have a
        // field of their own. A capability the file has set is already in the map and wins over
        // the default.
        if (code > AC_ADDRESSTYPES && !line->capabilities.contains(code))
            line->capabilities.insert(code, capability.second);
    }
}

// Appends the object unless it is listed, and says whether it did. ringOnce() uses the answer to
// ring an object once even if it holds several registrations for the address.
bool addUnique(QList<QPointer<TapiObject>> &objects, TapiObject *object)
{
    for (const auto &known : objects) {
        if (known == object)
            return false;
    }
    objects.append(object);
    return true;
}

} // namespace

// Translates a call state into the state bits of the older line interface. The cause matters for a
// disconnected call alone, where busy has a state of its own; a state not listed here, CS_IDLE
// among them, is reported as idle.
quint32 lineCallStateOf(int state, int cause)
{
    switch (state) {
    case CS_OFFERING:
        return LINECALLSTATE_OFFERING;
    case CS_INPROGRESS:
        return LINECALLSTATE_DIALING;
    case CS_CONNECTED:
        return LINECALLSTATE_CONNECTED;
    case CS_HOLD:
        return LINECALLSTATE_ONHOLD;
    case CS_DISCONNECTED:
        return cause == CEC_DISCONNECT_BUSY ? LINECALLSTATE_BUSY : LINECALLSTATE_DISCONNECTED;
    default:
        return LINECALLSTATE_IDLE;
    }
}

// Looks the name up without regard to case and returns -1 when it is unknown. Callers compare the
// result with AC_ADDRESSTYPES before using it as a key, which keeps -1 out of the capability maps.
int addressCapabilityCode(const QString &name)
{
    for (const auto &entry : kCapabilityNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.code;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------
// Terminals and streams

class SimTerminal final : public Terminal {
public:
    SimTerminal(const QString &terminalClass, const QString &name, int mediaType, int direction)
        : m_class(terminalClass)
        , m_name(name)
        , m_mediaType(mediaType)
        , m_direction(direction)
    {
    }

    QString terminalClass() const override { return m_class; }
    QString name() const override { return m_name; }
    int mediaType() const override { return m_mediaType; }
    int direction() const override { return m_direction; }
    int state() const override { return m_state; }
    int setPlayList(const QStringList &files) override
    {
        if (!isPlayback())
            return E_NOTSUPPORTED;
        // The files are not opened here: startPlayback() reads them, so a missing prompt shows up
        // when playback starts and not when the list is set.
        m_playList = files;
        return S_OK;
    }
    QStringList playList() const override { return m_playList; }
    int setFileName(const QString &path) override
    {
        if (!isRecording())
            return E_NOTSUPPORTED;
        // Set the name before start(), which refuses to record without one. The same name is read
        // again when the recording is written whole, so it must stay as it is while the recording
        // runs.
        m_fileName = path;
        return S_OK;
    }
    QString fileName() const override { return m_fileName; }
    int start() override;
    int stop() override;

    // An exact comparison is enough here: requestTerminal() passes in the class constant itself,
    // not the caller's spelling of it.
    bool isPlayback() const { return m_class == QLatin1String(kFilePlaybackTerminalClass); }
    bool isRecording() const { return m_class == QLatin1String(kFileRecordingTerminalClass); }
    // Far-end audio heard from now on, in the recording's format.
    void receiveAudio(const QByteArray &samples)
    {
        if (!isRecording() || m_state != TMS_ACTIVE)
            return;
        // The sound's place is its distance from the start of the recording, in bytes. Audio that
        // arrives 1500 ms after the start gets offset 24000.
        const qint64 at = Media::bytesForMs(m_format, Provider::instance().nowMs() - m_startedMs);
        m_heard.append({ at, samples });
    }

    // Set when a call selects the terminal. It is weak because the call holds its terminals in
    // m_selected; a strong pointer back would keep both alive for good.
    std::weak_ptr<SimCall> m_call;

private:
    // A stretch of far-end audio and the byte offset, from the start of the recording, at which it
    // begins. Stretches may overlap, since they are mixed together when the samples are built.
    struct Heard {
        qint64 offset;
        QByteArray samples;
    };
    int startRecording(const std::shared_ptr<SimCall> &call);
    int startPlayback(const std::shared_ptr<SimCall> &call);
    void finish(int cause);
    void postState(int state, int cause);
    QByteArray recordedBetween(qint64 from, qint64 to) const;
    void streamRecording(int generation);
    bool writeRecording();

    QString m_class;
    QString m_name;
    int m_mediaType;
    int m_direction;
    int m_state = TMS_IDLE;
    // Raised at a start and at a finish. A delayed step carries the number it was made with and
    // does nothing once the two differ, so a timer from an earlier run cannot end or extend a
    // later one.
    int m_generation = 0;
    QStringList m_playList;
    QString m_fileName;
    QByteArray m_format = lineRecordingFormat();
    // Simulated time, as nowMs() gives it, so a recording's length follows the sped-up clock and
    // not the real one.
    qint64 m_startedMs = 0;
    QList<Heard> m_heard;
    // The recording as it goes; the whole file replaces it at the end.
    std::unique_ptr<QFile> m_stream;
    // Writes through a raw pointer to m_stream's file. It is declared after the file, so it is
    // destroyed first, and explicit resets must keep that order as well.
    std::unique_ptr<Media::AviRecorder> m_streamWriter;
    // How much of the recording is already in the streamed file; the next piece begins at this
    // byte.
    qint64 m_streamedBytes = 0;
};

// The event travels through the call to its observers. If the call is gone, the terminal changes
// its state without telling anyone.
void SimTerminal::postState(int state, int cause)
{
    if (auto call = m_call.lock())
        call->postTerminalState(shared_from_this(), state, cause);
}

int SimTerminal::start()
{
    auto call = m_call.lock();
    // A terminal keeps m_call after it has been unselected, so the call's own list decides whether
    // it may start.
    if (!call || !call->m_selected.contains(shared_from_this()))
        return E_INVALIDSTATE;
    if (!isPlayback() && !isRecording())
        return E_NOTSUPPORTED;
    // Checked before the call's state, so a second start of a running terminal succeeds without
    // restarting it or posting another event.
    if (m_state == TMS_ACTIVE)
        return S_OK;
    if (call->m_state != CS_CONNECTED)
        return E_INVALIDSTATE;
    return isRecording() ? startRecording(call) : startPlayback(call);
}

// A recording runs on the simulated clock: silence for as long as it runs, the far end's
// audio where it was heard.
int SimTerminal::startRecording(const std::shared_ptr<SimCall> &call)
{
    if (m_fileName.isEmpty())
        return E_INVALIDARG;
    // What an earlier recording on this terminal heard must not be mixed into this one.
    m_heard.clear();
    m_startedMs = Provider::instance().nowMs();
    // A caller who began speaking before the recording started is heard from here on.
    const qint64 spokenBytes = Media::bytesForMs(m_format, m_startedMs - call->m_speechStartedMs);
    // Skips the part of the speech already spoken. With 5000 ms of speech (80000 bytes) begun 2000
    // ms ago, the first 32000 bytes are passed over and the other 48000 are heard from offset 0.
    // Speech that has ended is longer ago than its own size and adds nothing.
    if (call->m_speechFormat == m_format && spokenBytes < call->m_speech.size())
        m_heard.append({ 0, call->m_speech.mid(spokenBytes) });
    m_state = TMS_ACTIVE;
    m_stream = std::make_unique<QFile>(m_fileName);
    m_streamWriter = std::make_unique<Media::AviRecorder>(m_stream.get(), m_format);
    m_streamedBytes = 0;
    // A file that cannot be opened does not fail the start. The recording goes on in memory with
    // no stream, and writeRecording() tries to write the whole of it at the end. Unbuffered, each
    // piece leaves the program as soon as it is written.
    if (!m_stream->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || !m_streamWriter->open()) {
        m_streamWriter.reset();
        m_stream.reset();
    }
    // The new generation ends the chain of steps of an earlier recording. This first call begins
    // the new chain and returns at once when there is no stream.
    streamRecording(++m_generation);
    postState(TMS_ACTIVE, FTEC_NORMAL);
    Provider::instance().tell(call->m_address, QStringLiteral("record"), FileNameOf(m_fileName));
    return S_OK;
}

// Builds the samples from byte "from" up to "to": silence first, then each stretch heard, mixed in
// at its place relative to "from". A stretch at offset 24000 lands at 8000 in a piece that begins
// at 16000; one that began before the piece gets a negative place. An empty or reversed range
// gives no samples.
QByteArray SimTerminal::recordedBetween(qint64 from, qint64 to) const
{
    QByteArray samples(qMax<qint64>(0, to - from), Media::silenceByteOf(m_format));
    for (const Heard &heard : std::as_const(m_heard))
        Media::mixInto(&samples, heard.offset - from, heard.samples, m_format);
    return samples;
}

// Audio heard later starts where it was heard: what lies before now is final.
void SimTerminal::streamRecording(int generation)
{
    // Ends the chain when another recording has started, when this one has finished, or when the
    // stream could not be opened or written.
    if (generation != m_generation || m_state != TMS_ACTIVE || !m_streamWriter)
        return;
    Provider &provider = Provider::instance();
    const qint64 now = Media::bytesForMs(m_format, provider.nowMs() - m_startedMs);
    // A failed write gives up the streamed copy alone. The recording stays active and m_heard
    // keeps everything, so the file can still be written whole at the end.
    if (!m_streamWriter->write(recordedBetween(m_streamedBytes, now))) {
        m_streamWriter.reset();
        m_stream.reset();
        return;
    }
    m_streamedBytes = now;
    // Weak, so the waiting step does not keep a terminal alive that nobody else holds.
    std::weak_ptr<Terminal> self = shared_from_this();
    provider.after(kRecordingStreamMs, [self, generation] {
        if (auto terminal = std::static_pointer_cast<SimTerminal>(self.lock()))
            terminal->streamRecording(generation);
    });
}

// Works out how long the whole play list lasts and ends the playback after that time; no sound is
// produced. Prompts of 1200, 800 and 500 ms finish together after 2500 ms, with a single
// end-of-file event.
int SimTerminal::startPlayback(const std::shared_ptr<SimCall> &call)
{
    if (m_playList.isEmpty())
        return E_INVALIDARG;
    Provider &provider = Provider::instance();
    qint64 totalMs = 0;
    for (const QString &path : std::as_const(m_playList)) {
        qint64 ms = 0;
        QByteArray bytes;
        // An unreadable prompt is reported by an idle event with a read error, while start()
        // itself succeeds and the terminal stays idle. Prompts earlier in the list have been told
        // and logged by then.
        if (!Media::promptDurationMs(path, &ms, &bytes)) {
            postState(TMS_IDLE, FTEC_READ_ERROR);
            return S_OK;
        }
        provider.tell(call->m_address, QStringLiteral("play"), Media::promptNameOf(path), bytes);
        provider.record(provider.m_log.played, { call->m_address, path, bytes, provider.nowMs() });
        totalMs += ms;
    }
    m_state = TMS_ACTIVE;
    postState(TMS_ACTIVE, FTEC_NORMAL);
    const SimLine *line = provider.line(call->m_address);
    // On such a line the end of the files is not reported: the terminal stays active until stop()
    // is called or the call ends.
    if (line && line->playbackStalls)
        return S_OK;
    const int generation = ++m_generation;
    std::weak_ptr<Terminal> self = shared_from_this();
    provider.after(totalMs, [self, generation] {
        auto terminal = std::static_pointer_cast<SimTerminal>(self.lock());
        // The generation tells this playback from a later one. Without it, a terminal stopped and
        // started again would be cut off when the first play list's time ran out.
        if (terminal && terminal->m_generation == generation && terminal->m_state == TMS_ACTIVE)
            terminal->finish(FTEC_END_OF_FILE);
    });
    return S_OK;
}

// Stopping an idle terminal succeeds and posts nothing, so endings that cross each other lead to
// one idle event.
int SimTerminal::stop()
{
    if (m_state != TMS_ACTIVE)
        return S_OK;
    finish(FTEC_NORMAL);
    return S_OK;
}

// The common end of playback and recording. The state goes idle and the generation moves on first,
// so a streaming step still waiting finds nothing to do; the event comes last, because a
// recording's cause depends on whether its file could be written.
void SimTerminal::finish(int cause)
{
    ++m_generation;
    m_state = TMS_IDLE;
    if (isRecording() && !writeRecording())
        cause = FTEC_WRITE_ERROR;
    postState(TMS_IDLE, cause);
}

// Builds the whole recording anew from what was heard and puts it in place of the streamed copy.
// The samples are logged whether or not the file could be written.
bool SimTerminal::writeRecording()
{
    Provider &provider = Provider::instance();
    const QByteArray samples = recordedBetween(0, Media::bytesForMs(m_format, provider.nowMs() - m_startedMs));
    m_heard.clear();
    // The writer goes before the file it points to, and both before the save below, because an
    // open handle can keep another file from taking over the name on Windows.
    m_streamWriter.reset();
    m_stream.reset();
    QSaveFile file(m_fileName);
    // QSaveFile writes beside the target and replaces it on commit, so the steps stop at the first
    // failure and the result is true only when all of them succeeded.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(Media::recordingAvi(m_format, samples)) >= 0
        && commitWholeFile(file);
    // A recording that could not be written whole leaves nothing, not the part streamed.
    if (!written)
        QFile::remove(m_fileName);
    auto call = m_call.lock();
    // The call may be gone by the time its terminal finishes; the recording is then logged under
    // address 0, which no line has.
    provider.record(provider.m_log.recordings, { call ? call->m_address : 0, m_fileName, samples, m_format });
    return written;
}

// A stream of a call, holding its own terminals but leaving the selection itself to the call. It
// points back weakly, since the call owns its streams. It works on the Call interface, so
// makeCallStream() can build it for other kinds of call too.
class SimStream final : public Stream {
public:
    SimStream(std::weak_ptr<Call> call, const QString &name, int mediaType, int direction, StreamControls controls = {})
        : m_call(std::move(call))
        , m_name(name)
        , m_mediaType(mediaType)
        , m_direction(direction)
        , m_controls(std::move(controls))
    {
    }
    QString name() const override { return m_name; }
    int mediaType() const override { return m_mediaType; }
    int direction() const override { return m_direction; }
    QList<TerminalPtr> terminals() const override { return m_terminals; }
    QList<StreamPtr> subStreams() const override { return m_subStreams; }
    int selectTerminal(const TerminalPtr &terminal) override
    {
        auto call = m_call.lock();
        if (!call || !terminal || !carries(*terminal))
            return E_INVALIDARG;
        // Held before the call selects it, so the call does not show it on another stream.
        const bool added = !m_terminals.contains(terminal);
        if (added)
            m_terminals.append(terminal);
        const int result = call->selectTerminalOnStream(terminal, m_mediaType, m_direction);
        // Takes back only what this attempt added: a terminal that was on the stream before stays
        // there when the call refuses it now.
        if (result != S_OK && added)
            m_terminals.removeOne(terminal);
        return result;
    }
    int unselectTerminal(const TerminalPtr &terminal) override
    {
        auto call = m_call.lock();
        // Fails for a terminal this stream does not hold, even when another stream of the same
        // call has it.
        if (!call || !m_terminals.removeOne(terminal))
            return E_INVALIDARG;
        return call->unselectTerminal(terminal);
    }

    int qualityRange(int property, PropertyRange *range) const override
    {
        // A property without an entry in the controls is reported as unsupported. Streams made
        // with default controls therefore offer no quality or audio device settings.
        return rangeOf(m_controls.quality, property, range);
    }
    int setQuality(int property, long value, int flags) override
    {
        Q_UNUSED(flags)
        return setWithin(m_controls.quality, m_controls.qualityListener, property, value);
    }
    int audioDeviceRange(int property, PropertyRange *range) const override
    {
        return rangeOf(m_controls.audioDevice, property, range);
    }
    int setAudioDeviceProperty(int property, long value, int flags) override
    {
        Q_UNUSED(flags)
        return setWithin(m_controls.audioDevice, m_controls.audioDeviceListener, property, value);
    }

    QList<StreamPtr> m_subStreams;
    // Changed by the stream's own select and unselect, and from outside by
    // showSelectionOnStreams() when the terminal was selected on the call directly.
    QList<TerminalPtr> m_terminals;

private:
    // Terminals of the stream's media type and direction, and the camera's preview: a video
    // window on the video capture stream.
    bool carries(const Terminal &terminal) const
    {
        if (terminal.mediaType() != m_mediaType)
            return false;
        if (terminal.direction() == m_direction)
            return true;
        return m_mediaType == TAPIMEDIATYPE_VIDEO && m_direction == TD_CAPTURE
            && terminal.terminalClass().compare(QLatin1String(kVideoWindowTerminalClass), Qt::CaseInsensitive) == 0;
    }

    // The range may be null when the caller only wants to know whether the property is supported.
    static int rangeOf(const QMap<int, PropertyRange> &ranges, int property, PropertyRange *range)
    {
        const auto found = ranges.constFind(property);
        if (found == ranges.constEnd())
            return E_NOTSUPPORTED;
        if (range)
            *range = *found;
        return S_OK;
    }
    static int setWithin(const QMap<int, PropertyRange> &ranges, const std::function<void(int, long)> &listener,
        int property, long value)
    {
        const auto found = ranges.constFind(property);
        if (found == ranges.constEnd())
            return E_NOTSUPPORTED;
        // Both ends of the range are allowed: with 0 to 1, the values 0 and 1 pass and 2 is
        // refused. A refused value does not reach the listener.
        if (value < found->min || value > found->max)
            return E_INVALIDARG;
        // The stream does not keep the value. The listener is what gives the setting an effect,
        // and without one the call still succeeds.
        if (listener)
            listener(property, value);
        return S_OK;
    }

    std::weak_ptr<Call> m_call;
    QString m_name;
    int m_mediaType;
    int m_direction;
    StreamControls m_controls;
};

// Makes a stream for callers that know just the interface, as SimStream is defined in this source
// file. The call is passed weakly, so its owner has to keep it alive for selections to work.
StreamPtr makeCallStream(
    std::weak_ptr<Call> call, const QString &name, int mediaType, int direction, StreamControls controls)
{
    return std::make_shared<SimStream>(std::move(call), name, mediaType, direction, std::move(controls));
}

namespace {

// Searches substreams too, so a terminal selected on a substream counts as shown and is not added
// to its parent as well.
bool streamsHold(const QList<StreamPtr> &streams, const TerminalPtr &terminal)
{
    for (const StreamPtr &stream : streams) {
        if (stream->terminals().contains(terminal) || streamsHold(stream->subStreams(), terminal))
            return true;
    }
    return false;
}

// Removes the terminal wherever it is, at any depth. Streams that are not a SimStream keep their
// own list, but their substreams are still visited.
void dropFromStreams(const QList<StreamPtr> &streams, const TerminalPtr &terminal)
{
    for (const StreamPtr &stream : streams) {
        if (auto own = std::dynamic_pointer_cast<SimStream>(stream))
            own->m_terminals.removeOne(terminal);
        dropFromStreams(stream->subStreams(), terminal);
    }
}

} // namespace

void showSelectionOnStreams(const QList<StreamPtr> &streams, const TerminalPtr &terminal, bool selected)
{
    if (!selected) {
        dropFromStreams(streams, terminal);
        return;
    }
    // When the selection came through a stream, SimStream::selectTerminal() has already put the
    // terminal there. Adding it again would show it twice, or on a different stream.
    if (streamsHold(streams, terminal))
        return;
    for (const StreamPtr &stream : streams) {
        auto own = std::dynamic_pointer_cast<SimStream>(stream);
        // The first top-level stream of the same media type and direction takes the terminal. If
        // none fits, it stays selected on the call without appearing on a stream.
        if (own && stream->mediaType() == terminal->mediaType() && stream->direction() == terminal->direction()) {
            own->m_terminals.append(terminal);
            return;
        }
    }
}

StreamControls echoCancellationControl(
    int address, const PropertyRange &range, std::function<void(int property, long value)> listener)
{
    StreamControls controls;
    controls.audioDevice.insert(ADP_ECHOCANCELLATION, range);
    // Holds the address number and not the call, so the controls do not keep the call alive. The
    // setting is logged first and then passed on, if there is anyone to pass it to.
    controls.audioDeviceListener = [address, listener = std::move(listener)](int property, long value) {
        Provider &provider = Provider::instance();
        provider.record(provider.m_log.audioDeviceSettings, { address, property, value });
        if (listener)
            listener(property, value);
    };
    return controls;
}

// ---------------------------------------------------------------------------------------
// Provider

bool SimLine::rings() const
{
    // False for ISDN through this one driver and for IP providers. farEndHangUp() relies on it: on
    // a line that rings, the far end's going is noticed only after a delay.
    return provider.compare(QLatin1String("avmtapi.tsp"), Qt::CaseInsensitive) != 0 && !isIpProviderFile(provider);
}

bool SimLine::isSip() const
{
    return isSipProviderFile(provider);
}

bool SimLine::isModem() const
{
    return provider.compare(QLatin1String("unimdm.tsp"), Qt::CaseInsensitive) == 0;
}

Provider::Provider()
{
    // nowMs() reads this clock, and an elapsed timer has no meaningful value until it has been
    // started.
    m_clock.start();
}

Provider &Provider::instance()
{
    // Made on first use and not deleted, so calls and telephony objects destroyed while the
    // program exits can still reach it.
    static Provider *provider = new Provider();
    return *provider;
}

// Takes new parameters and forgets everything loaded under the old ones; the lines are read again
// when a telephony object is next initialized.
void Provider::configure(const BackendParameters &parameters)
{
    m_parameters = parameters;
    reset();
}

// Returns the provider to the state before load(): no lines, calls or registrations, an empty log
// and a clock at zero. Watchers, the log limit and the counters for cookies and watcher numbers
// are not touched here, so numbers handed out earlier are not given out again.
void Provider::reset()
{
    // The SIP lines stop first, while the lines, calls and registrations they may refer to still
    // exist.
    stopSipLines();
    dropFaxFiles();
    m_lines.clear();
    m_registrations.clear();
    m_liveCalls.clear();
    m_knownCalls.clear();
    m_log = {};
    m_lineApps.clear();
    m_openLines.clear();
    m_consultations.clear();
    m_phoneApps.clear();
    m_phones.clear();
    m_loaded = false;
    m_initializeFails = false;
    m_lineInitializeFails = false;
    m_ringIntervalMs = 6000;
    // Negative means that the edition decides; hubEventBeforeRings() takes 0 and 1 as explicit
    // answers.
    m_hubBeforeRings = -1;
    setSpeedUp(1.0);
    // Comes after setSpeedUp(), which stores the time passed so far as the new base. In the other
    // order the clock would not begin at zero.
    m_simulatedBase = 0;
    m_clock.restart();
}

// Makes a work file for a fax reception and remembers it, so that dropFaxFiles() can delete it at
// a reset. The path is empty when no file could be made.
QString Provider::newFaxFile()
{
    const QString path = Fax::newWorkFile(
        m_parameters.programDir + QStringLiteral("temp"), QString::fromLatin1(Fax::kSimulatedReceptionPattern));
    if (!path.isEmpty())
        m_faxFiles.append(path);
    return path;
}

void Provider::dropFaxFile(const QString &path)
{
    // Deletes a file only if newFaxFile() handed it out and it has not been dropped yet; any other
    // path is left alone.
    if (!path.isEmpty() && m_faxFiles.removeAll(path) > 0)
        QFile::remove(path);
}

void Provider::dropFaxFiles()
{
    const QStringList files = std::exchange(m_faxFiles, {});
    for (const QString &path : files)
        QFile::remove(path);
}

// Logs a fax result and tells it in one of three ways: failed with its text, sent with its page
// count, or received with page count and data. A result code other than 0 counts as failure in
// either direction.
void Provider::reportFax(const SimDriver::FaxResult &result)
{
    record(m_log.faxResults, result);
    if (result.code != 0)
        tell(result.address, QStringLiteral("fax-failed"), result.text);
    else if (result.sending)
        tell(result.address, QStringLiteral("fax-sent"), QString::number(result.pages));
    else
        tell(result.address, QStringLiteral("fax-received"), QString::number(result.pages), result.received);
    // A copy, so a watcher may add or remove watchers while it is being called without disturbing
    // the loop.
    const auto watchers = m_faxWatchers;
    for (const auto &watcher : watchers)
        watcher(result);
}

// "MIN-MAX" or "none"; anything else offers 0-1.
static std::optional<PropertyRange> echoCancellationRange(const QString &text)
{
    if (text.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    PropertyRange range { 0, 1, 1, 0, kPropertyFlagManual };
    iniRange(text, &range);
    return range;
}

namespace {

void readVideoQuality(const IniSection &section, SimLine *line)
{
    // Maps the file's keys to stream properties. A key whose value is not a range is left out, and
    // the capture stream then reports that property as unsupported.
    const std::pair<const char *, int> keys[]
        = { { "frameinterval", SQP_MINFRAMEINTERVAL }, { "bitrate", SQP_MAXBITRATE } };
    for (const auto &[key, property] : keys) {
        PropertyRange range;
        if (iniRange(section.value(QLatin1String(key)), &range))
            line->videoQuality.insert(property, range);
    }
}

} // namespace

// Reads the lines once and returns true at once on later calls. A failure leaves m_loaded false
// with no lines added, so the next initialize() tries again from the start.
bool Provider::load()
{
    if (m_loaded)
        return true;
    if (m_parameters.programDir.isEmpty())
        return false;
    // Runs before the read, which needs the address file to be there.
    ensureDefaultDescriptionFiles();
    // A SIP line's clear password does not stay in the file; one that cannot be sealed now
    // is sealed at a later start.
    sealSipPasswords(addressFilePath());
    QList<IniSection> sections;
    if (!readIniSections(addressFilePath(), &sections))
        return false;
    QList<SipLineConfig> sipLines;
    for (const IniSection &section : std::as_const(sections)) {
        SimLine line;
        line.name = section.value(QStringLiteral("name"));
        line.provider = section.value(QStringLiteral("provider"));
        // A section without address types gets 1, the phone number type. For a SIP line
        // fillSipLineDefaults() replaces this value further down.
        line.addressTypes = iniNumber(section.value(QStringLiteral("addresstypes"), QStringLiteral("1")));
        // Three outcomes: "error" makes the query for terminal support fail, "0" means that there
        // is none, and anything else, a missing key included, means yes.
        const QString terminals = section.value(QStringLiteral("terminals"), QStringLiteral("1")).toLower();
        line.terminals = terminals == QLatin1String("error") ? SimLine::Terminals::Error
            : terminals == QLatin1String("0")                ? SimLine::Terminals::No
                                                             : SimLine::Terminals::Yes;
        line.waveOut = iniNumber(section.value(QStringLiteral("waveout")));
        line.video = section.value(QStringLiteral("video")) == QLatin1String("1");
        line.camera = section.value(QStringLiteral("camera")) == QLatin1String("1");
        readVideoQuality(section, &line);
        // The line is not in the list yet, so its address is the current size plus one: the first
        // section gets the default number for address 1.
        line.number = section.value(QStringLiteral("number"), defaultLineNumber(int(m_lines.size()) + 1));
        line.echoCancellation = echoCancellationRange(section.value(QStringLiteral("echocancel")));
        for (const auto &pair : section.values) {
            const int code = addressCapabilityCode(pair.first);
            // Every key of the section is tried as a capability name. Ordinary keys such as "name"
            // give -1 and fall out here, as do the address types, which were read above.
            if (code > AC_ADDRESSTYPES)
                line.capabilities.insert(code, iniNumber(pair.second));
        }
        // Done after the capabilities were read, so the defaults fill only what the file left
        // open.
        if (line.isSip()) {
            sipLines.append(sipLineConfigOf(section, int(m_lines.size()) + 1));
            fillSipLineDefaults(section, &line);
        }
        m_lines.append(line);
    }
    // The known stations are added as peers to each SIP line, whatever its own section says.
    const QStringList stations = knownStations();
    for (SipLineConfig &sipLine : sipLines) {
        for (const QString &station : stations)
            sipLine.peers.add(QHostAddress(station));
    }
    // Starts the SIP lines once the list is complete, so their addresses already resolve through
    // line() when they come up.
    startSipLines(sipLines);
    m_loaded = true;
    return true;
}

// Takes out spaces, parentheses and hyphens, so differently written numbers compare equal: "(030)
// 123-45" becomes "03012345". A leading plus sign is kept. The expression is compiled once, on
// first use.
QString plainDialNumber(const QString &text)
{
    QString digits = text;
    static const QRegularExpression separators(QStringLiteral("[\\s()-]"));
    return digits.remove(separators);
}

// Returns the address of the first line with this number, or 0 if there is none. An empty number
// matches nothing, or it would find a line whose own number is empty.
int Provider::addressOfNumber(const QString &number) const
{
    const QString wanted = plainDialNumber(number);
    for (int index = 0; index < m_lines.size() && !wanted.isEmpty(); ++index) {
        if (plainDialNumber(m_lines[index].number) == wanted)
            return index + 1;
    }
    return 0;
}

// Addresses count from 1, so address 1 is entry 0; anything out of range gives null. The pointer
// leads into m_lines and must not be kept across a reset(), which empties the list.
const SimLine *Provider::line(int address) const
{
    return address >= 1 && address <= m_lines.size() ? &m_lines[address - 1] : nullptr;
}

SimLine *Provider::line(int address)
{
    return address >= 1 && address <= m_lines.size() ? &m_lines[address - 1] : nullptr;
}

// The time saved at the last change of speed plus the real time since then, multiplied by the
// speed. At speed 10, 250 real milliseconds move it forward by 2500.
qint64 Provider::nowMs() const
{
    // Nanoseconds, so a sped-up clock does not move in steps of the speed-up.
    return m_simulatedBase + qint64(double(m_clock.nsecsElapsed()) / 1e6 * m_speedUp);
}

// Divides by the speed and rounds: at speed 4, 1000 simulated milliseconds take 250 real ones, and
// 10 take 3. The result is kept between 0 and one day, 86400000 ms, which still fits an int.
int Provider::toRealMs(qint64 simulatedMs) const
{
    return int(qBound(qint64(0), qint64(double(simulatedMs) / m_speedUp + 0.5), qint64(24 * 3600 * 1000)));
}

void Provider::setSpeedUp(double factor)
{
    // The time so far is fixed under the old speed before the factor changes, so the clock goes on
    // from where it was instead of jumping. Delays already running in after() keep the real length
    // they were given.
    m_simulatedBase = nowMs();
    m_clock.restart();
    // Zero or a negative factor would stop or reverse the clock and break the division in
    // toRealMs(); it becomes normal speed.
    m_speedUp = factor > 0 ? factor : 1.0;
    Timer::setTimeScale(m_speedUp);
}

// Runs the step from the event loop once the simulated time has passed, with the provider as
// context. It returns no handle for cancelling, so a step should hold its call or terminal weakly
// and check the state when it runs.
void Provider::after(qint64 simulatedMs, std::function<void()> step)
{
    QTimer::singleShot(toRealMs(simulatedMs), this, std::move(step));
}

// Queues an event for one telephony object, so its handler does not run inside the code that
// posts. The filter and the initialized state are checked now, and whether the object still exists
// is checked again on delivery.
void Provider::post(TapiObject *object, const Event &event)
{
    if (!object || !object->isInitialized() || (object->eventFilter() & event.code) == 0)
        return;
    QPointer<TapiObject> target = object;
    // Queued to the provider itself where the object lives on its thread, so that
    // deliverPosted() can hand them over in the order they were posted.
    QObject *receiver = object->thread() == thread() ? static_cast<QObject *>(this) : object;
    QMetaObject::invokeMethod(
        receiver,
        [target, event] {
            if (target)
                Q_EMIT target->event(event.code, event);
        },
        Qt::QueuedConnection);
}

// Hands over at once what is queued to the provider, in order: events for objects on its thread
// and the messages of postLine(). Events for objects on other threads wait for their own event
// loop.
void Provider::deliverPosted()
{
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Queues a message for one open line. Line and application are looked up on delivery, so a message
// to a line closed in the meantime is dropped.
void Provider::postLine(quint32 line, quint32 device, quint32 message, quint32 param1, quint32 param2, quint32 param3)
{
    QMetaObject::invokeMethod(
        this,
        [this, line, device, message, param1, param2, param3] {
            const auto open = m_openLines.constFind(line);
            if (open == m_openLines.cend())
                return;
            const auto app = m_lineApps.constFind(open->app);
            if (app == m_lineApps.cend() || !app->callback)
                return;
            // A copy, because the callback may close the line or shut the application down and so
            // remove the entry it came from.
            const LineCallback callback = app->callback;
            callback(device, message, open->instance, param1, param2, param3);
        },
        Qt::QueuedConnection);
}

// Sends the message to every handle open on the address; several programs, or one program several
// times, may have the same line open.
void Provider::postLinesOf(int address, quint32 device, quint32 message, quint32 param1, quint32 param2)
{
    for (auto it = m_openLines.cbegin(); it != m_openLines.cend(); ++it) {
        if (it->address == address)
            postLine(it.key(), device, message, param1, param2);
    }
}

// Returns copies, so the list of registrations may change while the caller goes through them.
// Registrations whose object has been destroyed are left out.
QList<SimRegistration> Provider::registrationsOf(int address) const
{
    QList<SimRegistration> found;
    for (const SimRegistration &registration : m_registrations) {
        if (registration.address == address && registration.object)
            found.append(registration);
    }
    return found;
}

// Remembers a call for lookup by handle or address without keeping it alive. Calls that have gone
// are cleared out here, at the arrival of each new one.
void Provider::track(const std::shared_ptr<SimCall> &call)
{
    if (SimLine *simLine = line(call->m_address); simLine && !call->m_foreign)
        simLine->hadCall = true;
    m_knownCalls.removeIf([](const std::weak_ptr<SimCall> &known) { return known.expired(); });
    m_knownCalls.append(call);
}

// While a call is live the provider holds it strongly, so it goes on even if the program drops its
// own pointer. setState() lets go of it when it ends; calling this twice with the same value
// changes nothing.
void Provider::setLive(const std::shared_ptr<SimCall> &call, bool live)
{
    if (!live)
        m_liveCalls.removeOne(call);
    else if (!m_liveCalls.contains(call))
        m_liveCalls.append(call);
}

// Finds ended calls as well, as long as somebody still holds them; returns null when none has the
// handle.
std::shared_ptr<SimCall> Provider::callByHandle(quint32 handle)
{
    for (const auto &known : std::as_const(m_knownCalls)) {
        auto call = known.lock();
        if (call && call->m_handle == handle)
            return call;
    }
    return nullptr;
}

QList<std::shared_ptr<SimCall>> Provider::callsOf(int address)
{
    QList<std::shared_ptr<SimCall>> found;
    for (const auto &known : std::as_const(m_knownCalls)) {
        auto call = known.lock();
        if (call && call->m_address == address)
            found.append(call);
    }
    return found;
}

// Looks at live calls alone, unlike callsOf(), which also finds idle and ended ones that are still
// held.
bool Provider::hasLiveCall(int address) const
{
    return std::any_of(m_liveCalls.cbegin(), m_liveCalls.cend(),
        [address](const std::shared_ptr<SimCall> &call) { return call->m_address == address; });
}

// A limit of 0, or a negative one, which counts as 0, also throws away what has been logged so
// far.
void Provider::setLogging(int limit)
{
    m_logLimit = qMax(0, limit);
    if (m_logLimit == 0)
        m_log = {};
}

// Adds up the data carried in the log, such as prompts, recordings and received faxes, and leaves
// out the entries themselves, their names and paths.
qint64 Provider::logBytes() const
{
    qint64 bytes = 0;
    for (const auto &played : m_log.played)
        bytes += played.bytes.size();
    for (const auto &recording : m_log.recordings)
        bytes += recording.samples.size();
    for (const auto &info : m_log.userUserInfoSent)
        bytes += info.size();
    for (const auto &setup : m_log.transferSetups)
        bytes += setup.callParams.size();
    for (const auto &fax : m_log.faxResults)
        bytes += fax.received.size();
    return bytes;
}

int Provider::addWatcher(std::function<void(const SimDriver::LineEvent &)> watcher)
{
    const int id = m_nextWatcher++;
    m_watchers.insert(id, std::move(watcher));
    return id;
}

void Provider::removeWatcher(int id)
{
    m_watchers.remove(id);
}

// An explicit 0 or 1 wins. Otherwise every edition except 2 gets the hub event ahead of the call's
// offering state.
bool Provider::hubEventBeforeRings() const
{
    if (m_hubBeforeRings >= 0)
        return m_hubBeforeRings == 1;
    return m_parameters.edition != 2;
}

// Shows an object that registers late the incoming calls still waiting on the address, as if they
// had just arrived. Calls already answered, outgoing or foreign calls, calls of other media types
// and calls the object already observes are left out.
void Provider::offerPresentCalls(const SimRegistration &registration)
{
    TapiObject *object = registration.object.data();
    for (const auto &call : callsOf(registration.address)) {
        if (call->m_outgoing || call->m_foreign || call->m_state != CS_OFFERING
            || (registration.mediaTypes & call->m_mediaTypes) == 0 || call->m_observers.contains(object))
            continue;
        // Nobody owned the call when it came: the first owner to open the line takes it.
        const bool owner = registration.owner && call->m_privilege != CP_OWNER;
        if (owner)
            call->m_privilege = CP_OWNER;
        // From here on the object gets the call's further events too, because postToObservers()
        // goes through this list.
        call->m_observers.append(object);
        Event notification;
        notification.code = TE_CALLNOTIFICATION;
        notification.address = object->address(call->m_address);
        notification.notification = owner ? CNE_OWNER : CNE_MONITOR;
        notification.callbackInstance = registration.callbackInstance;
        // The notification goes first, so the object knows the call before the hub and state
        // events that refer to it.
        call->postTo(object, notification);
        if (hubEventBeforeRings()) {
            Event hub;
            hub.code = TE_CALLHUB;
            hub.hubEvent = CHE_CALLJOIN;
            hub.hubCalls = { call };
            call->postTo(object, hub);
        }
        Event offered;
        offered.code = TE_CALLSTATE;
        offered.callState = CS_OFFERING;
        offered.cause = CEC_NONE;
        call->postTo(object, offered);
    }
}

// Tells watchers at once, inside the caller, while program events are queued. Without watchers it
// returns before building the event.
void Provider::tell(int address, const QString &kind, const QString &detail, const QByteArray &bytes)
{
    if (m_watchers.isEmpty())
        return;
    const SimDriver::LineEvent event { address, kind, detail, bytes, nowMs() };
    const auto watchers = m_watchers;
    for (const auto &watcher : watchers)
        watcher(event);
}

// ---------------------------------------------------------------------------------------
// Telephony object and addresses

SimTapiObject::SimTapiObject(QObject *parent)
    : TapiObject(parent)
{
}

SimTapiObject::~SimTapiObject()
{
    // Removes this object's registrations, so that the provider does not go on offering calls to
    // it.
    shutdown();
}

int SimTapiObject::initialize()
{
    Provider &provider = Provider::instance();
    // Makes one initialization fail and then resets itself, so the next attempt goes through.
    if (provider.m_initializeFails) {
        provider.m_initializeFails = false;
        return E_FAIL;
    }
    if (!provider.load())
        return E_FAIL;
    // The addresses are built anew, numbered from 1 like the provider's lines; initializing again
    // therefore replaces the earlier address objects.
    m_addresses.clear();
    for (int index = 1; index <= provider.lineCount(); ++index)
        m_addresses.append(std::make_shared<SimAddress>(this, index));
    m_initialized = true;
    return S_OK;
}

// Afterwards post() drops events for this object, since it no longer counts as initialized. Calls
// it made are not ended here.
void SimTapiObject::shutdown()
{
    auto &registrations = Provider::instance().m_registrations;
    registrations.removeIf([this](const SimRegistration &registration) { return registration.object == this; });
    m_addresses.clear();
    m_initialized = false;
}

int SimTapiObject::addressCount() const
{
    return int(m_addresses.size());
}

AddressPtr SimTapiObject::address(int index) const
{
    return index >= 1 && index <= m_addresses.size() ? m_addresses[index - 1] : nullptr;
}

// Returns the cookie that identifies the registration, or 0 with an error code. The request must
// ask for monitoring or ownership, must include audio, and the address must come from this very
// object.
int SimTapiObject::registerCallNotifications(
    const AddressPtr &address, bool monitor, bool owner, int mediaTypes, int callbackInstance, int *error)
{
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return 0;
    };
    if (!m_initialized)
        return fail(E_NOTINITIALIZED);
    if (!address || address->object() != this || !Provider::instance().line(address->index()))
        return fail(E_INVALIDARG);
    if ((!monitor && !owner) || (mediaTypes & TAPIMEDIATYPE_AUDIO) == 0)
        return fail(E_INVALIDARG);
    Provider &provider = Provider::instance();
    const int cookie = provider.m_nextCookie++;
    provider.m_registrations.append({ this, address->index(), owner, monitor, mediaTypes, callbackInstance, cookie });
    // Calls already waiting are offered straight away. Their events are queued, so the caller has
    // its cookie before the first one arrives.
    provider.offerPresentCalls(provider.m_registrations.constLast());
    if (error)
        *error = S_OK;
    return cookie;
}

int SimTapiObject::unregisterNotifications(int cookie)
{
    const qsizetype removed
        = Provider::instance().m_registrations.removeIf([this, cookie](const SimRegistration &registration) {
              // The object is compared as well, so one object cannot remove a registration made by
              // another by passing its cookie.
              return registration.object == this && registration.cookie == cookie;
          });
    return removed ? S_OK : E_INVALIDARG;
}

SimAddress::SimAddress(TapiObject *object, int index)
    : m_object(object)
    , m_index(index)
{
}

QString SimAddress::name() const
{
    // The line is looked up at each call instead of being kept, because a reset empties the
    // provider's list while address objects may live on.
    const SimLine *line = Provider::instance().line(m_index);
    return line ? line->name : QString();
}

QString SimAddress::registrationFailure() const
{
    return sipRegistrationFailure(m_index);
}

bool SimAddress::registrationPending() const
{
    return sipRegistrationPending(m_index);
}

QString SimAddress::serviceProviderName() const
{
    const SimLine *line = Provider::instance().line(m_index);
    return line ? line->provider : QString();
}

bool SimAddress::capability(int code, qint32 *value) const
{
    const SimLine *line = Provider::instance().line(m_index);
    if (!line)
        return false;
    // Address types have their own field, and load() keeps them out of the capability map, so they
    // are answered separately. When the result is false, the value has not been written.
    if (code == AC_ADDRESSTYPES) {
        *value = line->addressTypes;
        return true;
    }
    if (!line->capabilities.contains(code))
        return false;
    *value = line->capabilities.value(code);
    return true;
}

bool SimAddress::hasTerminalSupport(int *error) const
{
    const SimLine *line = Provider::instance().line(m_index);
    // The error code separates two cases that both return false: a line without terminals gives
    // S_OK, while one set to "error", or one that no longer exists, gives E_FAIL.
    if (error)
        *error = line && line->terminals != SimLine::Terminals::Error ? S_OK : E_FAIL;
    return line && line->terminals == SimLine::Terminals::Yes;
}

bool SimAddress::supportsMediaType(int mediaType) const
{
    const SimLine *line = Provider::instance().line(m_index);
    if (!line)
        return false;
    switch (mediaType) {
    case TAPIMEDIATYPE_AUDIO:
        return true;
    case TAPIMEDIATYPE_VIDEO:
        return line->video;
    case TAPIMEDIATYPE_DATAMODEM:
    case TAPIMEDIATYPE_G3FAX:
        return line->isModem();
    default:
        return false;
    }
}

// Makes an outgoing call that stays idle until connect(). Until then the provider knows it weakly,
// so the caller must hold the returned pointer. SIP lines make their own kind of call.
CallPtr SimAddress::createCall(const QString &destination, int addressType, int mediaTypes, int *error)
{
    const SimLine *line = Provider::instance().line(m_index);
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return CallPtr();
    };
    if (!m_object || !m_object->isInitialized() || !line)
        return fail(E_NOTINITIALIZED);
    // One shared bit is enough: the requested type must be among those the line supports.
    if ((line->addressTypes & addressType) == 0)
        return fail(E_NOTSUPPORTED);
    if (line->isSip())
        return createSipCall(m_object, m_index, destination, mediaTypes, error);
    auto call = std::make_shared<SimCall>(m_index, true);
    call->m_destination = destination;
    call->m_mediaTypes = mediaTypes;
    call->m_creator = m_object;
    // The creator is added here because notifyNewCall() passes over it: it needs no notification
    // of its own call, but it must get the call's events.
    call->m_observers.append(m_object);
    Provider::instance().track(call);
    notifyNewCall(call, false);
    if (error)
        *error = S_OK;
    return call;
}

TerminalPtr SimAddress::defaultStaticTerminal(int mediaType, int direction, int *error) const
{
    const SimLine *line = Provider::instance().line(m_index);
    TerminalPtr terminal;
    if (line && line->terminals == SimLine::Terminals::Yes) {
        if (mediaType == TAPIMEDIATYPE_AUDIO && (direction == TD_CAPTURE || direction == TD_RENDER)) {
            // Kept on the line for each direction, so repeated requests return the same terminal.
            // The camera terminal below is made anew each time.
            TerminalPtr &held = line->staticAudio[direction];
            if (!held)
                held = std::make_shared<StaticAudioTerminal>(direction);
            terminal = held;
        } else if (mediaType == TAPIMEDIATYPE_VIDEO && direction == TD_CAPTURE && hasCamera(*line)) {
            terminal = std::make_shared<SimTerminal>(
                QString::fromLatin1(kStaticVideoTerminalClass), QStringLiteral("Camera"), mediaType, direction);
        }
    }
    if (error)
        *error = terminal ? S_OK : E_NOITEM;
    return terminal;
}

TerminalPtr SimAddress::createTerminal(const QString &terminalClass, int mediaType, int direction, int *error)
{
    const SimLine *line = Provider::instance().line(m_index);
    // Only video windows can be created from an address, and only on a line with video; the
    // terminals for files come from SimCall::requestTerminal().
    const bool offered = line && line->video && mediaType == TAPIMEDIATYPE_VIDEO
        && terminalClass.compare(QLatin1String(kVideoWindowTerminalClass), Qt::CaseInsensitive) == 0;
    if (error)
        *error = offered ? S_OK : E_NOTSUPPORTED;
    if (!offered)
        return nullptr;
    return std::make_shared<VideoWindowTerminal>(mediaType, direction);
}

// ---------------------------------------------------------------------------------------
// Calls

ProviderCall::ProviderCall(int address, bool outgoing)
    : m_address(address)
    , m_outgoing(outgoing)
    , m_handle(Provider::instance().nextHandle())
{
}

SimCall::SimCall(int address, bool outgoing)
    : ProviderCall(address, outgoing)
{
    ++gAliveCalls;
}

SimCall::~SimCall()
{
    // The link refers to this call, so it has to stop before the call goes.
    endFaxLink();
    if (m_modem) {
        m_modem->close();
        m_modem->deleteLater();
    }
    --gAliveCalls;
}

int SimCall::aliveCount()
{
    return gAliveCalls;
}

// Decides whether the provider holds the call. Idle and disconnected calls are not live and last
// only as long as somebody else keeps them.
bool SimCall::isLive() const
{
    return m_state == CS_OFFERING || m_state == CS_INPROGRESS || m_state == CS_CONNECTED || m_state == CS_HOLD
        || m_state == CS_QUEUED;
}

// Answers with the creator's address or, when there is no creator, with that of the first observer
// still alive. Null when all of them are gone.
AddressPtr ProviderCall::address() const
{
    TapiObject *object = m_creator ? m_creator.data() : nullptr;
    for (const auto &observer : m_observers) {
        if (!object && observer)
            object = observer;
    }
    return object ? object->address(m_address) : nullptr;
}

void ProviderCall::postTerminalState(const TerminalPtr &terminal, int state, int cause)
{
    Event event;
    event.code = TE_FILETERMINAL;
    event.terminal = terminal;
    event.terminalState = state;
    event.cause = cause;
    postToObservers(event);
}

// The event is a copy, so the call can be filled in for everyone. Observers that have been
// destroyed are passed over by post().
void ProviderCall::postToObservers(Event event)
{
    event.call = shared_from_this();
    for (const auto &observer : std::as_const(m_observers))
        Provider::instance().post(observer, event);
}

void ProviderCall::postHub(int hubEvent, const QList<CallPtr> &calls)
{
    Event event;
    event.code = TE_CALLHUB;
    event.hubEvent = hubEvent;
    event.hubCalls = calls;
    postToObservers(event);
}

void ProviderCall::reportFaxTone()
{
    Provider &provider = Provider::instance();
    provider.tell(m_address, QStringLiteral("fax-tone"));
    // Watchers hear of every tone, but the older line interface is told only when the call's
    // monitored media include fax.
    if (m_monitorMedia & LINEMEDIAMODE_G3FAX)
        provider.postLinesOf(m_address, m_handle, LINE_MONITORMEDIA, LINEMEDIAMODE_G3FAX);
}

void ProviderCall::postTo(TapiObject *object, Event event)
{
    event.call = shared_from_this();
    Provider::instance().post(object, event);
}

// The one way a simulated call changes state. It updates the provider's hold on the call, tells
// watchers, clears up after a disconnection, informs those waiting for an outcome and last queues
// the events for programs.
void SimCall::setState(int state, int cause)
{
    // Held here: the provider may let go of the call below.
    const auto self = std::static_pointer_cast<SimCall>(shared_from_this());
    const int before = m_state;
    // A call settles when it leaves offering or in-progress. From offering to connected counts as
    // answered; from offering to disconnected settles it unanswered.
    const bool settles = (before == CS_OFFERING || before == CS_INPROGRESS) && state != before;
    const bool answered = settles && state == CS_CONNECTED;
    m_state = state;
    Provider &provider = Provider::instance();
    provider.setLive(self, isLive());
    if (answered)
        provider.tell(m_address, QStringLiteral("answer"));
    if (state == CS_DISCONNECTED && before != CS_DISCONNECTED) {
        // A driver fax machine on the call tells its outcome before the call's end is told,
        // whichever end hung up and however far its fax had got.
        endFaxLink();
        provider.tell(m_address, QStringLiteral("disconnect"), SimDriver::causeWord(cause));
        if (m_modem) {
            m_modem->close();
            m_modem->deleteLater();
        }
        // Its pictures end with it: the windows would otherwise hold the last one.
        for (const TerminalPtr &terminal : std::as_const(m_selected))
            if (VideoWindow *window = terminal->videoWindow())
                window->setVisible(false);
    }
    if (settles) {
        // Taken out before they are called, so each listener hears one outcome, and one added
        // during the loop does not disturb it.
        const auto listeners = std::exchange(m_settledListeners, {});
        for (const auto &settled : listeners)
            settled(answered);
    }
    Event event;
    event.code = TE_CALLSTATE;
    event.callState = state;
    event.cause = cause;
    postToObservers(event);
    Provider::instance().postLinesOf(m_address, m_handle, LINE_CALLSTATE, lineCallStateOf(state, cause));
}

int SimCall::setUserUserInfo(const QByteArray &bytes)
{
    Provider &provider = Provider::instance();
    provider.record(provider.m_log.userUserInfoSent, bytes);
    return S_OK;
}

int SimCall::releaseUserUserInfo()
{
    m_userUserInfo.clear();
    return S_OK;
}

// A change made through the object interface is answered by nobody on the older line
// interface: its replies belong to requests made there.
int SimCall::setBearerMode(int mode)
{
    m_bearerMode = mode;
    return S_OK;
}

int SimCall::answer()
{
    // Only an owner may answer, and only while the call is offered. A call that came when nobody
    // had registered as owner has to be taken over through offerPresentCalls() first.
    if (m_state != CS_OFFERING || m_privilege != CP_OWNER)
        return E_INVALIDSTATE;
    const SimLine *line = Provider::instance().line(m_address);
    // The refusal leaves the call offering, so it goes on ringing and may end by itself.
    if (line && line->answerRefused)
        return E_FAIL;
    setState(CS_CONNECTED, CEC_NONE);
    return S_OK;
}

// Starts dialling and lets a delayed step bring the outcome that the line has set. Only an
// outgoing call that is still idle can be connected, so the same call cannot be dialled twice.
int SimCall::connect(bool)
{
    if (!m_outgoing || m_state != CS_IDLE)
        return E_INVALIDSTATE;
    Provider &provider = Provider::instance();
    const SimLine *line = provider.line(m_address);
    if (!line)
        return E_FAIL;
    // Logged before the fate is looked at, so refused attempts appear among the dialled numbers
    // too.
    provider.record(provider.m_log.dialled, { m_address, m_destination, false });
    const bool passThrough = m_bearerMode == LINEBEARERMODE_PASSTHROUGH;
    const SimDriver::Fate fate = passThrough ? SimDriver::Fate::Answer : line->outgoingFate;
    // A refusal is the return value alone: the call stays idle, no state event is posted and
    // watchers hear of no dialling.
    if (fate == SimDriver::Fate::Refused)
        return E_REFUSED;
    provider.tell(m_address, QStringLiteral("dial"), m_destination);
    setState(CS_INPROGRESS, CEC_NONE);
    std::weak_ptr<Call> self = shared_from_this();
    // An answer takes the line's own delay; every other fate takes the fixed dialling time before
    // it shows.
    const qint64 untilOutcomeMs
        = passThrough ? kPassThroughMs : (fate == SimDriver::Fate::Answer ? line->answerAfterMs : kFarEndDialMs);
    provider.after(untilOutcomeMs, [self, fate] {
        auto call = std::static_pointer_cast<SimCall>(self.lock());
        // The program may have hung up while the call was dialling; the outcome must then not
        // revive it.
        if (call && call->m_state == CS_INPROGRESS)
            call->placeOutcome(fate);
    });
    return S_OK;
}

void SimCall::placeOutcome(SimDriver::Fate fate)
{
    switch (fate) {
    case SimDriver::Fate::Answer:
        setState(CS_CONNECTED, CEC_NONE);
        break;
    case SimDriver::Fate::Busy:
        if (isModemVoiceCall()) {
            modemHearsBusyAfterConnect();
            break;
        }
        setState(CS_DISCONNECTED, CEC_DISCONNECT_BUSY);
        break;
    case SimDriver::Fate::Rejected:
    case SimDriver::Fate::Refused:
        setState(CS_DISCONNECTED, CEC_DISCONNECT_REJECTED);
        break;
    // The call stays in progress for a further kFarEndNoAnswerMs after the dialling time and then
    // ends, unless something has moved it on before.
    case SimDriver::Fate::NoAnswer: {
        std::weak_ptr<Call> self = shared_from_this();
        Provider::instance().after(kFarEndNoAnswerMs, [self] {
            auto call = std::static_pointer_cast<SimCall>(self.lock());
            if (call && call->m_state == CS_INPROGRESS)
                call->setState(CS_DISCONNECTED, CEC_DISCONNECT_NOANSWER);
        });
        break;
    }
    }
}

// Ends the call from the program's side. An outgoing call that was not dialled has nothing to end
// and is refused, like one that has already ended.
int SimCall::disconnect(int code)
{
    if (m_state == CS_DISCONNECTED || (m_state == CS_IDLE && m_outgoing))
        return E_INVALIDSTATE;
    Provider &provider = Provider::instance();
    provider.record(provider.m_log.disconnects, { m_address, code });
    setState(CS_DISCONNECTED, code == DC_REJECTED ? CEC_DISCONNECT_REJECTED : CEC_DISCONNECT_NORMAL);
    endMedia();
    return S_OK;
}

// Ends the call from the far side. A second hang-up while the first is still waiting to be noticed
// is ignored.
void SimCall::farEndHangUp()
{
    if (m_state == CS_DISCONNECTED || m_state == CS_IDLE || m_farEndGone)
        return;
    endFaxLink();
    Provider &provider = Provider::instance();
    provider.tell(m_address, QStringLiteral("hangup"));
    const SimLine *line = provider.line(m_address);
    // Only a connected call has the delay; one that is still ringing, or on a line told at once,
    // ends right here.
    if (m_state == CS_CONNECTED && line && line->rings()) {
        // A board or modem notices that the far end has gone only by the tone that follows
        // on the line; a recording running meanwhile holds that tail, which is what the
        // trim at a hang-up cuts off. ISDN and IP lines are told at once.
        m_farEndGone = true;
        std::weak_ptr<Call> self = shared_from_this();
        provider.after(SimDriver::kHangUpNoticedMs, [self] {
            auto call = std::static_pointer_cast<SimCall>(self.lock());
            // The program may have disconnected during the delay, and the end must not be reported
            // a second time.
            if (call && call->m_state != CS_DISCONNECTED && call->m_state != CS_IDLE)
                call->farEndGone();
        });
        return;
    }
    farEndGone();
}

void SimCall::farEndGone()
{
    // A modem hears the far end go by the busy tone that follows, as it hears a busy line.
    const bool heardAsBusy = m_state == CS_CONNECTED && isModemVoiceCall();
    setState(CS_DISCONNECTED, heardAsBusy ? CEC_DISCONNECT_BUSY : CEC_DISCONNECT_NORMAL);
    endMedia();
}

// True for plain voice calls on a modem line, the ones where busy is learned by listening. Calls
// with data or fax media, or another bearer mode, are told their outcome directly.
bool SimCall::isModemVoiceCall() const
{
    const SimLine *line = Provider::instance().line(m_address);
    const int dataMedia = TAPIMEDIATYPE_DATAMODEM | TAPIMEDIATYPE_G3FAX;
    return line && line->isModem() && m_bearerMode == LINEBEARERMODE_VOICE && (m_mediaTypes & dataMedia) == 0;
}

// A modem cannot tell a busy tone from a silent line when dialling ends: the call reports
// connected, and the busy tone it then hears ends it a little later.
void SimCall::modemHearsBusyAfterConnect()
{
    setState(CS_CONNECTED, CEC_NONE);
    std::weak_ptr<Call> self = shared_from_this();
    Provider::instance().after(kModemBusyNoticedMs, [self] {
        auto call = std::static_pointer_cast<SimCall>(self.lock());
        // Nothing is done if the call left the connected state before the tone was noticed, for
        // example because the program hung up.
        if (call && call->m_state == CS_CONNECTED) {
            call->setState(CS_DISCONNECTED, CEC_DISCONNECT_BUSY);
            call->endMedia();
        }
    });
}

// A call that ends stops its terminals; their idle states follow the disconnection.
void SimCall::endMedia()
{
    m_tones.clear();
    // A tone watch still waiting compares this number and gives up, so no tone is reported for a
    // call that has ended.
    ++m_toneGeneration;
    for (const TerminalPtr &terminal : std::as_const(m_selected)) {
        if (terminal->state() == TMS_ACTIVE)
            terminal->stop();
    }
}

int SimCall::selectTerminal(const TerminalPtr &terminal)
{
    if (!terminal)
        return E_INVALIDARG;
    if (m_state == CS_DISCONNECTED)
        return E_INVALIDSTATE;
    if (!m_selected.contains(terminal))
        m_selected.append(terminal);
    // File terminals need the way back to the call to check its state, read its speech and post
    // their events; other terminals do without it.
    if (auto file = std::dynamic_pointer_cast<SimTerminal>(terminal))
        file->m_call = std::static_pointer_cast<SimCall>(shared_from_this());
    showSelectionOnStreams(m_streams, terminal, true);
    Provider &provider = Provider::instance();
    // Logged at each request, also when the terminal was selected already, though it is listed
    // only once on the call.
    provider.record(provider.m_log.terminals,
        { m_address, terminal->terminalClass(), terminal->mediaType(), terminal->direction(), true });
    return S_OK;
}

int SimCall::unselectTerminal(const TerminalPtr &terminal)
{
    if (!m_selected.removeOne(terminal))
        return E_INVALIDARG;
    showSelectionOnStreams(m_streams, terminal, false);
    Provider &provider = Provider::instance();
    provider.record(provider.m_log.terminals,
        { m_address, terminal->terminalClass(), terminal->mediaType(), terminal->direction(), false });
    return S_OK;
}

// Makes terminals for file playback and recording, on lines that have terminal support. The new
// terminal cannot start until it is selected on a connected call.
TerminalPtr SimCall::requestTerminal(const QString &terminalClass, int mediaType, int direction, int *error)
{
    const SimLine *line = Provider::instance().line(m_address);
    const bool playback = isTerminalClass(terminalClass, kFilePlaybackTerminalClass);
    const bool file = playback || isTerminalClass(terminalClass, kFileRecordingTerminalClass);
    const bool offered = line && line->terminals == SimLine::Terminals::Yes && file;
    if (error)
        *error = offered ? S_OK : E_NOTSUPPORTED;
    if (!offered)
        return nullptr;
    return std::make_shared<SimTerminal>(
        QString::fromLatin1(playback ? kFilePlaybackTerminalClass : kFileRecordingTerminalClass),
        playback ? QStringLiteral("File Playback") : QStringLiteral("File Recording"), mediaType, direction);
}

// Builds the streams at the first request and returns the same ones from then on, so the terminals
// selected on them stay. Whether there is video is decided at that first request.
QList<StreamPtr> SimCall::streams()
{
    if (!m_streams.isEmpty())
        return m_streams;
    auto self = std::static_pointer_cast<SimCall>(shared_from_this());
    auto add = [&](const QString &name, int mediaType, int direction, StreamControls controls = {}) {
        auto stream = std::make_shared<SimStream>(self, name, mediaType, direction, std::move(controls));
        m_streams.append(stream);
        return stream;
    };
    const SimLine *line = Provider::instance().line(m_address);
    add(QStringLiteral("Audio Capture Stream"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE,
        line && line->echoCancellation ? echoCancellationControl(m_address, *line->echoCancellation)
                                       : StreamControls());
    add(QStringLiteral("Audio Render Stream"), TAPIMEDIATYPE_AUDIO, TD_RENDER);
    // The far end's picture before the camera: the first video window in use on the call is
    // the one that shows the far end, the camera's preview comes after it.
    if ((m_mediaTypes & TAPIMEDIATYPE_VIDEO) || m_videoOffered) {
        auto render = add(QStringLiteral("Video Render Stream"), TAPIMEDIATYPE_VIDEO, TD_RENDER);
        // The far end's picture stream also gets a substream of the same media type and direction;
        // the audio streams have none.
        render->m_subStreams.append(std::make_shared<SimStream>(
            self, QStringLiteral("Video Render Substream"), TAPIMEDIATYPE_VIDEO, TD_RENDER));
        m_streams.append(std::make_shared<SimStream>(
            self, QStringLiteral("Video Capture Stream"), TAPIMEDIATYPE_VIDEO, TD_CAPTURE, videoCaptureControls()));
    }
    return m_streams;
}

// The line's quality ranges; what the system sets is logged.
StreamControls SimCall::videoCaptureControls() const
{
    StreamControls controls;
    if (const SimLine *line = Provider::instance().line(m_address))
        controls.quality = line->videoQuality;
    const int address = m_address;
    controls.qualityListener = [address](int property, long value) {
        Provider &provider = Provider::instance();
        provider.record(provider.m_log.quality, { address, property, value });
    };
    return controls;
}

int SimCall::detectDigits(int digitMode)
{
    if (m_state == CS_DISCONNECTED || m_state == CS_IDLE)
        return E_INVALIDSTATE;
    // Mode 0 turns the reports off: receiveKey() then takes the key but posts no digit event.
    m_digitMode = digitMode;
    return S_OK;
}

// Sends nothing audible: the digits are logged and told, and the done event follows after the time
// the tones would take. For "12" that is 300 ms.
int SimCall::generateDigits(const QString &digits, int digitMode)
{
    if (m_state != CS_CONNECTED)
        return E_INVALIDSTATE;
    Provider &provider = Provider::instance();
    provider.record(provider.m_log.digits, { m_address, digits, digitMode, provider.nowMs() });
    provider.tell(m_address, QStringLiteral("digits"), digits);
    std::weak_ptr<Call> self = shared_from_this();
    provider.after(digitsDurationMs(digits), [self] {
        auto call = std::static_pointer_cast<SimCall>(self.lock());
        if (!call)
            return;
        Event event;
        event.code = TE_GENERATEEVENT;
        event.generateTermination = LINEGENERATETERM_DONE;
        call->postToObservers(event);
    });
    return S_OK;
}

int SimCall::detectTones(const QList<DetectTone> &tones)
{
    if (m_state == CS_DISCONNECTED)
        return E_INVALIDSTATE;
    // Replaces the tones watched before. An empty list ends the watch, because the restart below
    // makes the waiting step invalid and sets up no new one.
    m_tones = tones;
    restartToneWatch(0);
    return S_OK;
}

// Every line has a wave-out device (its number, 0 included); only modem lines have a data
// modem. Any other class is one the line lacks.
QByteArray SimCall::deviceId(const QString &deviceClass, int *error) const
{
    const SimLine *line = Provider::instance().line(m_address);
    std::optional<quint32> id;
    if (line && deviceClass.compare(QLatin1String("wave/out"), Qt::CaseInsensitive) == 0)
        id = quint32(line->waveOut);
    else if (line && deviceClass.compare(QLatin1String("comm/datamodem"), Qt::CaseInsensitive) == 0 && line->isModem())
        id = dataModemId(m_address);
    if (error)
        *error = id ? S_OK : E_NOTSUPPORTED;
    if (!id)
        return QByteArray();
    QByteArray bytes(4, '\0');
    // The identifier is returned as four bytes, lowest first: device 3 becomes 3, 0, 0, 0. An
    // empty result means the line has no such device.
    qToLittleEndian(*id, bytes.data());
    return bytes;
}

void SimCall::receiveKey(QChar key)
{
    if (m_state != CS_CONNECTED || m_farEndGone)
        return;
    // Comes before the digit mode is looked at: a key breaks the silence even when the program
    // does not ask for digits.
    restartToneWatch(0);
    if (m_digitMode == 0)
        return;
    Event event;
    event.code = TE_DIGITEVENT;
    event.digit = key.unicode();
    event.digitMode = m_digitMode;
    postToObservers(event);
}

// Lets the far end speak: converts the wave to the line's format, gives it to the recordings that
// are running and to the fax tone watch, and returns how long it lasts.
qint64 SimCall::receiveAudio(const Media::Wave &wave)
{
    const QByteArray format = lineRecordingFormat();
    const QByteArray samples = Media::convertPcm(wave, format);
    // Kept with its start time, so a recording that begins while the speech is still going can
    // take in the rest of it.
    m_speech = samples;
    m_speechFormat = format;
    m_speechStartedMs = Provider::instance().nowMs();
    for (const TerminalPtr &terminal : std::as_const(m_selected)) {
        if (auto file = std::dynamic_pointer_cast<SimTerminal>(terminal))
            file->receiveAudio(samples);
    }
    hearFarEnd(reinterpret_cast<const qint16 *>(samples.constData()), int(samples.size() / int(sizeof(qint16))));
    const quint32 byteRate = Media::byteRateOf(format);
    // 48000 bytes at 16000 a second last 3000 ms. The check keeps a format without a byte rate
    // from causing a division by zero.
    const qint64 durationMs = byteRate ? samples.size() * 1000 / byteRate : 0;
    restartToneWatch(durationMs);
    return durationMs;
}

// The first watched tone is reported once its duration passes without keys or audio.
void SimCall::restartToneWatch(qint64 extraMs)
{
    // Raising the number cancels the step that is waiting, so each key or piece of audio starts
    // the count again.
    const int generation = ++m_toneGeneration;
    if (m_tones.isEmpty())
        return;
    const DetectTone tone = m_tones.first();
    std::weak_ptr<Call> self = shared_from_this();
    // The count begins when the audio ends: 3000 ms of speech and a tone of 5000 ms are reported
    // after 8000 ms.
    Provider::instance().after(extraMs + tone.durationMs, [self, generation, tone] {
        auto call = std::static_pointer_cast<SimCall>(self.lock());
        if (!call || call->m_toneGeneration != generation || call->m_state != CS_CONNECTED)
            return;
        // The watch reports once; the program has to call detectTones() again for another.
        call->m_tones.clear();
        Event event;
        event.code = TE_TONEEVENT;
        event.appSpecific = tone.appSpecific;
        call->postToObservers(event);
    });
}

// Rings once and schedules the next ring. The chain ends when the call leaves the offering state,
// or with a hang-up at 0: starting at 3, the caller rings three times and gives up one interval
// after the third. A negative count does not come down to 0, so it rings for as long as the call
// is offered.
void SimCall::ringOnce(int ringsLeft)
{
    if (m_state != CS_OFFERING)
        return;
    Provider &provider = Provider::instance();
    std::weak_ptr<Call> self = shared_from_this();
    if (ringsLeft == 0) {
        farEndHangUp();
        return;
    }
    provider.tell(m_address, QStringLiteral("ring"));
    QList<QPointer<TapiObject>> rung;
    for (const SimRegistration &registration : provider.registrationsOf(m_address)) {
        // An object registered several times for the address still gets one ringing event for each
        // ring.
        if (!addUnique(rung, registration.object))
            continue;
        Event event;
        event.code = TE_ADDRESS;
        event.addressEvent = AE_RINGING;
        event.address = registration.object->address(m_address);
        provider.post(registration.object, event);
    }
    provider.after(provider.m_ringIntervalMs, [self, ringsLeft] {
        if (auto call = std::static_pointer_cast<SimCall>(self.lock()))
            call->ringOnce(ringsLeft - 1);
    });
}

// Connects the call to a simulated fax machine and hands the machine over to the link. A link
// already running is ended first, as a call has one at a time.
void SimCall::startFaxLink(std::unique_ptr<SimFaxMachine> machine)
{
    endFaxLink();
    m_link = new SimLink(*this, std::move(machine));
}

void SimCall::startLineLink(const std::shared_ptr<SimCall> &peer)
{
    // Both calls give up the links they had before the two are joined by a single new one.
    endFaxLink();
    peer->endFaxLink();
    m_link = new SimLink(*this, peer);
    peer->m_link = m_link;
}

// The link may be inside its own step: it stops now and goes from the event loop.
void SimCall::endFaxLink()
{
    // Callers need not check first: ending a call without a link does nothing, so several endings
    // of the same call may come through here.
    if (!m_link)
        return;
    m_link->stop();
    m_link->deleteLater();
    m_link = nullptr;
}

// The line's audio format is the detector's own (8 kHz, 16 bit).
void SimCall::hearFarEnd(const qint16 *samples, int count)
{
    // The tone is reported once for a call, and nothing is analysed until a program has asked for
    // fax monitoring.
    if ((m_monitorMedia & LINEMEDIAMODE_G3FAX) == 0 || m_faxToneHeard)
        return;
    // The detector is made with the first audio and kept between calls, so a tone spread over
    // several pieces of audio can still be recognised.
    if (!m_faxToneWatch)
        m_faxToneWatch = std::make_unique<FaxToneWatch>();
    if (!m_faxToneWatch->hear(samples, count))
        return;
    m_faxToneHeard = true;
    m_faxToneWatch.reset();
    reportFaxTone();
}

// Returns the call's data modem, making it at the first request. One that has been closed is not
// used again: it is left to the event loop for deletion and a new one takes its place.
DataModem *SimCall::dataModem()
{
    if (m_modem && m_modem->isClosed()) {
        m_modem->deleteLater();
        m_modem = nullptr;
    }
    if (!m_modem)
        m_modem = new DataModem(std::static_pointer_cast<SimCall>(shared_from_this()));
    return m_modem;
}

// Announces a new call to the registrations on its address whose media types fit. Each
// registration gets its own notification with its own callback value, while the object is listed
// once as observer.
void notifyNewCall(const std::shared_ptr<ProviderCall> &call, bool foreign)
{
    Provider &provider = Provider::instance();
    TapiObject *creator = call->m_creator.data();
    bool owned = false;
    for (const SimRegistration &registration : provider.registrationsOf(call->m_address)) {
        if ((registration.mediaTypes & call->m_mediaTypes) == 0 || registration.object == creator)
            continue;
        // A call that a program here has dialled is shown to others only if they asked to monitor;
        // owners are meant for incoming calls.
        if (creator && !registration.monitor)
            continue;
        // Nobody becomes owner of a foreign call or of one that somebody here created; those are
        // offered for monitoring only.
        const bool owner = registration.owner && !foreign && !creator;
        owned = owned || owner;
        if (!call->m_observers.contains(registration.object))
            call->m_observers.append(registration.object);
        Event event;
        event.code = TE_CALLNOTIFICATION;
        event.call = call;
        event.address = registration.object->address(call->m_address);
        event.notification = owner ? CNE_OWNER : CNE_MONITOR;
        event.callbackInstance = registration.callbackInstance;
        provider.post(registration.object, event);
    }
    // One owning registration is enough to make the call answerable. Without any, it stays at
    // monitor until offerPresentCalls() finds an owner. For a call with a creator the privilege is
    // left as it was.
    if (!creator)
        call->m_privilege = owned ? CP_OWNER : CP_MONITOR;
}

} // namespace Tel
