// The wave device of the media controls on the null sound devices: the formats it opens and
// refuses, plays that keep their position, the status ticks, the command log, and recordings
// that replace the samples from the position and are saved over the file.

#include "core/timer.h"
#include "core/wave_header.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "platform/audio/wave_device.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using Audio::WaveDevice;
using Mode = Audio::WaveDevice::Mode;

namespace {

// The header states the length of the samples given here. Tests that want a file whose header
// disagrees with its contents alter the bytes afterwards.
QByteArray waveBytes(const std::string &format, const QByteArray &samples)
{
    return QByteArray::fromStdString(Wave::header(format, quint32(samples.size()))) + samples;
}

QByteArray pcmWave(int channels, int rate, int bits, const QByteArray &samples)
{
    return waveBytes(Wave::pcmFormat(quint16(channels), quint32(rate), quint16(bits)), samples);
}

// Samples no silence looks like: every byte from 1 to 250.
QByteArray tone(qsizetype bytes)
{
    QByteArray samples(bytes, Qt::Uninitialized);
    // Runs from 1 to 250 and starts over: byte 249 is 250, byte 250 is 1 again. Neither 0 nor 0xff
    // occurs, so silence and an input of 0xff bytes can be told from it.
    for (qsizetype i = 0; i < bytes; ++i)
        samples[i] = char(1 + i % 250);
    return samples;
}

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 16-bit mono at 8000 Hz: 16 bytes a millisecond.
constexpr int kBytesPerMs = 16;

} // namespace

// The runner calls init before and cleanup after each test, and for each row of a table, so no
// test finds the files or the device settings of another.
class TestWaveDevice : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Gives an empty path when the file could not be written in full, so that the open that
    // follows fails instead of testing a partial file.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // 16-bit mono at 8000 Hz.
    QString prompt(int milliseconds)
    {
        // Writes under the same name each time, so a second call within a test replaces the first
        // file. 2500 ms make 40000 bytes of samples.
        return writeFile(QStringLiteral("prompt.wav"), pcmWave(1, 8000, 16, tone(milliseconds * kBytesPerMs)));
    }
    QString twoAndAHalfSeconds() { return prompt(2500); }

private slots:
    void init()
    {
        // Replacing the pointer also deletes the directory of the test before, with whatever files
        // it left.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        Audio::setNullDevice(true);
        // The program's clock runs ten times as fast: a sound of 2500 ms ends after about a
        // quarter of a second.
        Timer::setTimeScale(10);
        // The command log and the recording input belong to the null device as a whole, not to one
        // WaveDevice, so they have to be reset between tests.
        Audio::NullDevice::clearCommandLog();
        Audio::NullDevice::setRecordingInput({});
    }

    void cleanup()
    {
        // An observer set by a test holds references to that test's local variables and must not
        // outlive it. Cleanup runs after a failed test as well.
        Timer::setObserver({});
        Timer::setTimeScale(1);
    }

    void openAcceptsAndRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: opens
        QTest::addColumn<qint64>("lengthMs");

        std::string adpcm = Wave::pcmFormat(1, 8000, 4);
        // The first byte of the format is the low byte of its tag: 1 is PCM, 2 is ADPCM.
        adpcm[0] = 2;
        QByteArray noData = pcmWave(1, 8000, 16, tone(32));
        // The RIFF header takes 12 bytes and the format chunk 8 + 16, so the marker of the data
        // chunk stands at byte 36. Overwritten, it leaves a well-formed chunk of an unknown kind.
        noData.replace(36, 4, "junk");
        QByteArray beyond = pcmWave(1, 8000, 16, tone(32));
        // The header still promises 32 bytes while 30 are left.
        beyond.chop(2);
        // A chunk of 70000 bytes before the samples: their marker lies beyond the first block read.
        QByteArray farData = pcmWave(1, 8000, 16, tone(1600));
        // The chunk's length is written low byte first: 0x00011170 is 70000. The explicit 8 is
        // needed because the bytes end in a zero.
        farData.insert(36, QByteArray("LIST\x70\x11\x01\x00", 8) + QByteArray(70000, '\0'));

        QTest::newRow("8-bit mono 8000 Hz") << pcmWave(1, 8000, 8, tone(800)) << QString() << qint64(100);
        QTest::newRow("16-bit mono 8000 Hz") << pcmWave(1, 8000, 16, tone(16000)) << QString() << qint64(1000);
        QTest::newRow("16-bit stereo 11025 Hz") << pcmWave(2, 11025, 16, tone(11025 * 4)) << QString() << qint64(1000);
        // Two channels of one byte at 44100 Hz are 88200 bytes a second, so 44100 bytes last 500
        // ms.
        QTest::newRow("8-bit stereo 44100 Hz") << pcmWave(2, 44100, 8, tone(44100)) << QString() << qint64(500);
        QTest::newRow("a bare header") << pcmWave(1, 8000, 16, {}) << QString() << qint64(0);
        QTest::newRow("samples after a long chunk") << farData << QString() << qint64(100);
        // 17 bytes are eight whole samples and half of one; the odd byte does not count, which
        // leaves 1 ms.
        QTest::newRow("half a frame at the end") << pcmWave(1, 8000, 16, tone(17)) << QString() << qint64(1);
        QTest::newRow("24-bit") << pcmWave(1, 8000, 24, tone(300)) << QStringLiteral("24-bit") << qint64(0);
        QTest::newRow("ADPCM") << waveBytes(adpcm, tone(300)) << QStringLiteral("compressed") << qint64(0);
        // The cut falls inside the 12 bytes of the RIFF header.
        QTest::newRow("a truncated header")
            << pcmWave(1, 8000, 16, {}).left(11) << QStringLiteral("truncated") << qint64(0);
        // The 20 bytes left hold the RIFF header and the format chunk's name and length, but
        // nothing of its contents.
        QTest::newRow("a cut format chunk")
            << pcmWave(1, 8000, 16, {}).left(20) << QStringLiteral("\"fmt \" chunk exceeds the file") << qint64(0);
        QTest::newRow("no data chunk") << noData << QStringLiteral("no \"data\" chunk") << qint64(0);
        QTest::newRow("data beyond the file") << beyond << QStringLiteral("exceeds the file") << qint64(0);
    }

    void openAcceptsAndRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QFETCH(qint64, lengthMs);
        const QString path = writeFile(QStringLiteral("file.wav"), bytes);
        WaveDevice device;
        QCOMPARE(device.open(path), refusal.isEmpty());
        if (refusal.isEmpty()) {
            QCOMPARE(device.mode(), Mode::Stopped);
            QCOMPARE(device.positionMs(), 0);
            QCOMPARE(device.lengthMs(), lengthMs);
            QVERIFY(device.lastError().isEmpty());
        } else {
            QCOMPARE(device.mode(), Mode::NotOpen);
            QVERIFY2(device.lastError().contains(refusal), qPrintable(device.lastError()));
            // A command without a file fails with a message of its own, which takes the place of
            // the refusal.
            QVERIFY(!device.play());
            QCOMPARE(device.lastError(), QStringLiteral("no wave file is open"));
        }
        // Opening must leave the file as it was, whether it is accepted or refused.
        QCOMPARE(readAll(path), bytes);
    }

    void aPlayToTheEndCompletesOnce()
    {
        WaveDevice device;
        // Set up before the play, so that an end that comes early would be counted too.
        QSignalSpy done(&device, &WaveDevice::done);
        QVERIFY(device.open(twoAndAHalfSeconds()));
        QVERIFY(device.play());
        QCOMPARE(device.mode(), Mode::Playing);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toInt(), 1);
        QCOMPARE(device.positionMs(), 2500);
        QCOMPARE(device.mode(), Mode::Stopped);

        // Played again from the start: the second end is the only one that comes.
        QVERIFY(device.prev());
        QCOMPARE(device.positionMs(), 0);
        QVERIFY(device.play());
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(device.positionMs(), 2500);

        // At the end, a play completes at once.
        QVERIFY(device.play());
        // The end is awaited through the event loop, so it may come after play has returned.
        QTRY_COMPARE(done.count(), 3);
    }

    // A timer may fire early (a coarse one by up to 5% of its interval): the play still ends
    // only once the program's clock has run the whole sound, and ends then.
    void anEarlyTimerEndsNoPlayBeforeItsLength()
    {
        WaveDevice device;
        QVERIFY(device.open(twoAndAHalfSeconds()));
        qint64 endedAt = -1;
        connect(&device, &WaveDevice::done, this, [&endedAt] { endedAt = Timer::programMs(); });
        bool firedEarly = false;
        // Waits for the timer that ends the null sound to be armed, then has it fire far too
        // early.
        Timer::setObserver([&firedEarly](const Timer &timer, Timer::Happening happening) {
            if (firedEarly || happening != Timer::Happening::Armed || timer.objectName() != u"null sound end")
                return;
            // Set before the shot is planned: if the device arms the timer again for the rest of
            // the sound, this second arming is left alone. Otherwise the play would be cut short
            // over and over.
            firedEarly = true;
            auto *early = const_cast<Timer *>(&timer);
            // Fired from the event loop and not from within the observer, where the timer is still
            // being armed. With the timer as context, the shot lapses if the timer is deleted
            // first.
            QTimer::singleShot(0, early, [early] { early->fire(); });
        });
        // Read before the play begins, so the time measured is no shorter than the true playing
        // time and a correct play cannot fail the check.
        const qint64 startedAt = Timer::programMs();
        QVERIFY(device.play());
        QTRY_VERIFY(endedAt >= 0);
        QVERIFY(firedEarly);
        QVERIFY2(endedAt - startedAt >= 2500, qPrintable(QString::number(endedAt - startedAt)));
        QCOMPARE(device.positionMs(), 2500);
        QCOMPARE(device.mode(), Mode::Stopped);
    }

    void stopAndPauseKeepThePosition_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::newRow("stop") << false;
        QTest::newRow("pause") << true;
    }

    void stopAndPauseKeepThePosition()
    {
        QFETCH(bool, pause);
        WaveDevice device;
        QSignalSpy done(&device, &WaveDevice::done);
        QSignalSpy status(&device, &WaveDevice::statusUpdate);
        // Long enough that a busy machine does not reach the end before the command.
        QVERIFY(device.open(prompt(20000)));
        QVERIFY(device.play());
        QTRY_VERIFY(device.positionMs() >= 500);
        QVERIFY(pause ? device.pause() : device.stop());
        QCOMPARE(device.mode(), pause ? Mode::Paused : Mode::Stopped);
        // Read after the command, as the position moves on until the play has stopped.
        const qint64 position = device.positionMs();
        QVERIFY(position < 20000);
        const int ticks = status.count();
        // Waits for one more status tick, which proves that the program's clock went on while the
        // position stood still.
        QTRY_VERIFY(status.count() > ticks);
        QCOMPARE(device.positionMs(), position);
        QCOMPARE(done.count(), 0);

        QVERIFY(device.play());
        QVERIFY(device.positionMs() >= position);
        // The remaining sound takes up to two seconds of real time at this time scale; the longer
        // limit leaves room for a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        QCOMPARE(device.positionMs(), 20000);
        QVERIFY(device.prev());
        QCOMPARE(device.positionMs(), 0);
        // Going back to the start is no end of a play and must not be reported as one.
        QCOMPARE(done.count(), 1);
    }

    void closingEndsAPlayWithoutItsEnd()
    {
        WaveDevice device;
        QSignalSpy done(&device, &WaveDevice::done);
        const QString path = twoAndAHalfSeconds();
        QVERIFY(device.open(path));
        QVERIFY(device.play());
        QVERIFY(device.close());
        QCOMPARE(device.mode(), Mode::NotOpen);
        // A second device plays the whole file meanwhile: the first said nothing.
        WaveDevice other;
        QSignalSpy otherDone(&other, &WaveDevice::done);
        QVERIFY(other.open(path));
        QVERIFY(other.play());
        // The other device starts later and plays the same length, so an end still pending for the
        // first would have come by now.
        QTRY_COMPARE(otherDone.count(), 1);
        QCOMPARE(done.count(), 0);
    }

    void statusTicksWhileOpen()
    {
        WaveDevice device;
        QSignalSpy status(&device, &WaveDevice::statusUpdate);
        // The timer exists from construction and is looked up by its object name; it must run
        // while a file is open and rest otherwise.
        auto *timer = device.findChild<Timer *>(QStringLiteral("WaveDevice status"));
        QVERIFY(timer);
        QVERIFY(!timer->Enabled());
        QVERIFY(device.open(twoAndAHalfSeconds()));
        QCOMPARE(timer->Interval(), 1000);
        QVERIFY(timer->Enabled());
        QTRY_VERIFY(status.count() >= 3);
        QVERIFY(device.close());
        QVERIFY(!timer->Enabled());
    }

    void theCommandLogReadsInOrder()
    {
        const QString first = twoAndAHalfSeconds();
        const QString second = writeFile(QStringLiteral("second.wav"), pcmWave(1, 8000, 8, tone(80)));
        WaveDevice device;
        QVERIFY(device.open(first));
        QVERIFY(device.play());
        QVERIFY(device.pause());
        QVERIFY(device.stop());
        QVERIFY(device.prev());
        QVERIFY(device.close());
        QVERIFY(device.open(second));
        // Opened while the second file is still open. The expected log has no close entry between
        // the two, and the failed open is logged like one that works.
        QVERIFY(!device.open(m_dir->filePath(QStringLiteral("missing.wav"))));
        const QStringList expected { "open " + first, "play " + first, "pause " + first, "stop " + first,
            "prev " + first, "close " + first, "open " + second, "open " + m_dir->filePath("missing.wav") };
        QCOMPARE(Audio::NullDevice::commandLog(), expected);
    }

    void aCommandToldToFailFailsOnce()
    {
        WaveDevice device;
        QVERIFY(device.open(twoAndAHalfSeconds()));
        // Waits for the named command: the stop that follows neither fails nor uses it up, and the
        // second play succeeds because the first one did.
        Audio::NullDevice::failNext(QStringLiteral("play"), QStringLiteral("the line is busy"));
        QVERIFY(device.stop()); // another command: not the one told to fail
        QVERIFY(!device.play());
        QCOMPARE(device.lastError(), QStringLiteral("the line is busy"));
        QCOMPARE(device.mode(), Mode::Stopped);
        QVERIFY(device.play());
        // A command that succeeds clears the error of the one before it.
        QVERIFY(device.lastError().isEmpty());
        QCOMPARE(device.mode(), Mode::Playing);
    }

    void aRecordingReplacesFromThePositionAndSaves()
    {
        // Two seconds of input for a recording of at least two and a half, so the end of the
        // recording has to run past the input.
        const QByteArray input = tone(2000 * kBytesPerMs);
        Audio::NullDevice::setRecordingInput(writeFile(QStringLiteral("input.wav"), pcmWave(1, 8000, 16, input)));
        const QString path = writeFile(QStringLiteral("rec.wav"), pcmWave(1, 8000, 16, {}));
        const QString scratch = path + QStringLiteral(".recording");
        WaveDevice device;
        QVERIFY(device.open(path));
        QVERIFY(device.record());
        QCOMPARE(device.mode(), Mode::Recording);
        // The samples reach the scratch file while the recording is still running, not just when
        // it stops.
        QTRY_VERIFY(QFileInfo(scratch).size() > 0);
        QCOMPARE(device.mode(), Mode::Recording);
        QTRY_VERIFY(device.positionMs() >= 2500);
        QVERIFY(device.stop());
        QCOMPARE(device.mode(), Mode::Stopped);
        const qint64 recordedMs = device.positionMs();
        QVERIFY(recordedMs >= 2500);
        QCOMPARE(device.lengthMs(), recordedMs);
        QCOMPARE(readAll(path), pcmWave(1, 8000, 16, {})); // nothing saved yet

        QVERIFY(device.save());
        const QByteArray saved = readAll(path);
        // The header takes 44 bytes: 12 for RIFF, 24 for the format chunk and 8 for the start of
        // the data chunk.
        const qsizetype dataBytes = saved.size() - 44;
        QCOMPARE(dataBytes, recordedMs * kBytesPerMs);
        QCOMPARE(
            saved.left(44), QByteArray::fromStdString(Wave::header(Wave::pcmFormat(1, 8000, 16), quint32(dataBytes))));
        QCOMPARE(qFromLittleEndian<quint32>(saved.constData() + 4), quint32(saved.size() - 8)); // the RIFF size
        QCOMPARE(saved.mid(44, input.size()), input);
        // Once the input has run out the recording goes on with silence, which is zero bytes for
        // 16-bit samples.
        QCOMPARE(saved.mid(44 + input.size()), QByteArray(dataBytes - input.size(), '\0'));
        QVERIFY(!QFile::exists(scratch));
        QCOMPARE(device.positionMs(), recordedMs);
    }

    void aRecordingKeepsTheSamplesBeforeThePosition()
    {
        // The tone holds no 0xff byte: the recorded samples are told apart from the kept ones.
        const QByteArray input = pcmWave(1, 8000, 16, QByteArray(4000 * kBytesPerMs, '\xff'));
        Audio::NullDevice::setRecordingInput(writeFile(QStringLiteral("input.wav"), input));
        // Twenty seconds, so that the play does not reach its end before the pause on a slow
        // machine.
        const QByteArray before = tone(20000 * kBytesPerMs);
        const QString path = writeFile(QStringLiteral("rec.wav"), pcmWave(1, 8000, 16, before));
        WaveDevice device;
        QVERIFY(device.open(path));
        QVERIFY(device.play());
        QTRY_VERIFY(device.positionMs() >= 500);
        QVERIFY(device.pause());
        // The position is in whole milliseconds, so the true place can lie up to 15 bytes further
        // on; the check of the cut below allows for that.
        const qint64 kept = device.positionMs() * kBytesPerMs;
        QVERIFY(device.record()); // the paused play ends; the rest is replaced
        QTRY_VERIFY(device.positionMs() * kBytesPerMs >= kept + 300 * kBytesPerMs);
        QVERIFY(device.pause());
        QCOMPARE(device.mode(), Mode::Paused);
        QVERIFY(device.record()); // a paused recording goes on
        QCOMPARE(device.mode(), Mode::Recording);
        QTRY_VERIFY(device.positionMs() * kBytesPerMs >= kept + 600 * kBytesPerMs);
        // Saved straight out of a running recording, without a stop first.
        QVERIFY(device.save());
        const QByteArray saved = readAll(path).mid(44);
        QVERIFY(saved.size() >= kept + 600 * kBytesPerMs);
        const qsizetype cut = saved.indexOf('\xff');
        QVERIFY(cut >= kept && cut < kept + kBytesPerMs);
        // A cut at an odd byte would split a 16-bit sample and turn the rest into noise.
        QCOMPARE(cut % 2, 0);
        QCOMPARE(saved.left(cut), before.left(cut));
        // Nothing of the old sound remains behind the recording, although the file was far longer
        // before.
        QCOMPARE(saved.mid(cut), QByteArray(saved.size() - cut, '\xff'));
    }

    void aFailingSaveLeavesTheFile()
    {
        const QByteArray original = pcmWave(1, 8000, 16, tone(1000 * kBytesPerMs));
        const QString path = writeFile(QStringLiteral("rec.wav"), original);
        WaveDevice device;
        QVERIFY(device.open(path));
        QVERIFY(device.record());
        QTRY_VERIFY(device.positionMs() >= 300);
        QVERIFY(device.stop());
        // The failure is meant for the save alone, so that what the device keeps afterwards can be
        // checked.
        Audio::NullDevice::failNext(QStringLiteral("save"), QStringLiteral("the disk is full"));
        QVERIFY(!device.save());
        QCOMPARE(device.lastError(), QStringLiteral("the disk is full"));
        QCOMPARE(readAll(path), original);
        QCOMPARE(device.mode(), Mode::Stopped);
        QVERIFY(QFile::exists(path + QStringLiteral(".recording")));

        // The recording is still there to save.
        const qint64 recordedMs = device.positionMs();
        // The planned failure was used up by the first attempt; this one writes the same
        // recording, which the failure must not have thrown away.
        QVERIFY(device.save());
        QCOMPARE(readAll(path).size(), 44 + recordedMs * kBytesPerMs);
    }

    void closingDropsAnUnsavedRecording()
    {
        const QByteArray original = pcmWave(1, 8000, 8, tone(800));
        const QString path = writeFile(QStringLiteral("rec.wav"), original);
        WaveDevice device;
        QVERIFY(device.open(path));
        QVERIFY(device.record());
        // Waits until there is a scratch file to remove, otherwise the check after closing would
        // prove nothing.
        QTRY_VERIFY(QFile::exists(path + QStringLiteral(".recording")));
        QVERIFY(device.close());
        QVERIFY(!QFile::exists(path + QStringLiteral(".recording")));
        QCOMPARE(readAll(path), original);
    }

    void theEnvironmentChoosesTheNullDevices_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("input");
        QTest::newRow("unset") << QByteArray() << false << QString();
        QTest::newRow("1") << QByteArray("1") << true << QString();
        QTest::newRow("a wave file") << QByteArray("/tmp/in.wav") << true << QStringLiteral("/tmp/in.wav");
    }

    void theEnvironmentChoosesTheNullDevices()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, applied);
        QFETCH(QString, input);
        // init has switched the null devices on; they are switched off so that the result below
        // comes from the environment alone.
        Audio::setNullDevice(false);
        if (value.isEmpty())
            qunsetenv("PARLOMAX_NULL_SOUND");
        else
            qputenv("PARLOMAX_NULL_SOUND", value);
        QCOMPARE(Audio::NullDevice::applyEnvironment(), applied);
        // Removed before the checks, which may return early, so that the variable does not reach
        // later rows.
        qunsetenv("PARLOMAX_NULL_SOUND");
        QCOMPARE(Audio::usesNullDevice(), applied);
        QCOMPARE(Audio::NullDevice::recordingInput(), input);
    }
};

QTEST_MAIN(TestWaveDevice)
#include "tst_wave_device.moc"
