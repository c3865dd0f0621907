// Without a sound device (no sound server, as on CI) playing and recording fail with their
// reason and nothing modal opens; the program never falls back to the null devices itself.

#include "core/wave_header.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/wave_device.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

// The folder is a member, so the paths that initTestCase puts into the environment stay valid
// until the last test has run.
class TestWaveDeviceNoSound : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // No sound server is reached, nor started: before the first device list is asked for.
        QVERIFY(m_home.isValid());
        // The runtime folder stays empty, so a client that looks there for the socket of a running
        // sound server finds none.
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("runtime")));
        const QString config = m_home.filePath(QStringLiteral("client.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("autospawn = no\n") > 0);
        file.close();
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("runtime"))));
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(config));
        // This variable would name a server directly and win over the client configuration written
        // above.
        qunsetenv("PULSE_SERVER");
        // Set explicitly, so the closing check that no null device is in use starts from a known
        // state.
        Audio::setNullDevice(false);
        // One device of either kind is enough to skip, because the test expects both playing and
        // recording to fail.
        if (!QMediaDevices::audioOutputs().isEmpty() || !QMediaDevices::audioInputs().isEmpty())
            QSKIP("this machine has a sound device");
    }

    void playAndRecordFailWithTheirReason()
    {
        const QString path = m_home.filePath(QStringLiteral("prompt.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The data length in the header matches the bytes that follow: 1600 bytes of mono 16-bit
        // sound at 8000 Hz are 800 samples, or 0.1 seconds.
        file.write(QByteArray::fromStdString(Wave::header(Wave::pcmFormat(1, 8000, 16), 1600)));
        file.write(QByteArray(1600, '\0'));
        file.close();

        Audio::WaveDevice device;
        QVERIFY(device.open(path));
        QVERIFY(!device.play());
        QCOMPARE(device.lastError(), QStringLiteral("no sound output is available"));
        QCOMPARE(device.mode(), Audio::WaveDevice::Mode::Stopped);
        QVERIFY(!device.record());
        QCOMPARE(device.lastError(), QStringLiteral("no sound input is available"));
        QCOMPARE(device.mode(), Audio::WaveDevice::Mode::Stopped);
        // A refused recording must leave no work file beside the sound file.
        QVERIFY(!QFile::exists(path + QStringLiteral(".recording")));
        QVERIFY(!QGuiApplication::modalWindow());

        Audio::Output output;
        Audio::Sound sound;
        sound.samples = QByteArray(1600, '\0');
        QString error;
        QVERIFY(!output.play(sound, &error));
        QCOMPARE(error, QStringLiteral("no sound output is available"));
        QVERIFY(!output.isPlaying());
        QVERIFY(!Audio::usesNullDevice());
    }
};

QTEST_MAIN(TestWaveDeviceNoSound)
#include "tst_wave_device_no_sound.moc"
