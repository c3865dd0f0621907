// A looping sound output on the null device: the sound starts again at each end until it is
// stopped, and only the stop reports the end.

#include "platform/audio/audio_output.h"
#include "support/fixture.h"

#include <QSignalSpy>
#include <QTest>

class TestAudioOutputLoop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Audio::setNullDevice(true); }
    void cleanup() { Audio::setNullDevice(false); }

    void loopsUntilStopped_data()
    {
        QTest::addColumn<bool>("looping");
        QTest::newRow("once") << false;
        QTest::newRow("looping") << true;
    }
    void loopsUntilStopped()
    {
        QFETCH(bool, looping);
        Audio::Output output;
        output.setLooping(looping);
        QSignalSpy finished(&output, &Audio::Output::finished);
        // 40 ms of 8 kHz 8-bit sound.
        const Audio::Sound sound { 8000, 1, 8, QByteArray(320, char(0x90)) };
        QVERIFY(output.play(sound));
        if (!looping) {
            QTRY_COMPARE(finished.count(), 1);
            QVERIFY(!output.isPlaying());
            return;
        }
        // Past the first end of the sound.
        QVERIFY(waitPastTimers(300));
        QVERIFY(output.isPlaying());
        QCOMPARE(finished.count(), 0);
        output.stop();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!output.isPlaying());
    }
};

QTEST_MAIN(TestAudioOutputLoop)
#include "tst_audio_output_loop.moc"
