/*
 * Checks the port table and modem lookups against a made-up program folder and a simulated
 * telephony driver. A typical test writes device sections, modem data and settings into the
 * folder, calls BuildPortTable and then reads the rows of the global gPortTable, whose indexes
 * start at 1. Row 1 is the entry for using no device, so the first configured address lands in row
 * 2. The folder, settings and driver state must be in place before the build, because the table is
 * filled from them, and cleanup clears the shared state between tests.
 */
#include "device_files.h"

#include "core/app_state.h"
#include "core/settings.h"
#include "platform/telephony/sim_driver.h"
#include "support/fixture.h"
#include "support/sip_line_section.h"
#include "telephony/modem_registry.h"
#include "telephony/port_table.h"

#include <QFile>
#include <QTest>

namespace {

// Takes the place of the notice window: records each notice of a refused driver and answers
// it as the user would.
class NoticeRecorder {
public:
    explicit NoticeRecorder(bool dontShowAgain)
    {
        // The handler keeps a pointer to this object, so the recorder has to stay at one address
        // for as long as it is installed; that is why copying is deleted below.
        setRefusedModemNotice(
            [this, dontShowAgain](const QString &name, const QString &version, const QString &notice) {
                shown.append({ name, version, notice });
                return dontShowAgain;
            });
    }
    // Uninstalls the handler, which would otherwise point at a destroyed object when a later test
    // has a driver refused.
    ~NoticeRecorder() { setRefusedModemNotice(nullptr); }
    NoticeRecorder(const NoticeRecorder &) = delete;
    NoticeRecorder &operator=(const NoticeRecorder &) = delete;

    struct Shown {
        QString name, version, message;
    };
    // In the order the notices came. It keeps growing over repeated builds, so an unchanged size
    // after a second build proves that nothing more was shown.
    QList<Shown> shown;
};

} // namespace

class TestPortTable : public QObject {
    Q_OBJECT
private:
    // Held by the class rather than by each test: a failing QCOMPARE returns from the test at
    // once, and cleanup still releases the folder.
    std::unique_ptr<ProgramFolderFixture> m_folder;

private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, failed ones included,
    // so rows cannot see each other's table, driver state or folder.
    void cleanup()
    {
        gPortTable.clear();
        Tel::SimDriver::reset();
        m_folder.reset();
    }

    // One address of each kind, built in edition 2. Seven addresses and the entry without a device
    // make eight rows, in the order the addresses are written here; only the first address comes
    // out with voice and no comment.
    void configuredSetInTheBoardEdition()
    {
        m_folder = folderWithDevices(2,
            address("Board 1", "d41mt.tsp") + address("Falcon Voice 56", "UNIMDM.TSP") + address("IP Line", "h323.tsp")
                + address("Gadget", "gadget.tsp") + address("ISDN 1", "avmtapi.tsp")
                + address("Mute Board", "d41mt.tsp", 0) + address("Bare Board", "d41mt.tsp", 1, "0"),
            kFalconModem);
        // Both values are unusable on purpose: 40 is below the least digit length and becomes 100,
        // and "none" has no number in it and becomes the least pause, 1000, not the default of
        // 2000. The delay between digits is left unset and takes its default, 50.
        Settings::write(QStringLiteral("system"), QStringLiteral("dtmfdigitlength"), QStringLiteral("40"));
        Settings::write(QStringLiteral("system"), QStringLiteral("pausetime"), QStringLiteral("none"));
        Settings::write(QStringLiteral("FaxInitString"), QStringLiteral("Falcon Voice 56"), QStringLiteral("ATZ"));
        BuildPortTable();

        QCOMPARE(gPortTable.count(), 8);
        QCOMPARE(gPortTable[1].AddressName, QStringLiteral("Use No Tapi Device"));
        QCOMPARE(gPortTable[1].PortIndex, qint16(0));
        // Port indexes start at 0 while rows start at 1, so row 2 has port 1 and row 8 has port 7.
        for (int row = 2; row <= 8; ++row)
            QCOMPARE(gPortTable[row].PortIndex, qint16(row - 1));

        const PortRecord &board = gPortTable[2];
        QCOMPARE(board.ProviderFile, QStringLiteral("d41mt.tsp"));
        QCOMPARE(board.Comment, QString());
        QCOMPARE(board.HasVoice, kTrue);
        QCOMPARE(board.HasFax, kFalse);
        QCOMPARE(board.DeviceFlag, kTrue);
        QCOMPARE(board.HasSpeakerphone, kFalse);
        QCOMPARE(board.DtmfDigitLength, 100);
        QCOMPARE(board.PauseTime, 1000);
        QCOMPARE(board.InterDigitDelay, 50);

        const PortRecord &modem = gPortTable[3];
        // Written as UNIMDM.TSP in the address: the table keeps provider names in lower case.
        QCOMPARE(modem.ProviderFile, QStringLiteral("unimdm.tsp"));
        // An address the edition does not support still gets its row, with the modem's port,
        // version, maker and fax strings filled in; only voice and fax are off.
        QCOMPARE(modem.Comment, QStringLiteral("Device not supported."));
        QCOMPARE(modem.HasVoice, kFalse);
        QCOMPARE(modem.HasFax, kFalse);
        QCOMPARE(modem.AttachedTo, QStringLiteral("COM3"));
        QCOMPARE(modem.DriverVersion, QStringLiteral("1.1"));
        QCOMPARE(modem.Manufacturer, QStringLiteral("Acme Devices"));
        QCOMPARE(modem.FaxInitString, QStringLiteral("ATZ"));
        QCOMPARE(modem.FaxResetString, QStringLiteral("AT"));
        QCOMPARE(modem.DeviceFlag, kTrue);
        QCOMPARE(modem.HasSpeakerphone, kTrue);
        QCOMPARE(modem.DtmfDigitLength, 0);

        QCOMPARE(gPortTable[4].Comment, QStringLiteral("Device not supported."));
        QCOMPARE(gPortTable[4].HasSpeakerphone, kTrue);
        QCOMPARE(gPortTable[4].HasVoice, kFalse);
        QCOMPARE(gPortTable[5].Comment, QStringLiteral("Device not supported by ") + gEditionName);
        QCOMPARE(gPortTable[5].ProviderFile, QStringLiteral("gadget.tsp"));
        QCOMPARE(gPortTable[6].Comment, QStringLiteral("Device not supported."));
        // The address given 0 as its third argument. Its provider is the same as the working
        // board's, but the timings stay 0 because the row is not usable.
        QCOMPARE(gPortTable[7].Comment, QStringLiteral("Does not support answering/dialing phone calls"));
        QCOMPARE(gPortTable[7].DtmfDigitLength, 0);
        QCOMPARE(gPortTable[8].Comment, QStringLiteral("Does not support answering of voice calls"));
        QCOMPARE(gPortTable[8].HasVoice, kFalse);
    }

    void boardTimings_data()
    {
        QTest::addColumn<QString>("digit");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QList<int>>("expected");
        // Null strings, not empty ones: the test skips writing a null value, so this row sees the
        // defaults of keys that are absent.
        QTest::newRow("defaults") << QString() << QString() << QString() << QList<int>({ 100, 2000, 50 });
        QTest::newRow("raised to minimums") << "40"
                                            << "abc"
                                            << "10" << QList<int>({ 100, 1000, 50 });
        // Leading blanks and trailing letters are ignored, and fractions are rounded to the
        // nearest whole number: 2500.6 gives 2501 and 75.5 gives 76.
        QTest::newRow("leading numbers rounded") << " 150ms"
                                                 << "2500.6"
                                                 << "75.5" << QList<int>({ 150, 2501, 76 });
    }
    void boardTimings()
    {
        QFETCH(QString, digit);
        QFETCH(QString, pause);
        QFETCH(QString, gap);
        QFETCH(QList<int>, expected);
        m_folder = folderWithDevices(2, address("Board 1", "d41mt.tsp"));
        // The order must match that of the values below and of the expected list: digit, pause,
        // gap.
        const QStringList keys
            = { QStringLiteral("dtmfdigitlength"), QStringLiteral("pausetime"), QStringLiteral("interdigitdelay") };
        const QStringList values = { digit, pause, gap };
        for (int i = 0; i < 3; ++i) {
            if (!values[i].isNull())
                Settings::write(QStringLiteral("system"), keys[i], values[i]);
        }
        BuildPortTable();
        QCOMPARE(QList<int>({ gPortTable[2].DtmfDigitLength, gPortTable[2].PauseTime, gPortTable[2].InterDigitDelay }),
            expected);
    }

    void faxModemWithoutMediaTerminalsInTheFaxEdition()
    {
        // No modem data is given here, so the port reads NONE and the fax string falls back to its
        // default; the modem still faxes, without voice.
        m_folder = folderWithDevices(5, address("Data Modem", "unimdm.tsp", 1, "0"));
        BuildPortTable();
        QCOMPARE(gPortTable[2].Comment, QString());
        QCOMPARE(gPortTable[2].HasVoice, kFalse);
        QCOMPARE(gPortTable[2].HasFax, kTrue);
        QCOMPARE(gPortTable[2].AttachedTo, QStringLiteral("NONE"));
        QCOMPARE(gPortTable[2].FaxInitString, QStringLiteral("ATV1&C1&D2"));
    }

    void sipLineFaxesInTheFaxEditions_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("faxes");
        for (const int edition : { 3, 5, 9 })
            QTest::addRow("edition %d", edition) << edition << true;
        for (const int edition : { 6, 7, 8 })
            QTest::addRow("edition %d", edition) << edition << false;
    }

    // Beside its voice, with the fax strings a modem has; an H.323 line stays voice only.
    void sipLineFaxesInTheFaxEditions()
    {
        QFETCH(int, edition);
        QFETCH(bool, faxes);
        m_folder = folderWithDevices(edition,
            SipLineSection::section(QStringLiteral("Office"), SipLineSection::freePort())
                + address("IP Line", "h323.tsp", 16));
        BuildPortTable();
        const PortRecord &sip = gPortTable[2];
        QCOMPARE(sip.Comment, QString());
        QCOMPARE(sip.HasVoice, kTrue);
        QCOMPARE(sip.HasFax, faxes ? kTrue : kFalse);
        QCOMPARE(sip.FaxInitString, faxes ? QStringLiteral("ATV1&C1&D2") : QString());
        QCOMPARE(gPortTable[3].HasFax, kFalse);
    }

    void ipLineOfTheVideoPhoneIsItsDialerDevice()
    {
        // Two lines, the second with its provider in capitals. Both are usable, and the dialer
        // setting ends up naming the later one.
        m_folder
            = folderWithDevices(6, address("Camera Line", "h323.tsp", 16) + address("Second Line", "H323.tsp", 16));
        BuildPortTable();
        QCOMPARE(gPortTable[2].HasVoice, kTrue);
        QCOMPARE(gPortTable[2].HasSpeakerphone, kTrue);
        QCOMPARE(gPortTable[3].Comment, QString());
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("zodeduvuvardevice"), QString()),
            QStringLiteral("Second Line"));
    }

    void noAddressesAndNoService()
    {
        m_folder = folderWithDevices(2, "; no addresses\n");
        BuildPortTable();
        QCOMPARE(gPortTable.count(), 1);

        // The table still holds a row from the build above, so this also shows that a failed start
        // empties it instead of leaving old rows behind.
        Tel::SimDriver::setInitializeFails(true);
        BuildPortTable();
        QVERIFY(gPortTable.isEmpty());
    }

    void refusedModemDriverShowsItsNoticeUntilSkipped()
    {
        m_folder = folderWithDevices(4, address("Falcon Voice 56", "unimdm.tsp"), kFalconModem);
        m_folder->writeFile(QStringLiteral("modems.not"), kFalconList);
        NoticeRecorder notices(true);
        BuildPortTable();
        const PortRecord &modem = gPortTable[2];
        // A refused driver differs from a device the edition does not support: here the device
        // flag and speakerphone are off too and no fax string is read, though the version is kept.
        QCOMPARE(modem.Comment, QStringLiteral("Driver not supported. Install updated driver."));
        QCOMPARE(modem.HasVoice, kFalse);
        QCOMPARE(modem.HasFax, kFalse);
        QCOMPARE(modem.DeviceFlag, kFalse);
        QCOMPARE(modem.HasSpeakerphone, kFalse);
        QCOMPARE(modem.DriverVersion, QStringLiteral("1.1"));
        QCOMPARE(modem.FaxInitString, QString());
        QCOMPARE(notices.shown.size(), 1);
        QCOMPARE(notices.shown[0].name, QStringLiteral("Falcon Voice 56"));
        QCOMPARE(notices.shown[0].version, QStringLiteral("1.1"));
        // The notice's lines as the list file ends them; the window shows them as lines.
        QCOMPARE(notices.shown[0].message,
            QStringLiteral("\r\nThe driver of  'Falcon Voice 56' does not work.\r\nPlease update it."));

        BuildPortTable(); // skipped notice: refused all the same, nothing shown
        QCOMPARE(gPortTable[2].Comment, QStringLiteral("Driver not supported. Install updated driver."));
        QCOMPARE(notices.shown.size(), 1);
        // Name and version are joined without a separator: "Falcon Voice 56" and "1.1". There is
        // one line after two builds, so the second build added nothing.
        QCOMPARE(m_folder->readFile(QStringLiteral("modems.skp")), QByteArray("Falcon Voice 561.1\r\n"));
    }

    void compatibilityList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        // The check's result as a number: -1 when the modem may be used, 0 when it is refused.
        QTest::addColumn<int>("supported");
        QTest::newRow("working version") << kFalconList << "Falcon Voice 56"
                                         << "1.2" << -1;
        QTest::newRow("refused version") << kFalconList << "Falcon Voice 56"
                                         << "1.1" << 0;
        QTest::newRow("second entry, empty word excludes") << kFalconList << "Other Modem"
                                                           << "1" << -1;
        QTest::newRow("name words are case-sensitive") << kFalconList << "falcon Voice 56"
                                                       << "1.1" << -1;
        // A changed copy of the list: with its words removed, the manufacturer line is empty and
        // matches no maker, so a version that would be refused passes.
        QByteArray emptyManufacturers = kFalconList;
        emptyManufacturers.replace("Acme,ACM,", "");
        QTest::newRow("empty manufacturer line never matches") << emptyManufacturers << "Falcon Voice 56"
                                                               << "1.1" << -1;
        QTest::newRow("no list marker") << QByteArray("Falcon,\r\n\r\nAcme,\r\n") << "Falcon Voice 56"
                                        << "1.1" << -1;
        // The entry ends before its manufacturer line, so it is passed over and the modem is
        // accepted.
        QTest::newRow("entry cut short") << QByteArray("****\r\nFalcon,\r\n") << "Falcon Voice 56"
                                         << "1.1" << -1;
        QTest::newRow("notice runs to the end")
            << QByteArray("****\r\nFalcon,\r\n\r\nAcme,\r\n\r\n2\r\n") << "Falcon Voice 56"
            << "1.1" << 0;
        // The length is given because the data starts with a zero byte; taken as a C string it
        // would be empty and the row would test nothing.
        QTest::newRow("binary garbage") << QByteArray("\0\xff****\n\n\0,,\xfe\r\n----\r\n****", 24) << "Falcon Voice 56"
                                        << "1.1" << -1;
    }
    void compatibilityList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(int, supported);
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        m_folder->writeFile(QStringLiteral("modems.not"), list);
        NoticeRecorder notices(false);
        QCOMPARE(int(CheckModemSupported(name, QStringLiteral("Acme Devices"), version)), supported);
        // Any nonzero result counts as supported, so -1 expects no notice and 0 expects exactly
        // one.
        QCOMPARE(notices.shown.size(), supported ? 0 : 1);
        // The recorder answers that the notice may come again, so a refusal must not write the
        // list of skipped notices either.
        QVERIFY(!QFile::exists(m_folder->path(QStringLiteral("modems.skp"))));
    }

    void modemLookups()
    {
        m_folder = folderWithDevices(4, {}, kFalconModem);
        QCOMPARE(ModemPort(QStringLiteral("Falcon Voice 56")), QStringLiteral("COM3"));
        QCOMPARE(ModemHasSpeakerphone(QStringLiteral("Falcon Voice 56")), kTrue);
        QCOMPARE(ModemHasSpeakerphone(QStringLiteral("Other Modem")), kFalse);
        // A known modem whose value is absent gives an empty string, while an unknown modem gives
        // NONE. Names are compared with their case, so the capitals below make it unknown.
        QCOMPARE(ModemDriverVersion(QStringLiteral("Other Modem")), QString()); // value missing
        QCOMPARE(ModemPort(QStringLiteral("FALCON VOICE 56")), QStringLiteral("NONE"));
        QCOMPARE(ModemManufacturer(QStringLiteral("FALCON VOICE 56")), QStringLiteral("NONE"));
        QCOMPARE(ModemHasSpeakerphone(QStringLiteral("FALCON VOICE 56")), kFalse);
        // With the file gone, even a modem found a moment ago is unknown: the lookup does not
        // answer from what earlier ones read.
        QFile::remove(m_folder->path(QStringLiteral("modems.ini")));
        QCOMPARE(ModemDriverVersion(QStringLiteral("Falcon Voice 56")), QStringLiteral("NONE"));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so moc's output has to be included after it,
// or the program would not link.
QTEST_MAIN(TestPortTable)
#include "tst_port_table.moc"
