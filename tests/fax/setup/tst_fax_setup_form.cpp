// The fax setup: what it shows per edition, what Ok stores, the device and printer lists,
// and on a workstation the server address and the identity sent to the fax server.

#include "support/fixture.h"

#include "core/app_state.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "doors/main_window_calls.h"
#include "fax/client/frm_wrk_progress.h"
#include "fax/printing/printer_device.h"
#include "fax/setup/fax_setup_advanced.h"
#include "fax/setup/fax_setup_form.h"
#include "messages/windows/select_mailbox_form.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace {

// Runs the fax setup form with made-up modems, printers and a station in place of real ones. start
// prepares the folder for an edition, two fax modems, an empty printer list and the message hook;
// a test then writes settings or globals, builds the form, which reads them at that moment,
// changes its controls and presses Ok or Cancel. Results are read from the settings, the identity
// globals and the recorded messages. On a workstation the identity goes through FakeStation, which
// replies from the event loop while the form waits in its progress window.
const QString kUnset = QStringLiteral("<unset>");
const QString kNoDevice = QStringLiteral("Use No Tapi Device");
const QString kRestart = QStringLiteral("Please restart the program for the changes to take effect");
// shownFrames reports frames in this order, so the lists expected in layoutByEdition_data must
// keep to it: "Frame4" comes after "AutoPrintFrame". A frame not listed here is not checked.
const QStringList kFrames { QStringLiteral("Frame1"), QStringLiteral("Frame2"), QStringLiteral("Frame3"),
    QStringLiteral("AutoPrintFrame"), QStringLiteral("Frame4"), QStringLiteral("StartUpFrame"),
    QStringLiteral("NetworkSetupFrame"), QStringLiteral("UserSetupFrame"), QStringLiteral("ServerFrame") };

// The init string is made from the name so that a test can see whose row it got: "Modem C" gives
// "Modem C init". PortIndex is left to fillDevices, which knows the place in the table.
PortRecord faxDevice(const QString &name, bool fax)
{
    PortRecord row;
    row.AddressName = name;
    row.HasFax = fax ? kTrue : kFalse;
    row.HasVoice = kTrue;
    row.FaxInitString = name + QStringLiteral(" init");
    row.FaxResetString = QStringLiteral("AT");
    return row;
}

// Row 1, then the devices given (name, fax-capable), PortIndex by place.
void fillDevices(const QList<QPair<QString, bool>> &devices)
{
    // Clearing first lets a test replace the two modems that start has put in.
    gPortTable.clear();
    gPortTable.append(noDeviceRow());
    for (const auto &[name, fax] : devices) {
        PortRecord row = faxDevice(name, fax);
        // The count is taken before the row is appended. With the no-device row already in place
        // it is 1 for the first device, so table row 2 gets PortIndex 1, row 3 gets 2, and so on.
        row.PortIndex = qint16(gPortTable.count());
        gPortTable.append(row);
    }
}

// The device is handed over for good and stays installed for the whole program until another
// replaces it; cleanup passes null. Call this before building a form, which fills its printer list
// when it is constructed.
void usePrinters(const QStringList &printers)
{
    Fax::setPrinterDevice(std::make_unique<Fax::RecordingPrinterDevice>(printers));
}

// A key that was never written gives the marker, so it cannot be mistaken for one stored empty.
QString stored(const QString &section, const QString &key)
{
    return Settings::read(section, key, kUnset);
}

QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int index = 0; index < list->count(); ++index)
        texts.append(list->itemText(index));
    return texts;
}

// Asks isHidden rather than isVisible because the form is not shown at this point: the children of
// an unshown window are not visible, but isHidden is true only for a frame that was itself hidden.
// A name that is not found counts as not shown.
QStringList shownFrames(const FaxSetupForm &dialog)
{
    QStringList shown;
    for (const QString &name : kFrames) {
        const auto *frame = dialog.findChild<QGroupBox *>(name);
        if (frame && !frame->isHidden())
            shown.append(name);
    }
    return shown;
}

// mouseClick delivers press and release before it returns, so whatever Ok sets off, including the
// wait for the server's reply, is over when this comes back.
void pressOk(FaxSetupForm &dialog)
{
    QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
}

// The main window's station connection as a workstation's link would keep it: connected or
// not; a request is recorded and, when the server answers, the answer closes the progress
// window and hides the fax setup (as the link's reply handler does); a failing connection
// closes the progress window only.
class FakeStation : public MainWindowCalls {
public:
    enum class Reply { Answer, ConnectionFails };
    // The station is registered for exactly as long as the object lives, so a local one serves the
    // rest of its test.
    FakeStation() { MainWindowDoor::open(this); }
    ~FakeStation() override { MainWindowDoor::close(this); }
    // The door is given this object's address, so a copy would not be the registered station and
    // would still close the door when destroyed.
    FakeStation(const FakeStation &) = delete;
    FakeStation &operator=(const FakeStation &) = delete;

    // What stationState tells the form. The test that expects requests to go out sets 7.
    int state = 0;
    Reply reply = Reply::Answer;
    QStringList sent;
    QStringList progressTexts;
    // Each reply overwrites this, so it speaks for the latest request only.
    bool setupShownWhileWaiting = false;

    void stationSend(const QString &text) override
    {
        sent.append(text);
        // A zero timer fires only once control is back in an event loop, so the reply comes after
        // stationSend has returned, while the form waits in its progress window. Hiding that
        // window is what lets the form go on.
        QTimer::singleShot(0, [this] {
            frmWrkProgress *progress = loadedForm<frmWrkProgress>();
            // A progress window that is loaded but not visible adds an empty text, and one that is
            // not loaded adds nothing, so the recorded list also tells whether the user could see
            // it.
            if (progress)
                progressTexts.append(progress->isVisible() ? progress->Label1->text() : QString());
            // This must be asked before the progress window is hidden, because hiding it ends its
            // modal state. If some other window is the active modal one, setup stays null: the
            // flag becomes false and the form is not hidden.
            auto *setup = QApplication::activeModalWidget() == progress ? setupWindow() : nullptr;
            setupShownWhileWaiting = setup && setup->isVisible();
            if (progress)
                progress->hide();
            // Only an answer closes the setup form. After a failed connection it stays open, and
            // the user can press Ok again.
            if (setup && reply == Reply::Answer)
                setup->hide();
        });
    }
    int stationState() const override { return state; }
    bool requestClose() override { return false; }
    void popupActionMenu(const QRect &) override { }
    void viewMessages() override { }
    void runFaxScript(bool) override { }

private:
    // The station holds no pointer to the form under test, so it searches the program's top-level
    // windows. The tests have one setup form at a time, which makes the first match the right one.
    // The result is null when there is none.
    static FaxSetupForm *setupWindow()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *setup = qobject_cast<FaxSetupForm *>(window))
                return setup;
        }
        return nullptr;
    }
};

} // namespace

class TestFaxSetupForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // nothing here may depend on how far the test got. The opener set in helpShowsItsPage refers
    // to a local list of that test and must not outlive it.
    void cleanup()
    {
        Msg::Hook::setEnabled(false);
        Msg::Hook::clear();
        Fax::setPrinterDevice(nullptr);
        setUrlOpener(nullptr);
        unloadForm<frmWrkProgress>();
        m_folder.reset();
    }

    void layoutByEdition_data()
    {
        // Positions and heights are in twips, 15 to the pixel. The window is 1105 higher than the
        // top of the Ok button in each row: 5175 + 1105 = 6280 for edition 4, and 3148 + 1105 =
        // 4253 for the workstation. A changed button position therefore needs a changed height.
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("deviceCaption");
        QTest::addColumn<int>("okTop");
        QTest::addColumn<int>("windowHeight");

        // These are the frames of edition 4. Editions 5, 9 and 11 add to them, while the
        // workstation shows none of them and has a frame of its own.
        const QStringList design { QStringLiteral("Frame1"), QStringLiteral("Frame2"), QStringLiteral("Frame3"),
            QStringLiteral("AutoPrintFrame"), QStringLiteral("Frame4") };
        const QString answering = QStringLiteral("StartUpFrame");
        QTest::newRow("voice and fax") << 4 << design
                                       << QStringLiteral("Tapi Device Used for Sending && Manually Receiving Faxes")
                                       << 5175 << 6280;
        QTest::newRow("fax") << 5 << (design + QStringList { answering })
                             << QStringLiteral("Tapi Device Used for Sending && Receiving Faxes") << 5650 << 6755;
        QTest::newRow("fax server") << 9
                                    << (design
                                           + QStringList { answering, QStringLiteral("NetworkSetupFrame"),
                                               QStringLiteral("UserSetupFrame") })
                                    << QStringLiteral("Tapi Device Used for Sending && Receiving Faxes") << 6430
                                    << 7535;
        QTest::newRow("answerphone") << 11 << (design + QStringList { answering })
                                     << QStringLiteral(
                                            "Tapi Device Used for Answerphone, Sending && Manual Receiving Faxes")
                                     << 5650 << 6755;
        // The caption is checked here too, although Frame4 is hidden on a workstation: the form
        // still gives it the ordinary text.
        QTest::newRow("workstation") << 1 << QStringList { QStringLiteral("ServerFrame") }
                                     << QStringLiteral("Tapi Device Used for Sending && Manually Receiving Faxes")
                                     << 3148 << 4253;
    }
    void layoutByEdition()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, frames);
        QFETCH(QString, deviceCaption);
        QFETCH(int, okTop);
        QFETCH(int, windowHeight);
        start(edition);
        FaxSetupForm dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Fax Setup"));
        QCOMPARE(shownFrames(dialog), frames);
        // title returns the text as it was set, so the doubled "&" stays doubled in the
        // comparison. Qt draws it as a single "&" instead of marking a shortcut letter.
        QCOMPARE(dialog.Frame4->title(), deviceCaption);
        for (QPushButton *button : { dialog.OkButton, dialog.Command1, dialog.HelpButton })
            QCOMPARE(dialog.twips(button).top(), okTop);
        QCOMPARE(dialog.windowTwips().height(), windowHeight);
        // The integer division drops the rest: 6280 / 15 gives 418 pixels, 4253 / 15 gives 283.
        QCOMPARE(dialog.height(), windowHeight / 15);
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));

        const bool workstation = edition == 1;
        QCOMPARE(dialog.twips(dialog.OkButton).left(), workstation ? 723 : 2223);
        QCOMPARE(dialog.windowTwips().width(), workstation ? 4536 : 7515);
        QCOMPARE(dialog.twips(dialog.Label2).width(), workstation ? 4236 : 7404);
        // On a workstation both fields move up by 312, which is also the distance between them, so
        // Telephone lands at 1800, where FaxNumber stands in the other editions. The label has to
        // move along with its field.
        QCOMPARE(dialog.twips(dialog.FaxNumber).top(), workstation ? 1488 : 1800);
        QCOMPARE(dialog.twips(dialog.Telephone).top(), workstation ? 1800 : 2112);
        QCOMPARE(dialog.twips(dialog.labelOf(dialog.Telephone)).top(), dialog.twips(dialog.Telephone).top());
        for (QLineEdit *local : { dialog.FaxLocalID, dialog.OutsideLine, dialog.CallingCard }) {
            QCOMPARE(local->isHidden(), workstation);
            QCOMPARE(dialog.labelOf(local)->isHidden(), workstation);
        }
        const QString label = workstation
            ? QStringLiteral("The information entered below will show up on the fax cover sheets. Contact your "
                             "network supervisor if you don't know the IP address or Computer Name of the computer "
                             "where the Fax Server is installed.")
            : QStringLiteral("The information entered below will show up on the fax cover sheets and on top of the "
                             "fax. \r\n You only need to enter the Outside Line option if you need to dial a prefix "
                             "to get an outside line. \r\n You only need to enter Calling Card if you use a Calling "
                             "Card.");
        QCOMPARE(dialog.Label2->text(), label);
    }

    // Typed texts are stored trimmed; the answer rule only where the edition has one.
    void okStoresTheSettingsOfTheEdition_data()
    {
        // Names the section in which the answer rule must appear. The test looks in both sections,
        // so a rule written to the wrong one fails as well.
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("answerSection"); // empty: none written
        QTest::addColumn<QString>("deviceKey");
        QTest::newRow("voice and fax") << 4 << QString() << QStringLiteral("faxdevice");
        QTest::newRow("fax") << 5 << QStringLiteral("fax") << QStringLiteral("faxdevice");
        QTest::newRow("fax server") << 9 << QStringLiteral("fax") << QStringLiteral("faxdevice");
        QTest::newRow("answerphone") << 11 << QStringLiteral("answerphone") << QStringLiteral("answerphonedevice");
    }
    void okStoresTheSettingsOfTheEdition()
    {
        QFETCH(int, edition);
        QFETCH(QString, answerSection);
        QFETCH(QString, deviceKey);
        start(edition);
        // start has installed an empty printer list; it has to be replaced before the form is
        // built.
        usePrinters({ QStringLiteral("Front Desk"), QStringLiteral("Back Office") });
        FaxSetupForm dialog;
        dialog.FaxName->setText(QStringLiteral(" Ann Lee "));
        dialog.FaxCompany->setText(QStringLiteral("Lee & Co "));
        dialog.FaxLocalID->setText(QStringLiteral(" +1 555 0101"));
        dialog.OutsideLine->setText(QStringLiteral("8 "));
        dialog.CallingCard->setText(QStringLiteral(" 1234"));
        // Nothing is stored yet, so the count starts at 0 and one step up gives the "1" expected
        // under "retries".
        QTest::mouseClick(dialog.UpDown1->findChild<QToolButton *>(QStringLiteral("Up")), Qt::LeftButton);
        dialog.Speakermode[2]->setChecked(true);
        dialog.Speakervolume[1]->setChecked(true);
        dialog.EnableAutoPrint->setChecked(true);
        // Both lists are moved off their first entry, so a value that was merely preselected
        // cannot pass: index 1 is "Back Office" here and "Modem B" in the device list.
        dialog.PrinterList->setCurrentIndex(1);
        dialog.UseForFax->setCurrentIndex(1);
        dialog.show();
        pressOk(dialog);
        QVERIFY(dialog.isHidden());

        // Ok changes the globals of the running program as well as the stored settings, both with
        // the trimmed text.
        QCOMPARE(gFaxName, QStringLiteral("Ann Lee"));
        QCOMPARE(gFaxCompany, QStringLiteral("Lee & Co"));
        // Numbers and check marks are stored as text: a checked box is "1", and a speaker option
        // is stored as its index in the array.
        const QList<QPair<QString, QString>> keys {
            { QStringLiteral("name"), QStringLiteral("Ann Lee") },
            { QStringLiteral("company"), QStringLiteral("Lee & Co") },
            { QStringLiteral("localid"), QStringLiteral("+1 555 0101") },
            { QStringLiteral("outsideline"), QStringLiteral("8") },
            { QStringLiteral("callingcard"), QStringLiteral("1234") },
            { QStringLiteral("retries"), QStringLiteral("1") },
            { QStringLiteral("speakermode"), QStringLiteral("2") },
            { QStringLiteral("speakervolume"), QStringLiteral("1") },
            { QStringLiteral("enableautoprint"), QStringLiteral("1") },
            { QStringLiteral("defaultprinter"), QStringLiteral("Back Office") },
        };
        for (const auto &[key, value] : keys)
            QCOMPARE(stored(QStringLiteral("fax"), key), value);
        QCOMPARE(stored(QStringLiteral("settings"), deviceKey), QStringLiteral("Modem B"));
        // An edition writes one of the two device keys and must leave the other alone. For edition
        // 11 the device goes to "answerphonedevice", so "faxdevice" has to be unset still.
        const QString otherDeviceKey
            = deviceKey == u"faxdevice" ? QStringLiteral("answerphonedevice") : QStringLiteral("faxdevice");
        QCOMPARE(stored(QStringLiteral("settings"), otherDeviceKey), kUnset);
        // Both sides are true or false, so a rule that is missing where it belongs fails just like
        // one written where it does not. For edition 4 the section is empty and none of the three
        // keys may exist.
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("onlyfaxanswer")) != kUnset, answerSection == u"fax");
        QCOMPARE(
            stored(QStringLiteral("answerphone"), QStringLiteral("answer")) != kUnset, answerSection == u"answerphone");
        QCOMPARE(
            stored(QStringLiteral("answerphone"), QStringLiteral("rings")) != kUnset, answerSection == u"answerphone");
    }

    void cancelStoresNothing()
    {
        start(4);
        // Set before the form is built, because the form copies the global into its field when it
        // is constructed.
        gFaxName = QStringLiteral("Ann Lee");
        FaxSetupForm dialog;
        QCOMPARE(dialog.FaxName->text(), QStringLiteral("Ann Lee"));
        dialog.FaxName->setText(QStringLiteral("Bob"));
        dialog.show();
        QTest::mouseClick(dialog.Command1, Qt::LeftButton);
        QVERIFY(dialog.isHidden());
        QCOMPARE(gFaxName, QStringLiteral("Ann Lee"));
        // Counting the whole section also catches keys that no test names.
        QCOMPARE(Settings::readSection(QStringLiteral("fax")).size(), 0);
        QCOMPARE(stored(QStringLiteral("settings"), QStringLiteral("faxdevice")), kUnset);
    }

    // First use with nothing stored: "Answer Incoming Calls." checked at 4 rings.
    void theAnswerRuleAsksForARestartOnlyWhenItChanged_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("uncheck");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("fax, kept") << 5 << false << QStringList();
        QTest::newRow("fax, unchecked") << 5 << true << QStringList { kRestart };
        QTest::newRow("fax server, kept") << 9 << false << QStringList();
        QTest::newRow("fax server, unchecked") << 9 << true << QStringList { kRestart };
    }
    void theAnswerRuleAsksForARestartOnlyWhenItChanged()
    {
        QFETCH(int, edition);
        QFETCH(bool, uncheck);
        QFETCH(QStringList, messages);
        start(edition);
        FaxSetupForm dialog;
        QVERIFY(dialog.mAutoStart->isChecked());
        QCOMPARE(dialog.xRings->text(), QStringLiteral("4"));
        if (uncheck)
            dialog.mAutoStart->setChecked(false);
        pressOk(dialog);
        // Ok stores a device for the first time here as well, and the rows that keep the rule show
        // that this alone asks for no restart.
        QCOMPARE(Msg::Hook::shownTexts(), messages);
        // The rule is written even when it was left alone, so the first Ok turns the defaults into
        // stored values.
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("onlyfaxanswer")), uncheck ? u"0" : u"1");
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("onlyfaxrings")), QStringLiteral("4"));
    }

    void theAnswerPhoneAsksTwiceWhenTheRuleAndTheDeviceChanged()
    {
        start(11);
        // Two changes are prepared, each worth one message: the rings go from 6 to 5, and the
        // device goes from "Modem B" to "Modem A".
        Settings::write(QStringLiteral("answerphone"), QStringLiteral("rings"), QStringLiteral("6"));
        Settings::write(QStringLiteral("settings"), QStringLiteral("answerphonedevice"), QStringLiteral("Modem B"));
        // The two device keys hold different names on purpose, so the entry chosen in the list
        // shows which key edition 11 reads.
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), QStringLiteral("Modem A"));
        FaxSetupForm dialog;
        QCOMPARE(dialog.xRings->text(), QStringLiteral("6"));
        QCOMPARE(dialog.UseForFax->currentText(), QStringLiteral("Modem B")); // the answer-phone's device
        QTest::mouseClick(dialog.UpDown2->findChild<QToolButton *>(QStringLiteral("Down")), Qt::LeftButton);
        dialog.UseForFax->setCurrentIndex(0);
        pressOk(dialog);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ kRestart, kRestart }));
        QCOMPARE(stored(QStringLiteral("answerphone"), QStringLiteral("rings")), QStringLiteral("5"));
        QCOMPARE(stored(QStringLiteral("settings"), QStringLiteral("answerphonedevice")), QStringLiteral("Modem A"));
        QCOMPARE(stored(QStringLiteral("settings"), QStringLiteral("faxdevice")), QStringLiteral("Modem A"));
    }

    void theArrowsStepWithinTheirRanges_data()
    {
        QTest::addColumn<QString>("arrows");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        // These are the end values the arrows may reach, both included.
        QTest::newRow("retries") << QStringLiteral("UpDown1") << 0 << 15;
        QTest::newRow("rings") << QStringLiteral("UpDown2") << 1 << 10;
    }
    void theArrowsStepWithinTheirRanges()
    {
        QFETCH(QString, arrows);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        start(5);
        FaxSetupForm dialog;
        auto *box = dialog.findChild<QWidget *>(arrows);
        QLabel *number = arrows == u"UpDown1" ? dialog.Retries : dialog.xRings;
        // Twenty clicks are more than either range needs (15 steps from 0 to 15, 9 steps from 1 to
        // 10), so the arrow is pressed on past the end and the number must stay there.
        for (int click = 0; click < 20; ++click)
            QTest::mouseClick(box->findChild<QToolButton *>(QStringLiteral("Down")), Qt::LeftButton);
        QCOMPARE(number->text(), QString::number(minimum));
        for (int click = 0; click < 20; ++click)
            QTest::mouseClick(box->findChild<QToolButton *>(QStringLiteral("Up")), Qt::LeftButton);
        QCOMPARE(number->text(), QString::number(maximum));
    }

    // A stored speaker value outside the options selects none and is written back as it was.
    void speakerOptionsFollowTheStoredValues()
    {
        start(4);
        // One value has an option and the other has none, so a single Ok covers both ways of
        // writing back.
        Settings::write(QStringLiteral("fax"), QStringLiteral("speakermode"), QStringLiteral("1"));
        Settings::write(QStringLiteral("fax"), QStringLiteral("speakervolume"), QStringLiteral("7"));
        FaxSetupForm dialog;
        QVERIFY(dialog.Speakermode[1]->isChecked());
        for (QRadioButton *option : dialog.Speakervolume)
            QVERIFY(!option->isChecked());
        QCOMPARE(dialog.Speakermode[1]->text(), QStringLiteral("Speaker always on"));
        QCOMPARE(dialog.Speakervolume[2]->text(), QStringLiteral("High volume"));
        pressOk(dialog);
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("speakermode")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("speakervolume")), QStringLiteral("7"));
    }

    void theDeviceListOffersTheFaxDevices_data()
    {
        QTest::addColumn<QStringList>("faxModems");
        QTest::addColumn<QString>("storedDevice");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("chosen");
        const QStringList two { QStringLiteral("Modem A"), QStringLiteral("Modem B") };
        // The no-device entry is offered only when no device in the table can fax. In the rows
        // with modems it is not in the list.
        QTest::newRow("no fax device") << QStringList() << QString() << QStringList { kNoDevice } << kNoDevice;
        QTest::newRow("stored one chosen") << two << QStringLiteral("Modem B") << two << QStringLiteral("Modem B");
        // A stored name that matches no entry leaves the first one chosen. The next row shows that
        // a difference in case is enough for that.
        QTest::newRow("unknown stored name") << two << QStringLiteral("Gone") << two << QStringLiteral("Modem A");
        QTest::newRow("case counts") << two << QStringLiteral("modem b") << two << QStringLiteral("Modem A");
        // The stored text is the no-device entry, which is not offered here, so it is treated like
        // an unknown name.
        QTest::newRow("no device stored") << two << kNoDevice << two << QStringLiteral("Modem A");
    }
    void theDeviceListOffersTheFaxDevices()
    {
        QFETCH(QStringList, faxModems);
        QFETCH(QString, storedDevice);
        QFETCH(QStringList, listed);
        QFETCH(QString, chosen);
        start(4);
        // A device that cannot fax goes first, so that list position and table row differ: "Modem
        // A" is entry 0 of the list but row 3 of the table, after the no-device row and the voice
        // board.
        QList<QPair<QString, bool>> devices { { QStringLiteral("Voice Board"), false } };
        for (const QString &name : faxModems)
            devices.append({ name, true });
        fillDevices(devices);
        if (!storedDevice.isEmpty())
            Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), storedDevice);
        FaxSetupForm dialog;
        QCOMPARE(entries(dialog.UseForFax), listed);
        QCOMPARE(dialog.UseForFax->currentText(), chosen);
        // The no-device entry has no strings to edit.
        QCOMPARE(dialog.AdvancedButton->isEnabled(), chosen != kNoDevice);
        QCOMPARE(dialog.AdvancedButton->toolTip(), QStringLiteral("Advanced Options"));
        pressOk(dialog);
        // Ok stores what the list shows, so a fallback replaces the old setting: with "modem b"
        // stored, "Modem A" is stored afterwards.
        QCOMPARE(stored(QStringLiteral("settings"), QStringLiteral("faxdevice")), chosen);
    }

    // The second fax modem, after a device that cannot fax: its own row's strings.
    void advancedOpensTheChosenDevicesStrings()
    {
        start(4);
        fillDevices({ { QStringLiteral("Modem A"), true }, { QStringLiteral("Voice Board"), false },
            { QStringLiteral("Modem C"), true } });
        FaxSetupForm dialog;
        // List entry 1 is "Modem C", which is table row 4 with PortIndex 3. Counting on from the
        // list position without regard to the voice board would lead to that board's row instead.
        dialog.UseForFax->setCurrentIndex(1);
        QStringList seen;
        // The handler must be in place before the click, which returns only when the modal dialog
        // has closed. It hides whatever dialog opens, so the test cannot hang, but records only
        // the expected kind; with another one the list stays empty and the comparison fails.
        onNextModalDialog([&seen](QDialog *opened) {
            if (auto *advanced = qobject_cast<FaxSetupAdvanced *>(opened))
                seen << advanced->windowTitle() << advanced->InitString->text();
            opened->hide();
        });
        QTest::mouseClick(dialog.AdvancedButton, Qt::LeftButton);
        QCOMPARE(
            seen, QStringList({ QStringLiteral("Advanced Settings for Modem C"), QStringLiteral("Modem C init") }));
    }

    void printersAndAutomaticPrinting_data()
    {
        QTest::addColumn<QStringList>("printers");
        QTest::addColumn<QString>("storedPrinter");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("autoPrintEnabled");
        QTest::addColumn<QString>("storedAutoPrint");
        const QStringList two { QStringLiteral("Back Office"), QStringLiteral("Front Desk") };
        // The test stores automatic printing as "1" for all three rows. Without a printer the box
        // is disabled and unchecked, and Ok then writes "0" over it.
        QTest::newRow("no printer") << QStringList() << QStringLiteral("Front Desk") << QString() << false
                                    << QStringLiteral("0");
        QTest::newRow("stored printer") << two << QStringLiteral("Front Desk") << QStringLiteral("Front Desk") << true
                                        << QStringLiteral("1");
        QTest::newRow("unknown printer") << two << QStringLiteral("Gone") << QStringLiteral("Back Office") << true
                                         << QStringLiteral("1");
    }
    void printersAndAutomaticPrinting()
    {
        QFETCH(QStringList, printers);
        QFETCH(QString, storedPrinter);
        QFETCH(QString, chosen);
        QFETCH(bool, autoPrintEnabled);
        QFETCH(QString, storedAutoPrint);
        start(4);
        usePrinters(printers);
        Settings::write(QStringLiteral("fax"), QStringLiteral("defaultprinter"), storedPrinter);
        Settings::write(QStringLiteral("fax"), QStringLiteral("enableautoprint"), QStringLiteral("1"));
        FaxSetupForm dialog;
        QCOMPARE(entries(dialog.PrinterList), printers);
        QCOMPARE(dialog.PrinterList->currentText(), chosen);
        QCOMPARE(dialog.EnableAutoPrint->isEnabled(), autoPrintEnabled);
        QCOMPARE(dialog.EnableAutoPrint->isChecked(), autoPrintEnabled);
        pressOk(dialog);
        // The printer is replaced in the same way: "Gone" becomes "Back Office", and with no
        // printers the old name gives way to an empty text.
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("defaultprinter")), chosen);
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("enableautoprint")), storedAutoPrint);
    }

    void helpShowsItsPage()
    {
        start(4);
        QStringList opened;
        // The opener records the address instead of starting a browser.
        setUrlOpener([&opened](const QString &url) { opened.append(url); });
        const QString page = helpPagePath(gProgramDir + gHelpFile, QStringLiteral("fax setup.htm"));
        // page starts with gProgramDir, so mid cuts off that many characters and leaves the path
        // below the program folder for writeFile.
        m_folder->writeFile(page.mid(gProgramDir.size()), "<html></html>");
        FaxSetupForm dialog;
        dialog.show();
        QTest::mouseClick(dialog.HelpButton, Qt::LeftButton);
        QCOMPARE(opened, QStringList { QUrl::fromLocalFile(page).toString() });
    }

    // The fax server's users are its mailboxes: the list opens for administration only.
    void theFaxServerOpensItsUserList()
    {
        start(9);
        FaxSetupForm dialog;
        bool okHidden = false;
        QString closeCaption;
        // The driver works on the list while it is open and has to press Cancel itself, or the
        // click below would not return. The start values of the two locals, false and empty, make
        // the checks fail if the list never opens.
        SelectMailboxForm::setTestDriver([&](SelectMailboxForm &list) {
            okHidden = list.OkButton->isHidden();
            closeCaption = list.CancelButton->text();
            list.pressCancel();
        });
        QTest::mouseClick(dialog.SetupUsersButton, Qt::LeftButton);
        // The driver refers to locals of this test, so it is removed as soon as the click is done.
        SelectMailboxForm::setTestDriver(nullptr);
        QVERIFY(okHidden);
        QCOMPARE(closeCaption, QStringLiteral("Close"));
    }

    // --- the workstation ------------------------------------------------------------

    void aBadServerAddressIsRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("The port number must be a value between 1 and 65535");
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("faxserver")
                                 << QStringLiteral("The port number must be numerical");
        // Zero and 70000 are numbers, so they get past the check for letters and are refused for
        // lying outside 1 to 65535.
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("faxserver") << range;
        QTest::newRow("too high") << QStringLiteral("70000") << QStringLiteral("faxserver") << range;
        QTest::newRow("no server") << QStringLiteral("6310") << QString()
                                   << QStringLiteral("You must enter the address of the Network Fax Server");
    }
    void aBadServerAddressIsRefused()
    {
        QFETCH(QString, port);
        QFETCH(QString, server);
        QFETCH(QString, message);
        start(1);
        FaxSetupForm dialog;
        QCOMPARE(dialog.TalkPort->text(), QStringLiteral("6310"));
        dialog.TalkPort->setText(port);
        dialog.ServerName->setText(server);
        // The name is changed too, to show that a refused address stops Ok before anything is
        // taken over: neither the port, the server nor the name may have moved afterwards.
        dialog.FaxName->setText(QStringLiteral("Ann Lee"));
        dialog.show();
        pressOk(dialog);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { message });
        QVERIFY(dialog.isVisible());
        QCOMPARE(stored(QStringLiteral("networksetup"), QStringLiteral("talksock")), kUnset);
        QCOMPARE(stored(QStringLiteral("networksetup"), QStringLiteral("servername")), kUnset);
        QCOMPARE(gFaxName, QString());
    }

    // Nothing of the identity changed: Ok closes without asking the server, connected or not.
    void anUnchangedIdentityClosesAtOnce()
    {
        start(1);
        // These running values match what the form will hold, so neither the address nor the
        // identity counts as changed.
        gServerName = QStringLiteral("faxserver");
        gServerPort = QStringLiteral("6310");
        gFaxName = QStringLiteral("Ann Lee");
        FakeStation station;
        FaxSetupForm dialog;
        dialog.ServerName->setText(QStringLiteral("faxserver"));
        // The comparison uses the trimmed text: with its leading blank removed this equals
        // gFaxName.
        dialog.FaxName->setText(QStringLiteral(" Ann Lee"));
        dialog.show();
        pressOk(dialog);
        QVERIFY(dialog.isHidden());
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
        QCOMPARE(station.sent, QStringList());
        // The address is written even though it is unchanged; only the request to the server is
        // left out.
        QCOMPARE(stored(QStringLiteral("networksetup"), QStringLiteral("servername")), QStringLiteral("faxserver"));
    }

    void aChangedIdentityWithoutConnectionIsNotStored()
    {
        start(1);
        gServerName = QStringLiteral("faxserver");
        gServerPort = QStringLiteral("6310");
        // No station is registered in this test, so there is no connection to send through.
        FaxSetupForm dialog;
        dialog.ServerName->setText(QStringLiteral("faxserver2"));
        dialog.FaxName->setText(QStringLiteral("Ann Lee"));
        dialog.show();
        pressOk(dialog);
        // The new server name brings the first text and the new fax name the second, in that
        // order.
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ QStringLiteral("Please restart the Workstation for the network settings to take effect"),
                QStringLiteral("Please note that any changes made to Name, Company Name, Fax or Phone Number will not "
                               "be stored because there is currently no connection with the Fax Server") }));
        QVERIFY(dialog.isHidden());
        QCOMPARE(gFaxName, QString());
        // The server address belongs to the workstation itself and is stored without a connection,
        // while the identity reaches neither the global nor the settings.
        QCOMPARE(stored(QStringLiteral("networksetup"), QStringLiteral("servername")), QStringLiteral("faxserver2"));
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("name")), kUnset);
    }

    // Connected: one request with the trimmed identity, the progress window, and the dialog
    // hides on the server's answer. A connection that fails puts the identity back, so the
    // next Ok sends again.
    void aChangedIdentityGoesToTheServer()
    {
        start(1);
        gServerName = QStringLiteral("faxserver");
        gServerPort = QStringLiteral("6310");
        FakeStation station;
        station.state = 7;
        station.reply = FakeStation::Reply::ConnectionFails;
        FaxSetupForm dialog;
        dialog.ServerName->setText(QStringLiteral("faxserver"));
        dialog.FaxName->setText(QStringLiteral(" Ann Lee "));
        dialog.FaxCompany->setText(QStringLiteral("Lee & Co"));
        dialog.FaxNumber->setText(QStringLiteral("5550101"));
        dialog.Telephone->setText(QStringLiteral("5550102"));
        dialog.show();
        pressOk(dialog);
        // The four fields follow in a fixed order, each between its own tags, with the end mark
        // closing the request. The texts go in trimmed but otherwise as typed, with the "&" left
        // as it is.
        const QString request = QStringLiteral("<STORE SETTINGS><FAX_NAME>Ann Lee</FAX_NAME><FAX_COMPANY>Lee & "
                                               "Co</FAX_COMPANY><FAX_FAX>5550101</FAX_FAX><FAX_PHONE>5550102</"
                                               "FAX_PHONE>[EOFTAVRIK]");
        QCOMPARE(station.sent, QStringList { request });
        QCOMPARE(station.progressTexts, QStringList { QStringLiteral("Storing Settings") });
        QVERIFY(station.setupShownWhileWaiting);
        // The failed connection closed just the progress window, so the user still has the form
        // and the typed texts.
        QVERIFY(dialog.isVisible());
        QCOMPARE(gFaxName, QString());
        QCOMPARE(gFaxPhone, QString());

        station.reply = FakeStation::Reply::Answer;
        pressOk(dialog);
        // The same request goes out again because the globals are back at their old values and the
        // form still sees a change. Had they kept the new ones, this Ok would have closed at once,
        // as in anUnchangedIdentityClosesAtOnce.
        QCOMPARE(station.sent, QStringList({ request, request }));
        QVERIFY(station.setupShownWhileWaiting);
        QVERIFY(dialog.isHidden());
        QCOMPARE(gFaxName, QStringLiteral("Ann Lee"));
        QCOMPARE(gFaxPhone, QStringLiteral("5550102"));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
        // On a workstation the accepted identity is kept in the globals and by the server; nothing
        // is written to the local "fax" section.
        QCOMPARE(stored(QStringLiteral("fax"), QStringLiteral("name")), kUnset);
    }

private:
    // Call this first in a test, and build the form after it. A test that needs other modems or
    // printers calls fillDevices or usePrinters again before building the form, which replaces
    // what was set here.
    void start(int edition)
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        fillDevices({ { QStringLiteral("Modem A"), true }, { QStringLiteral("Modem B"), true } });
        usePrinters({});
        Msg::Hook::setEnabled(true);
    }

    // Held by the test object so that the folder outlasts the forms, which are locals of the tests
    // and are gone before cleanup drops it.
    std::unique_ptr<ProgramFolderFixture> m_folder;
};

QTEST_MAIN(TestFaxSetupForm)
#include "tst_fax_setup_form.moc"
