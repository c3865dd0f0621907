// The IP and video phone's setup dialog as its owner uses it: what it loads, how Ok registers
// a changed identity before saving, the web link, the ring chooser and the help pages.

#include "core/app_state.h"
#include "core/routines.h"
#include "core/secret_box.h"
#include "core/settings.h"
#include "dialer/frm_ip_dialer_setup.h"
#include "dialer/station_address.h"
#include "support/directory_stub.h"
#include "support/fixture.h"
#include "support/offscreen_screens.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/voice_file_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString ipSetting(const QString &key)
{
    return Settings::read(QStringLiteral("ipdialer"), key, QStringLiteral("<none>"));
}

// Twips of a length in pixels, to the pixel.
bool twipsAre(int pixels, int twips)
{
    // The tolerance is below one pixel either way. For 100 twips, 6 pixels (90) and 7 pixels (105)
    // pass, while 5 (75) and 8 (120) fail.
    return qAbs(pixels * 15 - twips) < 15;
}

} // namespace

// The dialog loads its settings when it is constructed, so each test first calls openFolder with
// the stored values. Some tests then work on the boxes of a dialog that is never shown; those
// about Ok go through runDialog, which opens it modally. The outcome is read from the settings,
// the texts caught by the message hook and the requests at the stub.
class TestIpDialerSetup : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<DirectoryStub> m_site;

    // The settings have to be written before the dialog is constructed, since nothing loads them
    // later. Those of the caller come last, so they could also replace the site's address.
    void openFolder(int edition, const QList<std::pair<QString, QString>> &settings = {})
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        m_site = std::make_unique<DirectoryStub>();
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("directorysite"), m_site->site());
        for (const auto &[key, value] : settings)
            Settings::write(QStringLiteral("ipdialer"), key, value);
    }

    // Shows the dialog, lets the driver act in it, and returns whether it is still open
    // after the driver (the watchdog closes it then).
    static bool runDialog(frmIPDialerSetup &setup, const std::function<void(frmIPDialerSetup &)> &driver)
    {
        bool stillOpen = false;
        ModalHook<frmIPDialerSetup>::setDriver([&](frmIPDialerSetup &dialog) {
            driver(dialog);
            // An accepted Ok has hidden the dialog by now; a refused one leaves it visible.
            stillOpen = dialog.isVisible();
            // A dialog still open has to be closed here, or showModal would not return. It closes
            // by Cancel, so the setup's cancel flag stays true.
            if (stillOpen)
                dialog.pressCancel();
        });
        // The driver runs inside this call, so what it captures by reference is still alive, and
        // stillOpen is settled when the call returns.
        setup.showModal();
        return stillOpen;
    }

private Q_SLOTS:
    void init()
    {
        Msg::Hook::setEnabled(true);
        Msg::Hook::clear();
        // The list mixes adapters that are offered by name, Office LAN and Wireless, with three
        // that must not be: the WAN miniport, the ppp0 link and the TV/Video connection.
        StationAddress::setAdaptersForTesting([] {
            return QList<NetworkAdapter> { { QStringLiteral("Office LAN"), { "10.0.0.5", "10.0.0.6" }, false },
                { QStringLiteral("WAN Miniport (IP)"), { "100.64.0.1" }, false },
                { QStringLiteral("ppp0"), { "100.64.0.9" }, true },
                { QStringLiteral("Microsoft TV/Video Connection"), { "169.254.0.3" }, false },
                { QStringLiteral("Wireless"), { "192.168.1.20" }, false } };
        });
    }

    void cleanup()
    {
        // The drivers and the URL opener capture locals of the test that has just ended, so they
        // are removed before the next one begins.
        ModalHook<frmIPDialerSetup>::setDriver(nullptr);
        VoiceFileForm::setTestDriver(nullptr);
        StationAddress::setAdaptersForTesting(nullptr);
        setUrlOpener(nullptr);
        Msg::Hook::setEnabled(false);
        m_site.reset();
        m_folder.reset();
    }

    void loadsTheStoredSettings()
    {
        // The salutation is left out on purpose, to show the default that an unset value gets.
        openFolder(6,
            { { "kelmorafirstname", "Eve" }, { "kelmoraid", "eve0033" }, { "kelmorapassword", "tulip987" },
                { "camerarefresh", "5" }, { "picturequality", "1" }, { "usecamera", "0" }, { "floatingwindows", "1" },
                { "lastlocalip", "10.9.9.9" }, { "connectiontype", "Wireless" }, { "ringfile", "default\\bell.wav" } });
        frmIPDialerSetup setup;
        QCOMPARE(setup.windowTitle(), QStringLiteral("ZodedUvuvar Setup"));
        // The flag is true from the start, so a dialog that is closed without an accepted Ok
        // counts as cancelled.
        QVERIFY(setup.cancel);
        QCOMPARE(setup.KelmoraSalutation->currentText(), QStringLiteral("Mr."));
        QCOMPARE(setup.KelmoraSalutation->count(), 7);
        QCOMPARE(setup.KelmoraFirstName->text(), QStringLiteral("Eve"));
        // A password stored in clear is loaded like a sealed one and shown only as dots.
        QCOMPARE(setup.KelmoraPassword->text(), QStringLiteral("tulip987"));
        QCOMPARE(setup.KelmoraPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(setup.KelmoraID->maxLength(), 20);
        QCOMPARE(setup.KelmoraFirstName->maxLength(), 25);
        QCOMPARE(setup.RefreshSlider->value(), 5);
        QCOMPARE(setup.BitRateSlider->value(), 1);
        QCOMPARE(setup.BitRateSlider->minimum(), 1);
        QCOMPARE(setup.BitRateSlider->maximum(), 5);
        QVERIFY(!setup.UseCamera->isChecked());
        QVERIFY(setup.FloatingWindows->isChecked());
        QCOMPARE(setup.RingLabel->text(), QStringLiteral("default\\bell.wav"));
        // Three entries for five adapters: "Dialup Adapter" comes first, then Office LAN and
        // Wireless under their own names.
        QCOMPARE(setup.ConnectionType->count(), 3);
        QCOMPARE(setup.ConnectionType->itemText(0), QStringLiteral("Dialup Adapter"));
        QCOMPARE(setup.ConnectionType->itemText(1), QStringLiteral("Office LAN"));
        QCOMPARE(setup.ConnectionType->currentText(), QStringLiteral("Wireless"));
        // Without a fixed address the box shows the chosen adapter's, disabled.
        QCOMPARE(setup.IPBox->text(), QStringLiteral("192.168.1.20"));
        QVERIFY(!setup.IPBox->isEnabled());
        setup.chooseConnection(QStringLiteral("Office LAN"));
        QCOMPARE(setup.IPBox->text(), QStringLiteral("10.0.0.5 10.0.0.6"));
        setup.chooseConnection(QStringLiteral("Dialup Adapter"));
        // The dial-up entry shows the address of the WAN miniport, which stands before ppp0 in the
        // list.
        QCOMPARE(setup.IPBox->text(), QStringLiteral("100.64.0.1"));
        // Ticking the fixed address opens the box for typing and keeps the address last shown as a
        // starting value.
        setup.clickFixedAddress();
        QVERIFY(setup.IPBox->isEnabled());
        setup.chooseConnection(QStringLiteral("Office LAN"));
        QCOMPARE(setup.IPBox->text(), QStringLiteral("100.64.0.1"));
        // The dialog has not been shown, so isVisible would be false for its children in any case.
        // isHidden tells whether a frame was hidden explicitly.
        for (QGroupBox *frame : { setup.VideoFrame, setup.RefreshFrame, setup.QualityFrame })
            QVERIFY(!frame->isHidden());
    }

    void aFixedAddressAndAMissingConnectionType()
    {
        // "Gone" names no adapter in the list, as happens when a network card is taken out.
        openFolder(7,
            { { "hasfixedipaddress", "1" }, { "fixedipaddress", "198.51.100.9" }, { "connectiontype", "Gone" },
                { "kelmorasalutation", "Dr." } });
        frmIPDialerSetup setup;
        QCOMPARE(setup.KelmoraSalutation->currentText(), QStringLiteral("Dr."));
        // An unknown connection type falls back on the first entry, the dial-up one, and the fixed
        // address stays untouched by that.
        QCOMPARE(setup.ConnectionType->currentIndex(), 0);
        QCOMPARE(setup.IPBox->text(), QStringLiteral("198.51.100.9"));
        QVERIFY(setup.IPBox->isEnabled());
        QVERIFY(setup.findChild<QLabel *>(QStringLiteral("IPLabel"))->isEnabled());
    }

    // With the three video frames hidden, the others must move up without leaving holes. Positions
    // are checked in twips, from one frame to the next.
    void theIpPhoneClosesUpItsFrames()
    {
        openFolder(7);
        frmIPDialerSetup setup;
        QCOMPARE(setup.windowTitle(), QStringLiteral("IP Phone Setup"));
        for (QGroupBox *frame : { setup.VideoFrame, setup.RefreshFrame, setup.QualityFrame })
            QVERIFY(frame->isHidden());
        QVERIFY(twipsAre(setup.DirectoryFrame->y(), 120));
        // The order is that on the screen from top to bottom, since each frame is measured from
        // the one before it.
        const QGroupBox *frames[] = { setup.DirectoryFrame, setup.ConnectionFrame, setup.ScreeningFrame,
            setup.RingFrame, setup.FirewallFrame };
        // Zero marks the first frame, which has no neighbour above and was checked against 120
        // twips already.
        int bottom = 0;
        for (const QGroupBox *frame : frames) {
            if (bottom)
                QVERIFY2(twipsAre(frame->y(), bottom + 100), qPrintable(frame->objectName()));
            // The bottom is taken from the real pixels, so rounding in one frame does not add up
            // over the following ones.
            bottom = (frame->y() + frame->height()) * 15;
        }
        for (const QPushButton *button : { setup.ButtonOk, setup.ButtonCancel, setup.HelpButton })
            QVERIFY(twipsAre(button->y(), bottom + 100));
        // The dialog's height follows from the buttons: 700 twips, about 47 pixels, below their
        // lower edge.
        QVERIFY(twipsAre(setup.height(), (setup.ButtonOk->y() + setup.ButtonOk->height()) * 15 + 700));
        // As the default button, Ok is what the Enter key presses.
        QVERIFY(setup.ButtonOk->isDefault());
    }

    // On an 800 x 600 screen the setup lies wholly on the screen, frame and all, and its Ok,
    // Cancel and Help are where the pointer finds them; the video phone's taller setup scrolls
    // its frames above them, the IP phone's keeps its size.
    void theSetupFitsASmallScreen_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("video phone") << 6 << true;
        QTest::newRow("IP phone") << 7 << false;
    }
    void theSetupFitsASmallScreen()
    {
        QFETCH(int, edition);
        QFETCH(bool, scrolls);
        openFolder(edition);
        frmIPDialerSetup setup;
        const QRect screen = setup.screen()->availableGeometry();
        // This proves that the screen set up in main is in force; on a larger one the checks below
        // would show nothing.
        QCOMPARE(screen.size(), QSize(800, 600));
        setup.show();
        // The frame around a window is known only once the window is on the screen, so its
        // geometry is read after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        const QRect framed = setup.frameGeometry();
        QVERIFY2(screen.contains(framed),
            qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                           .arg(framed.width())
                           .arg(framed.height())
                           .arg(framed.x())
                           .arg(framed.y())));
        // The centre of each button is turned into the dialog's coordinates and looked up there. A
        // button that is covered, or lies outside the dialog, would not be the child found.
        for (QPushButton *button : { setup.ButtonOk, setup.ButtonCancel, setup.HelpButton })
            QCOMPARE(setup.childAt(button->mapTo(&setup, button->rect().center())), button);
        const auto *area = setup.findChild<QScrollArea *>();
        QCOMPARE(area != nullptr, scrolls);
        if (area) {
            // A maximum above zero means the frames are taller than the area that shows them, so
            // there really is something to scroll.
            QVERIFY(area->verticalScrollBar()->maximum() > 0);
            // The firewall frame, the lowest one, has to be inside the scrolling part, or it would
            // be out of reach on this screen.
            QVERIFY(area->isAncestorOf(setup.FirewallFrame));
        }
    }

    void okRegistersAChangedIdentityFirst_data()
    {
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<QString>("typedId");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QByteArray>("reply");
        // The IP part is cut off before the comparison and checked by itself, because it is the
        // same in all rows.
        QTest::addColumn<QStringList>("requests"); // ID and P of each
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus"); // the box with the focus after a refusal
        QTest::addColumn<QString>("savedId"); // "<none>": the dialog stays open, nothing saved
        const QByteArray ok("<RESPONSE>OK</RESPONSE>");
        // IDs are compared without regard to case. EVE0033 is the stored identity, so nothing is
        // registered, but the new spelling is saved.
        QTest::newRow("only the ID's case") << "eve0033"
                                            << "tulip987"
                                            << "EVE0033"
                                            << "tulip987" << ok << QStringList() << ""
                                            << ""
                                            << "EVE0033";
        // The ID has 5 characters, below the minimum of 6. The limit applies to a changed identity
        // only, so a station with an old short ID can still save its other settings.
        QTest::newRow("a stored short ID unchanged") << "eve01"
                                                     << "tulip987"
                                                     << "eve01"
                                                     << "tulip987" << ok << QStringList() << ""
                                                     << ""
                                                     << "eve01";
        // Emptying both boxes gives the identity up: no length message, no request, and an empty
        // ID is saved.
        QTest::newRow("both emptied") << "eve0033"
                                      << "tulip987"
                                      << ""
                                      << "" << ok << QStringList() << ""
                                      << ""
                                      << "";
        // Blanks at the ends are cut off before the checks, so neither the request nor the saved
        // values carry them.
        QTest::newRow("blanks around the ID") << ""
                                              << ""
                                              << " eve0033 "
                                              << " tulip987 " << ok << QStringList { "ID=eve0033&P=tulip987" } << ""
                                              << ""
                                              << "eve0033";
        // "eve 033" has 7 characters and would pass the length check; the blank alone stops it
        // before any request.
        QTest::newRow("a blank inside the ID")
            << ""
            << ""
            << "eve 033"
            << "tulip987" << ok << QStringList() << "You cannot have spaces in your directory ID"
            << ""
            << "<none>";
        // Five characters are one too few. The focus moves to the box at fault so that the user
        // can correct it at once.
        QTest::newRow("short ID") << ""
                                  << ""
                                  << "eve03"
                                  << "tulip987" << ok << QStringList() << "The ID should be at least 6 characters"
                                  << "KelmoraID"
                                  << "<none>";
        QTest::newRow("short password") << ""
                                        << ""
                                        << "eve0033"
                                        << "tulip" << ok << QStringList()
                                        << "The Password should be at least 6 characters"
                                        << "KelmoraPassword"
                                        << "<none>";
        // The site's refusal reaches the user in the service's own words, and the old identity
        // stays stored.
        QTest::newRow("refused") << "old0033"
                                 << "oldpass1"
                                 << "eve0033"
                                 << "tulip987" << QByteArray("<RESPONSE>ERROR</RESPONSE>")
                                 << QStringList { "ID=eve0033&P=tulip987" }
                                 << "If you used this id before, then you have entered an invalid password.\r\nIf "
                                    "this is a new ID then this ID is already in use."
                                 << ""
                                 << "<none>";
        // The site answers, but without a verdict. That is treated like no connection, and nothing
        // is saved.
        QTest::newRow("no connection") << ""
                                       << ""
                                       << "eve0033"
                                       << "tulip987" << QByteArray("<html></html>")
                                       << QStringList { "ID=eve0033&P=tulip987" }
                                       << "Could not connect to internet, please check connection"
                                       << ""
                                       << "<none>";
        // Unlike the ID, the password is compared by case, so this change has to be registered.
        QTest::newRow("only the password's case") << "eve0033"
                                                  << "tulip987"
                                                  << "eve0033"
                                                  << "TULIP987" << ok << QStringList { "ID=eve0033&P=TULIP987" } << ""
                                                  << ""
                                                  << "eve0033";
    }
    // One body serves all rows: it stores an identity, types another and presses Ok. It then
    // compares the requests and messages, and last either the unchanged or the newly saved
    // settings.
    void okRegistersAChangedIdentityFirst()
    {
        QFETCH(QString, storedId);
        QFETCH(QString, storedPassword);
        QFETCH(QString, typedId);
        QFETCH(QString, typedPassword);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, requests);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, savedId);
        QString sealed;
        openFolder(7,
            { { "kelmoraid", storedId }, { "hasfixedipaddress", "1" }, { "fixedipaddress", "198.51.100.9" },
                { "ringfile", "old.wav" } });
        // The password is stored sealed, and the sealed text is kept for a comparison after a
        // refusal.
        QVERIFY(SecretBox::seal(storedPassword, sealed));
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("kelmorapassword"), sealed);
        m_site->setReply(reply);
        frmIPDialerSetup setup;
        QString focused;
        const bool stillOpen = runDialog(setup, [&](frmIPDialerSetup &dialog) {
            dialog.KelmoraID->setText(typedId);
            dialog.KelmoraPassword->setText(typedPassword);
            // The ring file changes as well, to show whether a refused identity also holds back
            // settings that have nothing to do with it.
            dialog.RingLabel->setText(QStringLiteral("new.wav"));
            dialog.pressOk();
            // The focus is read while the dialog is still open, since runDialog closes it after
            // the driver.
            if (QWidget *box = dialog.focusWidget())
                focused = box->objectName();
            // After any outcome both buttons must be usable, so that the user can correct the
            // identity and try again or leave.
            QVERIFY(dialog.ButtonOk->isEnabled());
            QVERIFY(dialog.ButtonCancel->isEnabled());
        });
        QStringList arrived;
        for (const QString &target : m_site->targets())
            arrived.append(target.section(u'?', 1).section(QStringLiteral("&IP="), 0, 0));
        QCOMPARE(arrived, requests);
        // The address sent is the fixed one from the settings, not that of an adapter.
        for (const QString &target : m_site->targets())
            QVERIFY(target.endsWith(QStringLiteral("&IP=198.51.100.9")));
        // Exactly the expected message may appear, and none at all where the row names none.
        QCOMPARE(Msg::Hook::shownTexts(), message.isEmpty() ? QStringList() : QStringList { message });
        if (!focus.isEmpty())
            QCOMPARE(focused, focus);
        QCOMPARE(stillOpen, savedId == u"<none>");
        QCOMPARE(setup.cancel, stillOpen);
        if (stillOpen) {
            // Cancel after the refusal: every setting as it was.
            QCOMPARE(ipSetting(QStringLiteral("kelmoraid")), storedId);
            // The sealed text is compared as it stands, so even sealing the same password anew
            // would show up here.
            QCOMPARE(ipSetting(QStringLiteral("kelmorapassword")), sealed);
            QCOMPARE(ipSetting(QStringLiteral("ringfile")), QStringLiteral("old.wav"));
            // This key was never stored, so it would exist now only if the dialog had saved
            // something in spite of the refusal.
            QCOMPARE(ipSetting(QStringLiteral("camerarefresh")), QStringLiteral("<none>"));
            return;
        }
        QCOMPARE(ipSetting(QStringLiteral("kelmoraid")), savedId);
        const QString savedPassword = ipSetting(QStringLiteral("kelmorapassword"));
        QString opened;
        // An emptied password is stored as an empty string, not as a sealed one, so there is
        // nothing to open.
        if (!savedPassword.isEmpty())
            QVERIFY(SecretBox::open(savedPassword, opened));
        // A password is saved as it was registered, without the blanks at its ends: " tulip987 "
        // opens as "tulip987".
        QCOMPARE(opened, savedPassword.isEmpty() ? QString() : typedPassword.trimmed());
        QCOMPARE(ipSetting(QStringLiteral("ringfile")), QStringLiteral("new.wav"));
    }

    void okSavesEverySetting()
    {
        // The password is stored in clear, and neither it nor the ID is changed below, so Ok must
        // save without asking the site.
        openFolder(6, { { "kelmorapassword", "clear123" }, { "kelmoraid", "eve0033" } });
        // Call screening lives in the general section, apart from the phone's own settings. It
        // starts as 0 so that the 1 below must come from the dialog.
        Settings::write(QStringLiteral("general"), QStringLiteral("screencalls"), QStringLiteral("0"));
        frmIPDialerSetup setup;
        QVERIFY(!runDialog(setup, [](frmIPDialerSetup &dialog) {
            dialog.KelmoraSalutation->setCurrentText(QStringLiteral("Rev."));
            dialog.KelmoraFirstName->setText(QStringLiteral("Eve"));
            dialog.KelmoraLastName->setText(QStringLiteral("Fox"));
            dialog.RefreshSlider->setValue(4);
            dialog.BitRateSlider->setValue(2);
            dialog.UseCamera->setChecked(false);
            dialog.FloatingWindows->setChecked(true);
            dialog.ScreenCalls->setChecked(true);
            dialog.chooseConnection(QStringLiteral("Office LAN"));
            // The fixed address is ticked before the box is filled, because the box is disabled
            // until then.
            dialog.clickFixedAddress();
            dialog.IPBox->setText(QStringLiteral("198.51.100.7"));
            dialog.pressOk();
        }));
        // The ring file was neither stored nor touched. It is written all the same, with the
        // default the dialog had loaded.
        const std::pair<const char *, const char *> saved[] = { { "kelmorasalutation", "Rev." },
            { "kelmorafirstname", "Eve" }, { "kelmoralastname", "Fox" }, { "kelmoraid", "eve0033" },
            { "camerarefresh", "4" }, { "picturequality", "2" }, { "hasfixedipaddress", "1" },
            { "fixedipaddress", "198.51.100.7" }, { "ringfile", "default\\ring.wav" }, { "usecamera", "0" },
            { "floatingwindows", "1" }, { "connectiontype", "Office LAN" } };
        for (const auto &[key, value] : saved)
            QCOMPARE(ipSetting(QLatin1String(key)), QLatin1String(value));
        QCOMPARE(
            Settings::read(QStringLiteral("general"), QStringLiteral("screencalls"), QString()), QStringLiteral("1"));
        // A clear password left from before counts as the stored one and is sealed now.
        QVERIFY(m_site->targets().isEmpty());
        QVERIFY(SecretBox::isSealed(ipSetting(QStringLiteral("kelmorapassword"))));
        // The file is searched as raw bytes, so a clear copy of the password left under any key
        // would be found too.
        QVERIFY(!m_folder->readFile(QDir(m_folder->configHome()).relativeFilePath(Settings::filePath()))
                     .contains("clear123"));
        QVERIFY(!setup.cancel);
    }

    void aPasswordThatCannotBeSealedSavesNothing()
    {
        openFolder(7);
        // A folder stands where the key file belongs, so the key can be neither read nor written
        // and sealing fails.
        QVERIFY(QDir().mkpath(SecretBox::keyFilePath()));
        frmIPDialerSetup setup;
        QVERIFY(runDialog(setup, [](frmIPDialerSetup &dialog) {
            dialog.KelmoraID->setText(QStringLiteral("eve0033"));
            dialog.KelmoraPassword->setText(QStringLiteral("tulip987"));
            dialog.pressOk();
        }));
        // Sealing must be tried before the request. Otherwise the site would hold a new password
        // that the station had failed to store.
        QVERIFY(m_site->targets().isEmpty());
        QCOMPARE(Msg::Hook::shownTexts().size(), 1);
        QVERIFY(Msg::Hook::shownTexts().first().startsWith(QStringLiteral("The setup was not saved")));
        // Nothing is saved in part: the ID, which needs no sealing, stays out as well.
        QCOMPARE(ipSetting(QStringLiteral("kelmoraid")), QStringLiteral("<none>"));
    }

    void theWebLinkNamesTheStation_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("salutation");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("query"); // after the page; empty: no link
        // The salutation loses its outer blanks, and the empty first name leaves no second blank:
        // " Dr. " and "Fox" give "Dr. Fox".
        QTest::newRow("salutation and last name") << "eve0033"
                                                  << " Dr. "
                                                  << ""
                                                  << "Fox"
                                                  << "?ID=eve0033&Name=Dr.%20Fox";
        // The & in the name is encoded as %26; left as it is, it would end the name at "Fox" for
        // the page that reads it.
        QTest::newRow("full name") << "eve0033"
                                   << "Ms."
                                   << "Eve"
                                   << "Fox & Sons"
                                   << "?ID=eve0033&Name=Ms.%20Eve%20Fox%20%26%20Sons";
        // With no part of a name filled in, the Name parameter is left out altogether instead of
        // being sent empty.
        QTest::newRow("no name") << "eve0033"
                                 << ""
                                 << ""
                                 << ""
                                 << "?ID=eve0033";
        // A link without an ID would lead to nobody, so the user gets a message instead.
        QTest::newRow("no ID") << ""
                               << "Dr."
                               << ""
                               << "Fox"
                               << "";
    }
    void theWebLinkNamesTheStation()
    {
        QFETCH(QString, id);
        QFETCH(QString, salutation);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, query);
        openFolder(7);
        frmIPDialerSetup setup;
        // A known text on the clipboard shows afterwards whether the link replaced it or left it
        // alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        setup.KelmoraID->setText(id);
        setup.KelmoraSalutation->setCurrentText(salutation);
        setup.KelmoraFirstName->setText(first);
        setup.KelmoraLastName->setText(last);
        // The link is built from what the boxes hold at this moment; nothing has been saved, and
        // the dialog has not been opened.
        setup.pressWebLink();
        const QStringList shown = Msg::Hook::shownTexts();
        // One message appears either way, the explanation of the link or the request for an ID.
        QCOMPARE(shown.size(), 1);
        if (query.isEmpty()) {
            QCOMPARE(shown.first(), QStringLiteral("You need to set up your own ID first"));
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            return;
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), m_site->site() + "/ventamo/call_me.asp" + query);
        QCOMPARE(shown.first().count(QStringLiteral("\r\n")), 3);
        QVERIFY(shown.first().contains(QStringLiteral("the Parlomax IP or Video Software.")));
    }

    void theRingChooserGivesAPathInUservox()
    {
        openFolder(7);
        // The file has to exist before the chooser looks into its folder, since the driver picks
        // it there by name.
        m_folder->writeFile(QStringLiteral("uservox/default/bell.wav"), QByteArray(64, '\0'));
        QString presetFile;
        QString startFolder;
        VoiceFileForm::setTestDriver([&](VoiceFileForm &chooser) {
            // The preset is read before anything is chosen, to show that the chooser starts from
            // the ring in the label.
            presetFile = chooser.VoiceFile;
            chooser.chooseFolder(m_folder->path(QStringLiteral("uservox/default")));
            chooser.clickFile(QStringLiteral("bell.wav"));
            chooser.pressOk();
        });
        frmIPDialerSetup setup;
        setup.pressRing();
        QCOMPARE(presetFile, QStringLiteral("default\\ring.wav"));
        // The result is relative to uservox and has a forward slash, while the default is written
        // with a backslash, so both forms occur in the label and in the settings.
        QCOMPARE(setup.RingLabel->text(), QStringLiteral("default/bell.wav"));
        // A cancelled chooser must leave the ring chosen before it in place.
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) { chooser.pressCancel(); });
        setup.pressRing();
        QCOMPARE(setup.RingLabel->text(), QStringLiteral("default/bell.wav"));
    }

    void helpTopicsByEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("firewall");
        QTest::newRow("video phone") << 6 << "ipvideosetup.htm"
                                     << "videophonefirewalls.htm";
        QTest::newRow("IP phone") << 7 << "ipsetup.htm"
                                  << "ipphonefirewalls.htm";
    }
    void helpTopicsByEdition()
    {
        QFETCH(int, edition);
        QFETCH(QString, help);
        QFETCH(QString, firewall);
        openFolder(edition);
        // The pages are put into the folder named after the help file without its extension, so
        // that both buttons find a page to open.
        for (const QString &page : { help, firewall })
            m_folder->writeFile(
                QStringLiteral("help/%1/%2").arg(QFileInfo(gHelpFile).completeBaseName(), page), "<html/>");
        QStringList opened;
        // The opener records the address instead of starting a browser.
        setUrlOpener([&opened](const QString &url) { opened.append(url); });
        frmIPDialerSetup setup;
        setup.HelpButton->click();
        setup.FirewallSetupButton->click();
        // One address for each click, in the order of the clicks, which is why the help page is at
        // 0 and the firewall page at 1.
        QCOMPARE(opened.size(), 2);
        QVERIFY2(opened[0].contains(help), qPrintable(opened[0]));
        QVERIFY2(opened[1].contains(firewall), qPrintable(opened[1]));
    }
};

// The screen of a small office computer, 800 x 600.
int main(int argc, char **argv)
{
    // The test has a main of its own because the screen must be described before QApplication is
    // constructed; the platform plugin sets up its screens at that moment. The folder is declared
    // first and so outlives the application.
    QTemporaryDir folder;
    if (!OffscreenScreens::use({ QRect(0, 0, 800, 600) }, folder))
        return 1;
    QApplication app(argc, argv);
    TestIpDialerSetup test;
    // QTEST_MAIN would do this by itself; it tells Qt Test where the source lies, for finding test
    // data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ip_dialer_setup.moc"
