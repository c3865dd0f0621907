// The video layer: pictures to I420 and back, the test pattern's frame number read back after
// scaling and coding, VP8 through RTP payloads with lost, reordered, repeated and broken
// packets, and the test camera paced on the program's clock.

#include "core/timer.h"
#include "platform/video/video.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QScopeGuard>
#include <QTest>

#include <cstring>
#include <functional>

using Video::I420Frame;
using Video::RtpVideoPacket;
using Video::Vp8Decoder;
using Video::Vp8Encoder;
using Outcome = Video::Vp8Decoder::Outcome;

namespace {

// One picture takes 33 ms, about 30 a second; picture 90 of the pattern is stamped 2970 ms.
constexpr int kFrameMs = 33;

// Reads the number from the RGB picture, as a viewer would get it, and gives -1 when no number can
// be read. A picture damaged beyond reading therefore shows up as a wrong number in the lists
// compared below.
int frameNumberOf(const I420Frame &frame)
{
    return Video::testPatternFrameNumber(Video::toImage(frame));
}

// The time follows from the number alone, so the same number gives the same time whichever test
// asks. The product is taken in 64 bits, so a large number does not overflow an int.
I420Frame patternAt(int number, int frameMs = kFrameMs)
{
    I420Frame frame = Video::testPatternFrame(quint32(number));
    frame.timeMs = qint64(number) * frameMs;
    return frame;
}

// What one packet carries over the line. The packets of one picture share a timestamp, while the
// sequence number grows by one from packet to packet.
struct SentPacket {
    quint16 sequence = 0;
    quint32 timestamp = 0;
    RtpVideoPacket packet;
    int frameNumber = 0;
};

// The packets of pictures first..first+count-1 of the pattern, numbered as an RTP sender would.
QList<SentPacket> sendPictures(Vp8Encoder &encoder, int first, int count, quint16 firstSequence = 65500)
{
    QList<SentPacket> sent;
    // The 16-bit counter wraps by itself: from the default 65500 the 37th packet gets number 0. A
    // run of more than 36 packets thus takes the decoder across the wrap without extra work in the
    // test.
    quint16 sequence = firstSequence;
    for (int number = first; number < first + count; ++number) {
        const I420Frame frame = patternAt(number);
        // Multiplied before the division and in 64 bits, so the ticks keep their precision; the
        // cast to 32 bits comes last, as RTP timestamps are 32 bits wide.
        const auto timestamp = quint32(frame.timeMs * Video::kRtpClockRate / 1000);
        for (const RtpVideoPacket &packet : encoder.encode(frame))
            sent.append({ sequence++, timestamp, packet, number });
    }
    return sent;
}

struct Received {
    QList<int> shown; // the frame numbers of the pictures decoded
    int keyFrameRequests = 0;
};

// Feeds the packets in list order, which is the order of arrival and need not be that of the
// sequence numbers. The decoder keeps its state between calls, so a caller may continue one stream
// with a second list.
Received receiveAll(Vp8Decoder &decoder, const QList<SentPacket> &packets)
{
    Received received;
    for (const SentPacket &sent : packets) {
        I420Frame picture;
        // The picture is read only when the outcome is Picture; the other outcomes say nothing
        // about its contents.
        const Outcome outcome
            = decoder.receive(sent.sequence, sent.timestamp, sent.packet.marker, sent.packet.payload, &picture);
        if (outcome == Outcome::Picture)
            received.shown.append(frameNumberOf(picture));
        if (outcome == Outcome::NeedKeyFrame)
            ++received.keyFrameRequests;
    }
    return received;
}

// The expected list for a run without gaps: numbersFrom(30, 3) is 30, 31, 32. Two such lists
// joined describe a run with a hole in it.
QList<int> numbersFrom(int first, int count)
{
    QList<int> numbers;
    for (int number = first; number < first + count; ++number)
        numbers.append(number);
    return numbers;
}

// The pattern under noise of the given strength (0-255), new in every picture: detail a coder
// keeps as far as the bit rate lets it.
I420Frame noisePicture(int number, int strength = 255)
{
    I420Frame frame = patternAt(number);
    // The seed depends on the picture's number alone: two pictures get different noise, yet a test
    // sees the same noise in each run and its coded sizes are repeatable.
    auto seed = quint32(number * 7919 + 1);
    // The loop covers the whole buffer, so the two chroma planes get noise as well as the luma.
    for (char &byte : frame.data) {
        seed = seed * 1103515245 + 12345;
        // The top byte of the generator is taken because the low bits of such a generator repeat
        // after few steps. It is scaled and centred: strength 24 gives -12 to 12, strength 255
        // gives -127 to 128.
        const int noise = int(seed >> 24) * strength / 255 - strength / 2;
        // The byte is read as unsigned first, since a plain char may be signed and 200 would count
        // as -56. The clamp keeps bright and dark values from wrapping round.
        byte = char(std::clamp(int(uchar(byte)) + noise, 0, 255));
    }
    return frame;
}

// Tells a key frame by the low bit of the first VP8 byte, which is 0 for a key frame. This holds
// for the first packet of a picture with a one-byte descriptor; in later packets the second byte
// is coded data from the middle of the picture.
bool isKeyFramePayload(const RtpVideoPacket &packet)
{
    return packet.payload.size() > 1 && (uchar(packet.payload[1]) & 0x01) == 0;
}

// A call's video one way, picture by picture: the far end's key frame requests reach the sender
// unless they are lost too.
struct VideoLink {
    Vp8Encoder encoder;
    Vp8Decoder decoder;
    // Sets both the pictures' times and their RTP timestamps; change it before the first send, so
    // that the times run on evenly.
    int frameMs = kFrameMs;
    // Runs on over repeated calls of send, as do the packet index and the states of the encoder
    // and decoder.
    quint16 sequence = 1;
    int packetIndex = 0;
    // Decides the fate of one packet by its index over the whole life of the link and by its
    // picture's number. The default loses nothing.
    std::function<bool(int packetIndex, int frameNumber)> lose = [](int, int) { return false; };
    // When false, requests are still noted in requestedAt but the encoder does not hear of them,
    // which is how a lost request looks to both ends.
    bool requestsArrive = true;
    QList<int> shown;
    QList<int> requestedAt; // frame numbers of the pictures whose packets gave NeedKeyFrame

    // May be called again to go on with the same stream; first should then follow the last picture
    // sent, so that the times keep rising.
    void send(int first, int count)
    {
        for (int number = first; number < first + count; ++number) {
            const I420Frame frame = patternAt(number, frameMs);
            const auto timestamp = quint32(frame.timeMs * Video::kRtpClockRate / 1000);
            for (const RtpVideoPacket &packet : encoder.encode(frame)) {
                // The number is used up before the packet may be lost. Without that the decoder
                // would see an unbroken sequence and could not notice the gap.
                const quint16 packetSequence = sequence++;
                if (lose(packetIndex++, number))
                    continue;
                I420Frame picture;
                const Outcome outcome
                    = decoder.receive(packetSequence, timestamp, packet.marker, packet.payload, &picture);
                if (outcome == Outcome::Picture)
                    shown.append(frameNumberOf(picture));
                // The packets of the current picture are already coded at this point, so a request
                // can make a key frame of the next picture at the earliest.
                if (outcome == Outcome::NeedKeyFrame) {
                    requestedAt.append(number);
                    if (requestsArrive)
                        encoder.requestKeyFrame();
                }
            }
        }
    }
};

} // namespace

// The test runner calls the private slots one after another. A slot whose name ends in _data fills
// a table first, and the slot of the same name without the ending then runs once for each row.
class TestVideo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colours_survive_the_trip_to_i420_and_back_data();
    void colours_survive_the_trip_to_i420_and_back();
    void pictures_are_scaled_to_the_call_size();
    void a_video_frame_round_trip_keeps_the_planes();
    void a_camera_frame_in_nv12_is_converted();
    void short_or_empty_pictures_convert_to_nothing();
    void the_test_pattern_frame_number_reads_back_data();
    void the_test_pattern_frame_number_reads_back();
    void pictures_that_are_not_the_pattern_read_as_none();

    void coded_pictures_arrive_in_payloads_of_at_most_1200_bytes();
    void a_run_of_pictures_is_decoded_in_order();
    void a_key_frame_comes_every_ten_seconds_and_when_asked();
    void the_bit_rate_drives_the_coded_size();
    void a_lost_packet_drops_its_picture_until_the_key_frame_asked_for();
    void at_one_picture_a_second_a_loss_is_known_at_the_next_picture();
    void a_lost_request_is_repeated_at_most_once_a_second();
    void pictures_move_again_after_each_loss_at_five_percent();
    void reordered_and_repeated_packets_are_put_in_order_data();
    void reordered_and_repeated_packets_are_put_in_order();
    void broken_payloads_are_refused_safely_data();
    void broken_payloads_are_refused_safely();

    void the_test_camera_gives_numbered_pictures_on_the_program_clock();
    void without_a_camera_there_is_no_frame_source();
};

void TestVideo::colours_survive_the_trip_to_i420_and_back_data()
{
    // Black, white and the pure primaries lie at the edges of the colour range, where a wrong
    // scale or a missing clamp shows first; grey and skin check the middle.
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << QColor(0, 0, 0);
    QTest::newRow("white") << QColor(255, 255, 255);
    QTest::newRow("red") << QColor(255, 0, 0);
    QTest::newRow("green") << QColor(0, 255, 0);
    QTest::newRow("blue") << QColor(0, 0, 255);
    QTest::newRow("grey") << QColor(128, 128, 128);
    QTest::newRow("skin") << QColor(224, 172, 105);
}

void TestVideo::colours_survive_the_trip_to_i420_and_back()
{
    QFETCH(QColor, colour);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    // The target size equals the source size, so no scaling mixes into the result and the colour
    // conversion is tested alone.
    const I420Frame frame = Video::toI420(image, 64, 48);
    // 4:2:0 holds a full luma plane and two planes of a quarter size: 3072 + 768 + 768 = 4608
    // bytes here.
    QCOMPARE(frame.data.size(), 64 * 48 * 3 / 2);
    const QColor back = Video::toImage(frame).pixelColor(31, 23);
    // Both conversions round to whole bytes, so a colour may come back slightly off. Four steps a
    // channel are allowed: a red of 224 may return as 220 to 228.
    QVERIFY2(std::abs(back.red() - colour.red()) <= 4 && std::abs(back.green() - colour.green()) <= 4
            && std::abs(back.blue() - colour.blue()) <= 4,
        qPrintable(back.name()));
}

void TestVideo::pictures_are_scaled_to_the_call_size()
{
    // The left half red, the right half blue, at four times the call size and of another format.
    QImage image(1408, 1152, QImage::Format_RGB888);
    image.fill(Qt::red);
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 2; x < image.width(); ++x)
            image.setPixelColor(x, y, Qt::blue);
    const I420Frame frame = Video::toI420(image);
    QCOMPARE(frame.width, Video::kFrameWidth);
    QCOMPARE(frame.height, Video::kFrameHeight);
    const QImage back = Video::toImage(frame);
    QCOMPARE(back.size(), QSize(352, 288));
    // Both points lie well away from the border at x = 176, where scaling and shared chroma
    // samples may blend the two colours.
    QVERIFY(back.pixelColor(80, 144).red() > 240 && back.pixelColor(80, 144).blue() < 16);
    QVERIFY(back.pixelColor(270, 144).blue() > 240 && back.pixelColor(270, 144).red() < 16);

    // An odd size keeps the chroma planes rounded up.
    const I420Frame odd = Video::toI420(image, 5, 3);
    // Half of 5 x 3 rounded up is 3 x 2, so the buffer holds 15 luma bytes and two planes of 6, 27
    // in all. Rounding down would leave the last column and row without colour.
    QCOMPARE(odd.data.size(), 5 * 3 + 2 * 3 * 2);
    QCOMPARE(Video::toImage(odd).size(), QSize(5, 3));
}

void TestVideo::a_video_frame_round_trip_keeps_the_planes()
{
    I420Frame frame = Video::testPatternFrame(77);
    // A time that no default would give, so the check below proves that it was carried along in
    // the video frame.
    frame.timeMs = 123456;
    const QVideoFrame videoFrame = Video::toVideoFrame(frame);
    QVERIFY(videoFrame.isValid());
    QCOMPARE(videoFrame.size(), QSize(352, 288));
    QCOMPARE(videoFrame.pixelFormat(), QVideoFrameFormat::Format_YUV420P);
    const I420Frame back = Video::toI420(videoFrame);
    QCOMPARE(back.timeMs, 123456);
    // The comparison is byte for byte with no tolerance. A detour through RGB would round the
    // values, so at an unchanged size the planes have to be carried over as they are.
    QVERIFY(back.data == frame.data);
    // This picture comes from Qt's own conversion, not from Video::toImage, so a layout that only
    // our own code could read back would be caught here.
    QCOMPARE(Video::testPatternFrameNumber(videoFrame.toImage()), 77);

    // Another size goes through a picture and is scaled.
    const I420Frame half = Video::toI420(videoFrame, 176, 144);
    QCOMPARE(half.width, 176);
    QCOMPARE(frameNumberOf(half), 77);
}

void TestVideo::a_camera_frame_in_nv12_is_converted()
{
    // The two-plane format many cameras give: the Y plane, then U and V interleaved.
    const I420Frame pattern = Video::testPatternFrame(4224); // the bars in their first place
    const QSize size(pattern.width, pattern.height);
    QVideoFrame nv12(QVideoFrameFormat(size, QVideoFrameFormat::Format_NV12));
    // The plane pointers and line lengths used below are valid only while the frame is mapped.
    QVERIFY(nv12.map(QVideoFrame::WriteOnly));
    const auto *planes = reinterpret_cast<const uchar *>(pattern.data.constData());
    const int chromaWidth = size.width() / 2;
    const qsizetype lumaSize = qsizetype(size.width()) * size.height();
    // Each chroma plane has half the width and half the height: 101376 / 4 = 25344 bytes. U begins
    // right after the luma, V right after U.
    const qsizetype chromaSize = lumaSize / 4;
    // Copied row by row, because a video frame may pad its lines: bytesPerLine can be more than
    // the 352 bytes of a row, and one single copy would then shear the picture.
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(nv12.bits(0) + y * nv12.bytesPerLine(0), planes + y * size.width(), size_t(size.width()));
    for (int y = 0; y < size.height() / 2; ++y) {
        uchar *row = nv12.bits(1) + y * nv12.bytesPerLine(1);
        for (int x = 0; x < chromaWidth; ++x) {
            // U goes to the even bytes and V to the odd ones: the pair for x = 1 lands in bytes 2
            // and 3 of the row.
            row[2 * x] = planes[lumaSize + y * chromaWidth + x];
            row[2 * x + 1] = planes[lumaSize + chromaSize + y * chromaWidth + x];
        }
    }
    // The writing ends here, before the conversion has to map the same frame for reading.
    nv12.unmap();
    const I420Frame frame = Video::toI420(nv12);
    QCOMPARE(frame.width, 352);
    QCOMPARE(frameNumberOf(frame), 4224);
    // The first bar is white, the second yellow: strong blue difference, no red difference.
    const QImage picture = Video::toImage(frame);
    QVERIFY(qGray(picture.pixel(10, 10)) > 230);
    // Were U and V exchanged, yellow would lose its red and fail here, though the frame number,
    // held in light and dark, might still read correctly.
    QVERIFY(qBlue(picture.pixel(60, 10)) < 40 && qRed(picture.pixel(60, 10)) > 220);
}

void TestVideo::short_or_empty_pictures_convert_to_nothing()
{
    QVERIFY(Video::toI420(QImage()).isNull());
    QVERIFY(Video::toI420(QVideoFrame()).isNull());
    I420Frame truncated = Video::testPatternFrame(1);
    // One byte short while the width and height still claim the full size. The converters and the
    // encoder have to compare the length with the size before they touch the planes.
    truncated.data.chop(1);
    QVERIFY(Video::toImage(truncated).isNull());
    QVERIFY(!Video::toVideoFrame(truncated).isValid());
    QVERIFY(Video::toImage(I420Frame {}).isNull());
    Vp8Encoder encoder;
    QVERIFY(encoder.encode(truncated).isEmpty());
}

void TestVideo::the_test_pattern_frame_number_reads_back_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("viewSize");
    // The numbers include no bits, single bits, the step across 16 bits and 1048575, which has the
    // low 20 bits all set.
    const QList<int> numbers = { 0, 1, 2, 5, 1000, 65535, 65536, 1048575 };
    for (int number : numbers)
        QTest::addRow("%d at the call size", number) << number << QSize(352, 288);
    // In binary 699051 and 349525 are runs of alternating ones and zeros, so neighbouring marks
    // differ nearly everywhere and smearing by the scaler does the most harm.
    QTest::newRow("in a small box") << 699051 << QSize(160, 120);
    QTest::newRow("in a large window") << 349525 << QSize(800, 600);
}

void TestVideo::the_test_pattern_frame_number_reads_back()
{
    QFETCH(int, number);
    QFETCH(QSize, viewSize);
    const QImage picture = Video::toImage(Video::testPatternFrame(quint32(number)));
    // The view is stretched without regard to its proportions and smoothed, so the reader has to
    // find the marks by their relative place and bear soft edges.
    QCOMPARE(Video::testPatternFrameNumber(picture.scaled(viewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
        number);
}

void TestVideo::pictures_that_are_not_the_pattern_read_as_none()
{
    QImage grey(352, 288, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    QCOMPARE(Video::testPatternFrameNumber(grey), -1);
    QImage black(352, 288, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Black might be taken for a row of zero bits; it must give -1, not the valid number 0.
    QCOMPARE(Video::testPatternFrameNumber(black), -1);
    QCOMPARE(Video::testPatternFrameNumber(QImage()), -1);
    // The pattern upside down: the band of blocks is where the bars should be.
    QCOMPARE(Video::testPatternFrameNumber(Video::toImage(Video::testPatternFrame(12)).mirrored(false, true)), -1);
}

void TestVideo::coded_pictures_arrive_in_payloads_of_at_most_1200_bytes()
{
    Vp8Encoder encoder(1024000);
    QVERIFY(encoder.isValid());
    // A picture of noise makes a key frame of many packets.
    const QList<RtpVideoPacket> packets = encoder.encode(noisePicture(0));
    // At least three packets, so that the loops below see a first, a middle and a last fragment.
    QVERIFY2(packets.size() > 2, qPrintable(QString::number(packets.size())));
    for (qsizetype i = 0; i < packets.size(); ++i) {
        QVERIFY(packets[i].payload.size() <= Video::kMaxRtpPayload);
        QVERIFY(packets[i].payload.size() > 1);
        // The marker tells the receiver that a picture is complete, so it may stand only on the
        // last fragment.
        QCOMPARE(packets[i].marker, i == packets.size() - 1);
        // The descriptor: no extension, partition 0, the start bit on the first fragment only.
        QCOMPARE(uchar(packets[i].payload[0]), uchar(i == 0 ? 0x10 : 0x00));
    }
    QVERIFY(isKeyFramePayload(packets.first()));

    Vp8Decoder decoder;
    I420Frame picture;
    Outcome last = Outcome::Pending;
    for (qsizetype i = 0; i < packets.size(); ++i) {
        // The stream begins at sequence number 7: the decoder has to accept whatever number comes
        // first. The equal timestamps make the packets one picture.
        last = decoder.receive(quint16(7 + i), 0, packets[i].marker, packets[i].payload, &picture);
        if (i + 1 < packets.size())
            QCOMPARE(last, Outcome::Pending);
    }
    QCOMPARE(last, Outcome::Picture);
    QCOMPARE(picture.width, 352);
    QCOMPARE(picture.height, 288);
}

void TestVideo::a_run_of_pictures_is_decoded_in_order()
{
    Vp8Encoder encoder;
    Vp8Decoder decoder;
    // The sequence numbers wrap past 65535 on the way.
    const Received received = receiveAll(decoder, sendPictures(encoder, 0, 90));
    // Ninety pictures give at least ninety packets, so the run from 65500 does cross the wrap; a
    // plain comparison of numbers would take packet 0 for an old one.
    QCOMPARE(received.shown, numbersFrom(0, 90));
    QCOMPARE(received.keyFrameRequests, 0);
}

void TestVideo::a_key_frame_comes_every_ten_seconds_and_when_asked()
{
    Vp8Encoder encoder;
    QList<qint64> keyFramesAtMs;
    // 250 pictures 100 ms apart make 25 seconds of the pictures' own time; the test does not wait
    // for it.
    for (int number = 0; number < 250; ++number) {
        if (number == 42)
            encoder.requestKeyFrame();
        const I420Frame frame = patternAt(number, 100);
        const QList<RtpVideoPacket> packets = encoder.encode(frame);
        QVERIFY(!packets.isEmpty());
        if (isKeyFramePayload(packets.first()))
            keyFramesAtMs.append(frame.timeMs);
    }
    // Picture 42, at 4200 ms, is the one asked for. It restarts the ten seconds, so the next key
    // frames fall at 14200 and 24200 and not at 10000 and 20000.
    QCOMPARE(keyFramesAtMs, QList<qint64>({ 0, 4200, 14200, 24200 }));
}

void TestVideo::the_bit_rate_drives_the_coded_size()
{
    // Three seconds of noise at 30 pictures a second, at the least and the most a stream allows:
    // the coded size keeps near the rate asked for (key frames and the rate's start aside).
    const auto codedBytes = [](int bitRate) {
        Vp8Encoder encoder(256000);
        // Set after construction, so the encoder has to follow a change of rate and not just the
        // rate it was built with.
        encoder.setBitRate(bitRate);
        qsizetype bytes = 0;
        for (int number = 0; number < 90; ++number)
            for (const RtpVideoPacket &packet : encoder.encode(noisePicture(number, 24)))
                bytes += packet.payload.size();
        return bytes;
    };
    const qsizetype low = codedBytes(64000);
    const qsizetype high = codedBytes(1024000);
    // At 64000 bits a second three seconds are 24000 bytes, and up to 48000 pass. For the high
    // rate the target is 384000 bytes and 192000 to 768000 pass, so the encoder must also make use
    // of what it is given.
    QVERIFY2(low < 64000 * 3 / 8 * 2, qPrintable(QString::number(low)));
    QVERIFY2(high > 1024000 * 3 / 8 / 2 && high < 1024000 * 3 / 8 * 2, qPrintable(QString::number(high)));
}

void TestVideo::a_lost_packet_drops_its_picture_until_the_key_frame_asked_for()
{
    VideoLink link;
    link.requestsArrive = false;
    // Loses the packets of picture 20 however many there are, so the decoder gets no part of it.
    link.lose = [](int, int frameNumber) { return frameNumber == 20; };
    link.send(0, 30);
    // Picture 20 is lost and nothing after it is shown: the pictures refer to the lost one.
    QCOMPARE(link.shown, numbersFrom(0, 20));
    QVERIFY(!link.requestedAt.isEmpty());
    // The decoder may wait a little in case the packet is merely late: a request up to picture 24,
    // some 130 ms after the loss, is in time.
    QVERIFY2(link.requestedAt.first() <= 24, qPrintable(QString::number(link.requestedAt.first())));

    // The request reaches the sender: the next picture is a key frame and pictures move again.
    link.encoder.requestKeyFrame();
    link.send(30, 10);
    // Pictures 21 to 29 arrived whole but stay unseen, as showing them would mean decoding against
    // a reference that is not there.
    QCOMPARE(link.shown, numbersFrom(0, 20) + numbersFrom(30, 10));
}

void TestVideo::at_one_picture_a_second_a_loss_is_known_at_the_next_picture()
{
    VideoLink link;
    // At this pace waiting for several more packets would freeze the view for seconds, so the gap
    // has to be taken for a loss at the very next picture.
    link.frameMs = 1000;
    link.requestsArrive = false;
    link.lose = [](int, int frameNumber) { return frameNumber == 5; };
    link.send(0, 8);
    QVERIFY(!link.requestedAt.isEmpty());
    QCOMPARE(link.requestedAt.first(), 6);
    QCOMPARE(link.shown, numbersFrom(0, 5));
}

void TestVideo::a_lost_request_is_repeated_at_most_once_a_second()
{
    VideoLink link;
    link.requestsArrive = false;
    link.lose = [](int, int frameNumber) { return frameNumber == 10; };
    link.send(0, 120); // about 3.6 s of pictures after the loss
    QCOMPARE(link.shown, numbersFrom(0, 10));
    // The 109 pictures after the loss cover 3597 ms: room for the first request and three more
    // about a second apart, but not for a fifth.
    QCOMPARE(link.requestedAt.size(), 4);
    for (qsizetype i = 1; i < link.requestedAt.size(); ++i) {
        const int apartMs = (link.requestedAt[i] - link.requestedAt[i - 1]) * kFrameMs;
        // Requests can only come with a picture, so the second is rounded up to the picture grid:
        // 30 pictures are 990 ms and too soon, 31 are 1023 ms. One further picture of delay still
        // passes.
        QVERIFY2(apartMs >= 1000 && apartMs < 1000 + 2 * kFrameMs, qPrintable(QString::number(apartMs)));
    }
}

void TestVideo::pictures_move_again_after_each_loss_at_five_percent()
{
    VideoLink link;
    QList<int> lostPictures;
    link.lose = [&lostPictures](int packetIndex, int frameNumber) {
        // A fixed scatter, the same in each run. Index 0 gives 2654435761 >> 16 = 40503, remainder
        // 3, so it is lost: the stream begins with a loss in its first key frame. Index 1 leaves
        // 70 and arrives. The unsigned product is meant to wrap.
        const bool lost = (quint32(packetIndex + 1) * 2654435761U >> 16) % 100 < 5;
        if (lost)
            lostPictures.append(frameNumber);
        return lost;
    };
    link.send(0, 600);
    // Makes sure the pattern produced enough losses for the checks below to mean something.
    QVERIFY(lostPictures.size() >= 10);
    QVERIFY(!link.requestedAt.isEmpty());
    // A lost key frame is asked for again a second after the request it answered: a second
    // and the picture that carries the key frame.
    const int withinPictures = 1000 / kFrameMs + 2;
    // The limit comes to 30 + 2 = 32 pictures. A picture that lost several packets is listed more
    // than once, which merely repeats its checks.
    for (int lost : lostPictures) {
        QVERIFY(!link.shown.contains(lost));
        const auto after
            = std::find_if(link.shown.begin(), link.shown.end(), [lost](int shown) { return shown > lost; });
        // Losses from picture 568 on are not held to the limit, since the run may end before the
        // view could recover.
        if (lost + withinPictures < 600) {
            QVERIFY(after != link.shown.end());
            QVERIFY2(*after - lost <= withinPictures, qPrintable(QStringLiteral("%1 -> %2").arg(lost).arg(*after)));
        }
    }
    // Strictly rising numbers: no picture is shown twice and none after a newer one.
    for (qsizetype i = 1; i < link.shown.size(); ++i)
        QVERIFY(link.shown[i] > link.shown[i - 1]);
}

void TestVideo::reordered_and_repeated_packets_are_put_in_order_data()
{
    // Indexes into the packets sent, after the first 5; a late packet completes the pictures
    // waiting for it at once, and of those only the newest is shown.
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("passedOver");
    // Picture 6 comes first and has to wait. When 5 arrives both are complete, 6 is shown and 5 is
    // passed over.
    QTest::newRow("two swapped") << QList<int>({ 1, 0, 2, 3, 4, 5, 6 }) << QList<int>({ 5 });
    // Pictures 6, 7 and 8 wait for 5; its arrival releases the four together and only 8 is shown.
    QTest::newRow("one three places late") << QList<int>({ 1, 2, 3, 0, 4, 5, 6 }) << QList<int>({ 5, 6, 7 });
    QTest::newRow("repeated") << QList<int>({ 0, 0, 1, 2, 2, 2, 3, 4, 5, 6 }) << QList<int>();
    // These copies come after their pictures were shown. They must be dropped without showing an
    // old picture again or looking like a gap.
    QTest::newRow("repeated late") << QList<int>({ 0, 1, 2, 3, 0, 4, 1, 5, 6 }) << QList<int>();
}

void TestVideo::reordered_and_repeated_packets_are_put_in_order()
{
    QFETCH(QList<int>, order);
    QFETCH(QList<int>, passedOver);
    Vp8Encoder encoder;
    Vp8Decoder decoder;
    const QList<SentPacket> sent = sendPictures(encoder, 0, 12);
    // The indexes of the rows depend on this: packet 5 + index is also picture 5 + index. Were a
    // picture split, the expected numbers would no longer fit.
    QCOMPARE(sent.size(), 12); // one packet a picture at this rate
    QList<SentPacket> arriving = sent.mid(0, 5);
    for (int index : order)
        arriving.append(sent[5 + index]);
    arriving += sent.mid(12);
    const Received received = receiveAll(decoder, arriving);
    QList<int> expected = numbersFrom(0, 12);
    for (int number : passedOver)
        expected.removeOne(number);
    QCOMPARE(received.shown, expected);
    // Even three places late is no loss yet: a request here would cost a needless key frame.
    QCOMPARE(received.keyFrameRequests, 0);
}

void TestVideo::broken_payloads_are_refused_safely_data()
{
    Vp8Encoder encoder(1024000);
    const QList<SentPacket> good = sendPictures(encoder, 0, 1, 1);
    const QByteArray keyFrame = good.first().packet.payload;

    QTest::addColumn<QList<QByteArray>>("payloads"); // each a picture of its own
    QTest::newRow("empty") << QList<QByteArray> { QByteArray() };
    QTest::newRow("a descriptor alone") << QList<QByteArray> { QByteArray("\x10", 1) };
    // The first byte announces an extension and the second a picture id, but the payload ends
    // before it. The explicit lengths keep such byte strings independent of a terminating zero.
    QTest::newRow("an extension cut short") << QList<QByteArray> { QByteArray("\x90\x80", 2) };
    QTest::newRow("a long picture id cut short") << QList<QByteArray> { QByteArray("\x90\x80\x80", 3) };
    QByteArray noStart = keyFrame;
    noStart[0] = 0;
    QTest::newRow("no start bit") << QList<QByteArray> { noStart };
    QTest::newRow("a key frame cut in half") << QList<QByteArray> { keyFrame.left(keyFrame.size() / 2) };
    // A VP8 key frame starts with ten header bytes. After the descriptor just five are left, so
    // the cut falls within the start code, before the picture's size.
    QTest::newRow("a key frame header cut short") << QList<QByteArray> { keyFrame.left(6) };
    QByteArray huge = keyFrame;
    // One descriptor byte, three of frame tag and three of start code come before the size, so the
    // width is in bytes 7 and 8, low byte first, and the height in 9 and 10. The low 14 bits
    // count: the width reads 16383.
    huge[7] = char(0xff); // width 16 k
    huge[8] = char(0xff);
    huge[9] = char(0x3f); // height 16 k
    huge[10] = char(0xff);
    QTest::newRow("a key frame of 16383 x 16383") << QList<QByteArray> { huge };
    QByteArray noise(900, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char(i * 37 + 11);
    // A valid descriptor, so the noise gets past the payload check to the decoder. The byte after
    // it is 37 + 11 = 48, an even number, which marks a key frame.
    noise[0] = char(0x10);
    QTest::newRow("noise") << QList<QByteArray> { noise, noise, noise };
    QByteArray noisyKey = keyFrame;
    // Starts at byte 20 to leave the key frame's header and size intact; the damage lies in the
    // coded data behind them.
    for (qsizetype i = 20; i < noisyKey.size(); i += 3)
        noisyKey[i] = char(noisyKey[i] ^ 0x5a);
    QTest::newRow("a key frame garbled") << QList<QByteArray> { noisyKey };
}

void TestVideo::broken_payloads_are_refused_safely()
{
    QFETCH(QList<QByteArray>, payloads);
    Vp8Decoder decoder;
    quint16 sequence = 100;
    quint32 timestamp = 0;
    for (const QByteArray &payload : payloads) {
        I420Frame picture;
        // Each payload gets the next sequence number, a new timestamp and the marker, so it stands
        // for a whole picture in one packet and the refusal cannot be due to a gap.
        const Outcome outcome = decoder.receive(sequence++, timestamp += 3000, true, payload, &picture);
        // A garbled key frame may still decode to a picture of the right size; nothing else does.
        if (outcome == Outcome::Picture) {
            QCOMPARE(picture.width, 352);
            QCOMPARE(picture.data.size(), 352 * 288 * 3 / 2);
        }
    }
    // A good key frame after them is shown.
    Vp8Encoder encoder;
    QList<SentPacket> good = sendPictures(encoder, 0, 3, sequence);
    // The new stream counts its timestamps from 0; they are moved past those of the broken
    // pictures, or the good ones would look old. After one payload the first good picture is at
    // 6000.
    for (SentPacket &sent : good)
        sent.timestamp += timestamp + 3000;
    QCOMPARE(receiveAll(decoder, good).shown, numbersFrom(0, 3));
}

void TestVideo::the_test_camera_gives_numbered_pictures_on_the_program_clock()
{
    qputenv("PARLOMAX_TEST_CAMERA", "1");
    QVERIFY(Video::cameraPresent());
    std::unique_ptr<Video::FrameSource> camera = Video::openCamera();
    // Cleared once the camera is open, because the environment belongs to the whole process and
    // the next test wants no camera.
    qunsetenv("PARLOMAX_TEST_CAMERA");
    QVERIFY(camera);
    // Finds the camera's own timer among its children, so the test can fire it by hand.
    auto *timer = camera->findChild<Timer *>();
    QVERIFY(timer);

    QList<I420Frame> frames;
    connect(camera.get(), &Video::FrameSource::frameReady, this,
        [&frames](const I420Frame &frame) { frames.append(frame); });
    camera->setMinFrameIntervalMs(1000);
    camera->start();
    QVERIFY(timer->Enabled());
    QCOMPARE(timer->Interval(), 1000); // one picture a second
    const qint64 before = Timer::programMs();
    // Fired by hand, three pictures come at once instead of after three seconds.
    timer->fire();
    timer->fire();
    timer->fire();
    QCOMPARE(frames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(frameNumberOf(frames[i]), i);
        // The stamps are read from the program's clock at the moment of the picture, so they lie
        // between the two readings taken here.
        QVERIFY(frames[i].timeMs >= before && frames[i].timeMs <= Timer::programMs());
    }
    // The bars move from one picture to the next.
    QVERIFY(frames[0].data != frames[1].data);

    camera->setMinFrameIntervalMs(66);
    QCOMPARE(timer->Interval(), 66);
    // Ten times the time scale: pictures come by themselves, no closer than 66 ms of the
    // program's clock.
    Timer::setTimeScale(10);
    // A failing check returns from the function at once; the guard puts the time scale back on
    // that path too, so later tests run at normal speed.
    const auto restoreScale = qScopeGuard([] { Timer::setTimeScale(1); });
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 13, 5000);
    // Starts with the fifth picture: the fourth follows one fired by hand, so the distance between
    // those two says nothing about the pacing.
    for (qsizetype i = 4; i < frames.size(); ++i)
        QVERIFY2(frames[i].timeMs - frames[i - 1].timeMs >= 66,
            qPrintable(QString::number(frames[i].timeMs - frames[i - 1].timeMs)));
    QCOMPARE(frameNumberOf(frames[12]), 12);
    camera->stop();
    QVERIFY(!timer->Enabled());
}

void TestVideo::without_a_camera_there_is_no_frame_source()
{
    // A real device would make both checks below fail through no fault of the code.
    if (!QMediaDevices::videoInputs().isEmpty())
        QSKIP("this machine has a camera");
    QVERIFY(!Video::cameraPresent());
    QVERIFY(!Video::openCamera());
}

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc file has to be
// included after it; without it the meta-object code would be missing at link time.
QTEST_MAIN(TestVideo)
#include "tst_video.moc"
