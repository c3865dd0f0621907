/*
 * Lets the operator pick a folder from a tree and hands it back through gSelectedDirectory, which
 * also supplies the start folder. The tree's model loads in the background, so the start folder is
 * kept in m_revealing and shown again after each load until an entry is pressed. OK and Cancel
 * both write gSelectedDirectory before hiding the dialog, so the caller reads the answer there
 * once exec() returns.
 */
#include "shell/select_directory_form.h"

#include "core/app_state.h"
#include "widgets/dialog_frame.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

QString gSelectedDirectory;

SelectDirectoryForm::SelectDirectoryForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectDirectoryForm"));
    setWindowTitle(QStringLiteral("Select a Directory"));

    auto *caption = new QLabel(QStringLiteral("Please select the directory"), this);
    caption->setAlignment(Qt::AlignHCenter);

    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath(QDir::rootPath());
    Dir1 = new QTreeView(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setAccessibleName(QStringLiteral("Dir1"));
    Dir1->setModel(m_folders);
    // Column 0 holds the folder names; the model's other columns are hidden.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        Dir1->hideColumn(column);
    Dir1->setHeaderHidden(true);
    Dir1->setMinimumSize(320, 260);

    QDialogButtonBox *buttons = okCancelButtons(this, OkButton, CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(Dir1);
    layout->addWidget(buttons);

    connect(m_folders, &QFileSystemModel::directoryLoaded, this, &SelectDirectoryForm::revealFolder);
    // Once this is cleared, a folder that loads later no longer pulls the selection back to the
    // start folder.
    connect(Dir1, &QTreeView::pressed, this, [this] { m_revealing.clear(); });
    connect(OkButton, &QPushButton::clicked, this, &SelectDirectoryForm::OkButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &SelectDirectoryForm::CancelButton_Click);

    // An empty or vanished gSelectedDirectory is refused, and the uservox folder is tried instead.
    if (!setDir1Path(gSelectedDirectory))
        setDir1Path(gProgramDir + QStringLiteral("uservox/"));
    fixDialogFrame(this, TitleButtons::None);
}

QString SelectDirectoryForm::dir1Path() const
{
    const QModelIndex current = Dir1->currentIndex();
    return current.isValid() ? m_folders->filePath(current) : QString();
}

bool SelectDirectoryForm::setDir1Path(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // The model is asked for an absolute path without a closing "/": "/srv/box/" becomes
    // "/srv/box".
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!m_folders->index(folder).isValid())
        return false;
    // Set before the call, because revealFolder takes its folder from here.
    m_revealing = folder;
    revealFolder();
    return true;
}

// The model reads folders in the background: the folder is shown again as each of its
// parents arrives, until the operator takes over.
void SelectDirectoryForm::revealFolder()
{
    const QModelIndex index = m_folders->index(m_revealing);
    if (m_revealing.isEmpty() || !index.isValid())
        return;
    // Works upwards: for "/srv/box/a" it expands "/srv/box", then "/srv", then "/".
    for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent())
        Dir1->expand(ancestor);
    Dir1->setCurrentIndex(index);
    Dir1->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void SelectDirectoryForm::OkButton_Click()
{
    QString folder = dir1Path();
    // The root already ends in "/" and gets no second one.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    gSelectedDirectory = folder;
    hide();
}

void SelectDirectoryForm::CancelButton_Click()
{
    // Empty is the sign of Cancel, so the start folder is lost too, and the next chooser falls
    // back to uservox unless the caller sets one.
    gSelectedDirectory.clear();
    hide();
}

// QDialog also comes here when its window is closed. Its own reject() would leave the start folder
// in gSelectedDirectory, and the caller would take it for a choice.
void SelectDirectoryForm::reject()
{
    CancelButton_Click();
}
