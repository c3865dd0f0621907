/*
 * Asks for a folder that holds voice.mdb and, on OK, makes it gProgramDir and stores it in the
 * settings. The constructor fills Text1 from the stored value, and Browse replaces the text with
 * the folder of the picked file. Nothing is checked before OK, which reads Text1 alone, so typed
 * and browsed folders pass the same test. Cancel only hides the dialog.
 */
#include "shell/remote_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"
#include "core/settings.h"
#include "widgets/dialog_frame.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Directories");
const QString kKey = QStringLiteral("workstationdir");
const QString kNone = QStringLiteral("-1");

// Drops one closing "/" or "\" but leaves a single character alone, so that the root "/" does not
// become empty.
QString withoutClosingSeparator(QString folder)
{
    if (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

} // namespace

Remoteform::Remoteform(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Remoteform"));
    setWindowTitle(QStringLiteral("Setup Remote Directory"));

    auto *caption
        = new QLabel(QStringLiteral("Please select the directory which voicefiles you want to play back."), this);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("Text1"));
    Text1->setMinimumWidth(340);
    BrowseButton = new QPushButton(QStringLiteral("&Browse"), this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    BrowseButton->setAutoDefault(false);
    auto *folderRow = new QHBoxLayout();
    folderRow->addWidget(Text1);
    folderRow->addWidget(BrowseButton);

    QDialogButtonBox *buttons = okCancelButtons(this, OkButton, CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(folderRow);
    layout->addSpacing(4);
    layout->addWidget(buttons);

    connect(BrowseButton, &QPushButton::clicked, this, &Remoteform::BrowseButton_Click);
    connect(OkButton, &QPushButton::clicked, this, &Remoteform::OkButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);

    // Without a stored folder the read gives "-1", which must not appear in Text1 as a path.
    const QString stored = Settings::read(kSection, kKey, kNone);
    if (stored != kNone)
        Text1->setText(stored);
    fixDialogFrame(this, TitleButtons::None);
}

void Remoteform::BrowseButton_Click()
{
    FileDialog::OpenRequest request;
    request.title = QStringLiteral("find directory ");
    request.fileName = QStringLiteral("voice.mdb");
    request.filter = QStringLiteral("database file|voice.mdb");
    request.initialDir = gProgramDir;
    request.defaultExt = QStringLiteral("mdb");
    const QString chosen = FileDialog::getOpenFileName(request, this);
    // An empty name means no file was picked; Text1 then keeps its text.
    if (!chosen.isEmpty())
        Text1->setText(withoutClosingSeparator(DirectoryOf(chosen)));
}

void Remoteform::OkButton_Click()
{
    // Blanks go first: in "/srv/mail/ " the closing "/" is last only once the blank is gone.
    const QString folder = withoutClosingSeparator(Conv::trimBlanks(Text1->text()));
    if (!FileExists(folder + QStringLiteral("/voice.mdb"))) {
        Msg::messageBox(QStringLiteral("The directory you specified is incorrect. Could not find database file."),
            Msg::OkOnly, Msg::NoIcon, QString(), this);
        // The dialog stays open for a correction, with gProgramDir and the setting unchanged.
        return;
    }
    Settings::write(kSection, kKey, folder);
    // The setting holds "/srv/mail", gProgramDir "/srv/mail/", since names are appended to it
    // directly; the root "/" already ends that way.
    gProgramDir = folder.endsWith(u'/') ? folder : folder + u'/';
    hide();
}
