// The start's pass over the message recordings a program that could not end them left in
// temp/: each is kept as a message of its mailbox with its caller, or in unsaved/ where its
// mailbox is not known or gone, and a recording with no sound leaves nothing but the entry
// in the error log.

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

enum class Kept { Message, Unsaved, Nothing };

} // namespace

Q_DECLARE_METATYPE(Kept)

class TestLeftRecordings : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

    LeftRecordings::Details details(const QString &mailbox) const
    {
        return { mailbox, gMessagesDir + QStringLiteral("box") + mailbox + QStringLiteral("/v11.txt"), kTag,
            QStringLiteral("1"), QStringLiteral("7001"), { {}, QStringLiteral("5550199"), {}, {} },
            QStringLiteral("d41mt.tsp"), {}, {} };
    }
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
};

QTEST_MAIN(TestLeftRecordings)
#include "tst_left_recordings.moc"
