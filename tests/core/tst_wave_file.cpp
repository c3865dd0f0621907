/*
 * Builds small waves byte by byte and checks that the samples are found by walking the chunks and
 * that written waves carry the right sizes. The helpers nest: le32 gives a size field, chunk puts
 * id and size before a body, and riff wraps the joined chunks. The data-driven test writes each
 * row to a file, runs three readers over the same bytes and expects the same error or the same
 * samples from them. The other tests check an error text, the written header and a joined file.
 */
#include "core/wave_file.h"
#include "core/wave_header.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    // The size counts the body alone, without the 8 bytes of id and size. No pad byte is added
    // here, so an odd body followed by another chunk needs paddedChunk.
    return id + le32(quint32(body.size())) + body;
}

// A chunk of odd size followed by its pad byte.
QByteArray paddedChunk(const QByteArray &id, const QByteArray &body)
{
    // The pad byte stays out of the size field: 13 bytes of samples give size 13 and take up 14.
    return chunk(id, body) + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

QByteArray riff(const QByteArray &chunks)
{
    // The 4 added bytes are the word WAVE, which the RIFF size covers; the first 8 bytes of the
    // file are not counted.
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

const QByteArray kFormat = QByteArray::fromStdString(Wave::pcmFormat(1, 8000, 8));
// 13 bytes, an odd length, so the data chunk gets a pad byte that must not turn up among the
// samples.
const QByteArray kSamples = "0123456789abc";

QByteArray bytesOf(const std::string &text)
{
    // The length is passed explicitly because the bytes may hold zeros, at which a plain C string
    // would end.
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

class TestWaveFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Each call overwrites the same in.wav, and Truncate keeps the tail of a longer earlier row
    // out of a shorter one. An empty result means the write failed. The file is closed on return,
    // so a reader sees all its bytes.
    std::string put(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("in.wav"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return {};
        return QFile::encodeName(path).toStdString();
    }

private Q_SLOTS:
    // The three readers walk the chunks alike: in memory, by position, and into a buffer.
    void samplesAreFoundByTheChunks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("error"); // Wave::Error::Kind; None: the samples are kSamples
        const QByteArray fmt = chunk("fmt ", kFormat);
        const QByteArray data = paddedChunk("data", kSamples);
        // A plain search for "data" would hit the end of "metadata" and read "!!!!" as the size.
        const QByteArray metadata = chunk("LIST", "INFOICMT" + le32(12) + "metadata!!!!");
        QTest::newRow("the written form") << riff(fmt + data) << int(Wave::Error::None);
        QTest::newRow("a LIST chunk holding the word metadata")
            << riff(fmt + metadata + data) << int(Wave::Error::None);
        QTest::newRow("odd-sized chunks with their pad byte")
            << riff(paddedChunk("junk", "abc") + fmt + paddedChunk("bext", "d") + data) << int(Wave::Error::None);
        QTest::newRow("the last pad byte missing") << riff(fmt + data).chopped(1) << int(Wave::Error::None);
        QTest::newRow("a format chunk after another chunk") << riff(metadata + fmt + data) << int(Wave::Error::None);
        QTest::newRow("a format chunk after the data") << riff(data + fmt) << int(Wave::Error::None);
        QTest::newRow("a longer format chunk") << riff(chunk("fmt ", kFormat + "xy") + data) << int(Wave::Error::None);
        // mid(8) drops the correct RIFF size, 50, and 57 takes its place, more than the 58-byte
        // file holds after its first 8 bytes. The samples must be found all the same.
        QTest::newRow("a RIFF size of data size + 44")
            << "RIFF" + le32(quint32(kSamples.size() + 44)) + riff(fmt + data).mid(8) << int(Wave::Error::None);
        QTest::newRow("a broken chunk after the samples")
            << riff(fmt + data + "LIST" + le32(999)) << int(Wave::Error::None);
        // The LIST body ends in the word data, and the real data chunk lies after the end given by
        // the RIFF size, so neither a text search nor that size leads to the samples.
        QTest::newRow("samples beyond the first 64 KiB")
            << riff(fmt + chunk("LIST", QByteArray(70000, 'd') + "data")) + data << int(Wave::Error::None);

        QTest::newRow("a data size running past the file")
            << riff(fmt + "data" + le32(14) + kSamples) << int(Wave::Error::DataExceedsFile);
        // The LIST body starts at byte 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32 bits, which would
        // look like a place inside the file.
        QTest::newRow("a chunk size running past the file")
            << riff(fmt + "LIST" + le32(0xFFFFFFF0) + data) << int(Wave::Error::ChunkExceedsFile);
        QTest::newRow("no data chunk") << riff(fmt + metadata) << int(Wave::Error::NoDataChunk);
        QTest::newRow("data only in a chunk's body")
            << riff(fmt + chunk("LIST", "data" + le32(2) + "xy")) << int(Wave::Error::NoDataChunk);
        QTest::newRow("no format chunk") << riff(metadata + data) << int(Wave::Error::NoFormatChunk);
        QTest::newRow("a format chunk of 14 bytes")
            << riff(chunk("fmt ", kFormat.left(14)) + data) << int(Wave::Error::NoFormatChunk);
        QTest::newRow("not a wave") << "RIFF" + le32(40) + "AVI " + fmt + data << int(Wave::Error::NotWave);
        // The length 10 is given because the literal holds zeros; the bytes stop short of the
        // 12-byte RIFF header.
        QTest::newRow("a cut header") << QByteArray("RIFF\x10\0\0\0WA", 10) << int(Wave::Error::Truncated);
    }
    void samplesAreFoundByTheChunks()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, error);
        const std::string path = put(file);
        QVERIFY(!path.empty());

        Wave::SampleLayout inMemory;
        Wave::Error memoryError;
        const bool foundInMemory = Wave::findSamples(
            std::string_view(file.constData(), std::size_t(file.size())), path, &inMemory, &memoryError);
        Wave::SampleLayout located;
        Wave::Error locateError;
        const bool wasLocated = Wave::locateSamples(path, &located, &locateError);
        // These starting values show what appendSamples does to its outputs: on failure both stay
        // as they are, on success the format is replaced and the samples are added after
        // "before:".
        std::string format = "untouched";
        std::string samples = "before:";
        Wave::Error appendError;
        const bool appended = Wave::appendSamples(path, &format, &samples, &appendError);

        QCOMPARE(int(memoryError.kind), error);
        QCOMPARE(int(locateError.kind), error);
        QCOMPARE(int(appendError.kind), error);
        QCOMPARE(foundInMemory, error == Wave::Error::None);
        QCOMPARE(wasLocated, foundInMemory);
        QCOMPARE(appended, foundInMemory);
        if (!appended) {
            QCOMPARE(format, std::string("untouched"));
            QCOMPARE(samples, std::string("before:"));
            QVERIFY(Wave::errorText(appendError, {}).find(path) != std::string::npos);
            return;
        }
        QCOMPARE(bytesOf(format), kFormat);
        QCOMPARE(bytesOf(samples), "before:" + kSamples);
        QCOMPARE(bytesOf(located.format), kFormat);
        QCOMPARE(file.mid(qsizetype(located.dataOffset), qsizetype(located.dataSize)), kSamples);
        QCOMPARE(located.dataOffset, inMemory.dataOffset);
    }

    void aChunkSizeErrorNamesTheChunk()
    {
        // The id holds a line break, which the message must show as a question mark. No a.wav is
        // written: findSamples takes the name just for its error text.
        const QByteArray file = riff(chunk("fmt ", kFormat) + "LI\nT" + le32(500) + "x");
        Wave::SampleLayout layout;
        Wave::Error error;
        QVERIFY(
            !Wave::findSamples(std::string_view(file.constData(), std::size_t(file.size())), "a.wav", &layout, &error));
        QCOMPARE(Wave::errorText(error, {}), std::string("a.wav: the size 500 of the \"LI?T\" chunk exceeds the file"));
    }

    // Every wave this system writes says its length less 8 bytes in its RIFF size.
    void writtenWavesGiveTheirLengthAsRiffSize()
    {
        // With a 44-byte header the RIFF size is 44 + dataSize - 8. The odd size 1 gives 37, so no
        // pad byte is counted.
        for (const quint32 dataSize : { 0U, 1U, 32176U }) {
            const QByteArray head = bytesOf(Wave::header(kFormat.toStdString(), dataSize));
            QCOMPARE(head.size(), qsizetype(Wave::kHeaderBytes));
            QCOMPARE(qFromLittleEndian<quint32>(head.constData() + 4), dataSize + 36);
        }
        QCOMPARE(Wave::riffSize(44), 36U);
        // The length less 8 does not fit in 32 bits, so the largest value is expected instead of
        // the wrapped 0xF8.
        QCOMPARE(Wave::riffSize(0x1'0000'0100ULL), 0xFFFFFFFFU);

        const QByteArray one = riff(chunk("fmt ", kFormat) + chunk("LIST", "INFOmetadata") + chunk("data", "abc"));
        const std::string item = put(one);
        const std::string joined = QFile::encodeName(m_dir.filePath(QStringLiteral("joined.wav"))).toStdString();
        Wave::Error error;
        // The list joins the item, a pause of 1 and the item again; the trailing comma adds
        // nothing.
        QVERIFY(Wave::combine(item + ",<1>," + item + ",", joined, &error));
        QFile file(QString::fromStdString(joined));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The pause is 8 bytes of 128, the middle level of unsigned 8-bit samples, or 1 ms at 8000
        // per second. The data is 3 + 8 + 3 = 14 bytes from byte 44 on, so the item's LIST chunk
        // is not carried over.
        QCOMPARE(bytes.mid(44), "abc" + QByteArray(8, char(128)) + "abc");
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    }
};

QTEST_GUILESS_MAIN(TestWaveFile)
#include "tst_wave_file.moc"
