/*
 * Checks the finished prompt files on disk without starting any speech engine. expectedNames()
 * supplies the list, the data function turns each name into a row, and the test reads that file
 * and compares its format, size and loudness. A missing or damaged prompt therefore fails under
 * its own name while the other rows still run.
 */
#include "core/wave_header.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QTest>
#include <QtEndian>

// The system prompts the build makes in the program folder's sysvox/: every file the engine
// and the recorder play or join, each a usable 8000 Hz 16-bit mono wave.
class TestSpeechSysvox : public QObject {
    Q_OBJECT

    static QStringList expectedNames()
    {
        // Builds 83 names: 6 here, 21 numbers from 0 to 20, 7 tens from 30 to 90, 26 letters and
        // 23 phrases. The tens start at 30 because 20 is already in the first loop, and a repeated
        // name would give a duplicate row.
        QStringList names { "beep", "grt", "comma", "point", "*", "#" };
        for (int number = 0; number <= 20; ++number)
            names.append(QString::number(number));
        for (int number = 30; number <= 90; number += 10)
            names.append(QString::number(number));
        for (char letter = 'a'; letter <= 'z'; ++letter)
            names.append(QString(QChar(letter)));
        names << "pm_youhave"
              << "pm_new"
              << "pm_oldmsgs"
              << "pm_more"
              << "pm_main1"
              << "pm_main2"
              << "pm_main3"
              << "pm_msgsmenu"
              << "pm_grtmainoptions"
              << "pm_recinfo"
              << "pm_grtsuboptions"
              << "pm_cancel"
              << "pm_saved"
              << "rec_opt"
              << "rec_canc"
              << "rec_saved"
              << "grt_opt"
              << "grt_canc"
              << "grt_saved"
              << "transfer1a"
              << "transfer1b"
              << "transfer2"
              << "transfer3";
        return names;
    }

    static int peakOf(const QByteArray &samples)
    {
        // Widening to int before qAbs keeps -32768 from overflowing; an odd last byte is skipped.
        int peak = 0;
        for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
            peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(samples.constData() + i))));
        return peak;
    }

private slots:
    void everyPromptIsAUsableLineWave_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : expectedNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyPromptIsAUsableLineWave()
    {
        QFETCH(QString, name);
        // The folder comes from a macro that the build must define as a string literal.
        const QString path = QDir(QStringLiteral(PARLOMAX_SYSVOX_DIR)).filePath(name + QStringLiteral(".wav"));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY(IsUsablePrompt(path));
        WaveContents wave;
        QString error;
        QVERIFY2(readWaveContents(path, &wave, &error), qPrintable(error));
        QCOMPARE(wave.format, QByteArray::fromStdString(Wave::pcmFormat(1, 8000, 16)));
        // The file must end with its samples: an extra chunk or padding would make it larger than
        // header plus data.
        QCOMPARE(QFileInfo(path).size(), qint64(Wave::kHeaderBytes) + wave.samples.size());
        // At least a tenth of a second of sound, not silence.
        QVERIFY(wave.samples.size() >= 1600);
        // Length alone would accept silence, so the peak must also exceed 1000 out of a possible
        // 32768.
        QVERIFY(peakOf(wave.samples) > 1000);
    }

    void beepIsHalfASecond()
    {
        WaveContents wave;
        QVERIFY(
            readWaveContents(QDir(QStringLiteral(PARLOMAX_SYSVOX_DIR)).filePath(QStringLiteral("beep.wav")), &wave));
        // Half a second at 8000 samples of two bytes each is 8000 bytes, not 8000 samples.
        QCOMPARE(wave.samples.size(), 8000);
    }
};

QTEST_MAIN(TestSpeechSysvox)
#include "tst_speech_sysvox.moc"
