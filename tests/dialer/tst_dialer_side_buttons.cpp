// The dialer's side buttons: a phone book pick fills the number box and dials, Add to phone
// book opens a prefilled entry (or says why not), the device chooser, and the commands that
// reach the main window's windows through its door.

#include "core/app_state.h"
#include "core/end_process.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/schema.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "doors/main_window_calls.h"
#include "phonebook/phone_book.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phone_entry_form.h"
#include "phonebook/windows/phonebook_form.h"
#include "support/fixture.h"
#include "telephony_setup/modem_select_form.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using PhoneBook::Field;

namespace {

qint64 addRow(std::initializer_list<std::pair<Field, QString>> texts)
{
    PhoneBook::PhoneEntry entry;
    for (const auto &[field, text] : texts)
        entry[field] = text;
    PhoneBook::PhoneBookFile book;
    return book.insert(entry).value_or(-1);
}

std::optional<PhoneBook::PhoneEntry> rowWith(PhoneBook::LookupKey key, const QString &value)
{
    PhoneBook::PhoneBookFile book;
    return book.findByKey(key, value);
}

// A main window that notes which of the dialer's commands reached it.
class FakeMainWindow : public MainWindowCalls {
public:
    FakeMainWindow() { MainWindowDoor::open(this); }
    ~FakeMainWindow() override { MainWindowDoor::close(this); }
    QStringList calls;

    bool requestClose() override { return false; }
    void popupActionMenu(const QRect &) override { }
    void viewMessages() override { calls << QStringLiteral("viewMessages"); }
    void runFaxScript(bool) override { }
    int stationState() const override { return 0; }
    void stationSend(const QString &) override { }
    void showDialerAbout() override { calls << QStringLiteral("showDialerAbout"); }
    void answerPhoneSetup() override { calls << QStringLiteral("answerPhoneSetup"); }
    void receiveFax() override { calls << QStringLiteral("receiveFax"); }
    void restore() override { calls << QStringLiteral("restore"); }
    void exitProgram() override { calls << QStringLiteral("exitProgram"); }
    void faxSetup() override { calls << QStringLiteral("faxSetup"); }
    void sendFax() override { calls << QStringLiteral("sendFax"); }
};

// What the number box and the clear-after-call flag held when the dial button was pressed
// (the press comes before the click that dials).
struct AtDial {
    QString box;
    qint16 clearNumberAfterCall = 0;
};
const AtDial &stateWhenDialled(DialerForm *dialer)
{
    static AtDial seen;
    seen = {};
    QObject::connect(dialer->DialHangupButton, &QPushButton::pressed, dialer, [dialer] {
        seen = { dialer->NumberToDial->toPlainText(), dialer->state.ClearNumberAfterCall };
    });
    return seen;
}

} // namespace

class TestDialerSideButtons : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<DialerForm> m_dialer;

    DialerForm *open(int edition)
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        createMissingDatabases();
        m_dialer = std::make_unique<DialerForm>();
        return m_dialer.get();
    }

    // The phone book's Ok on the first row of the given list, or Close.
    static void pickFirstRow(bool ok, bool *okEnabled = nullptr, QString *okCaption = nullptr, bool *webShown = nullptr)
    {
        PhonebookForm::setTestDriver([=](PhonebookForm &book) {
            if (okEnabled)
                *okEnabled = book.OkButton->isEnabled();
            if (okCaption)
                *okCaption = book.OkButton->text();
            if (webShown)
                *webShown = !book.urlButton->isHidden();
            book.selectRow(0);
            if (ok)
                book.pressOk();
            else
                book.pressClose();
        });
    }

private Q_SLOTS:
    void init()
    {
        Msg::Hook::setEnabled(true);
        Msg::Hook::clear();
    }

    void cleanup()
    {
        m_dialer.reset();
        PhonebookForm::setTestDriver(nullptr);
        PhoneEntryForm::setTestDriver(nullptr);
        ModemSelectForm::setTestDriver(nullptr);
        Msg::Hook::setEnabled(false);
        setUrlOpener(nullptr);
        setEndProcessHook(nullptr);
        gPortTable.clear();
        m_folder.reset();
    }

    // A pick fills the number box with the number and name and dials at once, except in the
    // fax editions, whose phone book only fills the box; Close changes and dials nothing.
    void pickFillsTheNumberBoxAndDials_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("numberBox");
        QTest::addColumn<bool>("dialled");
        QTest::addColumn<QString>("okCaption");
        QTest::newRow("2 dials") << 2 << true << "5550188\nSmith, Ann" << true << "";
        QTest::newRow("11 dials") << 11 << true << "5550188\nSmith, Ann" << true << "";
        QTest::newRow("5 fills only") << 5 << true << "5550188\nSmith, Ann" << false << "&Ok";
        QTest::newRow("close") << 2 << false << "typed" << false << "";
    }
    void pickFillsTheNumberBoxAndDials()
    {
        QFETCH(int, edition);
        QFETCH(bool, ok);
        QFETCH(QString, numberBox);
        QFETCH(bool, dialled);
        QFETCH(QString, okCaption);
        DialerForm *dialer = open(edition);
        addRow({ { Field::FirstName, "Ann " }, { Field::LastName, "Smith" }, { Field::Phone, " 5550188 " } });
        dialer->NumberToDial->setPlainText(QStringLiteral("typed"));
        QSignalSpy dials(dialer->DialHangupButton, &QPushButton::clicked);
        const AtDial &atDial = stateWhenDialled(dialer);
        QString caption;
        bool web = false;
        pickFirstRow(ok, nullptr, &caption, &web);
        dialer->Phonebookbutton->click();
        // The dial itself fails here (no device) and empties the box after it.
        QCOMPARE(dialled ? atDial.box : dialer->NumberToDial->toPlainText(), numberBox);
        QCOMPARE(dials.count(), dialled ? 1 : 0);
        QCOMPARE(dialled ? atDial.clearNumberAfterCall : dialer->state.ClearNumberAfterCall, qint16(dialled ? -1 : 0));
        // The fax editions' phone book has its own Ok and no web link.
        if (!okCaption.isEmpty()) {
            QCOMPARE(caption, okCaption);
            QVERIFY(!web);
        }
    }

    // During a call the phone book is for browsing: its Dial is disabled, and enabled again
    // once the call ends with the window still open.
    void pickDuringACallOnlyBrowses()
    {
        DialerForm *dialer = open(2);
        addRow({ { Field::LastName, "Smith" }, { Field::Phone, "5550188" } });
        dialer->StartTalking();
        bool duringCall = true;
        bool afterCall = false;
        PhonebookForm::setTestDriver([&](PhonebookForm &book) {
            duringCall = book.OkButton->isEnabled();
            dialer->offerDial();
            afterCall = book.OkButton->isEnabled();
            book.pressClose();
        });
        dialer->Phonebookbutton->click();
        QVERIFY(!duringCall);
        QVERIFY(afterCall);
        QCOMPARE(dialer->NumberToDial->toPlainText(), QString());
    }

    // In the IP editions a row without a directory ID is dialled at its IP address, the box
    // showing the name.
    void ipPickDialsTheRowsAddress()
    {
        DialerForm *dialer = open(7);
        addRow({ { Field::FirstName, "Ann" }, { Field::LastName, "Smith" }, { Field::IpAddress, " 10.0.0.7 " } });
        QSignalSpy dials(dialer->DialHangupButton, &QPushButton::clicked);
        const AtDial &atDial = stateWhenDialled(dialer);
        pickFirstRow(true);
        dialer->Phonebookbutton->click();
        QCOMPARE(dialer->state.DialAddress, QStringLiteral("10.0.0.7"));
        QCOMPARE(atDial.box, QStringLiteral("Smith, Ann"));
        QCOMPARE(dials.count(), 1);
    }

    // The first line of the number box, at most 50 characters, becomes a new entry's number;
    // the entry window saves it.
    void addOpensAPrefilledEntry_data()
    {
        QTest::addColumn<QString>("numberBox");
        QTest::addColumn<QString>("stored");
        QTest::newRow("number and name") << "5550188\r\nAnn"
                                         << "5550188";
        QTest::newRow("blanks around") << "  5550188  "
                                       << "5550188";
        QTest::newRow("60 digits") << QString(60, u'7') << QString(50, u'7');
    }
    void addOpensAPrefilledEntry()
    {
        QFETCH(QString, numberBox);
        QFETCH(QString, stored);
        DialerForm *dialer = open(2);
        gPhoneEntryId = QStringLiteral("12");
        dialer->NumberToDial->setPlainText(numberBox);
        QString prefilled;
        PhoneEntryForm::setTestDriver([&prefilled](PhoneEntryForm &entry) {
            prefilled = entry.PhoneNumber->text();
            entry.type(QStringLiteral("LastNAme"), QStringLiteral("Smith"));
            entry.pressOk();
        });
        dialer->AddThoPhoneBookButton->click();
        QCOMPARE(prefilled, stored);
        QVERIFY(gPhoneEntryId.isEmpty());
        const auto row = rowWith(PhoneBook::LookupKey::Phone, stored);
        QVERIFY(row);
        QCOMPARE(row->text(Field::LastName), QStringLiteral("Smith"));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
    }

    // An empty box or a number already there never opens the entry window; each edition says
    // so in its own words.
    void addRefusesEmptyOrKnownNumbers_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("numberBox");
        QTest::addColumn<QString>("message");
        QTest::newRow("2 empty") << 2 << "  "
                                 << "Please enter a phone number";
        QTest::newRow("7 empty") << 7 << ""
                                 << "There is nothing to add";
        QTest::newRow("2 known") << 2 << "5550188\nAnn"
                                 << "This phonenumber already exists in the phonebook";
        QTest::newRow("7 known") << 7 << "10.0.0.7"
                                 << "This ip address or computername already exists in the phonebook";
    }
    void addRefusesEmptyOrKnownNumbers()
    {
        QFETCH(int, edition);
        QFETCH(QString, numberBox);
        QFETCH(QString, message);
        DialerForm *dialer = open(edition);
        addRow({ { Field::LastName, "Smith" }, { Field::Phone, "5550188" }, { Field::IpAddress, "10.0.0.7" } });
        dialer->NumberToDial->setPlainText(numberBox);
        dialer->show();
        dialer->HelpButton->setFocus();
        bool entryShown = false;
        PhoneEntryForm::setTestDriver([&entryShown](PhoneEntryForm &entry) {
            entryShown = true;
            entry.pressCancel();
        });
        dialer->AddThoPhoneBookButton->click();
        QVERIFY(!entryShown);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { message });
        QCOMPARE(dialer->focusWidget() == dialer->NumberToDial, numberBox.trimmed().isEmpty());
    }

    // An IP caller known by directory ID is looked up by that ID, not by the address shown,
    // and a new entry gets the caller's names, the ID and the ticked box.
    void ipCallerIsLookedUpAndPrefilledByDirectoryId()
    {
        DialerForm *dialer = open(7);
        addRow({ { Field::LastName, "Old" }, { Field::IpAddress, "10.0.0.9" }, { Field::Handle, "ann42" } });
        dialer->state.CallerIP = QStringLiteral("10.0.0.9");
        dialer->state.CallerDirectoryID = QStringLiteral("ann42");
        dialer->NumberToDial->setPlainText(QStringLiteral("10.0.0.9"));
        dialer->AddThoPhoneBookButton->click();
        QCOMPARE(
            Msg::Hook::shownTexts(), QStringList { "This ip address or computername already exists in the phonebook" });

        // Unknown ID: the entry takes the identity; the address stays with the directory.
        Msg::Hook::clear();
        dialer->state.CallerDirectoryID = QStringLiteral("bob7");
        dialer->state.CallerSalutation = QStringLiteral("Mr.");
        dialer->state.CallerFirstName = QStringLiteral("Bob");
        dialer->state.CallerLastName = QStringLiteral("Jones");
        QStringList boxes;
        PhoneEntryForm::setTestDriver([&boxes](PhoneEntryForm &entry) {
            boxes << entry.salutation->currentText() << entry.FirstName->text() << entry.LastNAme->text()
                  << entry.IPAddress->text() << entry.Handle->text()
                  << (entry.UseHandle->isChecked() ? QStringLiteral("ticked") : QStringLiteral("clear"));
            if (entry.LastNAme->text().isEmpty())
                entry.pressCancel();
            else
                entry.pressOk();
        });
        dialer->AddThoPhoneBookButton->click();
        QCOMPARE(boxes, (QStringList { "Mr.", "Bob", "Jones", "", "bob7", "ticked" }));
        const auto row = rowWith(PhoneBook::LookupKey::Handle, QStringLiteral("bob7"));
        QVERIFY(row);
        QCOMPARE(row->usehandle, std::optional<int>(1));

        // Known only by its ID: the ID stands in the first-name box.
        dialer->state = DialerState();
        dialer->state.CallerIP = QStringLiteral("10.0.0.11");
        dialer->state.CallerDirectoryID = QStringLiteral("cat3");
        dialer->NumberToDial->setPlainText(QStringLiteral("10.0.0.11"));
        boxes.clear();
        dialer->AddThoPhoneBookButton->click();
        QCOMPARE(boxes, (QStringList { "", "cat3", "", "", "cat3", "ticked" }));
    }

    // The device chooser is refused during the dialer's own call; its Ok makes the chosen
    // device the dialer's, stored and shown, with the level controls its speakerphone allows.
    void deviceChooserSetsTheDialDevice()
    {
        DialerForm *dialer = open(2);
        gPortTable.clear();
        gPortTable.resize(3);
        gPortTable[1].AddressName = QStringLiteral("Use No Tapi Device");
        const std::pair<const char *, qint16> devices[] = { { "Modem A", 0 }, { "Modem B", -1 } };
        for (int row = 2; row <= 3; ++row) {
            gPortTable[row].AddressName = QString::fromLatin1(devices[row - 2].first);
            gPortTable[row].PortIndex = qint16(row - 1);
            gPortTable[row].HasVoice = kTrue;
            gPortTable[row].HasSpeakerphone = devices[row - 2].second;
        }
        bool chooserShown = false;
        QString caption;
        ModemSelectForm::setTestDriver([&](ModemSelectForm &chooser) {
            chooserShown = true;
            caption = chooser.windowTitle();
            chooser.ModemList->setCurrentItem(chooser.ModemList->topLevelItem(2));
            chooser.pressOk();
        });
        dialer->StartTalking();
        dialer->ModemButton->click();
        QVERIFY(!chooserShown);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { "You need to hangup first" });

        dialer->offerDial();
        dialer->ModemButton->click();
        QVERIFY(chooserShown);
        QCOMPARE(caption, QStringLiteral("Select Device to Use"));
        QCOMPARE(gDialerPort, qint16(2));
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("dialdevice"), QString()),
            QStringLiteral("Modem B"));
        QCOMPARE(dialer->windowTitle(), QStringLiteral("Modem B"));
        QVERIFY(dialer->SpeakerPhone->isEnabled());
        QVERIFY(dialer->MicupButton->isEnabled());
        QCOMPARE(dialer->SpeakerPhone->property("tag").toString(), QStringLiteral("1"));
    }

    // The commands of the main window's windows go through its door, and do nothing without it.
    void commandsReachTheMainWindow_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::newRow("about") << 2 << "HelpButton"
                               << "showDialerAbout";
        QTest::newRow("answer-phone setup") << 11 << "ModemButton"
                                            << "answerPhoneSetup";
        QTest::newRow("fax setup") << 5 << "ModemButton"
                                   << "faxSetup";
        QTest::newRow("receive") << 2 << "ReceiveFaxButton"
                                 << "receiveFax";
        QTest::newRow("send") << 2 << "SendFaxButton"
                              << "sendFax";
        QTest::newRow("main") << 2 << "MainButton"
                              << "restore";
        QTest::newRow("messages") << 2 << "MailButton"
                                  << "viewMessages";
    }
    void commandsReachTheMainWindow()
    {
        QFETCH(int, edition);
        QFETCH(QString, button);
        QFETCH(QString, call);
        DialerForm *dialer = open(edition);
        bool ended = false;
        setEndProcessHook([&ended] { ended = true; });
        auto *pressed = dialer->findChild<QPushButton *>(button);
        QVERIFY(pressed);
        pressed->setEnabled(true);
        pressed->click();
        // Without a main window the dialer of the IP phone still ends the program.
        QCOMPARE(ended, call == u"exitProgram");
        FakeMainWindow main;
        pressed->click();
        QCOMPARE(main.calls, QStringList { call });
    }

    void eachDoorCallDoesNothingWithoutAMainWindow()
    {
        for (bool (*door)() : { mainWindowShowDialerAbout, mainWindowAnswerPhoneSetup, mainWindowReceiveFax,
                 mainWindowRestore, mainWindowExit, mainWindowFaxSetup, mainWindowSendFax })
            QVERIFY(!door());
        FakeMainWindow main;
        QVERIFY(mainWindowExit());
        QCOMPARE(main.calls, QStringList { "exitProgram" });
    }

    void theLogoOpensTheWebSite()
    {
        DialerForm *dialer = open(2);
        gWebAddress = QStringLiteral("https://www.example.com/");
        QStringList opened;
        setUrlOpener([&opened](const QString &url) { opened.append(url); });
        dialer->Image1->click();
        QCOMPARE(opened, QStringList { "https://www.example.com/" });
        QCOMPARE(dialer->Image1->toolTip(), QStringLiteral("Opens the Parlomax Website"));
    }
};

QTEST_MAIN(TestDialerSideButtons)
#include "tst_dialer_side_buttons.moc"
