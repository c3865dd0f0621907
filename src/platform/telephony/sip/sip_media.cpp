/*
 * Carries a SIP call's sound in frames of 20 ms between the RTP socket and the program. A pacing
 * timer drives it: each tick takes a frame to send from SipAudio, then has SipPlayout hand
 * SipAudio what is due from the far end. Received packets arrive between ticks, pass the
 * SipFarSource filter and wait in the jitter buffer, or in a fixed-delay queue while a fax runs.
 * SipAudio's state is shared under its mutex and its notes go out after the mutex is released; the
 * socket, timers and playout take no lock and belong to the loop's thread. Packets count only
 * between start() and finish(), which plays out what is left.
 */
#include "platform/telephony/sip/sip_media.h"

#include "platform/audio/call_audio.h"
#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/sim_link.h"
#include "platform/telephony/sip/echo_canceller.h"
#include "platform/telephony/sip/sip_far_source.h"

#include <re.h>
#include <spandsp.h>

#include <algorithm>
#include <cstring>

#include <sys/socket.h>

namespace Tel {

namespace {

constexpr int kFrameBytes = kSipFrameSamples * int(sizeof(qint16));
// Frames go to the call endpoint as bare pointers without a length or rate, so a difference would
// overrun a buffer or change the pitch; it stops the build instead.
static_assert(kSipFrameSamples == Audio::kCallFrameSamples && kSipSampleRate == Audio::kCallSampleRate);
// Frames a tick leaves in the jitter buffer against the far end's jitter, and the ticks a
// frame waits there when no more come after it.
constexpr uint32_t kJitterDepth = 2;
// Room for three seconds of frames: the buffer drops its oldest when full, so this is what a
// thread kept waiting that long still hears in full.
constexpr uint32_t kJitterMaxFrames = 150;
// A packet further behind the stream than this is no late one but a stream that started its
// numbers again, once the next packet follows it (as RTP's own rule for a restarted source).
constexpr uint16_t kMostMisordered = 100;
// No frame could be made for a packet (jbuf_put's errors are positive).
constexpr int kNoMemory = -1;
// More than a socket holds of what came before the call ended.
constexpr int kMostWaitingPackets = 1024;
// RTP's fixed payload type for A-law G.711; start() takes every other number as mu-law.
constexpr int kPayloadPcma = 8;
// A key sent as an event is held for kKeyMs and followed by kKeyGapMs, so "12" takes about 300 ms;
// a comma waits kPauseMs instead.
constexpr uint64_t kKeyMs = 100;
constexpr uint64_t kKeyGapMs = 50;
constexpr uint64_t kPauseMs = 2000;
// A sender this far behind its schedule starts a new one instead of sending a burst.
constexpr uint64_t kMaxLagMs = 200;
// Of a pause in the far end's timeline the listeners hear this much: enough for a tone or a
// key to end there.
constexpr int kMostSilenceListened = 5;
// carryFax() hands the frame's own pointer to the fax endpoint, which works in blocks of its own
// size.
static_assert(kSipFrameSamples == Fax::kBlockSamples);

// A watch that heard its tone has done its work and goes.
bool heardBy(std::unique_ptr<FaxToneWatch> &watch, const qint16 *frame)
{
    if (!watch || !watch->hear(frame, kSipFrameSamples))
        return false;
    // With the watch gone, further frames of the same tone give false, so it is told once until
    // switchWatch() makes a new one.
    watch.reset();
    return true;
}

// Switching on a watch that already runs keeps it, and with it whatever part of a tone it has
// heard; only off and then on starts afresh.
void switchWatch(std::unique_ptr<FaxToneWatch> &watch, bool on, FaxToneWatch::Tone tone)
{
    if (!on)
        watch.reset();
    else if (!watch)
        watch = std::make_unique<FaxToneWatch>(tone);
}

} // namespace

// Keys pressed in the sound the line hears; the receiver tells each press once.
class SipSoundKeys {
public:
    SipSoundKeys()
        : m_receiver(dtmf_rx_init(nullptr, onKeys, this))
    {
    }
    ~SipSoundKeys() { dtmf_rx_free(m_receiver); }
    // The receiver holds this object's address for its callback, and the destructor frees the
    // receiver: a copy would free it twice and leave its keys going to the first object.
    SipSoundKeys(const SipSoundKeys &) = delete;
    SipSoundKeys &operator=(const SipSoundKeys &) = delete;

    // The keys whose press the frame made out.
    QByteArray hear(const qint16 *frame)
    {
        // onKeys() runs inside this call, so m_heard is complete when it returns, and the exchange
        // leaves it empty for the next frame.
        dtmf_rx(m_receiver, reinterpret_cast<const int16_t *>(frame), kSipFrameSamples);
        return std::exchange(m_heard, {});
    }

private:
    static void onKeys(void *user, const char *keys, int length)
    {
        static_cast<SipSoundKeys *>(user)->m_heard.append(keys, length);
    }

    dtmf_rx_state_t *m_receiver;
    QByteArray m_heard;
};

SipAudio::SipAudio(Notifier notify)
    : m_notify(std::move(notify))
{
}

SipAudio::~SipAudio() = default;

// Replaces a sound still playing. One cut off here or by stopPlaying() gives no PlayedOut note,
// and neither does an empty one: nextFrame() tells it only on reaching a sound's last byte.
void SipAudio::play(const QByteArray &samples)
{
    const std::lock_guard lock(m_mutex);
    m_playing = samples;
    m_playedBytes = 0;
}

void SipAudio::stopPlaying()
{
    const std::lock_guard lock(m_mutex);
    m_playing.clear();
    m_playedBytes = 0;
}

// Drops what was recorded and not yet taken, even when the same mode is set again; takeHeard() or
// stopRecording() must come first to keep it.
void SipAudio::setRecording(Recording what)
{
    const std::lock_guard lock(m_mutex);
    m_recording = what;
    m_heard.clear();
    m_heardNoted = false;
    m_conversation.clear();
}

QByteArray SipAudio::takeHeard()
{
    const std::lock_guard lock(m_mutex);
    // Arms the next Heard note: noteRecorded() tells once for each taking, however many frames
    // come before it.
    m_heardNoted = false;
    return std::exchange(m_heard, {});
}

QByteArray SipAudio::stopRecording()
{
    const std::lock_guard lock(m_mutex);
    // The mix writes into m_heard, so it is stopped before the exchange hands the recording over.
    m_conversation.stop(&m_heard);
    m_recording = Recording::Off;
    m_heardNoted = false;
    return std::exchange(m_heard, {});
}

void SipAudio::setEchoCancellation(bool on)
{
    const std::lock_guard lock(m_mutex);
    // Made on first use and kept when switched off; m_cancelling alone decides whether microphone
    // frames go through it.
    if (on && !m_canceller)
        m_canceller = std::make_unique<EchoCanceller>(kSipFrameSamples, kSipEchoTailMs, kSipSampleRate);
    m_cancelling = on;
}

void SipAudio::setEndpoint(std::shared_ptr<Audio::CallEndpoint> endpoint, bool microphone, bool speaker)
{
    const std::lock_guard lock(m_mutex);
    m_endpoint = std::move(endpoint);
    // Without an endpoint both flags are false, which lets nextFrame() and keep() use m_endpoint
    // after testing only the flag.
    m_microphone = m_endpoint && microphone;
    m_speaker = m_endpoint && speaker;
}

void SipAudio::setFaxToneWatch(bool on)
{
    const std::lock_guard lock(m_mutex);
    switchWatch(m_faxToneWatch, on, FaxToneWatch::Tone::Calling);
}

void SipAudio::setAnswerToneWatch(bool on)
{
    const std::lock_guard lock(m_mutex);
    switchWatch(m_answerToneWatch, on, FaxToneWatch::Tone::Answer);
}

void SipAudio::setKeyWatch(bool on)
{
    const std::lock_guard lock(m_mutex);
    // Once the far end has sent a key as an event the sound is not searched for keys, or a press
    // sent both ways would be told twice.
    if (!on || m_keysAsEvents)
        m_soundKeys.reset();
    else if (!m_soundKeys)
        m_soundKeys = std::make_unique<SipSoundKeys>();
}

void SipAudio::key(char key)
{
    {
        const std::lock_guard lock(m_mutex);
        m_keysAsEvents = true;
        m_soundKeys.reset();
    }
    m_notify(Note::Key, key);
}

// The lambdas keep the bare pointer, so the endpoint must stay alive until carryFax(nullptr) has
// returned. The blocks run under m_mutex, which that call also takes, so none is still running by
// then.
void SipAudio::carryFax(Fax::Endpoint *endpoint)
{
    if (!endpoint) {
        carryFax(FaxBlocks {});
        return;
    }
    carryFax({ [endpoint](qint16 *block) { endpoint->transmit(block); },
        [endpoint](const qint16 *block) { endpoint->receive(block); } });
}

void SipAudio::carryFax(FaxBlocks blocks)
{
    const std::lock_guard lock(m_mutex);
    m_fax = std::move(blocks);
}

bool SipAudio::carriesFax()
{
    const std::lock_guard lock(m_mutex);
    // The receive block stands for the whole fax: SipPlayout::tick() asks this each time to choose
    // between the voice's jitter buffer and the fax's fixed delay.
    return bool(m_fax.receive);
}

// Fills the frame from the first source there is: the fax, the playing sound, the microphone, else
// silence. Each call uses up a frame of that source, so it belongs to exactly one tick.
void SipAudio::nextFrame(qint16 *frame)
{
    bool playedOut = false;
    bool note = false;
    {
        const std::lock_guard lock(m_mutex);
        // Only the microphone counts as said in a recorded conversation; while a sound plays to
        // the far end this stays silent, which keeps the two voices in step.
        Frame said {};
        // During a fax a playing sound stays where it is, and nothing is added to the
        // conversation's recording.
        if (m_fax.transmit) {
            m_fax.transmit(frame);
            return;
        }
        if (m_playing.isEmpty()) {
            if (m_microphone) {
                m_endpoint->capture(frame);
                // m_played is what keepHeard() last gave the speaker. exchangeFrame() sends before
                // it hears, so this is sound from an earlier tick, whose echo the microphone may
                // now pick up.
                if (m_cancelling)
                    m_canceller->cancel(frame, m_played.data());
                std::memcpy(said.data(), frame, kFrameBytes);
            } else {
                std::memset(frame, 0, kFrameBytes);
            }
        } else {
            // The last piece may be short. With frames of 320 bytes, a sound of 500 bytes gives
            // 320, then 180 followed by 140 zero bytes, and PlayedOut is told with that second
            // frame.
            const qsizetype taken = std::min<qsizetype>(m_playing.size() - m_playedBytes, kFrameBytes);
            std::memcpy(frame, m_playing.constData() + m_playedBytes, size_t(taken));
            std::memset(reinterpret_cast<char *>(frame) + taken, 0, size_t(kFrameBytes - taken));
            m_playedBytes += taken;
            if (m_playedBytes >= m_playing.size()) {
                m_playing.clear();
                m_playedBytes = 0;
                playedOut = true;
            }
        }
        if (m_recording == Recording::Conversation) {
            const qsizetype before = m_heard.size();
            m_conversation.add(SipConversationMix::Voice::Said, said.data(), &m_heard);
            note = noteRecorded(before);
        }
    }
    // Notes go out after the lock's scope has ended, so that a listener can call back into this
    // object without finding the mutex held.
    if (playedOut)
        m_notify(Note::PlayedOut, 0);
    if (note)
        m_notify(Note::Heard, 0);
}

// Expects the caller to hold m_mutex, as do the other helpers that touch m_heard. A conversation
// is not recorded here, since its two voices are mixed first.
void SipAudio::keep(const qint16 *frame)
{
    if (m_speaker)
        m_endpoint->render(frame);
    if (m_recording == Recording::Heard)
        m_heard.append(reinterpret_cast<const char *>(frame), kFrameBytes);
}

// Keeps the recording in step with the far end's own timeline: a pause of three frames adds 960
// zero bytes at 320 bytes a frame.
void SipAudio::recordSilence(int frames)
{
    if (m_recording == Recording::Heard)
        m_heard.append(QByteArray(qsizetype(frames) * kFrameBytes, '\0'));
}

bool SipAudio::noteRecorded(qsizetype before)
{
    // True for the first growth since the recording was last taken. The size is tested first,
    // because the flag must not be set when nothing was added.
    return m_heard.size() > before && !std::exchange(m_heardNoted, true);
}

void SipAudio::listen(const qint16 *frame, int silenceBefore, Overheard *overheard)
{
    static const Frame silence {};
    // However long the pause, the work done under the lock stays bounded: a pause of 50 frames is
    // listened to as 5.
    for (int i = 0; i < std::min(silenceBefore, kMostSilenceListened); ++i)
        listenTo(silence.data(), overheard);
    listenTo(frame, overheard);
}

// A fax's own signals are no keys.
void SipAudio::listenTo(const qint16 *frame, Overheard *overheard)
{
    // One call may listen to several frames. The "or" keeps a tone found in an earlier one, as its
    // watch is gone by then and gives false.
    overheard->faxTone = heardBy(m_faxToneWatch, frame) || overheard->faxTone;
    overheard->answerTone = heardBy(m_answerToneWatch, frame) || overheard->answerTone;
    if (m_soundKeys && !m_fax.receive)
        overheard->keys += m_soundKeys->hear(frame);
}

void SipAudio::tell(const Overheard &overheard)
{
    if (overheard.faxTone)
        m_notify(Note::FaxTone, 0);
    if (overheard.answerTone)
        m_notify(Note::AnswerTone, 0);
    for (const char key : overheard.keys)
        m_notify(Note::Key, key);
}

void SipAudio::hear(const qint16 *frame, int silenceBefore)
{
    bool note = false;
    Overheard overheard;
    {
        const std::lock_guard lock(m_mutex);
        // The watches listen before the frame goes to the fax or the recording, so tones are still
        // looked for while a fax runs.
        listen(frame, silenceBefore, &overheard);
        if (m_fax.receive)
            m_fax.receive(frame);
        else
            note = keepHeard(frame, silenceBefore);
    }
    if (note)
        m_notify(Note::Heard, 0);
    tell(overheard);
}

bool SipAudio::keepHeard(const qint16 *frame, int silenceBefore)
{
    const qsizetype before = m_heard.size();
    // The pause goes in ahead of the frame that ended it, here and in the mix below; the other way
    // round the silence would land after the speech that followed it.
    recordSilence(silenceBefore);
    keep(frame);
    // m_played must match what the speaker really gave, or the canceller would look for an echo of
    // sound that was never in the room.
    if (m_speaker)
        std::memcpy(m_played.data(), frame, kFrameBytes);
    else
        m_played.fill(0);
    if (m_recording == Recording::Conversation) {
        m_conversation.addHeardSilence(silenceBefore, &m_heard);
        m_conversation.add(SipConversationMix::Voice::Heard, frame, &m_heard);
    }
    return noteRecorded(before);
}

// A fax hears silence in the place of a frame that did not come.
void SipAudio::hearNothing()
{
    const std::lock_guard lock(m_mutex);
    // Clears the canceller's reference, as nothing is rendered in this tick. No silence is
    // recorded either: whether the tick was a pause shows only when the next frame arrives, and
    // SipHeardTimeline settles it then.
    m_played.fill(0);
    if (m_fax.receive)
        m_fax.receive(m_played.data());
}

void SipAudio::streamEnded()
{
    bool note = false;
    {
        const std::lock_guard lock(m_mutex);
        const qsizetype before = m_heard.size();
        // No further frames will push the mix on, so it is given m_heard to write what it still
        // holds.
        m_conversation.flush(&m_heard);
        note = noteRecorded(before);
    }
    if (note)
        m_notify(Note::Heard, 0);
}

// A tick without a frame is noted as one frame of silence owed, up to kMostOwed; arrived() turns
// the debt into a pause only if the far end's numbering shows one.
void SipHeardTimeline::missed()
{
    m_owed = std::min(m_owed + 1, kMostOwed);
}

// Gives the frames of silence to record before this one, so that a pause is kept while mere jitter
// adds nothing.
int SipHeardTimeline::arrived(const Frame &frame, bool extra)
{
    // An extra frame is heard beside another in the same tick and so makes up for a tick that had
    // none.
    if (extra && m_owed > 0)
        --m_owed;
    int silence = 0;
    if (m_started) {
        // The signed difference holds across the timestamp's wrap: with 160-sample frames, m_next
        // 80 below the wrap and a timestamp of 400 give 480, three frames ahead.
        const int ahead = std::max(0, int32_t(frame.timestamp - m_next) / kSipFrameSamples);
        // A small step ahead in the timestamps counts as a pause only when a gap in the sequence
        // numbers or the marker bears it out; a larger one counts by itself.
        const bool skips = frame.sequence != m_nextSequence || frame.marker || ahead > kLongestStampSlip;
        const int skipped = skips ? ahead : 0;
        // No more silence is given than ticks went by without a frame: six frames skipped over
        // four missed ticks give four, and nothing stays owed.
        silence = std::min(skipped, m_owed);
        m_owed -= silence;
    } else {
        // The ticks before the stream began are no pause in it.
        m_owed = 0;
    }
    m_started = true;
    m_nextSequence = uint16_t(frame.sequence + 1);
    m_next = frame.timestamp + kSipFrameSamples;
    return silence;
}

// Puts a frame at the place its timestamp gives it, counted from m_next, the time of the front of
// m_ahead. False when that place was played already or is taken.
bool SipFixedPlayout::put(uint32_t timestamp, const Samples &samples)
{
    if (!m_next)
        m_next = timestamp;
    // With 160-sample frames and m_next at 1000, a timestamp of 1320 gets place 2 and one of 840
    // gets place -1; less than a whole frame off rounds to place 0.
    int place = int32_t(timestamp - *m_next) / kSipFrameSamples;
    if (place < 0 && !m_started && -place < kMostOff) {
        // Before the first tick a frame that came out of order goes before the others.
        m_ahead.insert(m_ahead.begin(), size_t(-place), std::nullopt);
        m_next = timestamp;
        place = 0;
    }
    // So large a jump either way is taken for new timestamps, not for a late frame: the queue
    // starts over and take() sets the delay again. It also bounds how far the resize below can
    // grow the queue.
    if (place <= -kMostOff || place >= kMostOff) {
        m_ahead.clear();
        m_next = timestamp;
        m_started = false;
        place = 0;
    }
    if (place < 0)
        return false;
    // The places opened in between stay empty; take() plays them as silence unless their frames
    // still come in time.
    if (m_ahead.size() <= size_t(place))
        m_ahead.resize(size_t(place) + 1);
    if (m_ahead[size_t(place)])
        return false;
    m_ahead[size_t(place)] = samples;
    return true;
}

void SipFixedPlayout::take(qint16 *samples)
{
    if (!m_started && !m_ahead.empty()) {
        // The first take that finds a frame fixes the delay by putting empty places in front, and
        // m_next moves back with them. Were kDelayFrames 5 and two frames held, four places would
        // go in, so the newest frame is heard after five others.
        const int missing = kDelayFrames + 1 - int(m_ahead.size());
        if (missing > 0) {
            m_ahead.insert(m_ahead.begin(), size_t(missing), std::nullopt);
            *m_next -= uint32_t(missing * kSipFrameSamples);
        }
        m_started = true;
    }
    if (m_ahead.empty() || !m_ahead.front())
        std::fill_n(samples, kSipFrameSamples, qint16(0));
    else
        std::copy(m_ahead.front()->cbegin(), m_ahead.front()->cend(), samples);
    if (!m_ahead.empty())
        m_ahead.pop_front();
    // Time moves on whether or not a frame was there, so a lost one leaves a gap of its own length
    // and those behind it keep their places. Once started, m_next holds a value, as only put()
    // fills the queue.
    if (m_started)
        *m_next += kSipFrameSamples;
}

bool SipFixedPlayout::holdsFrames() const
{
    // Empty places alone do not count, so drain() stops when the last real frame has been heard.
    return std::any_of(m_ahead.cbegin(), m_ahead.cend(), [](const auto &frame) { return frame.has_value(); });
}

SipPlayout::SipPlayout(std::shared_ptr<SipAudio> audio)
    : m_audio(std::move(audio))
{
    // The buffer gives every frame it holds; the ticks keep their depth.
    if (jbuf_alloc(&m_jitter, 0, kJitterMaxFrames) != 0)
        m_jitter = nullptr;
    // Mu-law until SipRtp::start() knows the payload type, so that a decoder is there from the
    // beginning.
    setLaw(false);
}

SipPlayout::~SipPlayout()
{
    m_jitter = static_cast<struct jbuf *>(mem_deref(m_jitter));
    if (m_decoder)
        g711_free(m_decoder);
}

void SipPlayout::setLaw(bool aLaw)
{
    if (m_decoder)
        g711_free(m_decoder);
    m_decoder = g711_init(nullptr, aLaw ? G711_ALAW : G711_ULAW);
}

// Handles a change of stream first, then gives the packet to the fax's fixed places or to the
// jitter buffer. m_held mirrors the number of frames in that buffer and must change with each put
// and get, since tick() decides by it.
void SipPlayout::put(const Packet &packet, const uint8_t *payload, size_t length)
{
    // The buffer keeps its place in the sequence numbers it played, and a new stream's may lie
    // behind it.
    if (m_streaming && packet.ssrc != m_ssrc) {
        if (m_trace)
            m_trace(QStringLiteral("a new stream (SSRC %1) from sequence number %2")
                        .arg(packet.ssrc)
                        .arg(packet.frame.sequence));
        restart();
    } else if (restartsBehind(packet)) {
        if (m_trace)
            m_trace(QStringLiteral("the stream started again from sequence number %1")
                        .arg(m_farBehind->packet.frame.sequence));
        // Taken out before restart(), which clears m_farBehind, and put back in first: with 10
        // held and 11 just come, the new stream begins 10, 11. The inner call finds nothing held
        // and no stream running, so it goes no deeper.
        const FarBehind first = *std::exchange(m_farBehind, std::nullopt);
        restart();
        put(first.packet, reinterpret_cast<const uint8_t *>(first.payload.constData()), size_t(first.payload.size()));
    }
    // A packet that does not follow the held one shows it to be a stray, which is then counted as
    // turned away.
    dropFarBehind();
    m_streaming = true;
    m_ssrc = packet.ssrc;
    // Counts the ticks since the last packet, by which frameIsDue() sees that the far end went
    // quiet.
    m_quietTicks = 0;
    if (m_fixed) {
        putFixed(packet, payload, length);
        return;
    }
    // Read before the put: a full buffer still takes the frame but loses its oldest, so the count
    // has to stay as it is.
    const bool full = m_held == kJitterMaxFrames;
    const int err = putInBuffer(packet, payload, length);
    if (err == kNoMemory)
        return;
    if (err != 0) {
        // EALREADY marks a duplicate. Other errors are taken as a frame behind what was played:
        // either late, or perhaps the first of a stream that started again.
        if (err == EALREADY)
            turnAway(packet.frame.sequence, "had it already");
        else if (!holdFarBehind(packet, payload, length))
            turnAway(packet.frame.sequence, "had moved past it");
        return;
    }
    m_lastSequence = packet.frame.sequence;
    if (full) {
        turnAway(packet.frame.sequence, "was full and dropped its oldest frame for it");
        return;
    }
    ++m_held;
    m_turningAway = false;
}

void SipPlayout::putFixed(const Packet &packet, const uint8_t *payload, size_t length)
{
    // G.711 has one byte a sample. A payload shorter than a frame leaves these zeros as silence at
    // its end, and a longer one is cut.
    SipFixedPlayout::Samples samples {};
    g711_decode(m_decoder, samples.data(), payload, int(std::min<size_t>(length, kSipFrameSamples)));
    if (m_fixed->put(packet.frame.timestamp, samples))
        m_turningAway = false;
    else
        turnAway(packet.frame.sequence, "had played its place or had it already");
}

void SipPlayout::dropFarBehind()
{
    if (m_farBehind) {
        turnAway(m_farBehind->packet.frame.sequence, "had moved past it");
        m_farBehind.reset();
    }
}

int SipPlayout::putInBuffer(const Packet &packet, const uint8_t *payload, size_t length)
{
    struct mbuf *frame = mbuf_alloc(kSipFrameSamples);
    if (!frame)
        return kNoMemory;
    mbuf_write_mem(frame, payload, std::min<size_t>(length, kSipFrameSamples));
    // Writing moved the position to the end; set back to 0, it lets takeFrame() find the whole
    // payload.
    frame->pos = 0;
    struct rtp_header header = {};
    header.ver = RTP_VERSION;
    header.ssrc = packet.ssrc;
    header.seq = packet.frame.sequence;
    header.ts = packet.frame.timestamp;
    header.m = packet.frame.marker;
    const int err = jbuf_put(m_jitter, &header, frame);
    // The jitter buffer takes its own reference to a frame it keeps, so this one is given up
    // whether the put succeeded or not.
    mem_deref(frame);
    return err;
}

bool SipPlayout::holdFarBehind(const Packet &packet, const uint8_t *payload, size_t length)
{
    // Counted modulo 65536: after 5, packet 65530 is only 11 behind and just late; after 30000,
    // packet 10 is 29990 behind and is held.
    if (uint16_t(m_lastSequence - packet.frame.sequence) <= kMostMisordered)
        return false;
    // The payload is copied, because the packet's buffer is the caller's and the next packet
    // decides only later what becomes of it.
    m_farBehind = FarBehind { packet,
        QByteArray(reinterpret_cast<const char *>(payload), qsizetype(std::min<size_t>(length, kSipFrameSamples))) };
    return true;
}

bool SipPlayout::restartsBehind(const Packet &packet) const
{
    // The cast lets a held 65535 be followed by 0.
    return m_farBehind && packet.ssrc == m_farBehind->packet.ssrc
        && packet.frame.sequence == uint16_t(m_farBehind->packet.frame.sequence + 1);
}

void SipPlayout::turnAway(uint16_t sequence, const char *why)
{
    // Every packet is counted, but only the first of a run is traced; a packet taken without loss
    // ends the run.
    ++m_turnedAway;
    if (m_trace && !std::exchange(m_turningAway, true))
        m_trace(QStringLiteral("packet %1 turned away: the jitter buffer %2").arg(sequence).arg(QLatin1String(why)));
}

// Frames that piled up while this thread was kept waiting are heard one more a tick until the
// buffer is back to its depth: left there, each wait would add to them until the full buffer
// dropped what the far end said.
void SipPlayout::tick()
{
    // Asked at every tick, so the change happens here: the first tick of a fax moves the waiting
    // frames to the fixed playout, and the first one after it plays out the rest and returns to
    // the jitter buffer.
    if (m_audio->carriesFax()) {
        tickFax();
        return;
    }
    if (m_fixed)
        endFax();
    qint16 samples[kSipFrameSamples] = {};
    SipHeardTimeline::Frame frame;
    // Raised before the test: with a depth of 2, a lone frame that came just before one tick is
    // heard at the next. The cap is all frameIsDue() compares with.
    m_quietTicks = std::min(m_quietTicks + 1, kJitterDepth);
    if (!frameIsDue() || !takeFrame(samples, &frame)) {
        m_timeline.missed();
        m_audio->hearNothing();
        return;
    }
    m_audio->hear(samples, m_timeline.arrived(frame, false));
    // With five frames held and none arriving, this tick hears two and the next tick one, which
    // leaves the depth of two.
    if (m_held > kJitterDepth && takeFrame(samples, &frame))
        m_audio->hear(samples, m_timeline.arrived(frame, true));
}

// A frame is due once the buffer holds more than its depth, and also when the far end went
// quiet after it (a pause or the end of a talkspurt): it has waited as long as the depth
// would have kept it. Kept until the next talkspurt, the last frames before a pause would be
// heard, and recorded, where the pause ends.
bool SipPlayout::frameIsDue() const
{
    return m_held > kJitterDepth || (m_held > 0 && m_quietTicks >= kJitterDepth);
}

void SipPlayout::tickFax()
{
    if (!m_fixed)
        startFax();
    // One frame a tick, silence where none came, and no extra one to catch up: a modem's signal
    // does not bear the shifts in time that speech does.
    qint16 samples[kSipFrameSamples];
    m_fixed->take(samples);
    m_audio->hear(samples);
}

void SipPlayout::startFax()
{
    dropFarBehind();
    m_fixed = std::make_unique<SipFixedPlayout>();
    SipFixedPlayout::Samples held {};
    SipHeardTimeline::Frame frame;
    // Voice frames still waiting go to their places by timestamp, so that a fax signal that has
    // already begun in them is heard too.
    while (m_held > 0 && takeFrame(held.data(), &frame))
        m_fixed->put(frame.timestamp, held);
    jbuf_flush(m_jitter);
    m_held = 0;
}

// The voice's timeline starts again from the next frame: the fax's places are no pause.
void SipPlayout::endFax()
{
    // Comes before the reset, as it plays what is left in m_fixed.
    drain();
    m_fixed.reset();
    m_timeline = {};
}

// Hears all that is held at once instead of a frame a tick, so the end of a stream still reaches
// the recording or the fax. Voice frames count as extra and so work off ticks that were missed.
void SipPlayout::drain()
{
    dropFarBehind();
    qint16 samples[kSipFrameSamples] = {};
    if (m_fixed) {
        while (m_fixed->holdsFrames()) {
            m_fixed->take(samples);
            m_audio->hear(samples);
        }
        return;
    }
    SipHeardTimeline::Frame frame;
    while (m_held > 0 && takeFrame(samples, &frame))
        m_audio->hear(samples, m_timeline.arrived(frame, true));
}

// A fax goes on with the new stream, at the delay its first frames set.
void SipPlayout::restart()
{
    // Must come first: the flush below throws away whatever the old stream still has waiting.
    drain();
    jbuf_flush(m_jitter);
    m_held = 0;
    m_timeline = {};
    m_streaming = false;
    m_quietTicks = 0;
    m_turningAway = false;
    m_farBehind.reset();
    if (m_fixed)
        m_fixed = std::make_unique<SipFixedPlayout>();
}

bool SipPlayout::takeFrame(qint16 *samples, SipHeardTimeline::Frame *frame)
{
    struct rtp_header header;
    void *memory = nullptr;
    const int err = jbuf_get(m_jitter, &header, &memory);
    // EAGAIN comes with a good frame and only says that more are ready. On a real failure the
    // count goes to 0, which also ends the loops that run while m_held is above 0.
    if ((err != 0 && err != EAGAIN) || !memory) {
        m_held = 0;
        return false;
    }
    --m_held;
    auto *buffer = static_cast<struct mbuf *>(memory);
    std::fill_n(samples, kSipFrameSamples, qint16(0));
    g711_decode(m_decoder, samples, mbuf_buf(buffer), int(std::min<size_t>(mbuf_get_left(buffer), kSipFrameSamples)));
    *frame = { header.seq, header.ts, bool(header.m) };
    mem_deref(memory);
    return true;
}

// The timers and the socket's callbacks hold this object's address, so it lives on the heap and
// must not move.
struct SipRtp::Private {
    std::shared_ptr<SipAudio> audio;
    struct rtp_sock *rtp = nullptr;
    std::unique_ptr<SipPlayout> playout;
    struct tmr pacer;
    g711_state_t *encoder = nullptr;
    SipFarSource far;
    // Negative before start() and after finish(): packets that arrive then are ignored.
    int payload = -1;
    // Negative when no payload type for key events is agreed; keys are then neither sent nor heard
    // as events.
    int keysPayload = -1;
    uint32_t timestamp = 0;
    struct telev *telev = nullptr;
    struct tmr keyTimer;
    QByteArray keys; // still to send
    int keyCode = -1; // the key being held
    uint32_t keyTimestamp = 0; // of the event being sent
    bool heardKey = false;
    uint32_t heardKeyTimestamp = 0; // of the last event heard: its repeats are the same key
    bool first = true;
    bool sends = true; // the far end takes sound: it neither holds nor only sends
    uint64_t nextTickMs = 0;

    ~Private()
    {
        // The timers stop first, since their callbacks use the objects released below.
        tmr_cancel(&pacer);
        tmr_cancel(&keyTimer);
        telev = static_cast<struct telev *>(mem_deref(telev));
        rtp = static_cast<struct rtp_sock *>(mem_deref(rtp));
        if (encoder)
            g711_free(encoder);
    }

    static void onRtp(const struct sa *source, const struct rtp_header *header, struct mbuf *packet, void *arg)
    {
        auto *self = static_cast<Private *>(arg);
        if (self->payload < 0)
            return;
        const bool agreed = header->pt == self->payload || (self->keysPayload >= 0 && header->pt == self->keysPayload);
        SipFarSource::Change change = SipFarSource::Change::None;
        // The source is judged before the payload is looked at, so a packet it refuses reaches
        // neither the sound nor the keys.
        if (!self->far.admit(*source, { header->ssrc, header->seq, agreed }, &change))
            return;
        if (change != SipFarSource::Change::None)
            self->sendRtcpToTheFarEnd();
        // The caller's own stream followed to a new port runs on; another source starts anew.
        if (change == SipFarSource::Change::NewSource)
            self->playout->restart();
        if (header->pt == self->payload)
            self->playout->put({ header->ssrc, { header->seq, header->ts, bool(header->m) } }, mbuf_buf(packet),
                mbuf_get_left(packet));
        else if (header->pt == self->keysPayload)
            self->hearKey(*header, packet);
    }

    static void onRtcp(const struct sa *source, struct rtcp_msg *message, void *arg)
    {
        auto *self = static_cast<Private *>(arg);
        bool moved = false;
        if (self->payload >= 0 && self->far.admitRtcp(*source, reporterOf(*message), &moved) && moved)
            self->sendRtcpToTheFarEnd();
    }

    // The packets the loop has not read yet, as it would have.
    void hearWaitingPackets()
    {
        const int socket = udp_sock_fd(static_cast<struct udp_sock *>(rtp_sock(rtp)), AF_INET);
        struct mbuf *packet = socket >= 0 ? mbuf_alloc(RTP_HEADER_SIZE + 2048) : nullptr;
        // The bound keeps a far end that goes on sending from holding finish() in this loop.
        for (int count = 0; packet && count < kMostWaitingPackets; ++count) {
            struct sockaddr_storage from = {};
            socklen_t fromLength = sizeof(from);
            const ssize_t length = recvfrom(socket, packet->buf, packet->size, MSG_DONTWAIT,
                reinterpret_cast<struct sockaddr *>(&from), &fromLength);
            if (length < 0)
                break;
            // One buffer serves all the packets. Decoding the header moves the position past it,
            // so both marks are set anew each time; the playout copies or decodes what it needs
            // before the next read.
            packet->pos = 0;
            packet->end = size_t(length);
            struct sa source;
            struct rtp_header header;
            if (sa_set_sa(&source, reinterpret_cast<const struct sockaddr *>(&from)) == 0
                && rtp_hdr_decode(&header, packet) == 0 && header.ver == RTP_VERSION)
                onRtp(&source, &header, packet, this);
        }
        mem_deref(packet);
    }

    // Reports stop while there is nowhere to send them.
    void sendRtcpToTheFarEnd() { rtcp_start(rtp, "parlomax", far.rtcpDestination()); }

    // Each packet of one event carries the event's timestamp: a key held over several is
    // heard once.
    void hearKey(const struct rtp_header &header, struct mbuf *packet)
    {
        constexpr size_t kEventBytes = 4;
        if (mbuf_get_left(packet) < kEventBytes || (heardKey && header.ts == heardKeyTimestamp))
            return;
        const int digit = telev_code2digit(mbuf_buf(packet)[0]);
        // An event that is no key leaves the remembered timestamp as it was.
        if (digit <= 0)
            return;
        heardKey = true;
        heardKeyTimestamp = header.ts;
        audio->key(char(digit));
    }

    // Takes turns with onKeyUp() on keyTimer, one key at a time, until the queue is empty and
    // keysSent() is told.
    static void onNextKey(void *arg)
    {
        auto *self = static_cast<Private *>(arg);
        if (self->keys.isEmpty()) {
            self->audio->keysSent();
            return;
        }
        const char key = self->keys.front();
        self->keys.remove(0, 1);
        const int code = key == ',' ? -1 : telev_digit2code(key);
        // A comma waits, and a character that is no key is passed over with no delay. Without a
        // payload type for events every key is passed over, yet the queue still empties and its
        // end is told.
        if (code < 0 || self->keysPayload < 0) {
            tmr_start(&self->keyTimer, key == ',' ? kPauseMs : 0, onNextKey, self);
            return;
        }
        self->keyCode = code;
        telev_send(self->telev, code, false);
        tmr_start(&self->keyTimer, kKeyMs, onKeyUp, self);
    }

    static void onKeyUp(void *arg)
    {
        auto *self = static_cast<Private *>(arg);
        // Only ends the event; its last packets leave with the coming ticks, for which the gap
        // makes room.
        telev_send(self->telev, self->keyCode, true);
        self->keyCode = -1;
        tmr_start(&self->keyTimer, kKeyGapMs, onNextKey, self);
    }

    // An event's packets go in place of the audio frames while it lasts.
    bool sendKeyPacket(const struct sa &to)
    {
        if (keysPayload < 0)
            return false;
        struct mbuf *packet = mbuf_alloc(RTP_HEADER_SIZE + 16);
        if (!packet)
            return false;
        // Room for the header stays in front of the payload, as rtp_send() steps back from the
        // position and writes it there.
        packet->pos = RTP_HEADER_SIZE;
        packet->end = RTP_HEADER_SIZE;
        bool marker = false;
        const bool ready = telev_poll(telev, &marker, packet) == 0 && packet->end > RTP_HEADER_SIZE;
        if (ready) {
            // The marker opens a new event, whose packets all repeat this timestamp while the
            // stream's own time runs on.
            if (marker)
                keyTimestamp = timestamp;
            packet->pos = RTP_HEADER_SIZE;
            rtp_send(rtp, &to, false, marker, uint8_t(keysPayload), keyTimestamp, packet);
        }
        mem_deref(packet);
        return ready;
    }

    void exchangeFrame()
    {
        send();
        playout->tick();
    }

    static void onTick(void *arg)
    {
        auto *self = static_cast<Private *>(arg);
        self->exchangeFrame();
        self->schedule();
    }

    void schedule()
    {
        const uint64_t now = tmr_jiffies();
        // Counted from the schedule, not from the present, so lateness does not add up: a tick due
        // at 1000 that runs at 1007 is followed by one at 1020. After a short delay the missed
        // ticks follow one another at once.
        nextTickMs += kSipFrameMs;
        if (nextTickMs + kMaxLagMs < now)
            nextTickMs = now;
        tmr_start(&pacer, nextTickMs > now ? nextTickMs - now : 0, onTick, this);
    }

    // The frame's time passes also while nothing is sent (held), and what plays runs on; the
    // first frame sent after a pause is marked as a talkspurt's start.
    void send()
    {
        qint16 samples[kSipFrameSamples];
        audio->nextFrame(samples);
        const struct sa *to = sends ? far.destination() : nullptr;
        if (!to)
            first = true;
        else if (!sendKeyPacket(*to))
            sendFrame(*to, samples);
        timestamp += kSipFrameSamples;
    }

    void sendFrame(const struct sa &to, const qint16 *samples)
    {
        struct mbuf *packet = mbuf_alloc(RTP_HEADER_SIZE + kSipFrameSamples);
        if (!packet)
            return;
        packet->pos = RTP_HEADER_SIZE;
        packet->end = RTP_HEADER_SIZE + kSipFrameSamples;
        g711_encode(encoder, packet->buf + RTP_HEADER_SIZE, samples, kSipFrameSamples);
        rtp_send(rtp, &to, false, first, uint8_t(payload), timestamp, packet);
        mem_deref(packet);
        first = false;
    }
};

int listenInPortRange(struct rtp_sock **socket, quint16 firstPort, quint16 lastPort, quint32 localIpv4, bool rtcp,
    void (*onPacket)(const struct sa *, const struct rtp_header *, struct mbuf *, void *),
    void (*onRtcp)(const struct sa *, struct rtcp_msg *, void *), void *arg)
{
    struct sa local;
    // The address carries no port, as rtp_listen() picks one from the range.
    sa_set_in(&local, localIpv4, 0);
    return rtp_listen(socket, IPPROTO_UDP, &local, firstPort, lastPort, rtcp, onPacket, onRtcp, arg);
}

std::unique_ptr<SipRtp> SipRtp::open(
    quint16 firstPort, quint16 lastPort, std::shared_ptr<SipAudio> audio, quint32 localIpv4)
{
    auto d = std::make_unique<Private>();
    // The playout gets its share of the audio before the next line moves the pointer away.
    d->playout = std::make_unique<SipPlayout>(audio);
    d->audio = std::move(audio);
    // The destructor cancels both timers, also on the failing returns below, so they are set up
    // before the first of these.
    tmr_init(&d->pacer);
    tmr_init(&d->keyTimer);
    if (telev_alloc(&d->telev, kSipFrameMs) != 0)
        return nullptr;
    if (!d->playout->isValid()
        || listenInPortRange(&d->rtp, firstPort, lastPort, localIpv4, true, Private::onRtp, Private::onRtcp, d.get())
            != 0)
        return nullptr;
    return std::unique_ptr<SipRtp>(new SipRtp(std::move(d)));
}

// The stream goes on with its ports, timing and waiting frames; only the audio it draws from and
// feeds is another.
void SipRtp::carry(std::shared_ptr<SipAudio> audio)
{
    d->playout->carry(audio);
    d->audio = std::move(audio);
}

SipRtp::SipRtp(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

SipRtp::~SipRtp() = default;

quint16 SipRtp::port() const
{
    return sa_port(rtp_local(d->rtp));
}

// The first call sets the pacer going. Later ones change the peer, the payload types or the
// direction of a running stream, and the pacer keeps its rhythm.
void SipRtp::start(const struct sa &peer, const struct sa &rtcpPeer, int payload, int keysPayload, bool sends)
{
    const bool running = d->payload >= 0;
    d->far.expect(peer, rtcpPeer);
    d->sends = sends;
    if (running)
        d->sendRtcpToTheFarEnd();
    // Before the first start the payload is -1, so the encoder that sendFrame() needs is made
    // here; later it is remade only for another payload type.
    if (d->payload != payload) {
        const bool aLaw = payload == kPayloadPcma;
        if (d->encoder)
            g711_free(d->encoder);
        d->encoder = g711_init(nullptr, aLaw ? G711_ALAW : G711_ULAW);
        d->playout->setLaw(aLaw);
    }
    d->payload = payload;
    d->keysPayload = keysPayload;
    if (running)
        return;
    // The schedule is counted from here. A delay of 0 leaves the first tick to the loop instead of
    // running it inside this call.
    d->nextTickMs = tmr_jiffies();
    tmr_start(&d->pacer, 0, Private::onTick, d.get());
}

void SipRtp::setCallHosts(const std::vector<struct sa> &hosts)
{
    d->far.setCallHosts(hosts);
}

void SipRtp::traceWith(std::function<void(const QString &)> trace)
{
    d->playout->setTrace(trace);
    d->far.setTrace(std::move(trace));
}

quint64 SipRtp::droppedPackets() const
{
    return d->far.dropped();
}

quint64 SipRtp::turnedAwayPackets() const
{
    return d->playout->turnedAway();
}

void SipRtp::exchangeFrame()
{
    d->exchangeFrame();
}

// The order matters: packets waiting in the socket are read while the payload type is still set,
// as onRtp() would ignore them otherwise; then all held frames are heard, and only then is the
// recording flushed. A second call finds the payload at -1 and does nothing more.
void SipRtp::finish()
{
    tmr_cancel(&d->pacer);
    if (d->payload >= 0) {
        d->hearWaitingPackets();
        d->playout->drain();
        d->audio->streamEnded();
    }
    d->payload = -1;
}

void SipRtp::sendKeys(const QByteArray &keys)
{
    // An empty queue alone does not mean idle: while the last key is held only the timer is
    // running, and starting then would break into that key.
    const bool idle = d->keys.isEmpty() && !tmr_isrunning(&d->keyTimer);
    d->keys += keys;
    if (idle)
        Private::onNextKey(d.get());
}

} // namespace Tel
