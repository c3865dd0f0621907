/*
 * Shows advice on firewall setup, worded for the running edition, with one button for the
 * desktop's network settings and one for the matching help page. The settings tool is looked up
 * among a few known programs, once to decide whether its button is offered and again when it is
 * clicked. The state of the check box is written to the settings on destruction, however the
 * dialog was closed.
 */
#include "shell/frm_firewall.h"

#include "core/app_state.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/settings.h"
#include "shell/tool_window.h"
#include "widgets/dialog_frame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Follows the edition, as does the help page opened by HelpButton_Click.
QString productName()
{
    return isVideoPhoneEdition() ? QStringLiteral("Parlomax Video Phone") : QStringLiteral("Parlomax IP Phone");
}

QString adviceText()
{
    const QString product = productName();
    // A plain newline breaks the line only because TopLabel is set to plain text; as rich text it
    // would collapse into a space.
    const QString lineBreak = QStringLiteral("\n");
    return QStringLiteral("Thank you for using ") + product + u'.' + lineBreak
        + QStringLiteral("In order to be able to use ") + product
        + QStringLiteral(" properly you need to make sure to have you firewall properly configured.") + lineBreak
        + QStringLiteral("Our extensive help helps you configuring your firewall. ") + lineBreak + lineBreak
        + QStringLiteral("If you don't know if you have the Microsoft Firewall enabled on the connection you use to "
                         "connect to the internet, you can press the button below to open the network connections "
                         "screen.")
        + lineBreak
        + QStringLiteral("If after a connection the word 'Firewalled' appears, you need to follow the steps described "
                         "in our help.")
        + lineBreak + lineBreak
        + QStringLiteral("If you are using another firewall please read our help for more information.");
}

QPushButton *hereButton(const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("Here"), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Returns the first listed program found on the search path, with its full path in place of the
// bare name and its arguments from the table. If both gnome-control-center and
// nm-connection-editor are installed, the first wins. When none is found the result is empty,
// which callers detect by the empty program.
frmFirewall::NetworkSettingsTool frmFirewall::networkSettingsTool()
{
    // The network settings of the common desktops, in order of preference.
    static const NetworkSettingsTool kTools[] = {
        { QStringLiteral("gnome-control-center"), { QStringLiteral("network") } },
        { QStringLiteral("systemsettings"), { QStringLiteral("kcm_networkmanagement") } },
        { QStringLiteral("nm-connection-editor"), {} },
        { QStringLiteral("xfce4-network-settings"), {} },
    };
    for (const NetworkSettingsTool &tool : kTools) {
        const QString found = QStandardPaths::findExecutable(tool.program);
        if (!found.isEmpty())
            return { found, tool.arguments };
    }
    return {};
}

frmFirewall::frmFirewall(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFirewall"));
    setWindowTitle(QStringLiteral("Firewall Settings of Your Computer"));

    TopLabel = new QLabel(adviceText(), this);
    TopLabel->setObjectName(QStringLiteral("TopLabel"));
    TopLabel->setWordWrap(true);
    TopLabel->setTextFormat(Qt::PlainText);
    TopLabel->setFixedWidth(460);
    QFont large = TopLabel->font();
    // Scales the label's own font, so the operator's size setting still counts: 10 points become
    // 11.
    large.setPointSizeF(large.pointSizeF() * 1.1);
    TopLabel->setFont(large);

    auto *grid = new QGridLayout();
    NetworkButton = hereButton(QStringLiteral("NetworkButton"), this);
    if (networkSettingsTool().program.isEmpty()) {
        // The button still exists as a hidden child, so the pointer and the connection below stay
        // valid; only its label and its place in the grid are left out.
        NetworkButton->hide();
    } else {
        grid->addWidget(
            new QLabel(QStringLiteral("To open up the window with your network connections, click"), this), 0, 0);
        grid->addWidget(NetworkButton, 0, 1);
    }
    HelpButton = hereButton(QStringLiteral("HelpButton"), this);
    grid->addWidget(new QLabel(QStringLiteral("To open the help regarding setting up firewalls, click"), this), 1, 0);
    grid->addWidget(HelpButton, 1, 1);
    grid->setColumnStretch(0, 1);

    DontShowCheck = new QCheckBox(QStringLiteral("Don't show this again"), this);
    DontShowCheck->setObjectName(QStringLiteral("DontShowCheck"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TopLabel);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(DontShowCheck);

    connect(NetworkButton, &QPushButton::clicked, this, &frmFirewall::NetworkButton_Click);
    connect(HelpButton, &QPushButton::clicked, this, &frmFirewall::HelpButton_Click);
    fixDialogFrame(this);
    makeToolWindow(this);
}

frmFirewall::~frmFirewall()
{
    // Both states are written, so leaving the box unticked replaces an earlier "1" with "0". The
    // body runs before the child widgets are deleted, so the box can still be read.
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("dontshowfirewall"),
        DontShowCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmFirewall::NetworkButton_Click()
{
    // Looked up anew, so a tool removed while the dialog was open is simply not started.
    const NetworkSettingsTool tool = networkSettingsTool();
    if (!tool.program.isEmpty())
        QProcess::startDetached(tool.program, tool.arguments);
}

void frmFirewall::HelpButton_Click()
{
    // Both editions share one help file and differ only in the page.
    ShowHelp(gProgramDir + gHelpFile,
        isVideoPhoneEdition() ? QStringLiteral("videophonefirewalls.htm") : QStringLiteral("ipphonefirewalls.htm"));
}
