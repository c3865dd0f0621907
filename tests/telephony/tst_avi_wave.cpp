/*
 * Checks the reading, joining and converting of wave files and AVI recordings against files built
 * byte by byte in memory. Small helpers turn numbers into chunks, and chunks into whole wave files
 * or recordings. A test writes such a file to a program folder, runs the function under test on
 * its path, reads the result back and compares the bytes, or checks what a refusal leaves behind.
 * The folder is made anew before a test or data row and dropped after it, so no output carries
 * over.
 */
#include "core/app_state.h"
#include "support/fixture.h"
#include "telephony/avi_wave.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Hand-made PCM format: tag, channels, rate, byte rate, block align, bits.
QByteArray format(quint16 channels, quint32 rate, quint16 bits, quint16 tag = 1)
{
    // Whole-number division: 2 channels of 16 bits give 4, but 1 channel of 4 bits gives 0, as do
    // 0 channels. The byte rate is then 0 too, which the zero.wav check relies on.
    const quint16 align = quint16(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The RIFF size is the samples plus 36: 4 for WAVE, 24 for the format chunk and 8 for the header
// of the data chunk. So fmt must be exactly 16 bytes; the data size then stands at offset 40 and
// the samples start at 44, the offsets at which the tests cut files and read results.
QByteArray wave(const QByteArray &fmt, const QByteArray &samples)
{
    return "RIFF" + le32(quint32(samples.size() + 36)) + "WAVEfmt " + le32(16) + fmt + "data"
        + le32(quint32(samples.size())) + samples;
}

QByteArray pattern(int size, int seed)
{
    // Steps of 7 pass through all 256 byte values before they repeat, so a shifted or missing
    // stretch shows in a comparison. The seed is the first byte and tells blocks apart.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

// The size counts the body without the 8 bytes of id and size. No padding byte follows an odd
// body, so such a body belongs at the end of a file.
QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    return id + le32(quint32(body.size())) + body;
}

QByteArray samples16(std::initializer_list<qint16> values)
{
    QByteArray bytes;
    // The cast keeps the bits of a negative sample: -3 becomes 0xFFFD and is stored as FD FF.
    for (qint16 value : values)
        bytes += le16(quint16(value));
    return bytes;
}

enum Omit { None, StreamHeader, StreamFormat, ExtendedHeader };

// A recording in the layout the file recording terminal writes; movi holds the raw chunks.
QByteArray avi(const QByteArray &fmt, quint32 suggested, const QByteArray &movi, Omit omit = None)
{
    // The zeroed header gets its type at offset 0 and the suggested buffer size at 36. That size
    // acts as a limit for audio chunks: with 4096 a chunk of 5000 bytes is skipped, while one
    // exactly as long as the limit is copied.
    QByteArray streamHeader(56, '\0');
    streamHeader.replace(0, 4, "auds");
    streamHeader.replace(36, 4, le32(suggested));
    QByteArray strl = "strl";
    if (omit != StreamHeader)
        strl += chunk("strh", streamHeader);
    if (omit != StreamFormat)
        strl += chunk("strf", fmt);
    QByteArray headers = "hdrl" + chunk("avih", QByteArray(56, '\0')) + chunk("LIST", strl);
    if (omit != ExtendedHeader)
        headers += chunk("LIST", "odml" + chunk("dmlh", QByteArray(248, '\0')));
    // The movi list comes last, so cutting the end of the file cuts its last chunk. With no header
    // left out, the headers end at byte 456, JUNK at 528, and the movi chunks start at 540.
    const QByteArray body
        = "AVI " + chunk("LIST", headers) + chunk("JUNK", QByteArray(64, '\0')) + chunk("LIST", "movi" + movi);
    return "RIFF" + le32(quint32(body.size())) + body;
}

} // namespace

class TestAviWave : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

    QString put(const QString &name, const QByteArray &bytes)
    {
        m_folder->writeFile(name, bytes);
        return m_folder->path(name);
    }
    QByteArray read(const QString &name) const { return m_folder->readFile(name); }
    bool exists(const QString &name) const { return QFile::exists(m_folder->path(name)); }

private Q_SLOTS:
    void init() { m_folder = std::make_unique<ProgramFolderFixture>(3); }
    void cleanup() { m_folder.reset(); }

    void usablePrompts()
    {
        // An AVI name passes without the file being there, even with its extension in capitals;
        // the missing wave file at the end is refused.
        QVERIFY(IsUsablePrompt(m_folder->path(QStringLiteral("missing.AVI"))));
        QVERIFY(IsUsablePrompt(put(QStringLiteral("a.wav"), wave(format(1, 8000, 16), pattern(100, 1)))));
        QVERIFY(IsUsablePrompt(put(QStringLiteral("b.wav"), wave(format(1, 11025, 8), pattern(100, 1)))));
        QVERIFY(!IsUsablePrompt(put(QStringLiteral("c.wav"), wave(format(1, 16000, 16), pattern(100, 1)))));
        QVERIFY(!IsUsablePrompt(put(QStringLiteral("d.wav"), wave(format(2, 8000, 16), pattern(100, 1)))));
        QVERIFY(!IsUsablePrompt(put(QStringLiteral("e.wav"), wave(format(1, 8000, 4, 17), pattern(100, 1)))));
        // The length is given because the text holds zero bytes, which would otherwise end it
        // early. The file stops before its first chunk.
        QVERIFY(!IsUsablePrompt(put(QStringLiteral("f.wav"), QByteArray("RIFF\x10\0\0\0WAVE", 12))));
        // The LIST chunk moves the format off its usual offset, so the chunks have to be walked.
        // Chopping one byte leaves a data chunk that promises 2 bytes and holds 1.
        const QByteArray listFirst = "RIFF" + le32(0) + "WAVE" + chunk("LIST", "INFOmetadata")
            + chunk("fmt ", format(1, 8000, 8)) + chunk("data", "ab");
        QVERIFY(IsUsablePrompt(put(QStringLiteral("g.wav"), listFirst)));
        QVERIFY(!IsUsablePrompt(put(QStringLiteral("h.wav"), listFirst.chopped(1))));
        QVERIFY(!IsUsablePrompt(m_folder->path(QStringLiteral("missing.wav"))));
    }

    void waveSeconds()
    {
        // 15999 bytes at 16000 bytes a second are just short of a second and still count as 1, so
        // plain truncation would be wrong.
        QCOMPARE(WaveSeconds(put(QStringLiteral("short.wav"), wave(format(1, 8000, 16), pattern(15999, 2)))), 1);
        QCOMPARE(WaveSeconds(put(QStringLiteral("three.wav"), wave(format(1, 8000, 8), pattern(24000, 2)))), 3);
        QCOMPARE(WaveSeconds(m_folder->path(QStringLiteral("missing.wav"))), 0);
        QCOMPARE(WaveSeconds(put(QStringLiteral("zero.wav"), wave(format(0, 8000, 16), pattern(100, 2)))), 0);
        QCOMPARE(WaveSeconds(put(QStringLiteral("cut.wav"), QByteArray("RIFF\x10\0\0\0WAVE", 12))), 0);
    }

    void prependSilenceIsByteExact()
    {
        const QByteArray samples = pattern(1000, 3);
        const QString source = put(QStringLiteral("in.wav"), wave(format(1, 11025, 8), samples));
        QString error;
        QVERIFY(PrependSilence(source, m_folder->path(QStringLiteral("out.wav")), &error));
        // The lead-in is a quarter of a second: 11025 bytes a second give 2756.25, cut to 2756.
        // Both sizes grow by it, 1036 to 3792 and 1000 to 3756. Silence in 8-bit samples is the
        // middle value 128, not 0.
        QCOMPARE(read(QStringLiteral("out.wav")),
            "RIFF" + le32(1036 + 2756) + "WAVEfmt " + le32(16) + format(1, 11025, 8) + "data" + le32(3756)
                + QByteArray(2756, char(128)) + samples);

        // The chunks before "data" stay, whatever their order; a byte rate outside the table gets
        // no lead-in; the RIFF size is made anew, and chunks after the samples are dropped.
        const QByteArray before = chunk("LIST", "INFOmetadata") + "fmt " + le32(18) + format(1, 44100, 16) + le16(0);
        // Serves as the start of the input and, but for the wrong size 9999, as the expected
        // output. The note chunk is added in the call below, so it must be missing from the
        // result.
        const QByteArray odd = "RIFF" + le32(9999) + "WAVE" + before + "data" + le32(6) + "123456";
        QVERIFY(PrependSilence(
            put(QStringLiteral("odd.wav"), odd + chunk("note", "x")), m_folder->path(QStringLiteral("odd2.wav"))));
        QCOMPARE(read(QStringLiteral("odd2.wav")), "RIFF" + le32(quint32(odd.size() - 8)) + odd.mid(8));
        // A format after the samples is put before them.
        const QByteArray late = "RIFF" + le32(0) + "WAVE" + chunk("data", "ab") + chunk("fmt ", format(1, 44100, 16));
        QVERIFY(PrependSilence(put(QStringLiteral("late.wav"), late), m_folder->path(QStringLiteral("late2.wav"))));
        QCOMPARE(read(QStringLiteral("late2.wav")),
            "RIFF" + le32(38) + "WAVE" + chunk("fmt ", format(1, 44100, 16)) + chunk("data", "ab"));

        const QByteArray eightK = wave(format(1, 8000, 16), pattern(10, 4));
        QVERIFY(PrependSilence(put(QStringLiteral("s.wav"), eightK), m_folder->path(QStringLiteral("s2.wav"))));
        // A quarter second at 16000 bytes a second is 4000 bytes, so 10 bytes become 4010. Silence
        // in 16-bit samples is 0.
        QCOMPARE(read(QStringLiteral("s2.wav")).mid(40, 4), le32(4010));
        QCOMPARE(read(QStringLiteral("s2.wav")).mid(44, 4000), QByteArray(4000, '\0'));
    }

    void combineJoinsAPromptList()
    {
        const QByteArray a = pattern(800, 5);
        const QByteArray b = pattern(300, 9);
        const QString fileA = put(QStringLiteral("a.wav"), wave(format(1, 8000, 16), a));
        const QString fileB = put(QStringLiteral("b.wav"), wave(format(1, 11025, 8), b));
        const QString out = m_folder->path(QStringLiteral("joined.wav"));

        // An item ends with a comma and is a path or a silence in milliseconds. The leading
        // silence adds nothing, as no file has set a format yet; the 100 after the first file
        // gives 1600 bytes at its 16000 bytes a second. The second file's samples are joined
        // unconverted, although its format differs.
        QVERIFY(CombineWaveFiles(
            QStringLiteral("<500>,") + fileA + QStringLiteral(",<100>,") + fileB + QStringLiteral(","), out));
        const QByteArray samples = a + QByteArray(1600, '\0') + b;
        QCOMPARE(read(QStringLiteral("joined.wav")), wave(format(1, 8000, 16), samples));

        QVERIFY(CombineWaveFiles(
            fileA + QStringLiteral(",<100>,") + m_folder->path(QStringLiteral("none.wav")) + QStringLiteral(","), out));
        QCOMPARE(read(QStringLiteral("joined.wav")), wave(format(1, 8000, 16), a + QByteArray(1600, '\0')));

        // A format chunk of 18 bytes is written back as 16.
        const QByteArray wide
            = "RIFF" + le32(60) + "WAVEfmt " + le32(18) + format(1, 8000, 8) + le16(0) + "data" + le32(4) + "wxyz";
        QVERIFY(CombineWaveFiles(put(QStringLiteral("wide.wav"), wide) + QStringLiteral(",<1>,"), out));
        QCOMPARE(read(QStringLiteral("joined.wav")), wave(format(1, 8000, 8), "wxyz" + QByteArray(8, char(128))));
    }

    void combineGivesFalseAndKeepsTheDestination_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("reason");
        const QByteArray good = wave(format(1, 8000, 16), pattern(64, 1));
        // In the lists @ stands for the path of the input file. The empty list is the one row that
        // fails without an error text.
        QTest::newRow("empty list") << good << "" << false;
        QTest::newRow("silence only") << good << "<500>," << true;
        QTest::newRow("no samples at all") << wave(format(1, 8000, 16), {}) << "@," << true;
        QTest::newRow("truncated header") << good.left(20) << "@," << true;
        QTest::newRow("no data chunk") << good.left(36) + "junkjunkjunk"
                                       << "@," << true;
        QTest::newRow("lying data size") << good.left(40) + le32(100000) + pattern(64, 1) << "@," << true;
        QTest::newRow("item without comma") << good << "@" << true;
        // At 16 bytes a millisecond 1e12 comes to 1.6e13 bytes, more than a 32-bit size field
        // holds. 1e30 does not even fit a 64-bit integer, so the limit must be checked before the
        // number is turned into one.
        QTest::newRow("silence beyond what a wave file holds") << good << "@,<1e12>," << true;
        QTest::newRow("silence beyond any whole number") << good << "@,<1e30>," << true;
    }
    void combineGivesFalseAndKeepsTheDestination()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, list);
        QFETCH(bool, reason);
        const QString input = put(QStringLiteral("in.wav"), file);
        // The destination exists beforehand, so writing to it before the input has been checked
        // would show.
        put(QStringLiteral("old.wav"), "previous contents");
        QString error;
        QVERIFY(!CombineWaveFiles(list.replace(u'@', input), m_folder->path(QStringLiteral("old.wav")), &error));
        QCOMPARE(read(QStringLiteral("old.wav")), QByteArray("previous contents"));
        QCOMPARE(!error.isEmpty(), reason);
    }

    void prependSilenceRefusesBadFiles()
    {
        put(QStringLiteral("out.wav"), "previous contents");
        const QString out = m_folder->path(QStringLiteral("out.wav"));
        const QByteArray good = wave(format(1, 8000, 8), pattern(64, 1));
        for (const QByteArray &bad : { good.left(30), good.left(36) + "nodatahere", good.left(40) + le32(999) }) {
            QString error;
            QVERIFY(!PrependSilence(put(QStringLiteral("bad.wav"), bad), out, &error));
            QVERIFY(!error.isEmpty());
            QCOMPARE(read(QStringLiteral("out.wav")), QByteArray("previous contents"));
        }
        QString error;
        QVERIFY(!PrependSilence(m_folder->path(QStringLiteral("missing.wav")), out, &error));
        QVERIFY(error.contains(QStringLiteral("missing.wav")));
    }

    void aviToWaveCopiesTheAudioChunks()
    {
        const QByteArray first = pattern(600, 1);
        const QByteArray second = pattern(200, 2);
        // Streams 00 and 01 are both copied. The 5000 bytes are over the limit of 4096, and the 40
        // bytes after idx1 must not appear in the result.
        const QByteArray movi = chunk("00wb", first) + chunk("01wb", second) + chunk("00wb", pattern(5000, 3))
            + chunk("idx1", pattern(32, 4)) + chunk("00wb", pattern(40, 5));
        const QString source = put(QStringLiteral("rec.avi"), avi(format(1, 8000, 16), 4096, movi));
        QVERIFY(AviToWave(source, m_folder->path(QStringLiteral("rec.wav")), 0, 100));
        // The oversized chunk is skipped, every other one copied, the index ends the copy.
        QCOMPARE(read(QStringLiteral("rec.wav")), wave(format(1, 8000, 16), first + second));
    }

    void aviToWaveGainAndTrim()
    {
        const QByteArray movi = chunk("00wb", samples16({ 16, 1234, -3, -32768, 0 })) + chunk("idx1", {});
        const QString source = put(QStringLiteral("rec.avi"), avi(format(1, 8000, 16), 4096, movi));
        QVERIFY(AviToWave(source, m_folder->path(QStringLiteral("g.wav")), 0, 10));
        // Ten percent, rounded to the nearest: 16 gives 1.6 and so 2, 1234 gives 123, -3 gives 0
        // and -32768 gives -3277.
        QCOMPARE(read(QStringLiteral("g.wav")).mid(44), samples16({ 2, 123, 0, -3277, 0 }));
        QCOMPARE(read(QStringLiteral("g.wav")).mid(50, 2), QByteArray("\x33\xf3"));
        // A gain above 100 leaves the samples as they are; it does not make them louder.
        QVERIFY(AviToWave(source, m_folder->path(QStringLiteral("g.wav")), 0, 150));
        QCOMPARE(read(QStringLiteral("g.wav")).mid(44), samples16({ 16, 1234, -3, -32768, 0 }));
        // With edition code 2 the gain is not applied. The code stays set for the rest of this
        // test, so the trimmed recording below keeps its sample values despite a gain of 10.
        gEditionCode = QStringLiteral("2");
        QVERIFY(AviToWave(source, m_folder->path(QStringLiteral("g.wav")), 0, 10));
        QCOMPARE(read(QStringLiteral("g.wav")).mid(44), samples16({ 16, 1234, -3, -32768, 0 }));

        const QByteArray audio
            = pattern(4000, 6) + pattern(4000, 7) + pattern(4000, 8) + pattern(4000, 9) + pattern(4000, 1);
        QByteArray chunks;
        for (int at = 0; at < audio.size(); at += 4000)
            chunks += chunk("00wb", audio.mid(at, 4000));
        const QString longer = put(QStringLiteral("long.avi"), avi(format(1, 8000, 8), 4000, chunks));
        // The 20000 bytes last 2.5 seconds at 8000 bytes a second. Cutting 2 seconds takes 16000
        // bytes off the end and leaves the first 4000.
        QVERIFY(AviToWave(longer, m_folder->path(QStringLiteral("t.wav")), 2, 10));
        const QByteArray trimmed = read(QStringLiteral("t.wav"));
        QCOMPARE(trimmed, wave(format(1, 8000, 8), audio.left(4000))); // the cut samples are dropped
        QVERIFY(AviToWave(longer, m_folder->path(QStringLiteral("t.wav")), 9, 100));
        QCOMPARE(read(QStringLiteral("t.wav")).mid(40, 4), le32(0));
    }

    void aviAudioSecondsMatchesTheConversion_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("seconds");
        const QByteArray fmt = format(1, 8000, 16);
        QByteArray threeSeconds;
        for (int k = 0; k < 6; ++k)
            threeSeconds += chunk("00wb", pattern(8000, k));
        QTest::newRow("three seconds") << avi(fmt, 8000, threeSeconds + chunk("idx1", pattern(64, 0))) << 3;
        // A chunk takes 8008 bytes with its header, so four are kept: 32000 bytes, or 2 seconds.
        // The 20000 bytes after them are over the limit of 8000; counted in, they would make it
        // more than 3.
        QTest::newRow("oversized chunk skipped")
            << avi(fmt, 8000, threeSeconds.left(4 * 8008) + chunk("00wb", pattern(20000, 1))) << 2;
        QTest::newRow("no stream format") << avi(fmt, 8000, threeSeconds, StreamFormat) << 0;
        QTest::newRow("499 bytes") << avi(fmt, 8000, threeSeconds).left(499) << 0;
    }
    // An IP line measures its AVI prompts from the bytes it keeps: the same whole seconds as
    // the wave file the conversion writes.
    void aviAudioSecondsMatchesTheConversion()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, seconds);
        const QString source = put(QStringLiteral("rec.avi"), file);
        const QString converted = m_folder->path(QStringLiteral("rec.wav"));
        // A refused conversion counts as 0 seconds, which is also what measuring the same bytes
        // must give.
        QCOMPARE(AviToWave(source, converted, 0, 100) ? WaveSeconds(converted) : 0, seconds);
        QCOMPARE(aviAudioSeconds(file), seconds);
    }

    void aviToWaveRefusesBadRecordings_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<int>("samples");
        const QByteArray fmt = format(1, 8000, 16);
        const QByteArray movi = chunk("00wb", pattern(100, 1)) + chunk("idx1", {});
        const QByteArray good = avi(fmt, 4096, movi);
        // The cut falls inside the JUNK chunk, so the headers are complete and the movi list is
        // gone.
        QTest::newRow("499 bytes") << good.left(499) << false << 0;
        QTest::newRow("no stream header") << avi(fmt, 4096, movi, StreamHeader) << false << 0;
        QTest::newRow("no stream format") << avi(fmt, 4096, movi, StreamFormat) << false << 0;
        QTest::newRow("no extended header") << avi(fmt, 4096, movi, ExtendedHeader) << false << 0;
        QTest::newRow("no audio chunk") << avi(fmt, 4096, chunk("idx1", pattern(64, 0))) << true << 0;
        // Takes off the 8 bytes of the empty index and 30 of the 100 sample bytes; the remaining
        // 70 are still written.
        QTest::newRow("chunk cut short") << good.left(good.size() - 8 - 30) << true << 70;
        QTest::newRow("size cut short") << avi(fmt, 4096, QByteArray("00wb\x10", 5)) << true << 0;
    }
    void aviToWaveRefusesBadRecordings()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, converted);
        QFETCH(int, samples);
        // A refused recording must also remove the result of an earlier conversion, so this file
        // has to be gone afterwards.
        put(QStringLiteral("rec.wav"), "an earlier conversion");
        QCOMPARE(AviToWave(put(QStringLiteral("rec.avi"), file), m_folder->path(QStringLiteral("rec.wav")), 0, 100),
            converted);
        QCOMPARE(exists(QStringLiteral("rec.wav")), converted);
        if (converted) {
            QCOMPARE(read(QStringLiteral("rec.wav")).size(), 44 + samples);
            QCOMPARE(read(QStringLiteral("rec.wav")).mid(40, 4), le32(quint32(samples)));
        }
        QVERIFY(
            !AviToWave(m_folder->path(QStringLiteral("missing.avi")), m_folder->path(QStringLiteral("x.wav")), 0, 10));
    }
};

QTEST_MAIN(TestAviWave)
#include "tst_avi_wave.moc"
