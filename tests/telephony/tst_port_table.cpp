#include "core/app_state.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "platform/telephony/sim_driver.h"
#include "shell/frm_status.h"
#include "support/fixture.h"
#include "telephony/modem_registry.h"
#include "telephony/port_table.h"
#include "telephony_setup/invalid_modem_form.h"
#include "widgets/forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

QByteArray address(const char *name, const char *provider, int addressTypes = 1, const char *terminals = "1")
{
    return QByteArray("[address]\nname=") + name + "\nprovider=" + provider
        + "\naddresstypes=" + QByteArray::number(addressTypes) + "\nterminals=" + terminals + "\n";
}

const QByteArray kFalconModem = "[0000]\nFriendlyName=Other Modem\nManufacturer=X\n"
                                "[0001]\nFriendlyName=Falcon Voice 56\nManufacturer=Acme Devices\n"
                                "DriverVersion=1.1\nAttachedto=COM3\nSpeakerPhoneEnable=1\n";

const QByteArray kFalconList = "Compatibility list of modem drivers\r\n"
                               "**********\r\n"
                               "Falcon,\r\n"
                               "\r\n"
                               "Acme,ACM,\r\n"
                               "\r\n"
                               "1.2\r\n"
                               "unused\r\n"
                               "unused\r\n"
                               "The driver of %CurrModem% does not work.\r\n"
                               "Please update it.\r\n"
                               "----------\r\n"
                               "Other,\r\n"
                               ",\r\n"
                               "X,\r\n"
                               "\r\n"
                               "9\r\n"
                               "**********\r\n";

// Answers the modem notice window when it opens: records what it showed, ticks the box if asked.
class NoticeAnswerer : public QObject {
public:
    explicit NoticeAnswerer(bool dontShowAgain)
        : m_dontShowAgain(dontShowAgain)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *notice = qobject_cast<InvalidModemForm *>(QApplication::activeModalWidget());
            if (!notice)
                return;
            shown.append({ notice->ModemName->text(), notice->DriverVersion->text(), notice->Message->toPlainText() });
            notice->DontShowAgain->setChecked(m_dontShowAgain);
            notice->OkButton->click();
        });
        m_timer.start();
    }
    struct Shown {
        QString name, version, message;
    };
    QList<Shown> shown;

private:
    bool m_dontShowAgain;
    QTimer m_timer;
};

} // namespace

class TestPortTable : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

    void configure(int edition, const QByteArray &addresses, const QByteArray &modems = {})
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        Tel::SimDriver::reset();
        m_folder->writeFile(QStringLiteral("telephony.ini"), addresses);
        m_folder->writeFile(QStringLiteral("modems.ini"), modems);
    }

private Q_SLOTS:
    void cleanup()
    {
        unloadForm<frmStatus>();
        unloadForm<DialerForm>();
        gPortTable.clear();
        Tel::SimDriver::reset();
        m_folder.reset();
    }

    void configuredSetInTheBoardEdition()
    {
        configure(2,
            address("Board 1", "d41mt.tsp") + address("Falcon Voice 56", "UNIMDM.TSP") + address("IP Line", "h323.tsp")
                + address("Gadget", "gadget.tsp") + address("ISDN 1", "avmtapi.tsp")
                + address("Mute Board", "d41mt.tsp", 0) + address("Bare Board", "d41mt.tsp", 1, "0"),
            kFalconModem);
        Settings::write(QStringLiteral("system"), QStringLiteral("dtmfdigitlength"), QStringLiteral("40"));
        Settings::write(QStringLiteral("system"), QStringLiteral("pausetime"), QStringLiteral("none"));
        Settings::write(QStringLiteral("FaxInitString"), QStringLiteral("Falcon Voice 56"), QStringLiteral("ATZ"));
        BuildPortTable();

        QCOMPARE(gPortTable.count(), 8);
        QCOMPARE(gPortTable[1].AddressName, QStringLiteral("Use No Tapi Device"));
        QCOMPARE(gPortTable[1].PortIndex, qint16(0));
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
        QCOMPARE(modem.ProviderFile, QStringLiteral("unimdm.tsp"));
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
        QCOMPARE(gPortTable[7].Comment, QStringLiteral("Does not support answering/dialing phone calls"));
        QCOMPARE(gPortTable[7].DtmfDigitLength, 0);
        QCOMPARE(gPortTable[8].Comment, QStringLiteral("Does not support answering of voice calls"));
        QCOMPARE(gPortTable[8].HasVoice, kFalse);

        QVERIFY(loadedForm<frmStatus>()); // the status window got the table
        QVERIFY(!loadedForm<DialerForm>());
    }

    void boardTimings_data()
    {
        QTest::addColumn<QString>("digit");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("defaults") << QString() << QString() << QString() << QList<int>({ 100, 2000, 50 });
        QTest::newRow("raised to minimums") << "40"
                                            << "abc"
                                            << "10" << QList<int>({ 100, 1000, 50 });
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
        configure(2, address("Board 1", "d41mt.tsp"));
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
        configure(5, address("Data Modem", "unimdm.tsp", 1, "0"));
        QCOMPARE(gDialerWindowEnabled, kTrue);
        form<DialerForm>()->ReceiveFaxButton->setEnabled(false);
        BuildPortTable();
        QCOMPARE(gPortTable[2].Comment, QString());
        QCOMPARE(gPortTable[2].HasVoice, kFalse);
        QCOMPARE(gPortTable[2].HasFax, kTrue);
        QCOMPARE(gPortTable[2].AttachedTo, QStringLiteral("NONE"));
        QCOMPARE(gPortTable[2].FaxInitString, QStringLiteral("ATV1&C1&D2"));
        QVERIFY(form<DialerForm>()->ReceiveFaxButton->isEnabled());
    }

    void ipLineOfTheVideoPhoneIsItsDialerDevice()
    {
        configure(6, address("Camera Line", "h323.tsp", 16) + address("Second Line", "H323.tsp", 16));
        BuildPortTable();
        QCOMPARE(gPortTable[2].HasVoice, kTrue);
        QCOMPARE(gPortTable[2].HasSpeakerphone, kTrue);
        QCOMPARE(gPortTable[3].Comment, QString());
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("zodeduvuvardevice"), QString()),
            QStringLiteral("Second Line"));
    }

    void noAddressesAndNoService()
    {
        configure(2, "; no addresses\n");
        BuildPortTable();
        QCOMPARE(gPortTable.count(), 1);
        QVERIFY(loadedForm<frmStatus>());
        unloadForm<frmStatus>();

        Tel::SimDriver::setInitializeFails(true);
        BuildPortTable();
        QVERIFY(gPortTable.isEmpty());
        QVERIFY(!loadedForm<frmStatus>());
    }

    void refusedModemDriverShowsItsNoticeUntilSkipped()
    {
        configure(4, address("Falcon Voice 56", "unimdm.tsp"), kFalconModem);
        m_folder->writeFile(QStringLiteral("modems.not"), kFalconList);
        NoticeAnswerer answerer(true);
        BuildPortTable();
        const PortRecord &modem = gPortTable[2];
        QCOMPARE(modem.Comment, QStringLiteral("Driver not supported. Install updated driver."));
        QCOMPARE(modem.HasVoice, kFalse);
        QCOMPARE(modem.HasFax, kFalse);
        QCOMPARE(modem.DeviceFlag, kFalse);
        QCOMPARE(modem.HasSpeakerphone, kFalse);
        QCOMPARE(modem.DriverVersion, QStringLiteral("1.1"));
        QCOMPARE(modem.FaxInitString, QString());
        QCOMPARE(answerer.shown.size(), 1);
        QCOMPARE(answerer.shown[0].name, QStringLiteral("Falcon Voice 56"));
        QCOMPARE(answerer.shown[0].version, QStringLiteral("1.1"));
        QCOMPARE(answerer.shown[0].message,
            QStringLiteral("\nThe driver of  'Falcon Voice 56' does not work.\nPlease update it."));

        BuildPortTable(); // skipped notice: refused all the same, nothing shown
        QCOMPARE(gPortTable[2].Comment, QStringLiteral("Driver not supported. Install updated driver."));
        QCOMPARE(answerer.shown.size(), 1);
        QCOMPARE(m_folder->readFile(QStringLiteral("modems.skp")), QByteArray("Falcon Voice 561.1\r\n"));
    }

    void compatibilityList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("supported");
        QTest::newRow("working version") << kFalconList << "Falcon Voice 56"
                                         << "1.2" << -1;
        QTest::newRow("refused version") << kFalconList << "Falcon Voice 56"
                                         << "1.1" << 0;
        QTest::newRow("second entry, empty word excludes") << kFalconList << "Other Modem"
                                                           << "1" << -1;
        QTest::newRow("name words are case-sensitive") << kFalconList << "falcon Voice 56"
                                                       << "1.1" << -1;
        QByteArray emptyManufacturers = kFalconList;
        emptyManufacturers.replace("Acme,ACM,", "");
        QTest::newRow("empty manufacturer line never matches") << emptyManufacturers << "Falcon Voice 56"
                                                               << "1.1" << -1;
        QTest::newRow("no list marker") << QByteArray("Falcon,\r\n\r\nAcme,\r\n") << "Falcon Voice 56"
                                        << "1.1" << -1;
        QTest::newRow("entry cut short") << QByteArray("****\r\nFalcon,\r\n") << "Falcon Voice 56"
                                         << "1.1" << -1;
        QTest::newRow("notice runs to the end")
            << QByteArray("****\r\nFalcon,\r\n\r\nAcme,\r\n\r\n2\r\n") << "Falcon Voice 56"
            << "1.1" << 0;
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
        NoticeAnswerer answerer(false);
        QCOMPARE(int(CheckModemSupported(name, QStringLiteral("Acme Devices"), version)), supported);
        QCOMPARE(answerer.shown.size(), supported ? 0 : 1);
        QVERIFY(!QFile::exists(m_folder->path(QStringLiteral("modems.skp"))));
    }

    void modemLookups()
    {
        configure(4, {}, kFalconModem);
        QCOMPARE(ModemPort(QStringLiteral("Falcon Voice 56")), QStringLiteral("COM3"));
        QCOMPARE(ModemHasSpeakerphone(QStringLiteral("Falcon Voice 56")), kTrue);
        QCOMPARE(ModemHasSpeakerphone(QStringLiteral("Other Modem")), kFalse);
        QCOMPARE(ModemDriverVersion(QStringLiteral("Other Modem")), QString()); // value missing
        QCOMPARE(ModemPort(QStringLiteral("FALCON VOICE 56")), QStringLiteral("NONE"));
        QCOMPARE(ModemManufacturer(QStringLiteral("FALCON VOICE 56")), QStringLiteral("NONE"));
        QCOMPARE(ModemHasSpeakerphone(QStringLiteral("FALCON VOICE 56")), kFalse);
        QFile::remove(m_folder->path(QStringLiteral("modems.ini")));
        QCOMPARE(ModemDriverVersion(QStringLiteral("Falcon Voice 56")), QStringLiteral("NONE"));
    }
};

QTEST_MAIN(TestPortTable)
#include "tst_port_table.moc"
