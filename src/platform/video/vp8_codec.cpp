/*
 * Codes pictures as VP8 for RTP and turns received packets back into pictures, both through
 * libvpx. The encoder opens its codec for the picture size, gives each picture a rising time
 * stamp, decides itself when a key frame is due and hands the coded bytes to packVp8. The decoder
 * holds packets until they are in sequence, joins their payloads into one coded picture and
 * decodes it at the marker. After a loss it refuses pictures until a key frame comes, and spaces
 * its requests for one by RTP time. Each State owns its codec context and destroys it only if it
 * was opened.
 */
#include "platform/video/i420_layout.h"
#include "platform/video/video.h"
#include "platform/video/vp8_payload.h"

#include <QMap>

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

namespace Video {

namespace {

constexpr qint64 kKeyFrameEveryMs = 10000;
// Negative: a fixed speed. A positive value lets the real-time encoder pick its speed from how
// long its last pictures took, so the same pictures came out coded differently on a busy machine.
constexpr int kCpuUsed = -8;
// The duration given to the first picture after opening, which has no earlier one to measure from.
constexpr int kDefaultFrameMs = 33;
// A key frame may take three times a frame's share of the bit rate, so it leaves in few packets.
constexpr unsigned kMaxIntraBitRatePercent = 300;

// libvpx takes whole kilobits: 256000 becomes 256, and a rate below 1000, zero or negative becomes
// 1.
unsigned kbitPerSecond(int bitsPerSecond)
{
    return unsigned(std::max(1, bitsPerSecond / 1000));
}

// Copies no pixels: the result points into the frame's data, so the frame must outlive its use.
// The const_cast is there because libvpx's image type has plain pointers; the encoder just reads
// them.
vpx_image_t wrapI420(const I420Frame &frame)
{
    const I420Layout layout { frame.width, frame.height };
    auto *planes = reinterpret_cast<unsigned char *>(const_cast<char *>(frame.data.constData()));
    vpx_image_t image;
    vpx_img_wrap(&image, VPX_IMG_FMT_I420, unsigned(frame.width), unsigned(frame.height), 1, planes);
    // The planes and strides are set from I420Layout so that the encoder reads the layout the
    // frame was filled with: at 352x288, U at 101376 and V at 126720.
    image.planes[VPX_PLANE_U] = planes + layout.uOffset();
    image.planes[VPX_PLANE_V] = planes + layout.vOffset();
    image.stride[VPX_PLANE_Y] = frame.width;
    image.stride[VPX_PLANE_U] = layout.chromaWidth();
    image.stride[VPX_PLANE_V] = layout.chromaWidth();
    return image;
}

// The decoder owns the image and may reuse it at its next call, so the pixels are copied, dropping
// the row padding. d_w and d_h are the visible size, without the codec's own border.
I420Frame copyOut(const vpx_image_t &image)
{
    const int width = int(image.d_w);
    const int height = int(image.d_h);
    const I420Layout layout { width, height };
    I420Frame frame { width, height, QByteArray(layout.totalSize(), Qt::Uninitialized) };
    auto *planes = reinterpret_cast<uchar *>(frame.data.data());
    copyPlane(image.planes[VPX_PLANE_Y], image.stride[VPX_PLANE_Y], planes, width, width, height);
    copyPlane(image.planes[VPX_PLANE_U], image.stride[VPX_PLANE_U], planes + layout.uOffset(), layout.chromaWidth(),
        layout.chromaWidth(), layout.chromaHeight());
    copyPlane(image.planes[VPX_PLANE_V], image.stride[VPX_PLANE_V], planes + layout.vOffset(), layout.chromaWidth(),
        layout.chromaWidth(), layout.chromaHeight());
    return frame;
}

bool isEncodable(const I420Frame &frame)
{
    // Odd sizes are refused here, although the conversions take them. The data check keeps libvpx
    // from reading past the buffer.
    return !frame.isNull() && frame.width % 2 == 0 && frame.height % 2 == 0
        && frame.data.size() >= I420Layout { frame.width, frame.height }.totalSize();
}

} // namespace

// A lastPts of -1 means nothing has been coded since the codec was opened. config is kept because
// encode() compares picture sizes with it and setBitRate() changes and resubmits it.
struct Vp8Encoder::State {
    vpx_codec_ctx_t codec {};
    vpx_codec_enc_cfg_t config {};
    bool open = false;
    int bitRate = 0;
    bool keyFrameAsked = true;
    qint64 firstMs = 0;
    qint64 lastPts = -1;
    qint64 lastKeyFrameMs = 0;

    ~State() { close(); }
    void close()
    {
        if (open)
            vpx_codec_destroy(&codec);
        open = false;
    }
    // Starts afresh for a new size, with the bit rate last set. On failure the codec stays closed,
    // and the next encode() tries again.
    bool openFor(int width, int height)
    {
        close();
        if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
            return false;
        config.g_w = unsigned(width);
        config.g_h = unsigned(height);
        // Time stamps are in milliseconds, as ptsOf() gives them.
        config.g_timebase = { 1, 1000 };
        config.g_threads = 1;
        // With no look-ahead a picture's data comes out of the same encode call, which encode()
        // relies on when it collects the output at once.
        config.g_lag_in_frames = 0;
        config.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
        config.g_pass = VPX_RC_ONE_PASS;
        config.rc_end_usage = VPX_CBR;
        config.rc_target_bitrate = kbitPerSecond(bitRate);
        config.rc_dropframe_thresh = 0;
        // Key frames come when asked for and on the program's own schedule.
        config.kf_mode = VPX_KF_DISABLED;
        if (vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
            return false;
        open = true;
        // The controls work on an initialized context, so they follow the init call.
        vpx_codec_control(&codec, VP8E_SET_CPUUSED, kCpuUsed);
        vpx_codec_control(&codec, VP8E_SET_TOKEN_PARTITIONS, int(VP8_ONE_TOKENPARTITION));
        vpx_codec_control(&codec, VP8E_SET_MAX_INTRA_BITRATE_PCT, kMaxIntraBitRatePercent);
        // A new codec has no earlier picture to predict from, so its first one must be a key
        // frame; time stamps start again from 0.
        keyFrameAsked = true;
        lastPts = -1;
        return true;
    }
    qint64 ptsOf(qint64 timeMs)
    {
        if (lastPts < 0)
            firstMs = timeMs;
        // libvpx needs time stamps that strictly rise. Pictures at 5000, 5033 and 5033 ms get 0,
        // 33 and 34. lastPts itself is moved on by encode(), once the picture is coded.
        return std::max(timeMs - firstMs, lastPts + 1);
    }
};

Vp8Encoder::Vp8Encoder(int bitRate)
    : m_state(std::make_unique<State>())
{
    // Set before opening, because openFor() reads it.
    m_state->bitRate = bitRate;
    m_state->openFor(kFrameWidth, kFrameHeight);
}

// Defined here, where State is complete, as the unique_ptr needs.
Vp8Encoder::~Vp8Encoder() = default;

bool Vp8Encoder::isValid() const
{
    return m_state->open;
}

void Vp8Encoder::setBitRate(int bitsPerSecond)
{
    // Kept even while the codec is closed, so that a later openFor() uses it. An open codec takes
    // the new rate without being reopened, so no key frame is forced.
    m_state->bitRate = bitsPerSecond;
    if (!m_state->open)
        return;
    m_state->config.rc_target_bitrate = kbitPerSecond(bitsPerSecond);
    vpx_codec_enc_config_set(&m_state->codec, &m_state->config);
}

void Vp8Encoder::requestKeyFrame()
{
    m_state->keyFrameAsked = true;
}

QList<RtpVideoPacket> Vp8Encoder::encode(const I420Frame &frame)
{
    State &state = *m_state;
    if (!isEncodable(frame))
        return {};
    // A change of picture size reopens the codec, which also makes this picture a key frame.
    if (!state.open || unsigned(frame.width) != state.config.g_w || unsigned(frame.height) != state.config.g_h) {
        if (!state.openFor(frame.width, frame.height))
            return {};
    }
    const bool keyFrame = state.keyFrameAsked || frame.timeMs - state.lastKeyFrameMs >= kKeyFrameEveryMs;
    const qint64 pts = state.ptsOf(frame.timeMs);
    // At least 1, since ptsOf() gives more than lastPts.
    const qint64 duration = state.lastPts < 0 ? kDefaultFrameMs : pts - state.lastPts;
    vpx_image_t image = wrapI420(frame);
    if (vpx_codec_encode(&state.codec, &image, pts, static_cast<unsigned long>(duration),
            keyFrame ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME)
        != VPX_CODEC_OK)
        return {};
    // State moves on only after a successful encode, so a failed picture leaves a key frame
    // request standing for the next one.
    state.lastPts = pts;
    if (keyFrame) {
        state.keyFrameAsked = false;
        state.lastKeyFrameMs = frame.timeMs;
    }
    QByteArray coded;
    vpx_codec_iter_t iterator = nullptr;
    // The output buffer belongs to the codec, so its bytes are copied out; packets of other kinds,
    // such as statistics, are passed over.
    while (const vpx_codec_cx_pkt_t *packet = vpx_codec_get_cx_data(&state.codec, &iterator)) {
        if (packet->kind == VPX_CODEC_CX_FRAME_PKT)
            coded.append(static_cast<const char *>(packet->data.frame.buf), qsizetype(packet->data.frame.sz));
    }
    return packVp8(coded);
}

namespace {

// A missing packet counts as lost once this many after it have come, or once one has come this
// much later in RTP time than the last packet taken in order (so slow pictures wait no longer).
constexpr int kReorderPackets = 3;
// 90000 * 150 / 1000 = 13500 ticks.
constexpr quint32 kReorderTicks = kRtpClockRate * 150 / 1000;
// A sequence number this far behind the expected one is a restarted sender, not a late packet.
constexpr qint64 kRestartDistance = 1000;
constexpr quint32 kKeyFrameRequestEvery = kRtpClockRate; // one second of RTP time
// Bounds the memory taken by a picture whose marker does not come.
constexpr qsizetype kMostPictureBytes = 1 << 20;
constexpr int kMostPictureSide = 2048;

struct ReceivedPacket {
    quint32 timestamp = 0;
    bool marker = false;
    QByteArray payload;
};

bool isKeyFrame(const QByteArray &picture)
{
    // The lowest bit of a VP8 frame's first byte is 0 for a key frame.
    return !picture.isEmpty() && (uchar(picture[0]) & 0x01) == 0;
}

// A key frame's header names its size; one too large to be a call's picture is refused before
// the decoder allocates for it.
bool hasAcceptableSize(const QByteArray &picture)
{
    // Other frames carry no size, just the three-byte frame tag that must be there.
    if (!isKeyFrame(picture))
        return picture.size() >= 3;
    // Three bytes of tag, three of start code and two each for width and height.
    if (picture.size() < 10)
        return false;
    const auto at = [&picture](int index) { return int(uchar(picture[index])); };
    if (at(3) != 0x9d || at(4) != 0x01 || at(5) != 0x2a)
        return false;
    // Little-endian with 14 bits of size; the top two bits are a scaling hint and are masked off.
    // Bytes 0x60 0x01 give 0x160 = 352.
    const int width = (at(6) | at(7) << 8) & 0x3fff;
    const int height = (at(8) | at(9) << 8) & 0x3fff;
    return width > 0 && height > 0 && width <= kMostPictureSide && height <= kMostPictureSide;
}

} // namespace

// Works in two stages: waiting puts packets in order by extended sequence number, then assemble()
// joins those taken from it. Keys in waiting are not below nextSequence, the next number to be
// taken.
struct Vp8Decoder::State {
    vpx_codec_ctx_t codec {};
    bool open = false;

    bool started = false;
    qint64 highestSequence = 0; // extended
    qint64 nextSequence = 0;
    QMap<qint64, ReceivedPacket> waiting;

    bool assembling = false;
    // Set once the current picture is given up, and cleared when the next one begins.
    bool broken = false;
    quint32 pictureTimestamp = 0;
    QByteArray picture;

    // True from the start, since decoding can begin only at a key frame.
    bool needKeyFrame = true;
    bool asked = false;
    quint32 lastAskTimestamp = 0;
    // The newest RTP time received: requests are spaced on it, not on the pictures they concern.
    quint32 newestTimestamp = 0;
    // The time of the last packet taken in order; the wait for a missing one is measured from it.
    quint32 lastTakenTimestamp = 0;

    ~State()
    {
        if (open)
            vpx_codec_destroy(&codec);
    }

    qint64 extend(quint16 sequence) const
    {
        if (!started)
            return sequence;
        // The signed 16-bit difference carries the count over the wrap: after 65535, sequence 2
        // differs by 3 and becomes 65538, while 65534 differs by -1 and stays 65534.
        const auto delta = qint16(quint16(sequence - quint16(highestSequence)));
        return highestSequence + delta;
    }

    void restartAt(qint64 sequence)
    {
        started = true;
        highestSequence = nextSequence = sequence;
        // Packets filed under the old numbering would not fit the new one. The caller resets the
        // time stamps.
        waiting.clear();
        assembling = false;
        picture.clear();
    }

    Outcome askForKeyFrame()
    {
        needKeyFrame = true;
        // The unsigned difference holds across a wrap of the RTP clock. After a request at 90000,
        // a loss at 135000 gives Pending, and one at 180000 asks again.
        if (asked && newestTimestamp - lastAskTimestamp < kKeyFrameRequestEvery)
            return Outcome::Pending;
        asked = true;
        lastAskTimestamp = newestTimestamp;
        return Outcome::NeedKeyFrame;
    }

    // The picture being put together cannot be shown: its packets up to the marker are passed over.
    Outcome breakPicture()
    {
        // A picture already given up asks no second time, however many more of its packets are
        // bad.
        if (broken)
            return Outcome::Pending;
        broken = true;
        picture.clear();
        return askForKeyFrame();
    }

    Outcome decode(I420Frame *out)
    {
        // Empties the picture at once, so that each way out below leaves it clean for the next.
        const QByteArray coded = std::exchange(picture, {});
        if (!hasAcceptableSize(coded))
            return askForKeyFrame();
        const bool key = isKeyFrame(coded);
        // Refused before the decoder sees it: it builds on pictures that were lost. Asking again
        // here repeats the request if the key frame itself went missing.
        if (needKeyFrame && !key)
            return askForKeyFrame();
        if (vpx_codec_decode(
                &codec, reinterpret_cast<const uint8_t *>(coded.constData()), unsigned(coded.size()), nullptr, 0)
            != VPX_CODEC_OK)
            return askForKeyFrame();
        // A picture the decoder patched over damaged data is not shown.
        int corrupted = 0;
        if (vpx_codec_control(&codec, VP8D_GET_FRAME_CORRUPTED, &corrupted) == VPX_CODEC_OK && corrupted)
            return askForKeyFrame();
        vpx_codec_iter_t iterator = nullptr;
        const vpx_image_t *image = vpx_codec_get_frame(&codec, &iterator);
        if (!image || image->fmt != VPX_IMG_FMT_I420)
            return askForKeyFrame();
        needKeyFrame = false;
        if (key)
            asked = false; // a later loss is a new one, asked about at once
        // The picture is decoded even when the caller wants no copy, because later ones depend on
        // it.
        if (out)
            *out = copyOut(*image);
        return Outcome::Picture;
    }

    // Takes packets in sequence order into the picture being put together.
    Outcome assemble(const ReceivedPacket &packet, I420Frame *out)
    {
        Outcome outcome = Outcome::Pending;
        const auto descriptor = readVp8PayloadDescriptor(packet.payload);
        // A picture begins after a marker or when the time stamp changes.
        if (!assembling || packet.timestamp != pictureTimestamp) {
            if (assembling)
                outcome = breakPicture(); // its last packet never came
            assembling = true;
            broken = false;
            pictureTimestamp = packet.timestamp;
            picture.clear();
            // A picture must open with the start of partition 0; otherwise its first packet was
            // lost.
            if (!descriptor || !descriptor->startOfPartition || descriptor->partitionId != 0)
                outcome = better(outcome, breakPicture());
        } else if (!descriptor) {
            outcome = better(outcome, breakPicture());
        }
        // An unreadable descriptor has broken the picture in either branch above, so here it can
        // be dereferenced.
        if (!broken) {
            picture.append(packet.payload.constData() + descriptor->size, packet.payload.size() - descriptor->size);
            if (picture.size() > kMostPictureBytes)
                outcome = better(outcome, breakPicture());
        }
        // The marker closes a broken picture too, so the next packet begins a new one.
        if (packet.marker) {
            if (!broken)
                outcome = better(outcome, decode(out));
            assembling = false;
            picture.clear();
        }
        return outcome;
    }

    // One received packet can release several; the strongest result wins, Picture over
    // NeedKeyFrame over Pending.
    static Outcome better(Outcome a, Outcome b)
    {
        const auto rank = [](Outcome outcome) {
            return outcome == Outcome::Picture ? 2 : outcome == Outcome::NeedKeyFrame ? 1 : 0;
        };
        return rank(b) > rank(a) ? b : a;
    }
};

Vp8Decoder::Vp8Decoder()
    : m_state(std::make_unique<State>())
{
    // If this fails, receive() answers Pending to everything.
    m_state->open = vpx_codec_dec_init(&m_state->codec, vpx_codec_vp8_dx(), nullptr, 0) == VPX_CODEC_OK;
}

Vp8Decoder::~Vp8Decoder() = default;

Vp8Decoder::Outcome Vp8Decoder::receive(
    quint16 sequence, quint32 timestamp, bool marker, const QByteArray &payload, I420Frame *picture)
{
    State &state = *m_state;
    if (!state.open)
        return Outcome::Pending;
    const qint64 extended = state.extend(sequence);
    // While 5000 is expected, 3999 restarts the numbering, but 4000 is merely too late and is
    // dropped below.
    if (!state.started || extended < state.nextSequence - kRestartDistance) {
        state.restartAt(extended);
        // A restarted sender's clock need not continue the old one, so both times start from this
        // packet.
        state.newestTimestamp = state.lastTakenTimestamp = timestamp;
    }
    if (extended < state.nextSequence || state.waiting.contains(extended))
        return Outcome::Pending; // a duplicate, or too late to be used
    // The signed difference keeps "newer" right when the 32-bit RTP time wraps.
    if (qint32(timestamp - state.newestTimestamp) > 0)
        state.newestTimestamp = timestamp;
    state.highestSequence = std::max(state.highestSequence, extended);
    state.waiting.insert(extended, ReceivedPacket { timestamp, marker, payload });
    Outcome outcome = Outcome::Pending;
    // Each round takes the expected packet, gives up on a gap or stops to wait. Expecting 10 with
    // 11, 12 and 13 held, it waits; when 14 comes, four are held, so 10 is given up and 11 to 14
    // are taken in order.
    while (!state.waiting.isEmpty()) {
        if (state.waiting.firstKey() == state.nextSequence) {
            const ReceivedPacket next = state.waiting.take(state.nextSequence);
            ++state.nextSequence;
            state.lastTakenTimestamp = next.timestamp;
            outcome = State::better(outcome, state.assemble(next, picture));
        } else if (state.waiting.size() > kReorderPackets
            || state.newestTimestamp - state.lastTakenTimestamp >= kReorderTicks) {
            // The missing packets are lost: the picture they belonged to cannot be shown.
            outcome = State::better(outcome, state.assembling ? state.breakPicture() : state.askForKeyFrame());
            // Jumps to the oldest packet held, so the next round takes it.
            state.nextSequence = state.waiting.firstKey();
        } else {
            break;
        }
    }
    return outcome;
}

} // namespace Video
