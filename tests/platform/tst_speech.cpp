/*
 * Renders texts to wave files through the speech layer and judges the result by its header, length
 * and sample values. Most tests go through spoken(), which writes into a folder made afresh for
 * each test and returns the bytes behind the header. Because renderings of the same text vary
 * slightly, tests that compare speech use lengths or levels with a tolerance. The resampling test
 * instead takes blocks straight from the engine with engineBlocks(), which works only after a
 * spoken() call has started the engine and set its voice. The environment set in initTestCase()
 * must be in place before any of this.
 */
#include "core/wave_header.h"
#include "platform/audio/sound_conversion.h"
#include "platform/speech/line_format_writer.h"
#include "platform/speech/speech.h"
#include "script/script_model.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

using Speech::VoiceSettings;
using Speech::WaveFormat;

namespace {

// Reports whether anything opened or read a file while it was watched.
class OpenWatch {
public:
    // Owns an inotify descriptor. It is non-blocking, so touched() returns at once when nothing
    // has happened instead of hanging the test.
    explicit OpenWatch(const QString &path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Check this before relying on touched(), which also answers false when the watch could not be
    // set up.
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    // Reading takes the pending events off the queue, so a later call reports only what happened
    // since this one.
    bool touched() const
    {
        char events[4096];
        const ssize_t got = ::read(m_fd, events, sizeof events);
        return got > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file shorter than the header gives an empty array, so a failed rendering shows up as no data.
QByteArray dataOf(const QByteArray &wave)
{
    return wave.mid(qsizetype(Wave::kHeaderBytes));
}

// The largest magnitude of 16-bit samples.
int peakOf(const QByteArray &samples)
{
    // Samples are widened to int before qAbs, so -32768 counts as 32768 instead of overflowing.
    // The bound i + 1 skips an odd last byte.
    int peak = 0;
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
        peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(samples.constData() + i))));
    return peak;
}

VoiceSettings voiceWith(WaveFormat format)
{
    VoiceSettings voice;
    voice.format = format;
    return voice;
}

// The engine's own blocks of a text, as its synthesis callback receives them, in the voice
// the speech layer set last.
std::vector<std::vector<short>> gBlocks;

// The samples are copied because the buffer belongs to the engine and is valid only during the
// call. The engine also calls with a null wave at the end of synthesis, which adds no block.
// Returning 0 tells it to continue.
int keepBlock(short *wave, int count, espeak_EVENT *)
{
    if (wave && count > 0)
        gBlocks.emplace_back(wave, wave + count);
    return 0;
}

// Talks to the engine directly, so the engine must already be started. The blocks are collected as
// soon as espeak_Synth returns, which relies on synthesis being finished by then.
std::vector<std::vector<short>> engineBlocks(const QString &text)
{
    gBlocks.clear();
    espeak_SetSynthCallback(keepBlock);
    const QByteArray utf8 = text.toUtf8();
    // The size counts the terminating null as well, hence the + 1. The SSML flag makes the engine
    // interpret markup in the text.
    espeak_Synth(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML,
        nullptr, nullptr);
    // Moving out of a global leaves it in an unspecified state; the clear() at the top makes the
    // next call start empty all the same.
    return std::move(gBlocks);
}

ScriptModel modelWithVariable(const QString &name, const QString &value)
{
    ScriptModel model;
    model.replaceVariables({ { name, value, 0 } });
    return model;
}

} // namespace

class TestSpeech : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // The data bytes of a text rendered in the given voice.
    QByteArray spoken(const QString &text, const VoiceSettings &voice)
    {
        // Each call in a test writes to the same file, so the bytes are read back before another
        // rendering can replace them. A failure is only logged here; the callers notice it by the
        // data.
        const QString target = path(QStringLiteral("spoken.wav"));
        QString error;
        if (!Speech::speakToFile(text, voice, target, &error))
            qWarning() << "speech failed:" << error;
        return dataOf(fileBytes(target));
    }

private slots:
    void initTestCase()
    {
        // The engine must never reach for the account's sound server.
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("runtime")));
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home->filePath(QStringLiteral("runtime"))));
    }

    // Runs before each test function and each data row. Replacing the pointer deletes the previous
    // folder, so no test sees files of another.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void writesTheLineFormats_data()
    {
        QTest::addColumn<WaveFormat>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::newRow("modem") << WaveFormat::Pcm8kHz16BitMono << 8000 << 16;
        QTest::newRow("board") << WaveFormat::Pcm11kHz8BitMono << 11025 << 8;
    }
    void writesTheLineFormats()
    {
        QFETCH(WaveFormat, format);
        QFETCH(int, rate);
        QFETCH(int, bits);
        const QString target = path(QStringLiteral("tempTTSIndex 1.wav"));
        {
            // Puts longer-lived content at the target first: the rendering has to replace it, not
            // append to it or leave part of it behind.
            QFile earlier(target);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier speech that is longer than any header");
        }
        QString error;
        QVERIFY2(
            Speech::speakToFile(QStringLiteral("Hello Ann"), voiceWith(format), target, &error), qPrintable(error));

        const QByteArray wave = fileBytes(target);
        const QByteArray data = dataOf(wave);
        // The expected header is built from the number of data bytes actually in the file, so a
        // wrong size field or stray bytes after the samples make the comparison fail.
        QCOMPARE(wave.left(qsizetype(Wave::kHeaderBytes)),
            QByteArray::fromStdString(
                Wave::header(Wave::pcmFormat(1, quint32(rate), quint16(bits)), quint32(data.size()))));
        // The RIFF size at offset 4 counts everything after itself, which is the whole file less
        // the first eight bytes.
        QCOMPARE(qFromLittleEndian<quint32>(wave.constData() + 4), quint32(wave.size() - 8)); // the RIFF size
        QVERIFY(IsUsablePrompt(target));
        // "Hello Ann" lasts between half a second and two seconds.
        const int bytesPerSecond = rate * bits / 8;
        // For the modem row a second is 8000 * 16 / 8 = 16000 bytes, so the data must lie between
        // 8000 and 32000 bytes; for the board row, between 5512 and 22050.
        QVERIFY2(data.size() > bytesPerSecond / 2 && data.size() < 2 * bytesPerSecond,
            qPrintable(QString::number(data.size())));
        // Only the target is left in the folder.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { QStringLiteral("tempTTSIndex 1.wav") });
    }

    // The line formats are resampled for the telephone, block by block as the engine renders;
    // the speech keeps its length and format and stays within a small distance of libsoxr's
    // high quality over the whole rendering, as it was made before.
    void lineFormatsStayCloseToHighQualityResampling_data()
    {
        QTest::addColumn<WaveFormat>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("largestDifference");
        // The limit is in steps of the output format. 256 steps of a 16-bit sample equal one step
        // of an 8-bit sample, so the board row allows twice the modem row's deviation.
        QTest::newRow("modem") << WaveFormat::Pcm8kHz16BitMono << 8000 << 16 << 256;
        QTest::newRow("board") << WaveFormat::Pcm11kHz8BitMono << 11025 << 8 << 2;
    }
    void lineFormatsStayCloseToHighQualityResampling()
    {
        QFETCH(WaveFormat, format);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, largestDifference);
        constexpr int kEngineRate = 22050; // the only rate the engine renders at
        // The engine started, in the default voice.
        QVERIFY(!spoken(QStringLiteral("Hello"), VoiceSettings()).isEmpty());
        // One rendering feeds both resampling paths. Two separate renderings would differ by
        // themselves and hide what the resampler adds.
        const std::vector<std::vector<short>> blocks = engineBlocks(QStringLiteral(
            "Thank you for calling us. For sales, press one. To leave a message for our staff, press three now."));
        // Enough blocks to make the joints between them matter; a single block would not show
        // whether the writer carries its state across.
        QVERIFY(blocks.size() > 10);

        Speech::LineFormatWriter writer(kEngineRate, format, 0);
        std::vector<short> whole;
        // The writer gets the blocks one at a time, while the same samples are joined for the
        // reference.
        for (const std::vector<short> &block : blocks) {
            writer.add(block.data(), int(block.size()));
            whole.insert(whole.end(), block.begin(), block.end());
        }
        QByteArray wave;
        QString error;
        QVERIFY2(writer.finish(&wave, &error), qPrintable(error));
        std::vector<short> before;
        // The reference sees all samples in one call and therefore has no block joints.
        QVERIFY(Audio::resample(whole, 1, kEngineRate, rate, &before, &error));

        const int bytesPerSample = bits / 8;
        const QByteArray data = dataOf(wave);
        // Equal sample counts show that finish() also delivers the samples still held back after
        // the last block.
        QCOMPARE(data.size(), qsizetype(before.size()) * bytesPerSample);
        QCOMPARE(wave.left(qsizetype(Wave::kHeaderBytes)),
            QByteArray::fromStdString(
                Wave::header(Wave::pcmFormat(1, quint32(rate), quint16(bits)), quint32(data.size()))));
        double signal = 0;
        double difference = 0;
        int largest = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            // Brings the 16-bit reference to unsigned 8-bit form: 1000 / 256 rounds to 4 and
            // becomes 132. The upper bound is needed because 32767 rounds to 128 and would become
            // 256, beyond a byte.
            const int was = bits == 16 ? before[i] : int(qBound(0L, std::lround(before[i] / 256.0) + 128, 255L));
            const int now = bits == 16 ? int(qFromLittleEndian<qint16>(data.constData() + 2 * i))
                                       : int(quint8(data.at(qsizetype(i))));
            // Unsigned 8-bit silence lies at 128. Without subtracting it, the constant offset
            // would inflate the signal's energy and make the ratio below look smaller.
            const int silence = bits == 16 ? 0 : 128;
            signal += double(was - silence) * (was - silence);
            difference += double(now - was) * (now - was);
            largest = qMax(largest, qAbs(now - was));
        }
        QVERIFY2(largest <= largestDifference, qPrintable(QString::number(largest)));
        // The square root of the energy ratio compares the error's effective level with the
        // speech's own: below 0.01 means at least 40 dB under it.
        QVERIFY2(std::sqrt(difference / signal) < 0.01, qPrintable(QString::number(std::sqrt(difference / signal))));
    }

    void eightBitSamplesAreUnsignedAroundTheMiddle()
    {
        const QByteArray sixteen = spoken(QStringLiteral("Hello Ann"), voiceWith(WaveFormat::Pcm8kHz16BitMono));
        // The length check below compares sample counts, so the 16-bit size is halved. The
        // expected ratio is 11025 / 8000, about 1.378.
        const QByteArray eight = spoken(QStringLiteral("Hello Ann"), voiceWith(WaveFormat::Pcm11kHz8BitMono));
        // Both hold the same stretch of speech at their own rates.
        QVERIFY(qAbs(double(eight.size()) / (sixteen.size() / 2) - 11025.0 / 8000.0) < 0.01);
        qint64 sum = 0;
        int lowest = 255;
        int highest = 0;
        for (char byte : eight) {
            const int value = quint8(byte);
            sum += value;
            lowest = qMin(lowest, value);
            highest = qMax(highest, value);
        }
        QCOMPARE(quint8(eight.front()), quint8(128)); // speech starts from silence
        // A waveform swings about evenly around its rest level, so the mean stays near 128; the
        // spread checked next rules out that the data is simply flat.
        QVERIFY(qAbs(double(sum) / eight.size() - 128.0) < 2.0);
        QVERIFY(highest - lowest > 64);
    }

    void blankTextGivesFalseAndNoFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("three blanks") << QStringLiteral("   ");
    }
    void blankTextGivesFalseAndNoFile()
    {
        QFETCH(QString, text);
        const QString target = path(QStringLiteral("tempTTSIndex 1.wav"));
        // A successful rendering comes first so that there is a file for the refused text to
        // remove.
        QVERIFY(Speech::speakToFile(QStringLiteral("earlier"), VoiceSettings(), target));
        QString error;
        QVERIFY(!Speech::speakToFile(text, VoiceSettings(), target, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(target)); // the earlier speech is never played in its place
    }

    void unwritableTargetGivesFalse()
    {
        QString error;
        // The folder "missing" is never created, so the target cannot be opened, and the error
        // must name the path.
        QVERIFY(!Speech::speakToFile(
            QStringLiteral("Hello"), VoiceSettings(), path(QStringLiteral("missing/tempTTS.wav")), &error));
        QVERIFY(error.contains(QStringLiteral("missing/tempTTS.wav")));
    }

    void variablesAreSpokenByValue()
    {
        const ScriptModel model = modelWithVariable(QStringLiteral("CallerName"), QStringLiteral("Ann"));
        const QString text = model.ExpandVariablesForSpeech(QStringLiteral("Hello ~CallerName~"));
        QCOMPARE(text, QStringLiteral("Hello Ann"));
        // The engine varies its output a little from one rendering to the next, so the
        // lengths tell: the value is spoken, not the marker ("tilde caller name tilde").
        const VoiceSettings voice = voiceWith(WaveFormat::Pcm8kHz16BitMono);
        const double expanded = double(spoken(text, voice).size());
        const double direct = double(spoken(QStringLiteral("Hello Ann"), voice).size());
        const double marker = double(spoken(QStringLiteral("Hello ~CallerName~"), voice).size());
        // Both renderings get the identical string, so the ten percent only has to cover the
        // engine's own variation.
        QVERIFY(qAbs(expanded / direct - 1.0) < 0.1);
        QVERIFY(marker > 1.5 * expanded);
    }

    void valuesAreEscapedForMarkup_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ampersand") << "AT&T"
                                   << "Call from ~V~"
                                   << "Call from AT&amp;T";
        // The ampersand must be escaped before the angle brackets; in the other order "&lt;" would
        // turn into "&amp;lt;". Quotes stay as they are.
        QTest::newRow("element") << "<audio src=\"/f\"/>"
                                 << "~V~"
                                 << "&lt;audio src=\"/f\"/&gt;";
        // A value that already looks like an entity is escaped again, so that its characters are
        // kept and it does not turn into a bracket.
        QTest::newRow("entity stays literal") << "&lt;"
                                              << "~V~"
                                              << "&amp;lt;";
        // Only the inserted value is escaped. The break element and the entity belong to the
        // surrounding text and pass through unchanged.
        QTest::newRow("own markup stays") << "Ann"
                                          << "Hello <break time=\"1s\"/> ~V~ &amp; co"
                                          << "Hello <break time=\"1s\"/> Ann &amp; co";
    }
    void valuesAreEscapedForMarkup()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const ScriptModel model = modelWithVariable(QStringLiteral("V"), value);
        QCOMPARE(model.ExpandVariablesForSpeech(text), expected);
        // The plain form still inserts values as they are.
        QCOMPARE(model.ExpandVariables(QStringLiteral("~V~")), value);
    }

    void audioElementsNeverOpenTheirFile()
    {
        // A loud tone that would lengthen the speech by two seconds if the engine read it.
        const QString secret = path(QStringLiteral("secret.wav"));
        {
            QFile file(secret);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Two seconds at 22050 samples of two bytes each: 88200 bytes.
            QByteArray samples(22050 * 2 * 2, '\0');
            // A square wave of 25 high and 25 low samples, which makes 22050 / 50 = 441 Hz.
            for (int i = 0; i < samples.size() / 2; ++i)
                qToLittleEndian<qint16>(qint16(i % 50 < 25 ? 20000 : -20000), samples.data() + 2 * i);
            file.write(QByteArray::fromStdString(Wave::header(Wave::pcmFormat(1, 22050, 16), quint32(samples.size()))));
            file.write(samples);
        }
        const QString element = QStringLiteral("<audio src=\"%1\"/>").arg(secret);
        const VoiceSettings voice = voiceWith(WaveFormat::Pcm8kHz16BitMono);
        const QByteArray hello = spoken(QStringLiteral("Hello"), voice);

        // The watch begins after the file has been written and closed, so the test's own writing
        // is not counted.
        OpenWatch watch(secret);
        QVERIFY(watch.watching());
        // A caller's name holding the element is spoken as text: much longer than "Hello".
        const ScriptModel model = modelWithVariable(QStringLiteral("CallerName"), element);
        const QByteArray asText = spoken(model.ExpandVariablesForSpeech(QStringLiteral("Hello ~CallerName~")), voice);
        // 16000 bytes are one second at this format. The two-second tone would pass this check
        // too, with 32000 bytes, so it is touched() that tells spoken markup from a played file.
        QVERIFY(asText.size() > hello.size() + 16000);
        QVERIFY(!watch.touched());
        // The author's own element is refused too: only its text alternative is spoken.
        const QByteArray own = spoken(QStringLiteral("Hello <audio src=\"%1\">there</audio>").arg(secret), voice);
        QVERIFY(!own.isEmpty());
        QVERIFY(!watch.touched());

        // The watch does see an open.
        QFile reader(secret);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        reader.read(4);
        // Without this counter-check, a watch that never reports anything would let the earlier
        // checks pass.
        QVERIFY(watch.touched());
    }

    void rateAndVolumeChangeTheSpeech()
    {
        const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog.");
        VoiceSettings voice;
        QVERIFY(voice.setRate(-10));
        const qsizetype slow = spoken(text, voice).size();
        QVERIFY(voice.setRate(0));
        const qsizetype normal = spoken(text, voice).size();
        QVERIFY(voice.setRate(10));
        const qsizetype fast = spoken(text, voice).size();
        // Slower speech lasts longer and so takes more bytes at the same sample rate.
        QVERIFY2(
            slow > normal && normal > fast, qPrintable(QStringLiteral("%1 %2 %3").arg(slow).arg(normal).arg(fast)));

        // The rate is still 10 from above; only the volume changes from here on. peakOf() reads
        // two bytes per sample, so these checks rely on the default format being 16-bit.
        QVERIFY(voice.setVolume(0));
        const QByteArray silent = spoken(text, voice);
        QVERIFY(!silent.isEmpty());
        QVERIFY2(peakOf(silent) < 100, qPrintable(QString::number(peakOf(silent))));
        QVERIFY(voice.setVolume(100));
        QVERIFY(peakOf(spoken(text, voice)) > 4000);
    }

    void wordsPerMinute_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("expected");
        // The expected values follow 175 * 3^(rate / 10): a rate of 5 gives 175 * 1.732 = 303, and
        // -5 gives 101. At 10 the formula yields 525, cut to 450, and at -10 about 58, raised to
        // 80.
        QTest::newRow("normal") << 0 << 175;
        QTest::newRow("half up") << 5 << 303;
        QTest::newRow("half down") << -5 << 101;
        QTest::newRow("fastest clamped") << 10 << 450;
        QTest::newRow("slowest clamped") << -10 << 80;
        // The formula's result for 1000 is far too large for an int, so this row also covers
        // limiting it before it becomes one.
        QTest::newRow("far outside") << 1000 << 450;
    }
    void wordsPerMinute()
    {
        QFETCH(int, rate);
        QFETCH(int, expected);
        QCOMPARE(Speech::wordsPerMinute(rate), expected);
    }

    void settingsRefuseValuesOutsideTheirRange()
    {
        VoiceSettings voice;
        QVERIFY(voice.setVoicePosition(1));
        QVERIFY(!voice.setVoicePosition(-1));
        // Positions count from zero, so the list's size is the first one past the end. A refused
        // value must leave the earlier one in place, as the comparisons show.
        QVERIFY(!voice.setVoicePosition(qint32(Speech::voiceNames().size())));
        QCOMPARE(voice.voicePosition, 1);
        QVERIFY(voice.setRate(3));
        QVERIFY(!voice.setRate(11));
        QVERIFY(!voice.setRate(-11));
        QCOMPARE(voice.rate, 3);
        QVERIFY(voice.setVolume(40));
        QVERIFY(!voice.setVolume(101));
        QVERIFY(!voice.setVolume(-1));
        QCOMPARE(voice.volume, 40);
    }

    void voiceListStartsWithEnglish()
    {
        const QStringList names = Speech::voiceNames();
        QVERIFY(names.size() > 2);
        QVERIFY2(names.first().startsWith(QStringLiteral("English")), qPrintable(names.first()));
        // The English voice is placed at the front and must not appear a second time at its usual
        // place in the engine's order.
        QCOMPARE(names.count(names.first()), 1);
        // Then the engine's own order, whose first voice is Afrikaans.
        QVERIFY2(names.at(1).startsWith(QStringLiteral("Afrikaans")), qPrintable(names.at(1)));

        VoiceSettings other;
        QVERIFY(other.setVoicePosition(1));
        const QString text = QStringLiteral("Hello");
        QVERIFY(spoken(text, other) != spoken(text, VoiceSettings()));
    }
};

QTEST_MAIN(TestSpeech)
#include "tst_speech.moc"
