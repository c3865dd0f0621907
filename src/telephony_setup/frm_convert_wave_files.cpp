/*
 * Collects wave files in a list, one path per row. A click on Add runs ChooseFiles, and a path
 * that comes back must pass a refusal check, first by IsUsablePrompt and then for an avi file of
 * the same name beside it, before it gets a row in ListView1. One chosen file and several take
 * separate checks, because with several the message has to say which file is meant. The list
 * widget is the sole store of the paths, and Delete takes rows from it without touching the files.
 */
#include "telephony_setup/frm_convert_wave_files.h"

#include "core/app_state.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "telephony/avi_wave.h"
#include "widgets/message_box.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The path with its last three characters replaced by "avi".
QString aviCounterpart(const QString &path)
{
    // The dot stays in place, so "hello.wav" gives "hello.avi". This counts on an extension of
    // exactly three letters.
    return path.left(path.size() - 3) + QStringLiteral("avi");
}

QStringList chooseWaveFiles(QWidget *parent)
{
    QFileDialog chooser(parent, QStringLiteral("Select Wave Files to import"), gProgramDir + QStringLiteral("uservox"),
        QStringLiteral("wave files(*.wav)"));
    // Several files may be picked at once, which is why AddButton_Click has to handle lists of
    // more than one.
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setDefaultSuffix(QStringLiteral("wav"));
    chooser.selectFile(QStringLiteral("*.wav"));
    return chooser.exec() == QDialog::Accepted ? chooser.selectedFiles() : QStringList();
}

QPushButton *button(const QString &caption, const QString &name, QWidget *parent)
{
    auto *pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(name);
    // A QPushButton in a dialog is auto-default unless told otherwise and would take over the
    // Enter key when focused. With that off, Enter stays with the button made default, here Add.
    pushButton->setAutoDefault(false);
    return pushButton;
}

} // namespace

frmConvertWaveFiles::frmConvertWaveFiles(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmConvertWaveFiles"));
    setWindowTitle(QStringLiteral("Convert Wave Files"));
    auto *intro = new QLabel(QStringLiteral("Here you can convert wave files to avi files easily, so they can be used "
                                            "in the Tavrik scripts."),
        this);
    intro->setWordWrap(true);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setHeaderLabels({ QStringLiteral("File Name") });
    ListView1->setMinimumSize(400, 200);

    AddButton = button(QStringLiteral("&Add"), QStringLiteral("AddButton"), this);
    AddButton->setDefault(true);
    DeleteButton = button(QStringLiteral("&Delete"), QStringLiteral("DeleteButton"), this);
    ConvertButton = button(QStringLiteral("&Convert"), QStringLiteral("ConvertButton"), this);
    CloseButton = button(QStringLiteral("&Close"), QStringLiteral("CloseButton"), this);
    HelpButton = button(QStringLiteral("&Help"), QStringLiteral("HelpButton"), this);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *pushButton : { AddButton, DeleteButton, ConvertButton, CloseButton, HelpButton })
        buttons->addWidget(pushButton);
    auto *layout = new QVBoxLayout(this);
    // A fixed border: the window keeps the size of its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(intro);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);
    ListView1->setColumnWidth(0, ListView1->minimumWidth() - 75 / kTwipsPerPixel);

    // The click handler calls this without a test, and an empty std::function would throw, so a
    // replacement has to be callable.
    ChooseFiles = [this] { return chooseWaveFiles(this); };
    connect(AddButton, &QPushButton::clicked, this, &frmConvertWaveFiles::AddButton_Click);
    connect(DeleteButton, &QPushButton::clicked, this, &frmConvertWaveFiles::DeleteButton_Click);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelp(gProgramDir + gHelpFile); });
}

void frmConvertWaveFiles::addRow(const QString &path)
{
    new QTreeWidgetItem(ListView1, { path });
}

// Stops at the first reason found, so a file that fails both checks brings up one message box.
bool frmConvertWaveFiles::refuseSingle(const QString &path)
{
    if (!IsUsablePrompt(path)) {
        Msg::messageBox(QStringLiteral("This wave file has not the correct sample rate"));
        return true;
    }
    if (FileExists(aviCounterpart(path))) {
        Msg::messageBox(QStringLiteral("An avi file with the same filename already exists."));
        return true;
    }
    return false;
}

// Folder and name are joined with nothing between them, so the folder must end in its separator:
// for "C:/vox/" and "hi.wav" the file looked for is "C:/vox/hi.avi", while the message says just
// "hi.avi".
bool frmConvertWaveFiles::refuseOneOfMany(const QString &folder, const QString &name)
{
    if (!IsUsablePrompt(folder + name)) {
        Msg::messageBox(name + QStringLiteral(" does not have the correct sample rate"));
        return true;
    }
    if (FileExists(aviCounterpart(folder + name))) {
        Msg::messageBox(aviCounterpart(name) + QStringLiteral(" already exists."));
        return true;
    }
    return false;
}

void frmConvertWaveFiles::AddButton_Click()
{
    const QStringList chosen = ChooseFiles();
    if (chosen.size() == 1) {
        if (!refuseSingle(chosen.first()))
            addRow(chosen.first());
        return;
    }
    // A refused file has its own message and the loop goes on with the next. An empty list, from a
    // cancelled chooser, runs it zero times.
    for (const QString &path : chosen) {
        const QString folder = DirectoryOf(path);
        const QString name = FileNameOf(path);
        if (!refuseOneOfMany(folder, name))
            addRow(folder + name);
    }
}

void frmConvertWaveFiles::DeleteButton_Click()
{
    // Deleting an item also takes it out of its tree. selectedItems() returns a list of its own,
    // so the removals do not disturb the loop.
    qDeleteAll(ListView1->selectedItems());
}
