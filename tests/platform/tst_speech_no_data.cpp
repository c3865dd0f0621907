/*
 * Points the engine at an empty data folder and checks that speaking fails with an error, leaves
 * no file and offers no voices, while the process keeps running.
 */
#include "platform/speech/speech.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The engine starts once per process, so the start without voice data has a process of
// its own.
class TestSpeechNoData : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void missingVoiceDataGivesFalseAndTheProgramGoesOn()
    {
        QVERIFY(m_dir.isValid());
        const QString data = m_dir.filePath(QStringLiteral("espeak-ng-data"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("runtime"))));
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
        // All three variables must be set before the first speech call, since the engine looks for
        // its data only when it starts.
        qputenv("ESPEAK_DATA_PATH", QFile::encodeName(data));

        const QString target = m_dir.filePath(QStringLiteral("tempTTS.wav"));
        QString error;
        QVERIFY(!Speech::speakToFile(QStringLiteral("Hello"), Speech::VoiceSettings(), target, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(target));
        QVERIFY(Speech::voiceNames().isEmpty());
        Speech::VoiceSettings voice;
        // With an empty voice list even position 0 is out of range.
        QVERIFY(!voice.setVoicePosition(0));
    }
};

QTEST_MAIN(TestSpeechNoData)
#include "tst_speech_no_data.moc"
