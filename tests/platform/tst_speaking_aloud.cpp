// Speaking aloud: the sound output's null device and the voice that renders and plays a text,
// with its events arriving through the event loop.

#include "platform/audio/audio_output.h"
#include "platform/speech/speaker.h"
#include "support/fixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Event = Speech::Speaker::Event;

namespace {

// Makes the samples for 8000 per second at two bytes each, leaving the other fields at their
// defaults: 120 ms gives 8 * 120 * 2 = 1920 bytes.
Audio::Sound silence(int milliseconds)
{
    Audio::Sound sound;
    sound.samples = QByteArray(8 * milliseconds * 2, '\0');
    return sound;
}

// Unpacks the first argument of each recorded emission, keeping the order of arrival.
QList<Event> eventsOf(const QSignalSpy &spy)
{
    QList<Event> events;
    for (const QList<QVariant> &arguments : spy)
        events.append(arguments.at(0).value<Event>());
    return events;
}

} // namespace

class TestSpeakingAloud : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;

private slots:
    // Runs once before the tests. The variables are set before the first Speaker exists, and the
    // null device is chosen before the first Output plays.
    void initTestCase()
    {
        // The engine must never reach for the account's sound server.
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("runtime")));
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home->filePath(QStringLiteral("runtime"))));
        Audio::setNullDevice(true);
    }

    void aSoundEndsOnceAfterItsDuration()
    {
        Audio::Output output;
        QSignalSpy finished(&output, &Audio::Output::finished);
        QVERIFY(output.play(silence(120)));
        QVERIFY(output.isPlaying());
        // No end may have arrived yet: the test has not returned to the event loop since play().
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!output.isPlaying());
    }

    void aStoppedSoundEndsThroughTheEventLoop()
    {
        Audio::Output output;
        QSignalSpy finished(&output, &Audio::Output::finished);
        // A minute is far longer than QTRY_COMPARE's default wait of five seconds, so an end seen
        // below can only come from stop().
        QVERIFY(output.play(silence(60000)));
        output.stop();
        QVERIFY(!output.isPlaying());
        // The count is still zero here because stop() must not emit from inside its own call; a
        // caller gets the signal after its code has returned.
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE(finished.count(), 1);
        output.stop(); // nothing plays: no second end
        QVERIFY(waitForPostedEvents());
        QCOMPARE(finished.count(), 1);
    }

    void aSoundCutOffByANewOneReportsNoEnd()
    {
        Audio::Output output;
        QSignalSpy finished(&output, &Audio::Output::finished);
        QVERIFY(output.play(silence(150)));
        // The second play() replaces the first sound without a stop() between them, and only the
        // second sound's end is counted.
        QVERIFY(output.play(silence(30)));
        QTRY_COMPARE(finished.count(), 1);
        // Past the end the first sound would have had.
        QVERIFY(waitPastTimers(150));
        QCOMPARE(finished.count(), 1);
    }

    void aSoundOfAnotherFormatIsRefused()
    {
        Audio::Output output;
        // The same silence in its default format is what the other tests play, so the changed
        // sample size alone causes the refusal.
        Audio::Sound sound = silence(10);
        sound.bitsPerSample = 24;
        QString error;
        QVERIFY(!output.play(sound, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!output.isPlaying());
    }

    void aSpokenTextReportsItsStreamInOrder()
    {
        Speech::Speaker voice;
        QSignalSpy events(&voice, &Speech::Speaker::event);
        QString error;
        QVERIFY2(voice.speak(QStringLiteral("Hello there. See you soon."), &error), qPrintable(error));
        QVERIFY(voice.isSpeaking());
        // The empty check comes first because last() needs at least one element. The condition is
        // evaluated again on each pass of the event loop.
        QTRY_VERIFY(!events.isEmpty() && eventsOf(events).last() == Event::StreamEnd);
        const QList<Event> seen = eventsOf(events);
        QCOMPARE(seen.first(), Event::StreamStart);
        QCOMPARE(seen.count(Event::StreamEnd), 1);
        QVERIFY(seen.contains(Event::Word));
        QVERIFY(seen.contains(Event::Sentence));
        QVERIFY(!voice.isSpeaking());
    }

    void aBlankTextIsNotSpokenAndReportsNothing()
    {
        Speech::Speaker voice;
        QSignalSpy events(&voice, &Speech::Speaker::event);
        QVERIFY(!voice.speak(QStringLiteral("   ")));
        QVERIFY(!voice.isSpeaking());
        // Lets queued events arrive before the count; without it a late event would go unnoticed.
        QVERIFY(waitForPostedEvents());
        QCOMPARE(events.count(), 0);
    }

    void stopEndsTheSpeechWithItsEndOfStream()
    {
        Speech::Speaker voice;
        QSignalSpy events(&voice, &Speech::Speaker::event);
        QVERIFY(voice.speak(QStringLiteral("A rather long sentence that takes a few seconds to say out loud.")));
        // Stops before the event loop has run, so the end of stream must still be delivered
        // exactly once.
        voice.stop();
        QTRY_COMPARE(eventsOf(events).count(Event::StreamEnd), 1);
        QVERIFY(!voice.isSpeaking());
    }
};

QTEST_MAIN(TestSpeakingAloud)
#include "tst_speaking_aloud.moc"
