#include "dialer/frm_ip_dialer_setup.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/directory_site.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/secret_box.h"
#include "core/settings.h"
#include "dialer/directory_service.h"
#include "dialer/station_address.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/screen_fit.h"
#include "widgets/voice_file_form.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

const QString kSection = QStringLiteral("ipdialer");
const QString kDefaultRingFile = QStringLiteral("default\\ring.wav");
const char *const kSalutations[] = { "Dr.", "Miss.", "Mr.", "Mrs.", "Ms.", "Rev.", "Sir." };
const int kMrSalutation = 2;

// Where the frames and buttons stand, in twips; a frame's controls are placed inside it.
struct FramePlace {
    int top, height;
};
const int kFrameLeft = 120;
const int kFrameWidth = 6000;
const FramePlace kVideo { 120, 660 };
const FramePlace kRefresh { 840, 900 };
const FramePlace kQuality { 1800, 900 };
const FramePlace kDirectory { 2760, 2460 };
const FramePlace kConnection { 5280, 780 };
const FramePlace kScreening { 6120, 660 };
const FramePlace kRing { 6840, 780 };
const FramePlace kFirewall { 7680, 780 };
const int kButtonsTop = 8580;
const int kButtonHeight = 420;
const int kSetupHeight = 9120;
const int kEdition7Spacing = 100;
const int kEdition7Margin = 700;

// Help topics by edition: Help, then Firewall.
struct HelpTopics {
    int edition;
    const char *help;
    const char *firewall;
};
const HelpTopics kHelpTopics[] = { { 6, "ipvideosetup.htm>sidewindow", "videophonefirewalls.htm>sidewindow" },
    { 7, "ipsetup.htm>sidewindow", "ipphonefirewalls.htm>sidewindow" } };
const HelpTopics kOtherEditionsTopics { 0, "", "ipphonefirewalls.htm>sidewindow" };

const HelpTopics &helpTopics()
{
    for (const HelpTopics &topics : kHelpTopics) {
        if (isEdition(topics.edition))
            return topics;
    }
    return kOtherEditionsTopics;
}

QString setting(const char *key, const QString &defaultValue = QString())
{
    return Settings::read(kSection, QLatin1String(key), defaultValue);
}

QString checkValue(const QCheckBox *box)
{
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

QLabel *labelAt(QWidget *parent, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

template <class Control> Control *named(Control *control, const char *name)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setAccessibleName(control->objectName());
    return control;
}

QLineEdit *lineBox(QWidget *parent, const char *name, int maxLength, const QRect &place)
{
    auto *box = named(new QLineEdit(parent), name);
    box->setMaxLength(maxLength);
    box->setGeometry(place);
    return box;
}

QSlider *qualitySlider(QGroupBox *frame, const char *name)
{
    auto *slider = named(new QSlider(Qt::Horizontal, frame), name);
    slider->setRange(1, 5);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setGeometry(twipsRect(120, 240, 5760, 300));
    labelAt(frame, QStringLiteral("56K Modem / Low"), twipsRect(120, 570, 2400, 260));
    labelAt(frame, QStringLiteral("Cable,DSL / High"), twipsRect(3480, 570, 2400, 260))
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return slider;
}

void placeFrame(QGroupBox *frame, int top, int height)
{
    frame->setGeometry(twipsRect(kFrameLeft, top, kFrameWidth, height));
}

} // namespace

frmIPDialerSetup::frmIPDialerSetup(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , Inet1(new DirectoryService(this))
{
    setObjectName(QStringLiteral("frmIPDialerSetup"));
    setWindowTitle(QStringLiteral("ZodedUvuvar Setup"));
    useDesignFont(this);
    buildControls();
    placeAtDesign();
    Form_Load();
    fitWindowOnScreen(this, { ButtonOk, ButtonCancel, HelpButton });
    centreOnScreen(this);
}

frmIPDialerSetup::~frmIPDialerSetup() = default;

QGroupBox *frmIPDialerSetup::addFrame(const char *name, const QString &title)
{
    return named(new QGroupBox(title, this), name);
}

void frmIPDialerSetup::buildControls()
{
    VideoFrame = addFrame("VideoFrame", QStringLiteral("Video"));
    UseCamera = named(new QCheckBox(QStringLiteral("Use My Camera"), VideoFrame), "UseCamera");
    UseCamera->setGeometry(twipsRect(120, 270, 2700, 300));
    FloatingWindows = named(new QCheckBox(QStringLiteral("Use Floating windows"), VideoFrame), "FloatingWindows");
    FloatingWindows->setGeometry(twipsRect(3000, 270, 2880, 300));
    RefreshFrame = addFrame("RefreshFrame", QStringLiteral("Video Refresh Rate"));
    RefreshSlider = qualitySlider(RefreshFrame, "RefreshSlider");
    QualityFrame = addFrame("QualityFrame", QStringLiteral("Picture Quality"));
    BitRateSlider = qualitySlider(QualityFrame, "BitRateSlider");

    DirectoryFrame = addFrame("DirectoryFrame", QStringLiteral("Global Directory Setup"));
    labelAt(DirectoryFrame, QStringLiteral("Name:"), twipsRect(120, 300, 900, 300));
    KelmoraSalutation = named(new QComboBox(DirectoryFrame), "KelmoraSalutation");
    KelmoraSalutation->setEditable(true);
    for (const char *salutation : kSalutations)
        KelmoraSalutation->addItem(QString::fromLatin1(salutation));
    KelmoraSalutation->setGeometry(twipsRect(1080, 270, 900, 345));
    KelmoraFirstName = lineBox(DirectoryFrame, "KelmoraFirstName", 25, twipsRect(2040, 270, 1860, 345));
    KelmoraLastName = lineBox(DirectoryFrame, "KelmoraLastName", 25, twipsRect(3960, 270, 1920, 345));
    labelAt(DirectoryFrame, QStringLiteral("ID:"), twipsRect(120, 720, 900, 300));
    KelmoraID = lineBox(DirectoryFrame, "KelmoraID", 20, twipsRect(1080, 690, 2820, 345));
    labelAt(DirectoryFrame, QStringLiteral("Password:"), twipsRect(120, 1140, 900, 300));
    KelmoraPassword = lineBox(DirectoryFrame, "KelmoraPassword", 20, twipsRect(1080, 1110, 2820, 345));
    KelmoraPassword->setEchoMode(QLineEdit::Password);
    urlButton = named(new QPushButton(QStringLiteral("Web Link"), DirectoryFrame), "urlButton");
    urlButton->setGeometry(twipsRect(3960, 1095, 1920, 375));
    HasFixedIPAddress
        = named(new QCheckBox(QStringLiteral("My IP Address is Fixed"), DirectoryFrame), "HasFixedIPAddress");
    HasFixedIPAddress->setGeometry(twipsRect(120, 1560, 3780, 300));
    IPLabel = labelAt(DirectoryFrame, QStringLiteral("My IP Address"), twipsRect(120, 1980, 1500, 300));
    IPLabel->setObjectName(QStringLiteral("IPLabel"));
    IPBox = lineBox(DirectoryFrame, "IPBox", 20, twipsRect(1680, 1950, 2820, 345));
    IPLabel->setBuddy(IPBox);

    ConnectionFrame = addFrame("ConnectionFrame", QStringLiteral("How do you connect to the internet?"));
    ConnectionType = named(new QComboBox(ConnectionFrame), "ConnectionType");
    ConnectionType->setGeometry(twipsRect(120, 300, 5760, 345));
    ScreeningFrame = addFrame("ScreeningFrame", QStringLiteral("Incoming call Screening"));
    ScreenCalls = named(
        new QCheckBox(QStringLiteral("Reject calls if the ID is not the phonebook"), ScreeningFrame), "ScreenCalls");
    ScreenCalls->setGeometry(twipsRect(120, 270, 5760, 300));
    RingFrame = addFrame("RingFrame", QStringLiteral("Wavefile played on incoming call"));
    RingLabel = labelAt(RingFrame, QString(), twipsRect(120, 330, 4440, 300));
    RingLabel->setObjectName(QStringLiteral("RingLabel"));
    RingButton = named(new QPushButton(QStringLiteral("..."), RingFrame), "RingButton");
    RingButton->setGeometry(twipsRect(4680, 270, 1200, 390));
    FirewallFrame = addFrame("FirewallFrame", QStringLiteral("Firewall Setup"));
    FirewallSetupButton = named(
        new QPushButton(QStringLiteral("Click here to set up the firewall"), FirewallFrame), "FirewallSetupButton");
    FirewallSetupButton->setGeometry(twipsRect(120, 270, 5760, 390));

    ButtonOk = dialogButton(this, "ButtonOk", "&Ok", twipsRect(1320, kButtonsTop, 1440, kButtonHeight));
    ButtonOk->setDefault(true);
    ButtonCancel = dialogButton(this, "ButtonCancel", "&Cancel", twipsRect(2880, kButtonsTop, 1440, kButtonHeight));
    HelpButton = dialogButton(this, "HelpButton", "&Help", twipsRect(4440, kButtonsTop, 1440, kButtonHeight));

    connect(ButtonOk, &QPushButton::clicked, this, [this] { pressOk(); });
    // Escape rejects the dialog, which is the cancel key's Cancel.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { pressCancel(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { pressHelp(); });
    connect(FirewallSetupButton, &QPushButton::clicked, this, [this] { pressFirewall(); });
    connect(urlButton, &QPushButton::clicked, this, [this] { pressWebLink(); });
    connect(RingButton, &QPushButton::clicked, this, [this] { pressRing(); });
    connect(HasFixedIPAddress, &QCheckBox::clicked, this, [this] { HasFixedIPAddress_Click(); });
}

void frmIPDialerSetup::placeAtDesign()
{
    const std::pair<QGroupBox *, FramePlace> frames[] = { { VideoFrame, kVideo }, { RefreshFrame, kRefresh },
        { QualityFrame, kQuality }, { DirectoryFrame, kDirectory }, { ConnectionFrame, kConnection },
        { ScreeningFrame, kScreening }, { RingFrame, kRing }, { FirewallFrame, kFirewall } };
    for (const auto &[frame, place] : frames)
        placeFrame(frame, place.top, place.height);
    setFixedSize(twipsRect(0, 0, kFrameWidth + 2 * kFrameLeft, kSetupHeight).size());
}

void frmIPDialerSetup::Form_Load()
{
    loadIdentity();
    loadOptions();
    if (isEdition(7))
        layOutIpPhone();
    fillConnectionTypes();
    cancel = true;
}

void frmIPDialerSetup::loadIdentity()
{
    const QString salutation = setting("kelmorasalutation");
    if (salutation.isEmpty())
        KelmoraSalutation->setCurrentIndex(kMrSalutation);
    else
        KelmoraSalutation->setCurrentText(salutation);
    KelmoraFirstName->setText(setting("kelmorafirstname"));
    KelmoraLastName->setText(setting("kelmoralastname"));
    KelmoraID->setText(setting("kelmoraid"));
    KelmoraPassword->setText(storedDirectoryPassword());
}

void frmIPDialerSetup::loadOptions()
{
    RefreshSlider->setValue(setting("camerarefresh", QStringLiteral("3")).toInt());
    BitRateSlider->setValue(setting("picturequality", QStringLiteral("3")).toInt());
    UseCamera->setChecked(setting("usecamera", QStringLiteral("1")) == u"1");
    FloatingWindows->setChecked(setting("floatingwindows", QStringLiteral("0")) == u"1");
    HasFixedIPAddress->setChecked(setting("hasfixedipaddress", QStringLiteral("0")) == u"1");
    ScreenCalls->setChecked(
        Settings::read(QStringLiteral("general"), QStringLiteral("screencalls"), QStringLiteral("0")) == u"1");
    RingLabel->setText(setting("ringfile", kDefaultRingFile));
    const bool fixed = HasFixedIPAddress->isChecked();
    IPBox->setText(setting(fixed ? "fixedipaddress" : "lastlocalip"));
    IPBox->setEnabled(fixed);
    IPLabel->setEnabled(fixed);
}

// The IP phone has no camera: its directory frame takes the video frame's place and the
// frames below close up.
void frmIPDialerSetup::layOutIpPhone()
{
    for (QGroupBox *frame : { VideoFrame, RefreshFrame, QualityFrame })
        frame->hide();
    int top = kVideo.top;
    const std::pair<QGroupBox *, int> frames[]
        = { { DirectoryFrame, kDirectory.height }, { ConnectionFrame, kConnection.height },
              { ScreeningFrame, kScreening.height }, { RingFrame, kRing.height }, { FirewallFrame, kFirewall.height } };
    for (const auto &[frame, height] : frames) {
        placeFrame(frame, top, height);
        top += height + kEdition7Spacing;
    }
    for (QPushButton *button : { ButtonOk, ButtonCancel, HelpButton })
        button->move(button->x(), twipsRect(0, top, 0, 0).top());
    setFixedSize(width(), twipsRect(0, 0, 0, top + kButtonHeight + kEdition7Margin).height());
    setWindowTitle(QStringLiteral("IP Phone Setup"));
}

void frmIPDialerSetup::fillConnectionTypes()
{
    ConnectionType->addItems(StationAddress::connectionTypes());
    ConnectionType->setCurrentIndex(0);
    ConnectionType_Click();
    const int stored
        = ConnectionType->findText(setting("connectiontype", StationAddress::dialupAdapter()), Qt::MatchExactly);
    if (stored > 0) {
        ConnectionType->setCurrentIndex(stored);
        ConnectionType_Click();
    }
    connect(ConnectionType, &QComboBox::activated, this, [this] { ConnectionType_Click(); });
}

void frmIPDialerSetup::ConnectionType_Click()
{
    if (!HasFixedIPAddress->isChecked())
        IPBox->setText(StationAddress::adapterAddress(ConnectionType->currentText()));
}

void frmIPDialerSetup::chooseConnection(const QString &connectionType)
{
    const int index = ConnectionType->findText(connectionType, Qt::MatchExactly);
    if (index < 0)
        return;
    ConnectionType->setCurrentIndex(index);
    ConnectionType_Click();
}

void frmIPDialerSetup::clickFixedAddress()
{
    HasFixedIPAddress->click();
}

void frmIPDialerSetup::HasFixedIPAddress_Click()
{
    const bool fixed = HasFixedIPAddress->isChecked();
    IPBox->setEnabled(fixed);
    IPLabel->setEnabled(fixed);
}

QString frmIPDialerSetup::UpdateDirectory(const QString &KelmoraID, const QString &KelmoraP, const QString &kelmoraIP)
{
    return Inet1->UpdateDirectory(KelmoraID, KelmoraP, kelmoraIP);
}

int frmIPDialerSetup::showModal()
{
    // Without a display and a driver nobody could ever close it.
    if (!ModalHook<frmIPDialerSetup>::hasDriver() && QGuiApplication::platformName() == u"offscreen")
        return QDialog::Rejected;
    return ModalHook<frmIPDialerSetup>::showModal(*this);
}

void frmIPDialerSetup::pressHelp()
{
    const QString topic = QString::fromLatin1(helpTopics().help);
    ShowHelp(gProgramDir + gHelpFile, topic);
}

void frmIPDialerSetup::pressFirewall()
{
    // The firewall is the system's own to set up; the help page says which ports to open.
    ShowHelp(gProgramDir + gHelpFile, QString::fromLatin1(helpTopics().firewall));
}

void frmIPDialerSetup::pressRing()
{
    VoiceFileForm chooser(this);
    chooser.VoiceFile = RingLabel->text();
    const QString uservox = gProgramDir + QStringLiteral("uservox");
    chooser.DisplayOptions(QStringLiteral("select"), QStringLiteral("wav"), uservox);
    chooser.showModal();
    if (!chooser.cancel)
        RingLabel->setText(chooser.VoiceFile.mid(uservox.size() + 1));
}

void frmIPDialerSetup::pressWebLink()
{
    if (KelmoraID->text().isEmpty()) {
        Msg::messageBox(
            QStringLiteral("You need to set up your own ID first"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    const QString firstPart = Conv::trimBlanks(
        Conv::trimBlanks(KelmoraSalutation->currentText()) + u' ' + Conv::trimBlanks(KelmoraFirstName->text()));
    const QString name = Conv::trimBlanks(firstPart + u' ' + Conv::trimBlanks(KelmoraLastName->text()));
    QString link = directorySite() + QStringLiteral("/ventamo/call_me.asp?ID=")
        + DirectoryService::queryValue(KelmoraID->text());
    if (!name.isEmpty())
        link += QStringLiteral("&Name=") + DirectoryService::queryValue(name);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link);
    Msg::messageBox(QStringLiteral("You have copied a link to the clipboard that you can paste into an email or any "
                                   "program of your choice.\r\n"
                                   "When your friend or colleague clicks on this link they will be able to call you "
                                   "from their computer via the web even if they do not own the Parlomax IP or Video "
                                   "Software.\r\n"
                                   "They must however be running Windows XP or higher, they will need a soundcard, "
                                   "microphone and speakers. A webcam is optional.\r\n"
                                   "Your IP or Video Phone needs to be running in the background in order to receive "
                                   "the calls."),
        Msg::OkOnly, Msg::NoIcon, QString(), this);
}

void frmIPDialerSetup::pressOk()
{
    KelmoraID->setText(Conv::trimBlanks(KelmoraID->text()));
    if (KelmoraID->text().contains(u' ')) {
        Msg::messageBox(
            QStringLiteral("You cannot have spaces in your directory ID"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    KelmoraPassword->setText(Conv::trimBlanks(KelmoraPassword->text()));
    // Sealed before the directory hears of it: a password that cannot be kept is not registered.
    QString sealedPassword;
    QString error;
    if (!KelmoraPassword->text().isEmpty() && !SecretBox::seal(KelmoraPassword->text(), sealedPassword, &error)) {
        Msg::messageBox(QStringLiteral("The setup was not saved: the password cannot be protected: ") + error,
            Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    if (!registerChangedIdentity())
        return;
    saveSettings(sealedPassword);
    cancel = false;
    accept();
}

bool frmIPDialerSetup::registerChangedIdentity()
{
    const QString id = KelmoraID->text();
    const QString password = KelmoraPassword->text();
    // The ID compares without case, as the directory does; the password exactly, so that a
    // password changed only in its case reaches the directory too.
    const bool changed
        = id.compare(setting("kelmoraid"), Qt::CaseInsensitive) != 0 || password != storedDirectoryPassword();
    if (!changed)
        return true;
    ButtonOk->setEnabled(false);
    ButtonCancel->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString message;
    QLineEdit *offending = nullptr;
    if (!id.isEmpty() || !password.isEmpty()) {
        if (id.size() < 6) {
            message = QStringLiteral("The ID should be at least 6 characters");
            offending = KelmoraID;
        } else if (password.size() < 6) {
            message = QStringLiteral("The Password should be at least 6 characters");
            offending = KelmoraPassword;
        } else {
            message = UpdateDirectory(id, password, IPBox->text());
        }
    }
    QGuiApplication::restoreOverrideCursor();
    ButtonOk->setEnabled(true);
    ButtonCancel->setEnabled(true);
    if (message.isEmpty())
        return true;
    Msg::messageBox(message, Msg::OkOnly, Msg::NoIcon, QString(), this);
    if (offending)
        offending->setFocus();
    return false;
}

void frmIPDialerSetup::saveSettings(const QString &sealedPassword)
{
    const auto write
        = [](const char *key, const QString &value) { Settings::write(kSection, QLatin1String(key), value); };
    write("kelmorasalutation", KelmoraSalutation->currentText());
    write("kelmorafirstname", KelmoraFirstName->text());
    write("kelmoralastname", KelmoraLastName->text());
    write("kelmorapassword", sealedPassword);
    write("kelmoraid", KelmoraID->text());
    write("camerarefresh", QString::number(RefreshSlider->value()));
    write("picturequality", QString::number(BitRateSlider->value()));
    write("hasfixedipaddress", checkValue(HasFixedIPAddress));
    if (HasFixedIPAddress->isChecked())
        write("fixedipaddress", IPBox->text());
    write("ringfile", RingLabel->text());
    write("usecamera", checkValue(UseCamera));
    write("floatingwindows", checkValue(FloatingWindows));
    write("connectiontype", ConnectionType->currentText());
    Settings::write(QStringLiteral("general"), QStringLiteral("screencalls"), checkValue(ScreenCalls));
}

void frmIPDialerSetup::pressCancel()
{
    reject();
}
