// The dialer window as each edition opens it: its layout, its device and levels, its first-run
// prompt, its close, and the number box with its keypad.

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/end_process.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "messages/message_counts.h"
#include "phonebook/windows/phonebook_form.h"
#include "platform/telephony/sim_driver.h"
#include "support/fixture.h"
#include "widgets/message_box.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace Tel;

namespace {

// One device as a test describes it. hasSpeakerphone is 0 for no and -1 for yes, the way the port
// table stores a truth value.
struct PortRow {
    const char *name;
    qint16 portIndex;
    qint16 hasSpeakerphone;
};

// Rows are counted from 1, and row 1 is the entry for no device. The given ports follow from row
// 2: three ports make four rows, the last of them row 4. With no ports, row 1 stands alone.
void setPortTable(std::initializer_list<PortRow> rows)
{
    // Emptied before it is resized, so that no row keeps fields from a table set earlier.
    gPortTable.clear();
    gPortTable.resize(int(rows.size()) + 1);
    gPortTable[1].AddressName = QStringLiteral("Use No Tapi Device");
    int row = 2;
    for (const PortRow &port : rows) {
        gPortTable[row].AddressName = QString::fromLatin1(port.name);
        gPortTable[row].PortIndex = port.portIndex;
        gPortTable[row].HasSpeakerphone = port.hasSpeakerphone;
        ++row;
    }
}

// Returns the keys of the buttons that pass the test, in toolbar order. The test is a pointer to a
// QAction member, so the same loop lists the visible ones and the enabled ones.
QStringList toolbarKeys(const DialerForm &dialer, bool (QAction::*test)() const)
{
    QStringList keys;
    for (const QAction *button : dialer.Toolbar1->actions()) {
        if ((button->*test)())
            keys.append(button->objectName());
    }
    return keys;
}

// How far two colours stand apart, as the web's readability rules measure it (1 to 21).
double contrast(const QColor &one, const QColor &other)
{
    // The relative luminance of a colour: its channels are made linear first, then weighted, with
    // green counting most. Black gives 0 and white gives 1.
    const auto luminance = [](const QColor &colour) {
        const auto channel = [](int value) {
            const double share = value / 255.0;
            return share <= 0.03928 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
    };
    const double a = luminance(one);
    const double b = luminance(other);
    // The lighter colour is put on top, so the order of the arguments does not matter. Black
    // against white gives 1.05 / 0.05 = 21, and a colour against itself gives 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The twips a size in pixels stands for, to the pixel.
bool sizeIs(int pixels, int twips)
{
    // One pixel is 15 twips. A height of 2330 twips is 155.3 pixels and accepts 155 (2325) or 156
    // (2340), but not 154, which is 20 twips off.
    return qAbs(pixels * 15 - twips) < 15;
}

} // namespace

// Tests open an edition with the settings it should find, then mostly drive the form through its
// buttons, timers and port table. Those inputs are partly global: the port table, the dialer's
// port, the hooks and the simulated driver outlive a form. A test therefore sets the ones it
// depends on, and cleanup() takes back most of them.
class TestDialerForm : public QObject {
    Q_OBJECT
private:
    // Declared before the form, so that the form is destroyed first and the folder holding its
    // settings after it.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<DialerForm> m_dialer;

    // Settings come as "section/key" with their value. They are written after the folder is made
    // and before the form is constructed, since the form reads its start values while loading.
    DialerForm *open(int edition, const QList<std::pair<QString, QString>> &settings = {})
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        for (const auto &[key, value] : settings) {
            // The first part is the section and the second the key, so a name without a slash has
            // no second part to read.
            const QStringList path = key.split(u'/');
            Settings::write(path[0], path[1], value);
        }
        m_dialer = std::make_unique<DialerForm>();
        return m_dialer.get();
    }

    // Finds a control by its object name in the current form. An unknown name gives a null
    // pointer, which the callers use at once, so the names in the tables must match exactly.
    QWidget *control(const QString &name) const { return m_dialer->findChild<QWidget *>(name); }

    // The ten level controls, enabled or not.
    QList<bool> levelControlsEnabled() const
    {
        // The result has eleven places: 0 to 9 are the level controls and 10 is the speakerphone
        // box. Tests pick places by number, for example mid(2, 2) for the two speaker volume
        // buttons, so the order of the names must not change.
        QList<bool> enabled;
        for (const char *name : { "Label3", "VolumeVolume", "VolumeUpButton", "VolumeDownButton", "SpeakerButton",
                 "Label1", "MicVolume", "MicupButton", "MicDownButton", "MuteButton", "SpeakerPhone" })
            enabled.append(control(QString::fromLatin1(name))->isEnabled());
        return enabled;
    }

private Q_SLOTS:
    void init()
    {
        // Message boxes are recorded and answered by the hook, since nobody is there to press a
        // button.
        Msg::Hook::setEnabled(true);
        Msg::Hook::clear();
    }

    void cleanup()
    {
        // The form is closed while the hooks, the driver and the folder are still in place.
        m_dialer.reset();
        Msg::Hook::setEnabled(false);
        // The URL opener and the end-of-process hook set by tests hold references to local
        // variables of those tests. They must be gone before anything can call them again.
        setUrlOpener(nullptr);
        setEndProcessHook(nullptr);
        // The table is global and would otherwise offer one test's devices to the next.
        gPortTable.clear();
        SimDriver::reset();
        m_folder.reset();
    }

    void layoutByEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("floating");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("toolbarVisible");
        QTest::addColumn<QStringList>("toolbarEnabled");

        // Keys stand in toolbar order, because the lists are compared as a whole.
        const QStringList all { "sendfax", "receivefax", "cancelfax", "messages", "phonebook", "setup", "help" };
        // The cancel button is shown but cannot be pressed in a window that has just been opened.
        const QStringList allButCancel { "sendfax", "receivefax", "messages", "phonebook", "setup", "help" };
        // The three fax windows share these two lists. They show little but the toolbar and the
        // status line, so the number box, keypad and levels belong among the hidden ones.
        const QStringList toolbarShown { "Toolbar1", "DialStatus", "Image1", "MinButton1", "MaxButton1" };
        const QStringList toolbarHidden { "NumberToDial", "BackButton", "DialButton0", "DialButton2", "MailButton",
            "ModemButton", "HelpButton", "SendFaxButton", "ReceiveFaxButton", "Phonebookbutton", "MainButton",
            "VolumeVolume", "MicVolume", "MuteButton", "AddThoPhoneBookButton", "LevelSeparator", "DialHangupButton",
            "DialButton11", "SpeakerPhone", "RecordConversationButton" };
        // Shared by editions 6 and 7, whose windows differ in the preview and other-party frames,
        // which each row adds to the list it belongs in.
        const QStringList phoneShown { "NumberToDial", "DialButton0", "DialButton11", "BackButton", "DialHangupButton",
            "HelpButton", "ChatButton", "ModemButton", "VolumeVolume", "MicVolume" };
        const QStringList phoneHidden { "DialButton12", "SendFaxButton", "ReceiveFaxButton", "MailButton", "MainButton",
            "SpeakerPhone", "RecordConversationButton", "ButtonSeparator", "Toolbar1", "TitleLabel" };

        // The workstation shows three toolbar buttons and enables none of them at the load. Its
        // title text is set although the label itself is hidden.
        QTest::newRow("1 workstation") << 1 << "0" << 2700 << 2330 << toolbarShown
                                       << toolbarHidden + QStringList { "TitleLabel" } << "Parlomax\nWorkstation"
                                       << "Not connected to Server"
                                       << "Use No Tapi Device" << QStringList { "sendfax", "setup", "help" }
                                       << QStringList {};
        // The toolbar is hidden here, yet its buttons count as visible: QAction::isVisible() is
        // the button's own flag and does not follow the toolbar.
        QTest::newRow("2 board") << 2 << "0" << 11175 << 6360
                                 << QStringList { "NumberToDial", "DialButton12", "BackButton", "SendFaxButton",
                                        "ReceiveFaxButton", "MailButton", "MainButton", "SpeakerPhone", "ModemButton",
                                        "HelpButton", "RecordConversationButton" }
                                 << QStringList { "Toolbar1", "ChatButton", "PreviewFrame", "OtherPartyFrame",
                                        "TitleLabel", "ChatFrame" }
                                 << ""
                                 << ""
                                 << "Use No Tapi Device" << all << allButCancel;
        QTest::newRow("5 fax") << 5 << "0" << 4680 << 2330 << toolbarShown + QStringList { "TitleLabel" }
                               << toolbarHidden << "Parlomax\nFax Edition"
                               << "Not Active"
                               << "caption full" << all << allButCancel;
        // Docked and floating differ in width alone, 5880 against 2415 twips. The two frames count
        // as shown in both.
        QTest::newRow("6 docked") << 6 << "0" << 5880 << 6250
                                  << phoneShown + QStringList { "PreviewFrame", "OtherPartyFrame" } << phoneHidden << ""
                                  << ""
                                  << "Parlomax VideoPhone" << all << allButCancel;
        QTest::newRow("6 floating") << 6 << "1" << 2415 << 6250
                                    << phoneShown + QStringList { "PreviewFrame", "OtherPartyFrame" } << phoneHidden
                                    << ""
                                    << ""
                                    << "Parlomax VideoPhone" << all << allButCancel;
        // As wide as the floating video phone, but with both video frames hidden.
        QTest::newRow("7 IP phone") << 7 << "0" << 2415 << 6250 << phoneShown
                                    << phoneHidden + QStringList { "PreviewFrame", "OtherPartyFrame" } << ""
                                    << ""
                                    << "Parlomax IP Phone" << all << allButCancel;
        QTest::newRow("9 fax server") << 9 << "0" << 4680 << 2330 << toolbarShown + QStringList { "TitleLabel" }
                                      << toolbarHidden << "Parlomax\nNetwork Fax Server"
                                      << "Not Active"
                                      << "caption full" << all << allButCancel;
        // The window ends just right of the side buttons, its title buttons above them.
        QTest::newRow("11 answerphone") << 11 << "0" << 3795 << 6360
                                        << QStringList { "NumberToDial", "DialButton12", "ModemButton", "MailButton" }
                                        << QStringList { "MainButton", "Toolbar1", "TitleLabel" } << ""
                                        << ""
                                        << "caption full" << all << allButCancel;
    }
    void layoutByEdition()
    {
        QFETCH(int, edition);
        QFETCH(QString, floating);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(QString, caption);
        QFETCH(QStringList, toolbarVisible);
        QFETCH(QStringList, toolbarEnabled);
        // The setting is written as "0" in the rows that do not float, so no row depends on the
        // default.
        DialerForm *dialer = open(edition, { { "ipdialer/floatingwindows", floating } });
        // AddPorts() sets the window's caption, so the text that some editions take from here must
        // be in place before it runs.
        gCaptionFull = QStringLiteral("caption full");
        // Without a device the table holds row 1 alone, which is where the caption "Use No Tapi
        // Device" of editions 1 and 2 comes from.
        setPortTable({});
        dialer->AddPorts();
        QVERIFY2(sizeIs(dialer->width(), width), qPrintable(QString::number(dialer->width() * 15)));
        QVERIFY2(sizeIs(dialer->height(), height), qPrintable(QString::number(dialer->height() * 15)));
        // Equal minimum and maximum sizes keep the window from being resized by hand.
        QCOMPARE(dialer->minimumSize(), dialer->maximumSize());
        // right() is the last pixel column inside the button, so "less than the width" means the
        // whole button lies in the window.
        if (dialer->MaxButton1->isVisibleTo(dialer))
            QVERIFY(dialer->MaxButton1->geometry().right() < dialer->width());
        // The form is not shown in this test, so the question is whether a control would show
        // along with it. isVisible() would be false for them all.
        for (const QString &name : shown)
            QVERIFY2(control(name)->isVisibleTo(dialer), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(!control(name)->isVisibleTo(dialer), qPrintable(name));
        QCOMPARE(dialer->TitleLabel->text(), title);
        QCOMPARE(dialer->DialStatus->text(), status);
        // The description repeats the status so that a screen reader can read out what the line
        // shows.
        QCOMPARE(dialer->DialStatus->accessibleDescription(), status);
        QCOMPARE(dialer->windowTitle(), caption);
        // Visible and enabled are listed separately, because a button can stand there greyed, as
        // the cancel button does.
        QCOMPARE(toolbarKeys(*dialer, &QAction::isVisible), toolbarVisible);
        QCOMPARE(toolbarKeys(*dialer, &QAction::isEnabled), toolbarEnabled);
        QCOMPARE(dialer->ModemButton->toolTip(),
            QString::fromLatin1(edition == 6 || edition == 7 || edition == 11 ? "Setup" : "Select Device"));
    }

    // Every status text stands whole in the narrow status line of the IP dialers: a reason
    // that wraps to three lines is drawn smaller rather than cut at its top and bottom, and
    // a short text keeps the window's size.
    void statusTextsStandWhole_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("smaller");
        // Two rows for each edition: a short text that must keep the font's size, and one so long
        // that it has to shrink.
        for (const int edition : { 6, 7 }) {
            QTest::addRow("%d short", edition) << edition << "Waiting for Incoming Call" << false;
            QTest::addRow("%d three lines", edition)
                << edition << "Registration failed: the registration ran out unrefreshed" << true;
        }
    }
    void statusTextsStandWhole()
    {
        QFETCH(int, edition);
        QFETCH(QString, status);
        QFETCH(bool, smaller);
        DialerForm *dialer = open(edition);
        // Both texts go through the same call, so the difference in size comes from the length of
        // the text and not from the way it was set.
        dialer->showRegistrationFailure(status, 1);
        const QLabel *line = dialer->DialStatus;
        QCOMPARE(line->text(), status);
        // The room inside the label's frame and margins, which is where the text may be drawn.
        const QRect room = line->contentsRect();
        // Measures the text the way the label draws it, with its present font, its alignment and
        // wrapping at words. Measured without wrapping, the long text would be one wide line and
        // its height would say nothing.
        const QRect drawn
            = QFontMetrics(line->font()).boundingRect(room, int(line->alignment()) | Qt::TextWordWrap, status);
        QVERIFY2(room.contains(drawn),
            qPrintable(QStringLiteral("%1 px of text in %2 px").arg(drawn.height()).arg(room.height())));
        // QFontInfo gives the size really in use in pixels, so the two can be compared whether a
        // font was set in points or in pixels.
        QCOMPARE(QFontInfo(line->font()).pixelSize() < QFontInfo(dialer->font()).pixelSize(), smaller);
        // The status line stays under the number box.
        QVERIFY(line->y() >= dialer->NumberToDial->geometry().bottom());
    }

    void windowFrame()
    {
        DialerForm *dialer = open(2);
        // The caption the form has of its own, before AddPorts() replaces it with a device or
        // edition name.
        QCOMPARE(dialer->windowTitle(), QStringLiteral("Zr Dialer"));
        QVERIFY(dialer->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(dialer->palette().color(QPalette::Window), QColor(Qt::black));
        // This timer runs from the load on. When it fires, it deals with the first-run prompt and
        // the workstation's server check.
        QVERIFY(dialer->Timer1->Enabled());
        QCOMPARE(dialer->Timer1->Interval(), 2000);
        // These wait for something to start them, such as a dial in the case of TransmitIDTimer.
        // One that ran from the load would act without a call.
        for (Timer *timer : { dialer->RejectTimer, dialer->RelaxTimer, dialer->BusyOrHangupTimer,
                 dialer->TransmitIDTimer, dialer->SetCameraWindowTimer, dialer->DirectoryTimer, dialer->Blubtimer })
            QVERIFY2(!timer->Enabled(), qPrintable(timer->objectName()));
        QCOMPARE(dialer->DialHangupButton->accessibleDescription(), QStringLiteral("Dial"));
        // A picture that could not be loaded would sit in the list as a null entry and leave its
        // button blank, so the entries are checked as well as their number.
        for (auto it = dialer->ImageList1.cbegin(); it != dialer->ImageList1.cend(); ++it)
            QVERIFY2(!it.value().isNull(), qPrintable(it.key()));
        QCOMPARE(dialer->ImageList1.size(), 10);
        dialer->show();
        dialer->activateWindow();
        // The focus is settled only in an active window, so the focus checks have to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(dialer));
        // Both sides of QCOMPARE must have the same type, hence the cast to the base class.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialer->NumberToDial));
        // Tab must leave the number box rather than put a tab character into it.
        QTest::keyClick(dialer->NumberToDial, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialer->DialHangupButton));
    }

    void busyWindowFromSettings_data()
    {
        QTest::addColumn<QString>("busy");
        QTest::addColumn<int>("interval");
        // The setting is in seconds and the timer in milliseconds, so "60" gives 60000. Without a
        // setting the window is 5 seconds.
        QTest::newRow("default") << QString() << 5000;
        QTest::newRow("5") << "5" << 5000;
        QTest::newRow("60") << "60" << 60000;
    }
    void busyWindowFromSettings()
    {
        QFETCH(QString, busy);
        QFETCH(int, interval);
        QList<std::pair<QString, QString>> settings;
        // The default row writes nothing at all, so it tests a missing key and not an empty one.
        if (!busy.isEmpty())
            settings.append({ QStringLiteral("settings/busy"), busy });
        QCOMPARE(open(4, settings)->BusyOrHangupTimer->Interval(), interval);
    }

    void dialDeviceChoice_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("savedDevice");
        QTest::addColumn<int>("dialerPort");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("levelsEnabled");
        QTest::addColumn<bool>("speakerphoneOffered");
        QTest::addColumn<QString>("speakerphoneTag");
        // Row 1 has no port number of its own, so the dialer's port is 0. The levels and the
        // speakerphone are off, and the tag reads "0".
        QTest::newRow("no settings: row 1") << 4 << QString() << 0 << "Use No Tapi Device" << false << false << "0";
        QTest::newRow("modem without speakerphone")
            << 4 << "Modem Plain" << 1 << "Modem Plain" << false << false << "0";
        // The device decides the speakerphone in this edition: the flag of -1 in its row switches
        // on both the box and the levels.
        QTest::newRow("modem with speakerphone") << 4 << "Modem Speaker" << 2 << "Modem Speaker" << true << true << "1";
        // Nothing matches: the controls keep their design state, the box stays off.
        QTest::newRow("saved device gone") << 4 << "Modem Gone" << 0 << "Use No Tapi Device" << true << false << "";
        QTest::newRow("IP phone: always") << 7 << "IP Line 1" << 3 << "Parlomax IP Phone" << true << true << "1";
        QTest::newRow("video phone: always") << 6 << "Modem Plain" << 1 << "Parlomax VideoPhone" << true << true << "1";
    }
    void dialDeviceChoice()
    {
        QFETCH(int, edition);
        QFETCH(QString, savedDevice);
        QFETCH(int, dialerPort);
        QFETCH(QString, caption);
        QFETCH(bool, levelsEnabled);
        QFETCH(bool, speakerphoneOffered);
        QFETCH(QString, speakerphoneTag);
        // Editions 6 and 7 keep their device under a key of their own. Stored under the other key,
        // the choice would not be found.
        const QString key = edition == 6 || edition == 7 ? "settings/zodeduvuvardevice" : "settings/dialdevice";
        QList<std::pair<QString, QString>> settings;
        // An empty name stands for a person who has not chosen yet, so the key is left out
        // altogether.
        if (!savedDevice.isEmpty())
            settings.append({ key, savedDevice });
        settings.append({ QStringLiteral("settings/volume"), QStringLiteral("4") });
        settings.append({ QStringLiteral("settings/mute"), QStringLiteral("on") });
        DialerForm *dialer = open(edition, settings);
        // The port numbers 1 to 3 are the values the dialer's port must take. Their table rows are
        // 2 to 4, so a mix-up of row and port would show.
        setPortTable({ { "Modem Plain", 1, 0 }, { "Modem Speaker", 2, -1 }, { "IP Line 1", 3, 0 } });
        // The port is global and cleanup() leaves it alone, so a value from an earlier test is
        // wiped before the choice is made.
        gDialerPort = 0;
        dialer->AddPorts();
        QCOMPARE(int(gDialerPort), dialerPort);
        QCOMPARE(dialer->windowTitle(), caption);
        // Places 2 and 3 are the speaker volume buttons, which stand here for the level controls
        // as a group.
        QCOMPARE(levelControlsEnabled().mid(2, 2), QList<bool>({ levelsEnabled, levelsEnabled }));
        QCOMPARE(dialer->SpeakerPhone->isEnabled(), speakerphoneOffered);
        // The tag tells three states apart: "1" offered, "0" not offered, and empty when no device
        // matched and nothing was decided.
        QCOMPARE(dialer->SpeakerPhone->property("tag").toString(), speakerphoneTag);
        QCOMPARE(dialer->VolumeVolume->text(), QStringLiteral("4"));
        QCOMPARE(dialer->VolumeVolume->accessibleDescription(), QStringLiteral("4"));
        // No microphone level was stored, so this is the form's own default.
        QCOMPARE(dialer->MicVolume->text(), QStringLiteral("2"));
        QVERIFY(dialer->SpeakerButton->isChecked());
        QVERIFY(dialer->MuteButton->isChecked());
        // The speakerphone box, when offered, takes its saved value and its click handling runs.
        QCOMPARE(dialer->SpeakerPhone->isChecked(), speakerphoneOffered);
        // "1" is found because the box's click handling stores its state. Where the box is not
        // offered the key stays missing and reads as empty.
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("usespeakerphone"), QString()),
            speakerphoneOffered ? QStringLiteral("1") : QString());
    }

    // Edition 11's answer-phone line binds after the device choice and carries the dialer's
    // calls: the speakerphone and the levels become that line's, whichever device dialdevice
    // named; a start without devices leaves them off.
    void speakerphoneFollowsTheAnswerPhoneLine_data()
    {
        QTest::addColumn<QString>("dialDevice");
        QTest::addColumn<int>("answerPhonePort");
        QTest::addColumn<bool>("offered");
        // The device named in the settings and the line bound later disagree on purpose. The
        // result must follow the line in both directions.
        QTest::newRow("dialdevice with, line without") << "Modem Speaker" << 1 << false;
        QTest::newRow("dialdevice without, line with") << "Modem Plain" << 2 << true;
        QTest::newRow("no dialdevice, line with") << QString() << 2 << true;
        // Port 0 stands for a line without a device, which has no speakerphone whatever the
        // settings name.
        QTest::newRow("line bound to no device") << "Modem Speaker" << 0 << false;
    }
    void speakerphoneFollowsTheAnswerPhoneLine()
    {
        QFETCH(QString, dialDevice);
        QFETCH(int, answerPhonePort);
        QFETCH(bool, offered);
        DialerForm *dialer = open(11, { { "settings/dialdevice", dialDevice } });
        // Set before the devices are added and the line is bound, because both steps run here as
        // they do with the dialer window in use.
        gDialerWindowEnabled = kTrue;
        setPortTable({ { "Modem Plain", 1, 0 }, { "Modem Speaker", 2, -1 } });
        dialer->AddPorts();
        // AddPorts() sets this global from the settings, so the line's port must be put in
        // afterwards, as binding the line would do, and before the signal announces it.
        gDialerPort = qint16(answerPhonePort);
        // The signal is the form's cue to look at the port again. Changing the global alone would
        // leave the controls as AddPorts() set them.
        emit board().dialerLineBound();
        // Put back before the first check, since a check that fails leaves the function at once
        // and would pass the flag on to later tests.
        gDialerWindowEnabled = kFalse;
        QCOMPARE(dialer->SpeakerPhone->isEnabled(), offered);
        QCOMPARE(dialer->SpeakerPhone->property("tag").toString(), offered ? QStringLiteral("1") : QStringLiteral("0"));
        if (offered)
            QVERIFY(dialer->SpeakerPhone->isChecked());
        QCOMPARE(levelControlsEnabled().mid(2, 2), QList<bool>({ offered, offered }));
        // Reacting to the signal must not choose a device again, which would replace the line's
        // port with the one from the settings.
        QCOMPARE(int(gDialerPort), answerPhonePort);
        QCOMPARE(dialer->windowTitle(), gCaptionFull);
    }

    void speakerphoneOffDisablesEightControls()
    {
        // The setting is a stored "0", which must win over the default of a checked box. In the
        // list compared below, places 1 and 6 are the two level numbers that stay on, and place 10
        // is the box itself, which stays usable so that it can be switched on again.
        DialerForm *dialer = open(7, { { "settings/usespeakerphone", "0" } });
        // No device is needed, as this edition offers the speakerphone without one.
        setPortTable({});
        dialer->AddPorts();
        QVERIFY(dialer->SpeakerPhone->isEnabled());
        QVERIFY(!dialer->SpeakerPhone->isChecked());
        // The level labels stay as they were; the other eight follow the box.
        QCOMPARE(levelControlsEnabled(),
            QList<bool>({ false, true, false, false, false, false, true, false, false, false, true }));
        // Loading the box must not replace the stored choice with the default.
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("usespeakerphone"), QString()),
            QStringLiteral("0"));
    }

    void phoneCallbackFinishEnablesTheTenLevelControls()
    {
        DialerForm *dialer = open(4);
        setPortTable({ { "Modem Plain", 1, 0 } });
        // Stored after the form has loaded but before AddPorts(), which is the step that reads it.
        Settings::write(QStringLiteral("settings"), QStringLiteral("dialdevice"), QStringLiteral("Modem Plain"));
        dialer->AddPorts();
        // For a modem without a speakerphone AddPorts() leaves the two level numbers on. They are
        // switched off by hand so that the call below has ten controls to enable.
        dialer->VolumeVolume->setEnabled(false);
        dialer->MicVolume->setEnabled(false);
        // Confirms that everything starts off, otherwise the next comparison could pass without
        // enableLevelControls() doing anything.
        QVERIFY(!levelControlsEnabled().contains(true));
        dialer->enableLevelControls();
        // The ten level controls come on, while the speakerphone box in the last place stays off
        // because this modem has none.
        QCOMPARE(levelControlsEnabled(), QList<bool>(10, true) + QList<bool> { false });
    }

    void firstRunPrompt_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("helpTopic");
        QTest::addColumn<QStringList>("enabledAfter");
        const QString prompt7 = QStringLiteral("Please configure IP Phone before your first use");
        const QString cancelText
            = QStringLiteral("You can always open the setup by pressing on the Setup Button (left top corner)");
        // OK leads on to the setup and opens the help page, so there is no second message. Cancel
        // brings the text that says where to find the setup later.
        QTest::newRow("7 OK") << 7 << int(Msg::Ok) << QStringList { prompt7 } << "ipsetup.htm" << QStringList {};
        QTest::newRow("7 Cancel") << 7 << int(Msg::Cancel) << QStringList { prompt7, cancelText } << ""
                                  << QStringList {};
        // The empty first text only holds the place of this edition's own prompt, whose wording is
        // not compared. Afterwards its Setup and Help buttons must be usable, so that a person who
        // cancelled can still get there.
        QTest::newRow("1 Cancel") << 1 << int(Msg::Cancel) << QStringList { QString(), cancelText } << ""
                                  << QStringList { "setup", "help" };
    }
    void firstRunPrompt()
    {
        QFETCH(int, edition);
        QFETCH(int, answer);
        QFETCH(QStringList, texts);
        QFETCH(QString, helpTopic);
        QFETCH(QStringList, enabledAfter);
        DialerForm *dialer = open(edition, { { "ipdialer/showsetup", "0" } });
        // The page that an OK answer opens has to be present in the test's own folder.
        m_folder->writeFile(QStringLiteral("help/ombrelip/ipsetup.htm"), "<html></html>");
        QStringList opened;
        // The address is recorded instead of being handed to a browser.
        setUrlOpener([&opened](const QString &url) { opened.append(url); });
        int setupPresses = 0;
        // Counts how often the prompt presses the setup button, which is how an OK answer opens
        // the setup.
        connect(dialer->ModemButton, &QPushButton::clicked, this, [&setupPresses] { ++setupPresses; });
        // Chosen before the timer fires, because the prompt is asked and answered inside that
        // call.
        Msg::Hook::setNextAnswer(Msg::Answer(answer));
        dialer->Timer1->fire();
        // The timer must stop itself, or the prompt would be due again at its next interval.
        QVERIFY(!dialer->Timer1->Enabled());
        QStringList shown = Msg::Hook::shownTexts();
        QCOMPARE(shown.size(), texts.size());
        // The exact list is compared for edition 7 alone. For edition 1 the count and the last
        // text are what counts.
        if (edition == 7)
            QCOMPARE(shown, texts);
        else
            QCOMPARE(shown.last(), texts.last());
        // Saved as asked after Cancel as well as after OK, so the question comes once.
        QCOMPARE(
            Settings::read(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QString()), QStringLiteral("1"));
        QCOMPARE(opened.size(), helpTopic.isEmpty() ? 0 : 1);
        if (!helpTopic.isEmpty())
            QVERIFY2(opened.first().contains(helpTopic), qPrintable(opened.first()));
        QCOMPARE(setupPresses, answer == Msg::Ok ? 1 : 0);
        for (const QString &key : enabledAfter)
            QVERIFY(dialer->toolbarButton(key)->isEnabled());

        if (edition == 1)
            return; // a later start of the workstation checks its server (below)
        // The next load asks nothing.
        m_dialer = std::make_unique<DialerForm>();
        // The texts from the first load are still recorded. They have to go before an empty list
        // can mean that nothing was asked.
        Msg::Hook::clear();
        m_dialer->Timer1->fire();
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // A window that waits for the person when the prompt is due (the tip of the day at the
    // first start) would be covered by it: the prompt comes once that window is closed, and is
    // saved as asked only then, so a program ended meanwhile asks at its next start.
    void firstRunPromptWaitsForAWaitingWindow()
    {
        DialerForm *dialer = open(7, { { "ipdialer/showsetup", "0" } });
        Msg::Hook::setNextAnswer(Msg::Cancel);
        // Opened with show() and not exec(), so the test keeps running while the window waits.
        // Being application modal, it counts as a window that waits for the person.
        QDialog waiting;
        waiting.setWindowModality(Qt::ApplicationModal);
        waiting.show();
        QVERIFY(QTest::qWaitForWindowExposed(&waiting));
        dialer->Timer1->fire();
        // The timer has stopped although nothing was asked, so the prompt must come by another way
        // than a second run of this timer.
        QVERIFY(!dialer->Timer1->Enabled());
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
        // Still "0": saving it now would lose the prompt for good if the program ended before the
        // window was closed.
        QCOMPARE(
            Settings::read(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QString()), QStringLiteral("0"));
        waiting.hide();
        // The prompt follows the closing through the event loop, so it is awaited. value(0) gives
        // an empty string while the list is empty, which lets the comparison be tried again.
        QTRY_COMPARE(
            Msg::Hook::shownTexts().value(0), QStringLiteral("Please configure IP Phone before your first use"));
        QCOMPARE(
            Settings::read(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QString()), QStringLiteral("1"));
    }

    void workstationChecksItsServer_data()
    {
        QTest::addColumn<QString>("talksock");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("texts");
        // Both are missing but a single message appears: the port is looked at first and the check
        // ends there.
        QTest::newRow("no port, no server")
            << "0"
            << "" << QStringList { "You have not specified a port. Please enter a port in setup" };
        QTest::newRow("no server") << "6310"
                                   << ""
                                   << QStringList { "You have not specified a IP address or computer name.\nPlease "
                                                    "enter a computer name or IP address in Setup" };
    }
    void workstationChecksItsServer()
    {
        QFETCH(QString, talksock);
        QFETCH(QString, server);
        QFETCH(QStringList, texts);
        // The prompt counts as already asked, so the timer goes straight to the server check.
        DialerForm *dialer = open(1,
            { { "ipdialer/showsetup", "1" }, { "networksetup/talksock", talksock },
                { "networksetup/servername", server } });
        // This edition starts with the button off. It is switched on first, so that finding it off
        // below shows the failed check did it.
        dialer->toolbarButton(QStringLiteral("sendfax"))->setEnabled(true);
        dialer->Timer1->fire();
        QCOMPARE(Msg::Hook::shownTexts(), texts);
        QVERIFY(!dialer->toolbarButton(QStringLiteral("sendfax"))->isEnabled());
        // Setup and Help must work after a failed check, since the setup is where the missing
        // value is entered.
        QVERIFY(dialer->toolbarButton(QStringLiteral("setup"))->isEnabled());
        QVERIFY(dialer->toolbarButton(QStringLiteral("help"))->isEnabled());
    }

    // The fax editions' window shows its title, status and toolbar only: Tab goes round the
    // controls a person sees, the toolbar's buttons among them, and each button also answers
    // the key its tool tip names.
    void faxWindowKeyboardReachesWhatIsShown_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("toolbarStops");
        // These are captions, not keys. The cancel button has none here because it is disabled and
        // Tab passes over it.
        const QStringList all { "Send", "Rec.", "Msgs.", "P. Book", "Setup", "Help" };
        QTest::newRow("1 workstation") << 1 << QStringList { "Setup", "Help" };
        QTest::newRow("5 fax") << 5 << all;
        QTest::newRow("9 fax server") << 9 << all;
    }
    void faxWindowKeyboardReachesWhatIsShown()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, toolbarStops);
        DialerForm *dialer = open(edition);
        // In this edition the toolbar starts with its buttons disabled, and disabled buttons take
        // no focus.
        if (edition == 1) // as the first-run timer leaves them
            for (const char *key : { "setup", "help" })
                dialer->toolbarButton(QString::fromLatin1(key))->setEnabled(true);
        dialer->show();
        dialer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialer));
        QStringList toolbarCaptions;
        // Wherever the focus begins is the mark for one full round. The captions are collected
        // from there in Tab order.
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        QWidget *focused = first;
        // Twenty steps are more than one round needs. The bound ends the loop if the focus gets
        // caught between a few controls, and the comparison after it then fails.
        for (int stops = 0; stops < 20; ++stops) {
            QVERIFY2(focused->isVisible(), qPrintable(focused->objectName()));
            // The control's place in the window's own coordinates. One that is visible but lies
            // outside the window's edge could hold the focus unseen.
            const QRect place(focused->mapTo(dialer, QPoint(0, 0)), focused->size());
            QVERIFY2(dialer->rect().contains(place), qPrintable(focused->objectName()));
            // The controls inside the toolbar that Tab reaches are the tool buttons made for its
            // actions, which is what the cast relies on.
            if (dialer->Toolbar1->isAncestorOf(focused))
                toolbarCaptions << static_cast<QToolButton *>(focused)->text().trimmed();
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
            if (focused == first)
                break;
        }
        QCOMPARE(focused, first);
        QCOMPARE(toolbarCaptions, toolbarStops);
        // Only if this variable names a folder is a picture of the window saved there, one for
        // each edition. The test's result does not depend on it.
        const QString shots = qEnvironmentVariable("PARLOMAX_SCREENSHOT");
        if (!shots.isEmpty())
            dialer->grab().save(shots + QStringLiteral("/fax_window_%1.png").arg(edition));

        // The action carries the key and the tool tip whether it is enabled or not, so this also
        // holds for the workstation, where sending is off.
        QAction *send = dialer->toolbarButton(QStringLiteral("sendfax"));
        QVERIFY(send->toolTip().contains(QStringLiteral("Alt+S")));
        QVERIFY(send->toolTip().startsWith(QStringLiteral("Send a Fax")));
        QCOMPARE(send->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
        // Tab reaches the button but a mouse click does not move the focus to it.
        QCOMPARE(dialer->Toolbar1->widgetForAction(send)->focusPolicy(), Qt::TabFocus);
    }

    void toolbarKeysClickTheirButtons()
    {
        DialerForm *dialer = open(5);
        // The click on the phone book button opens its window. The driver closes it again so that
        // the loop can go on.
        PhonebookForm::setTestDriver([](PhonebookForm &book) { book.pressClose(); });
        // The toolbar is a second way to the dialer's ordinary buttons, which are hidden in this
        // edition. The cancel key belongs to the dial button, which is also the one that hangs up.
        const std::pair<const char *, QPushButton *> keys[]
            = { { "sendfax", dialer->SendFaxButton }, { "messages", dialer->MailButton },
                  { "phonebook", dialer->Phonebookbutton }, { "setup", dialer->ModemButton },
                  { "help", dialer->HelpButton }, { "cancelfax", dialer->DialHangupButton } };
        for (const auto &[key, button] : keys) {
            int clicks = 0;
            // The lambda refers to a counter that lives for one round of the loop, so the
            // connection is cut before the round ends.
            const auto connection = connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
            QAction *action = dialer->toolbarButton(QString::fromLatin1(key));
            // Triggering a disabled action does nothing, and the cancel button starts disabled.
            action->setEnabled(true);
            action->trigger();
            disconnect(connection);
            // Exactly one click: none means the key is not connected, two mean it is connected
            // twice.
            QVERIFY2(clicks == 1, key);
        }
        // The driver is static and cleanup() does not remove it, so it would act on phone books
        // opened by later tests.
        PhonebookForm::setTestDriver(nullptr);
    }

    // A toolbar button under the pointer is drawn on the button colour: its caption must read
    // there as it does on the black window.
    void toolbarCaptionsReadUnderThePointer()
    {
        DialerForm *dialer = open(9);
        for (QAction *action : dialer->Toolbar1->actions()) {
            const QWidget *button = dialer->Toolbar1->widgetForAction(action);
            // Without a widget there is no palette to look at, so this is checked before the
            // pointer is used.
            QVERIFY(button);
            const QPalette &palette = button->palette();
            // 4.5 is the least contrast that the web's readability rules accept for text of normal
            // size. This pair is the caption on the button colour.
            QVERIFY2(contrast(palette.color(QPalette::Active, QPalette::Button),
                         palette.color(QPalette::Active, QPalette::ButtonText))
                    >= 4.5,
                qPrintable(action->objectName()));
            // The same caption at rest, against the window behind it. One text colour has to pass
            // on both grounds.
            QVERIFY2(contrast(palette.color(QPalette::Active, QPalette::Window),
                         palette.color(QPalette::Active, QPalette::ButtonText))
                    >= 4.5,
                qPrintable(action->objectName()));
        }
    }

    void userCloseHidesOrEndsTheProgram_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("ends");
        // In this edition closing puts the dialer away and the program goes on. Edition 7 is the
        // dialer itself, so closing it ends the program.
        QTest::newRow("2 hides") << 2 << false;
        QTest::newRow("7 ends") << 7 << true;
    }
    void userCloseHidesOrEndsTheProgram()
    {
        QFETCH(int, edition);
        QFETCH(bool, ends);
        DialerForm *dialer = open(edition);
        bool ended = false;
        // Takes the place of ending the process, which would stop the tests as well.
        setEndProcessHook([&ended] { ended = true; });
        dialer->show();
        // True means that the form has dealt with the close itself and the window must not be
        // closed by the caller. For a close by the program it returns false.
        QVERIFY(dialer->Form_QueryUnload(true));
        QCOMPARE(ended, ends);
        // In edition 7 the window is still visible because the hook merely notes the end. In
        // edition 2 it has been hidden.
        QCOMPARE(dialer->isVisible(), ends);
        // A close by the program proceeds.
        QVERIFY(!dialer->Form_QueryUnload(false));
        // The window's own close button does as the user's close.
        ended = false;
        // Edition 2 hid its window in the first half, so it is shown again to make the second
        // result count.
        dialer->show();
        // Despite its name this is the Close button of the title bar.
        dialer->MaxButton1->click();
        QCOMPARE(ended, ends);
        QCOMPARE(dialer->isVisible(), ends);
    }

    void removeAlpha_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // A comma and a hyphen count as part of a number and stay.
        QTest::newRow("comma and hyphen kept") << "9,555-0166"
                                               << "9,555-0166";
        // The plus goes as well, not just blanks and brackets, so "+1 (555) 0166" keeps its digits
        // alone.
        QTest::newRow("plus, blanks, brackets") << "+1 (555) 0166"
                                                << "15550166";
        // The line break is dropped like a letter, so digits on a second line would be joined to
        // the first.
        QTest::newRow("two lines joined") << "555 0166\r\nJane Roe"
                                          << "5550166";
        // The star, the hash and the exclamation mark of a flash can be sent on a line, so they
        // are kept.
        QTest::newRow("star hash flash") << "*#!a"
                                         << "*#!";
        QTest::newRow("nothing dialable") << "Jane"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void removeAlpha()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(DialerForm::RemoveAlpha(in), out);
    }

    void keypadAndKeys_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("call");
        QTest::addColumn<QString>("start");
        // The number is the button's index and not its digit: 0 to 8 are the digits 1 to 9, 9 is
        // the star, 10 is zero, 11 the hash and 12 the flash. Index 4 is therefore the "5".
        QTest::addColumn<int>("button"); // -1: type the key instead
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        // The blanks around " 12 " are gone before the digit is added, giving "125". Without a
        // call nothing is sent.
        QTest::newRow("5 without a call") << 4 << false << " 12 " << 4 << ""
                                          << "125"
                                          << "";
        // During a call the same press does two things: the digit goes into the box and out on the
        // line. The "12" that was already there is not sent.
        QTest::newRow("5 during a call") << 4 << true << "12" << 4 << ""
                                         << "125"
                                         << "5";
        QTest::newRow("flash") << 4 << true << "" << 12 << ""
                               << "!"
                               << "!";
        QTest::newRow("star") << 11 << false << "1" << 9 << ""
                              << "1*"
                              << "";
        QTest::newRow("typed digit during a call") << 7 << true << "1" << -1 << "7"
                                                   << "17"
                                                   << "7";
        // Edition 11 drops a letter as it is typed.
        QTest::newRow("letter in 11") << 11 << false << "1" << -1 << "a"
                                      << "1"
                                      << "";
        // The IP phone dials addresses as well as numbers, so letters and dots are kept as long as
        // there is no call.
        QTest::newRow("letter in 7") << 7 << false << "1" << -1 << "a"
                                     << "1a"
                                     << "";
        QTest::newRow("dot in 7") << 7 << false << "1" << -1 << "."
                                  << "1."
                                  << "";
        // During a call the keys stand for tones, and a letter has none, so even the IP phone
        // drops it.
        QTest::newRow("letter in 7 during a call") << 7 << true << "1" << -1 << "a"
                                                   << "1"
                                                   << "";
        QTest::newRow("comma and hyphen typed") << 2 << false << "9" << -1 << ","
                                                << "9,"
                                                << "";
    }
    void keypadAndKeys()
    {
        QFETCH(int, edition);
        QFETCH(bool, call);
        QFETCH(QString, start);
        QFETCH(int, button);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, digits);
        DialerForm *dialer = open(edition);
        if (call) {
            // A line that dials numbers and addresses alike, for every edition's own call.
            m_folder->writeFile(QStringLiteral("telephony.ini"),
                "[address]\nname=Line 1\nprovider=unimdm.tsp\naddresstypes=17\nterminals=1\n");
            SimDriver::reset();
            // Shortens the simulated ringing, so that the call is connected within the time the
            // next check waits.
            SimDriver::setSpeedUp(100);
            SimDriver::setLogging(true);
            QVERIFY(dialer->ownCall().dial(1, QStringLiteral("5550100"), {}));
            // Digits are sent on a connected call, so the test waits for that state before it
            // presses a key.
            QTRY_COMPARE(dialer->ownCall().call()->state(), int(CS_CONNECTED));
        }
        dialer->setNumberToDial(start);
        // The text was set by the program and the cursor may stand elsewhere, while the expected
        // texts have the new character at the end.
        dialer->NumberToDial->moveCursor(QTextCursor::End);
        // Set beforehand to see what a key does to it. The mark tells the form to clear the number
        // after a call, and editing the number takes the mark off.
        dialer->state.ClearNumberAfterCall = 1;
        if (button >= 0) {
            dialer->DialButton[button]->click();
            // The cursor must end up behind the added character, so that typing can go on after a
            // press.
            QCOMPARE(dialer->NumberToDial->textCursor().position(), text.size());
        } else {
            QTest::keyClicks(dialer->NumberToDial, key);
            // Only a character the IP phone keeps as typed leaves the mark alone.
            const bool kept = edition == 7 && !call && DialerForm::RemoveAlpha(key).isEmpty();
            // With edition 7 and no call, "a" and "." are kept as typed and the mark stays 1. The
            // other typed rows give 0, including the letter that edition 11 drops.
            QCOMPARE(dialer->state.ClearNumberAfterCall, qint16(kept ? 1 : 0));
        }
        QCOMPARE(dialer->NumberToDial->toPlainText(), text);
        QStringList sent;
        // Sent digits are joined in order, so the comparison does not depend on whether they went
        // out singly or together. They must all go as tones.
        for (const auto &generated : SimDriver::log().digits) {
            sent.append(generated.digits);
            QCOMPARE(generated.mode, int(LINEDIGITMODE_DTMF));
        }
        QCOMPARE(sent.join(QString()), digits);
    }

    // A screen reader hears each control of the IP phone's dialer by a name a person
    // understands, the dial button by its role of the moment and each level with its value.
    void controlsHaveNamesPeopleUnderstand()
    {
        DialerForm *dialer = open(7);
        dialer->AddPorts();
        const std::pair<const char *, const char *> names[]
            = { { "DialHangupButton", "Dial" }, { "NumberToDial", "Number to dial" }, { "DialStatus", "Status" },
                  { "DialButton0", "1" }, { "DialButton8", "9" }, { "DialButton9", "*" }, { "DialButton10", "0" },
                  { "DialButton11", "#" }, { "BackButton", "Backspace" }, { "MinButton1", "Minimize" },
                  { "MaxButton1", "Close" }, { "Image1", "Website" }, { "VolumeUpButton", "Speaker volume up" },
                  { "VolumeDownButton", "Speaker volume down" }, { "MicupButton", "Microphone volume up" },
                  { "MicDownButton", "Microphone volume down" }, { "VolumeVolume", "Speaker volume" },
                  { "MicVolume", "Microphone volume" }, { "SpeakerButton", "Speaker on" }, { "MuteButton", "Mute" },
                  { "Phonebookbutton", "Phone book" }, { "AddThoPhoneBookButton", "Add to phone book" },
                  { "ModemButton", "Setup" }, { "HelpButton", "Help" }, { "ChatButton", "Chat" } };
        for (const auto &[objectName, spoken] : names) {
            // The new variable already hides the member function of the same name here, so the
            // function has to be called through "this".
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(this->control(objectName));
            QVERIFY2(control, objectName);
            QCOMPARE(control->text(QAccessible::Name), QLatin1String(spoken));
        }
        // The dial button's spoken name must change with its role, though its object name stays
        // the same.
        dialer->offerHangUp();
        QCOMPARE(QAccessible::queryAccessibleInterface(dialer->DialHangupButton)->text(QAccessible::Name),
            QStringLiteral("Hang up"));

        // Puts the level at a known place in the middle. At the top of the range, 10, a press
        // could not show a step up.
        dialer->VolumeVolume->setText(QStringLiteral("6"));
        // Switched on by hand, because a click on a disabled button does nothing.
        dialer->VolumeUpButton->setEnabled(true);
        dialer->VolumeUpButton->click();
        QAccessibleInterface *level = QAccessible::queryAccessibleInterface(dialer->VolumeVolume);
        // A control without a value has no such interface, and the next lines would use a null
        // pointer.
        QVERIFY(level->valueInterface());
        QCOMPARE(level->valueInterface()->currentValue().toInt(), 7);
        QCOMPARE(level->valueInterface()->maximumValue().toInt(), 10);
        QCOMPARE(level->text(QAccessible::Value), QStringLiteral("7"));
    }

    // The dial button holds the focus through a call although it is disabled at each step, so
    // the person's next Space hangs up; Tab still moves on. The website's flat picture shows
    // its focus as a button.
    void theDialButtonKeepsTheFocusThroughTheCall()
    {
        DialerForm *dialer = open(7);
        dialer->show();
        dialer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialer));
        QTest::keyClick(dialer->NumberToDial, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialer->DialHangupButton));
        // Steps through the changes a call brings: hang up once dialling starts, dial when it is
        // over, then hang up again. The focus is checked after each of them.
        for (const auto &step : { &DialerForm::offerHangUp, &DialerForm::offerDial, &DialerForm::offerHangUp }) {
            (dialer->*step)();
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialer->DialHangupButton));
        }
        // Qt normally moves the focus on when the focused widget is disabled. Here it must stay,
        // or the next Space would press some other control.
        dialer->DialHangupButton->setEnabled(false);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialer->DialHangupButton));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        // Holding on to the focus while disabled must not turn the button into a dead end for Tab.
        QVERIFY(next != dialer->DialHangupButton);
        QCOMPARE(next, static_cast<QWidget *>(dialer->Image1));
        // The picture is drawn flat until it has the focus. Its raised border is what shows the
        // focus, and it is flat again as soon as Tab moves on.
        QVERIFY(!dialer->Image1->isFlat());
        QTest::keyClick(next, Qt::Key_Tab);
        QVERIFY(dialer->Image1->isFlat());
    }

    // Return in a number box of one line dials, and the dial button then holds the focus;
    // under a number and a name it breaks the line as before.
    void returnDialsANumberOnItsOwnLine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("dials");
        QTest::newRow("one line") << "127.0.0.1:5060" << true;
        QTest::newRow("a number and a name") << "127.0.0.1:5060\nAlice" << false;
    }
    void returnDialsANumberOnItsOwnLine()
    {
        QFETCH(QString, typed);
        QFETCH(bool, dials);
        DialerForm *dialer = open(7);
        // With no device chosen a dial attempt ends in a message. That shows Return has reached
        // the dial without placing a call, and the port left by an earlier test is wiped.
        gDialerPort = 0;
        dialer->show();
        dialer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialer));
        dialer->setNumberToDial(typed);
        dialer->NumberToDial->setFocus();
        QTest::keyClick(dialer->NumberToDial, Qt::Key_Return);
        const QStringList refused { QStringLiteral("You need to select a TAPI device to dial") };
        // One message means that a dial was tried, none means that the key was left to the text.
        QCOMPARE(Msg::Hook::shownTexts(), dials ? refused : QStringList());
        // After dialling the focus sits on the dial button, so a Space can hang up. After a line
        // break it stays in the box.
        QCOMPARE(QApplication::focusWidget(),
            dials ? static_cast<QWidget *>(dialer->DialHangupButton) : static_cast<QWidget *>(dialer->NumberToDial));
        // The second text brings one line break of its own and Return adds another. In the first
        // case Return must leave none behind.
        QCOMPARE(dialer->NumberToDial->toPlainText().count(u'\n'), dials ? 0 : 2);
    }

    // A second dialer on the display opens beside the first, not on top of it; the place a
    // closed dialer held is free for the next.
    void aSecondDialerOpensBesideTheFirst()
    {
        DialerForm *first = open(7);
        // Places are compared with the first dialer's, so the result does not depend on where the
        // display puts that one.
        const QPoint firstPlace = first->pos();
        {
            DialerForm second;
            QCOMPARE(second.pos() - firstPlace, QPoint(32, 32));
            // Opened while the second still exists, so it moves on by another 32 pixels both ways.
            // The place is taken when a form is constructed, since none of these is shown.
            DialerForm third;
            QCOMPARE(third.pos() - firstPlace, QPoint(64, 64));
        }
        // The second and third dialers ended with the block above, and the nearest free place is
        // next to the first again.
        DialerForm again;
        QCOMPARE(again.pos() - firstPlace, QPoint(32, 32));
    }

    void backspaceGoesThroughTheKeyFilter()
    {
        DialerForm *dialer = open(2);
        dialer->setNumberToDial(QStringLiteral("5550"));
        dialer->state.ClearNumberAfterCall = 1;
        // With the cursor at the very start a plain backspace would delete nothing. That "5550"
        // still becomes "555" shows that the button takes away the last character wherever the
        // cursor stands.
        QTextCursor start = dialer->NumberToDial->textCursor();
        start.movePosition(QTextCursor::Start);
        dialer->NumberToDial->setTextCursor(start);
        dialer->BackButton->click();
        QCOMPARE(dialer->NumberToDial->toPlainText(), QStringLiteral("555"));
        // The button counts as editing the number, just like a typed key, and so takes the mark
        // off.
        QCOMPARE(dialer->state.ClearNumberAfterCall, qint16(0));
    }
};

// The test class stands in this source file, so the code generated for its slots and tables is
// included below.
QTEST_MAIN(TestDialerForm)
#include "tst_dialer_form.moc"
