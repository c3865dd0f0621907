// The start's pass over the recordings a program that could not end them left in temp/: a
// message is kept as a message of its mailbox with its caller (a call's later part joined onto
// its first message), or in unsaved/ where its mailbox is not known or gone, and a recording
// with no sound leaves nothing but the entry in the error log; a greeting is kept in unsaved/
// as a wave file saying whose it was, the greeting in use unchanged; playback copies go.

#include "core/app_state.h"
#include "messages/left_recordings.h"
#include "platform/telephony/sim_media.h"
#include "support/fixture.h"
#include "telephony/avi_wave.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

const QString kTag = QStringLiteral("Index 1");

// A line's recording as a kill leaves it: its headers and the chunks written so far, no
// sizes and no index.
QByteArray cutRecording(int quarterSeconds)
{
    const QByteArray format = Tel::Media::pcmFormat(1, 8000, 16);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Tel::Media::AviRecorder recorder(&buffer, format);
    recorder.open();
    QByteArray samples;
    for (int i = 0; i < quarterSeconds * 2000; ++i)
        samples += QByteArray::fromRawData(i % 2 ? "\x10\x27" : "\xf0\xd8", 2);
    recorder.write(samples);
    return buffer.data();
}

// Samples of a greeting recorded at the desk, as the editor streams them: no header.
QByteArray deskSamples(int quarterSeconds)
{
    return QByteArray(quarterSeconds * 4000, '\x30');
}

enum class Kept { Message, Unsaved, Nothing };
enum class GreetingLeft { AtTheDesk, ByTelephone, ConvertedByTelephone, NothingByTelephone };

} // namespace

Q_DECLARE_METATYPE(Kept)
Q_DECLARE_METATYPE(GreetingLeft)

class TestLeftRecordings : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

    LeftRecordings::Details details(const QString &mailbox) const
    {
        return { mailbox, gMessagesDir + QStringLiteral("box") + mailbox + QStringLiteral("/v11.txt"), kTag,
            QStringLiteral("1"), QStringLiteral("7001"), { {}, QStringLiteral("5550199"), {}, {} },
            QStringLiteral("d41mt.tsp"), {}, {} };
    }
    QString box205(const QString &name) const { return gMessagesDir + QStringLiteral("box205/") + name; }
    QStringList files(const QString &folder) const { return QDir(m_fixture->path(folder)).entryList(QDir::Files); }

private slots:
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>();
        QVERIFY(QDir().mkpath(m_fixture->path(QStringLiteral("temp"))));
        QVERIFY(QDir().mkpath(m_fixture->path(QStringLiteral("messages/box205"))));
    }
    void cleanup() { m_fixture.reset(); }

    void aLeftRecordingIsKept_data()
    {
        QTest::addColumn<bool>("noted"); // the details file was written when it began
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<int>("quarterSeconds"); // of sound in the cut recording
        QTest::addColumn<QString>("taken"); // a message of the mailbox that holds the name since
        QTest::addColumn<Kept>("kept");
        QTest::addColumn<QString>("keptAs");
        QTest::newRow("into its mailbox") << true << "205" << 6 << QString() << Kept::Message << "v11";
        QTest::newRow("its name taken since") << true << "205" << 6 << "v11" << Kept::Message << "v12";
        QTest::newRow("no details") << false << "205" << 6 << QString() << Kept::Unsaved << "boxunknown-";
        QTest::newRow("its mailbox gone") << true << "209" << 6 << QString() << Kept::Unsaved << "box209-";
        QTest::newRow("no sound recorded") << true << "205" << 0 << QString() << Kept::Nothing << QString();
    }
    void aLeftRecordingIsKept()
    {
        QFETCH(bool, noted);
        QFETCH(QString, mailbox);
        QFETCH(int, quarterSeconds);
        QFETCH(QString, taken);
        QFETCH(Kept, kept);
        QFETCH(QString, keptAs);
        if (noted)
            QVERIFY(LeftRecordings::noteRecording(details(mailbox)));
        m_fixture->writeFile(QStringLiteral("temp/recIndex 1.avi"), cutRecording(quarterSeconds));
        if (!taken.isEmpty()) {
            m_fixture->writeFile(QStringLiteral("messages/box205/") + taken + QStringLiteral(".wav"), "RIFF");
            m_fixture->writeFile(QStringLiteral("messages/box205/") + taken + QStringLiteral(".old"), {});
        }
        const QStringList before = files(QStringLiteral("messages/box205"));

        LeftRecordings::keepLeftRecordings();

        QCOMPARE(files(QStringLiteral("temp")), QStringList());
        const QByteArray comment
            = QByteArray(noted ? "Caller ID: 5550199\r\n" : "") + LeftRecordings::kEndedLine.toLatin1() + "\r\n";
        const QString box = QStringLiteral("messages/box205/") + keptAs;
        const QStringList unsaved = files(QStringLiteral("unsaved"));
        switch (kept) {
        case Kept::Message:
            QVERIFY(QFile::exists(m_fixture->path(box + QStringLiteral(".new"))));
            QCOMPARE(m_fixture->readFile(box + QStringLiteral(".txt")), comment);
            QCOMPARE(m_fixture->readFile(box + QStringLiteral(".mwi")), QByteArray("7001"));
            QCOMPARE(m_fixture->readFile(box + QStringLiteral(".wav")).size(), 44 + quarterSeconds * 4000);
            QVERIFY(unsaved.isEmpty());
            break;
        case Kept::Unsaved:
            QCOMPARE(unsaved.size(), 2);
            QVERIFY2(unsaved.constFirst().startsWith(keptAs)
                    && unsaved.constFirst().endsWith(QStringLiteral("-Index 1.avi")),
                qPrintable(unsaved.constFirst()));
            QCOMPARE(m_fixture->readFile(QStringLiteral("unsaved/") + unsaved.constLast()), comment);
            QCOMPARE(files(QStringLiteral("messages/box205")), before);
            break;
        case Kept::Nothing:
            QCOMPARE(files(QStringLiteral("messages/box205")), before);
            QVERIFY(unsaved.isEmpty());
            break;
        }
        const QByteArray log
            = m_fixture->readFile(noted ? QStringLiteral("debugerrIndex 1.txt") : QStringLiteral("debugerrmain.txt"));
        QVERIFY2(log.contains(noted ? "Caller ID: 5550199" : "the program ended"), log.constData());
    }

    // The recording was converted into its mailbox, but the program ended before the message
    // was stored (the caller at the options menu): the start stores it.
    void aRecordedMessageNotYetStoredIsStored()
    {
        QVERIFY(LeftRecordings::noteRecording(details(QStringLiteral("205"))));
        const QByteArray samples(16000, '\x40');
        m_fixture->writeFile(QStringLiteral("messages/box205/v11.wav"),
            waveHeader(pcmFormat(1, 8000, 16), quint32(samples.size())) + samples);
        m_fixture->writeFile(QStringLiteral("messages/box205/v11.txt"), {});

        LeftRecordings::keepLeftRecordings();

        QVERIFY(QFile::exists(m_fixture->path(QStringLiteral("messages/box205/v11.new"))));
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/box205/v11.txt")),
            "Caller ID: 5550199\r\n" + LeftRecordings::kEndedLine.toLatin1() + "\r\n");
        QCOMPARE(files(QStringLiteral("temp")), QStringList());
    }

    // A greeting recorded at the desk or by telephone when the program was killed: kept in
    // unsaved/ as a wave file with a comment file and an entry in the error log.
    void aLeftGreetingIsKeptInUnsaved_data()
    {
        QTest::addColumn<GreetingLeft>("left");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<int>("sampleBytes"); // of the kept wave; 0 for none kept
        const QByteArray ended = LeftRecordings::kGreetingEndedLine.toLatin1() + "\r\n";
        QTest::newRow("at the desk") << GreetingLeft::AtTheDesk << "main"
                                     << "Greeting of mailbox 205\r\nRecorded at the desk\r\n" + ended << 6 * 4000;
        QTest::newRow("by telephone") << GreetingLeft::ByTelephone << "Index 1"
                                      << "Greeting of mailbox 205\r\nRecorded by telephone on line Index 1\r\n" + ended
                                      << 6 * 4000;
        QTest::newRow("converted, at its options menu")
            << GreetingLeft::ConvertedByTelephone << "Index 1"
            << "Greeting of mailbox 205\r\nRecorded by telephone on line Index 1\r\n" + ended << 16000;
        QTest::newRow("nothing recorded") << GreetingLeft::NothingByTelephone << "Index 1" << QByteArray() << 0;
    }
    void aLeftGreetingIsKeptInUnsaved()
    {
        QFETCH(GreetingLeft, left);
        QFETCH(QString, channel);
        QFETCH(QByteArray, comment);
        QFETCH(int, sampleBytes);
        const QString greeting = gProgramDir + QStringLiteral("uservox/grt205.wav");
        const QByteArray inUse = waveHeader(pcmFormat(1, 8000, 16), 4) + QByteArray(4, '\x11');
        m_fixture->writeFile(QStringLiteral("uservox/grt205.wav"), inUse);
        const QString temp = gProgramDir + QStringLiteral("temp/");
        const bool atTheDesk = left == GreetingLeft::AtTheDesk;
        LeftRecordings::GreetingDetails details { greeting, atTheDesk ? QString() : kTag,
            atTheDesk ? temp + QStringLiteral("rec.wav.recording") : LeftRecordings::recordingPath(kTag), {},
            atTheDesk ? QString() : temp + QStringLiteral("11temp.wav"), QStringLiteral("d41mt.tsp") };
        switch (left) {
        case GreetingLeft::AtTheDesk:
            details.formatWave = temp + QStringLiteral("rec.wav");
            m_fixture->writeFile(QStringLiteral("temp/rec.wav"), waveHeader(pcmFormat(1, 8000, 16), 0));
            m_fixture->writeFile(QStringLiteral("temp/rec.wav.recording"), deskSamples(6) + "\x01");
            break;
        case GreetingLeft::ByTelephone:
            m_fixture->writeFile(QStringLiteral("temp/recIndex 1.avi"), cutRecording(6));
            break;
        case GreetingLeft::ConvertedByTelephone:
            m_fixture->writeFile(QStringLiteral("temp/11temp.wav"),
                waveHeader(pcmFormat(1, 8000, 16), 16000) + QByteArray(16000, '\x40'));
            break;
        case GreetingLeft::NothingByTelephone:
            m_fixture->writeFile(QStringLiteral("temp/recIndex 1.avi"), cutRecording(0));
            break;
        }
        QVERIFY(LeftRecordings::noteGreetingRecording(details));

        LeftRecordings::keepLeftRecordings();

        QCOMPARE(files(QStringLiteral("temp")), atTheDesk ? QStringList { QStringLiteral("rec.wav") } : QStringList());
        QCOMPARE(m_fixture->readFile(QStringLiteral("uservox/grt205.wav")), inUse);
        const QStringList unsaved = files(QStringLiteral("unsaved"));
        const QByteArray log = m_fixture->readFile(QStringLiteral("debugerr") + channel + QStringLiteral(".txt"));
        QVERIFY2(log.contains("greeting not saved: the program ended while it was recorded"), log.constData());
        if (sampleBytes == 0) {
            QVERIFY(unsaved.isEmpty());
            return;
        }
        QCOMPARE(unsaved.size(), 2);
        QVERIFY2(unsaved.constFirst().startsWith(QStringLiteral("grt205-"))
                && unsaved.constFirst().endsWith(u'-' + channel + QStringLiteral(".txt")),
            qPrintable(unsaved.constFirst()));
        QCOMPARE(m_fixture->readFile(QStringLiteral("unsaved/") + unsaved.constFirst()), comment);
        WaveContents kept;
        QString why;
        QVERIFY2(readWaveContents(m_fixture->path(QStringLiteral("unsaved/") + unsaved.constLast()), &kept, &why),
            qPrintable(why));
        QCOMPARE(kept.samples.size(), sampleBytes);
        QVERIFY(log.contains(comment));
    }

    // Killed during a call's later recording, which was to be joined onto the call's first
    // message: the start joins them, or keeps the first alone when nothing more was said.
    void aJoinedCallsPartsAreKept_data()
    {
        QTest::addColumn<bool>("recording"); // the later part was still being recorded
        QTest::addColumn<int>("laterQuarterSeconds");
        QTest::addColumn<int>("keptSampleBytes");
        QTest::newRow("joined while recorded") << true << 6 << 16000 + 6 * 4000;
        QTest::newRow("joined at its options menu") << false << 4 << 16000 + 16000;
        QTest::newRow("nothing more said") << true << 0 << 16000;
    }
    void aJoinedCallsPartsAreKept()
    {
        QFETCH(bool, recording);
        QFETCH(int, laterQuarterSeconds);
        QFETCH(int, keptSampleBytes);
        const QByteArray first = waveHeader(pcmFormat(1, 8000, 16), 16000) + QByteArray(16000, '\x40');
        m_fixture->writeFile(QStringLiteral("messages/box205/v11.wav"), first);
        m_fixture->writeFile(QStringLiteral("messages/box205/v11.txt"), "Caller ID: 5550199\r\n");
        LeftRecordings::Details later = details(QStringLiteral("205"));
        later.messageFile = box205(QStringLiteral("v12.txt"));
        later.firstMessage = box205(QStringLiteral("v11.txt"));
        later.firstNotifyNumber = QStringLiteral("7001");
        QVERIFY(LeftRecordings::noteRecording(later));
        if (recording) {
            m_fixture->writeFile(QStringLiteral("temp/recIndex 1.avi"), cutRecording(laterQuarterSeconds));
        } else {
            const QByteArray samples(laterQuarterSeconds * 4000, '\x20');
            m_fixture->writeFile(QStringLiteral("messages/box205/v12.wav"),
                waveHeader(pcmFormat(1, 8000, 16), quint32(samples.size())) + samples);
            m_fixture->writeFile(QStringLiteral("messages/box205/v12.txt"), {});
        }

        LeftRecordings::keepLeftRecordings();

        QCOMPARE(files(QStringLiteral("messages/box205")),
            (QStringList { QStringLiteral("v11.mwi"), QStringLiteral("v11.new"), QStringLiteral("v11.txt"),
                QStringLiteral("v11.wav") }));
        WaveContents kept;
        QVERIFY(readWaveContents(box205(QStringLiteral("v11.wav")), &kept));
        QCOMPARE(kept.samples.size(), keptSampleBytes);
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/box205/v11.txt")),
            "Caller ID: 5550199\r\n" + LeftRecordings::kEndedLine.toLatin1() + "\r\n");
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/box205/v11.mwi")), QByteArray("7001"));
        QCOMPARE(files(QStringLiteral("temp")), QStringList());
    }

    // The copies the lines made of their prompts to play them go; nothing else of temp/ does.
    void playbackCopiesAreRemoved()
    {
        m_fixture->writeFile(QStringLiteral("temp/templayIndex 10.wav"), "RIFF");
        m_fixture->writeFile(QStringLiteral("temp/templay23.wav"), "RIFF");
        m_fixture->writeFile(QStringLiteral("temp/combinIndex 1.wav"), "RIFF");

        LeftRecordings::keepLeftRecordings();

        QCOMPARE(files(QStringLiteral("temp")), QStringList { QStringLiteral("combinIndex 1.wav") });
        QCOMPARE(LeftRecordings::playbackCopyPath(kTag, 0), gProgramDir + QStringLiteral("temp/templayIndex 10.wav"));
    }
};

QTEST_MAIN(TestLeftRecordings)
#include "tst_left_recordings.moc"
