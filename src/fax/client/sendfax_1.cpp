/*
 * Runs the window in which a fax is composed, previewed and sent. The constructor builds the
 * controls, and LoadFax then fills them for a new fax or from a queued row. The attachment list
 * holds page file paths, with the cover page as a marker item kept in step with the cover box.
 * Sending runs the checks, then either queues one row for the number entered or one row per
 * broadcast recipient; a workstation uploads to its server instead. Whether Label1 is enabled
 * decides between single and broadcast mode.
 */
#include "fax/client/sendfax_1.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/timer.h"
#include "core/whole_file.h"
#include "fax/client/cover_page_item.h"
#include "fax/client/cover_pages.h"
#include "fax/client/fax_number_keys.h"
#include "fax/client/fax_send_log.h"
#include "fax/client/frm_fax_broadcast.h"
#include "fax/client/station_client.h"
#include "fax/engine/fax_controls.h"
#include "fax/queue/fax_page_files.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phonebook_form.h"
#include "widgets/dialog_frame.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"
#include "widgets/named_menus.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <optional>

namespace {

// Written beside the target and renamed over it, so a copy that fails leaves the old file.
bool copyOver(const QString &from, const QString &to, QString *problem)
{
    // Reads the whole source into memory before the target is touched. A read that comes up
    // shorter than the file's size counts as a failure, so a partial copy never replaces a good
    // file. On failure *problem holds the reason shown to the user.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *problem = source.errorString();
        return false;
    }
    const QByteArray bytes = source.readAll();
    if (bytes.size() != source.size()) {
        *problem = source.errorString();
        return false;
    }
    return replaceWholeFile(to, bytes, problem);
}

// One connection name serves loading, queueing and broadcasting, so each of them must close it
// before it returns.
const QString kSendFaxConnection = QStringLiteral("sendfax_1");
const QString kTooManyPageFiles
    = QStringLiteral("you have to many faxes in your faxout directory. Please remove some of the files");
// The cover page item counts too: with a cover listed, nine files reach the limit. The message in
// AddAttachmentbutton_Click spells the number out and must change with it.
constexpr int kMaxAttachments = 10;
// The length to which AddThoPhoneBookButton_Click cuts number, name and company.
constexpr int kPhoneBookLength = 50;

// The file dialog of Add and Save.
FileDialog::OpenRequest attachmentDialog(const QString &title)
{
    return { title, QStringLiteral("*.tif"), QStringLiteral("Tiff Files(*.tif)|*.tif"),
        gProgramDir + QStringLiteral("coverdata"), QStringLiteral("tif") };
}

// The key is both the command passed to Toolbar1_ButtonClick and the action's object name; picture
// is the name the icon is looked up by. With an empty tip, Qt shows the caption as the tooltip.
struct ToolbarEntry {
    const char *key;
    const char *caption;
    const char *tip;
    const char *picture;
};

// In button order; the menus call the same commands.
constexpr std::array<ToolbarEntry, 8> kToolbarEntries = { {
    { "mloadcoversheet", "Load Cover", "This loads coversheet data from a previous saved  coversheet", "loadcover" },
    { "msavecoversheet", "Save Cover", "This saves the coversheet data to disk", "save" },
    { "msendfax", "Send Fax", "This sends the fax", "sendfax" },
    { "mbroadcastfax", "Broadcast", "", "broadcast" },
    { "email", "Email", "Send attachments by email", "email" },
    { "sendlog", "Log", "Sent Fax Log", "faxlog" },
    { "mexit", "Exit", "Closes this window", "exit" },
    { "mhelphelp", "Help", "Shows the Help", "help" },
} };

// A maxLength of 0 sets no limit and leaves Qt's own in force.
QLineEdit *namedEdit(QWidget *parent, const char *name, int maxLength = 0)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(edit->objectName());
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

// A null name leaves the label unnamed, as for captions the code never needs to find again.
QLabel *namedLabel(QWidget *parent, const char *name, const char *text)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Push buttons in a dialog are auto-default, so without this Enter in a text box could press one
// of them, such as Delete.
QPushButton *namedButton(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QRadioButton *namedOption(QWidget *parent, const char *name, const char *caption)
{
    auto *option = new QRadioButton(QString::fromLatin1(caption), parent);
    option->setObjectName(QString::fromLatin1(name));
    option->setAccessibleName(option->objectName());
    return option;
}

// A scratch file of the temp folder, which is made when missing, so a test of a file never
// fails for want of the folder.
QString scratchFile(const char *name)
{
    // gProgramDir is joined to the folder name directly, so it must end with a separator.
    QDir().mkpath(gProgramDir + QStringLiteral("temp"));
    return gProgramDir + QStringLiteral("temp/") + QString::fromLatin1(name);
}

// Fills the date and time boxes evenly: 7 becomes "07", 12 stays "12".
QString twoDigits(int number)
{
    return ZeroPad(QString::number(number), 2);
}

} // namespace

// The order of the calls matters: the menus and toolbar need the layout and Toolbar1 that
// createControls makes, and Form_Load needs the number box and the phone book buttons. LoadFax is
// not called here; FaxFile, FaxType and, for a queued fax, FaxID must be set before it runs,
// because it reads them.
Sendfax_1::Sendfax_1(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Sendfax_1"));
    setWindowTitle(QStringLiteral("Send a Fax"));
    createControls();
    createMenusAndToolbar();
    Form_Load();
    fixDialogFrame(this);
    centreOnScreen(this);
}

// Builds the controls and joins them into two columns under the toolbar. CoverPage stays empty
// here and is filled by LoadFax.
void Sendfax_1::createControls()
{
    auto *recipient = new QGridLayout;
    Label1 = namedLabel(this, "Label1", "Fax Number : ");
    Label2 = namedLabel(this, "Label2", "Name : ");
    Label3 = namedLabel(this, "Label3", "Company Name : ");
    FaxNumber = new QComboBox(this);
    FaxNumber->setObjectName(QStringLiteral("FaxNumber"));
    FaxNumber->setAccessibleName(FaxNumber->objectName());
    FaxNumber->setEditable(true);
    FaxNumber->setInsertPolicy(QComboBox::NoInsert);
    // What is typed is the number: no remembered number completes it unasked.
    FaxNumber->setCompleter(nullptr);
    FaxNumberKeys::guard(FaxNumber);
    // Qt sends activated only when the user picks an entry, so setting the number from code never
    // overwrites the name and company.
    connect(FaxNumber, &QComboBox::activated, this, [this] { numberChosen(); });
    FaxName = namedEdit(this, "FaxName", 40);
    FaxCompany = namedEdit(this, "FaxCompany", 40);
    Phonebookbutton = namedButton(this, "Phonebookbutton", "...");
    AddThoPhoneBookButton = namedButton(this, "AddThoPhoneBookButton", "+");
    AddThoPhoneBookButton->setToolTip(QStringLiteral("Add current fax number to phonebook"));
    connect(Phonebookbutton, &QPushButton::clicked, this, [this] { Phonebookbutton_Click(); });
    connect(AddThoPhoneBookButton, &QPushButton::clicked, this, [this] { AddThoPhoneBookButton_Click(); });
    recipient->addWidget(Label1, 0, 0);
    recipient->addWidget(FaxNumber, 0, 1);
    recipient->addWidget(Phonebookbutton, 0, 2);
    recipient->addWidget(AddThoPhoneBookButton, 0, 3);
    recipient->addWidget(Label2, 1, 0);
    recipient->addWidget(FaxName, 1, 1, 1, 3);
    recipient->addWidget(Label3, 2, 0);
    recipient->addWidget(FaxCompany, 2, 1, 1, 3);
    // Two small buttons beside the number: a push button's usual width would leave the
    // number too narrow to read.
    for (QPushButton *button : { Phonebookbutton, AddThoPhoneBookButton })
        button->setFixedWidth(2 * button->fontMetrics().height());

    auto *from = new QGroupBox(QStringLiteral("From :"), this);
    from->setObjectName(QStringLiteral("FromFrame"));
    auto *fromLayout = new QGridLayout(from);
    FromName = namedEdit(from, "FromName");
    FromCompany = namedEdit(from, "FromCompany");
    FromPhone = namedEdit(from, "FromPhone");
    FromFax = namedEdit(from, "FromFax");
    const std::array<std::pair<const char *, QLineEdit *>, 4> senderBoxes = { { { "Name : ", FromName },
        { "Company Name : ", FromCompany }, { "Phone Number : ", FromPhone }, { "Fax Number : ", FromFax } } };
    int row = 0;
    for (const auto &[caption, box] : senderBoxes) {
        fromLayout->addWidget(namedLabel(from, nullptr, caption), row, 0);
        fromLayout->addWidget(box, row++, 1);
    }

    // Radio buttons exclude each other within one parent. The two group boxes therefore keep the
    // resolution and send time choices independent; with a common parent, choosing Fine would
    // clear A.S.A.P.
    auto *resolution = new QGroupBox(QStringLiteral("Transmit Resolution :"), this);
    auto *resolutionLayout = new QVBoxLayout(resolution);
    Resolutionstandard = namedOption(resolution, "Resolutionstandard", "Standard Resolution");
    ResolutionFine = namedOption(resolution, "ResolutionFine", "Fine Resolution");
    Resolutionstandard->setChecked(true);
    resolutionLayout->addWidget(Resolutionstandard);
    resolutionLayout->addWidget(ResolutionFine);

    auto *sendTime = new QGroupBox(QStringLiteral("Send Time :"), this);
    auto *timeLayout = new QGridLayout(sendTime);
    Sendasap = namedOption(sendTime, "Sendasap", "A.S.A.P.");
    SendTimed = namedOption(sendTime, "SendTimed", "At");
    Sendasap->setChecked(true);
    SendTH = namedEdit(sendTime, "SendTH", 2);
    SendTM = namedEdit(sendTime, "SendTM", 2);
    SendDD = namedEdit(sendTime, "SendDD", 2);
    SendDM = namedEdit(sendTime, "SendDM", 2);
    SendDY = namedEdit(sendTime, "SendDY", 4);
    timeLayout->addWidget(Sendasap, 0, 0, 1, 5);
    timeLayout->addWidget(SendTimed, 1, 0, 1, 5);
    // The captions repeat MM: the first is minutes, the second the month. The order of the pairs
    // gives the columns from left to right.
    const std::array<std::pair<const char *, QLineEdit *>, 5> timeBoxes
        = { { { "HH", SendTH }, { "MM", SendTM }, { "DD", SendDD }, { "MM", SendDM }, { "YYYY", SendDY } } };
    // Room for the four digits of the year.
    SendDY->setMinimumWidth(SendDY->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    int column = 0;
    for (const auto &[caption, box] : timeBoxes) {
        timeLayout->addWidget(namedLabel(sendTime, nullptr, caption), 2, column);
        timeLayout->addWidget(box, 3, column++);
    }
    UseCallingCard = new QCheckBox(QStringLiteral("Use Calling Card"), this);
    UseCallingCard->setObjectName(QStringLiteral("UseCallingCard"));
    UseCallingCard->setAccessibleName(UseCallingCard->objectName());

    auto *cover = new QGridLayout;
    FaxSubject = namedEdit(this, "FaxSubject");
    CoverPage = new QComboBox(this);
    CoverPage->setObjectName(QStringLiteral("CoverPage"));
    CoverPage->setAccessibleName(CoverPage->objectName());
    // The slot reads AttachmentList, which is made further down. No item may be added to CoverPage
    // before then, because the first item added to an empty combo box moves its index from -1 to 0
    // and sends this signal.
    connect(CoverPage, &QComboBox::currentIndexChanged, this, [this] { applyCoverChoice(); });
    FaxComments = new QPlainTextEdit(this);
    FaxComments->setObjectName(QStringLiteral("FaxComments"));
    FaxComments->setAccessibleName(FaxComments->objectName());
    // Tab moves on to the next control; otherwise it would put a tab character into the comments.
    FaxComments->setTabChangesFocus(true);
    cover->addWidget(namedLabel(this, nullptr, "Subject :"), 0, 0);
    cover->addWidget(FaxSubject, 0, 1);
    cover->addWidget(namedLabel(this, nullptr, "Cover Page:"), 1, 0);
    cover->addWidget(CoverPage, 1, 1);
    cover->addWidget(namedLabel(this, nullptr, "Comments :"), 2, 0, Qt::AlignTop);
    cover->addWidget(FaxComments, 2, 1);

    auto *attachments = new QGroupBox(QStringLiteral("Attachments"), this);
    auto *attachmentLayout = new QVBoxLayout(attachments);
    AttachmentList = new QTreeWidget(attachments);
    AttachmentList->setObjectName(QStringLiteral("AttachmentList"));
    AttachmentList->setAccessibleName(AttachmentList->objectName());
    AttachmentList->setColumnCount(1);
    AttachmentList->setHeaderHidden(true);
    // A stretched last section would take over the width of the only column, and the width set by
    // fitAttachmentColumn would have no effect.
    AttachmentList->header()->setStretchLastSection(false);
    // A long path loses its start, never the page file's name.
    AttachmentList->setTextElideMode(Qt::ElideLeft);
    // Routes the list's resize events to eventFilter, which fits the column again.
    AttachmentList->installEventFilter(this);
    AttachmentList->setRootIsDecorated(false);
    connect(AttachmentList, &QTreeWidget::itemDoubleClicked, this, [this] { ViewButton_Click(); });
    auto *attachmentButtons = new QHBoxLayout;
    AddAttachmentbutton = namedButton(attachments, "AddAttachmentbutton", "&Add");
    DeleteAttachmentbutton = namedButton(attachments, "DeleteAttachmentbutton", "&Delete");
    ViewButton = namedButton(attachments, "ViewButton", "&View");
    SaveAttachmentButton = namedButton(attachments, "SaveAttachmentButton", "&Save");
    for (QPushButton *button : { AddAttachmentbutton, DeleteAttachmentbutton, ViewButton, SaveAttachmentButton })
        attachmentButtons->addWidget(button);
    attachmentLayout->addWidget(AttachmentList);
    attachmentLayout->addLayout(attachmentButtons);
    connect(AddAttachmentbutton, &QPushButton::clicked, this, [this] { AddAttachmentbutton_Click(); });
    connect(DeleteAttachmentbutton, &QPushButton::clicked, this, [this] { DeleteAttachmentbutton_Click(); });
    connect(ViewButton, &QPushButton::clicked, this, [this] { ViewButton_Click(); });
    connect(SaveAttachmentButton, &QPushButton::clicked, this, [this] { SaveAttachmentButton_Click(); });

    SendFaxButton = namedButton(this, "SendFaxButton", "Send Fax");
    connect(SendFaxButton, &QPushButton::clicked, this, [this] { mSendFax_Click(); });
    // Pressed by Esc; it lies under the Send Fax button, so nobody clicks it.
    CancelButton = namedButton(this, "CancelButton", "Cancel");
    // Hidden, so it takes no room and no click; its handler closes the window just as Exit does.
    CancelButton->setVisible(false);
    connect(CancelButton, &QPushButton::clicked, this, [this] { mExit_Click(); });

    auto *options = new QHBoxLayout;
    options->addWidget(resolution);
    options->addWidget(sendTime);
    auto *left = new QVBoxLayout;
    left->addLayout(recipient);
    left->addWidget(from);
    left->addLayout(options);
    left->addWidget(UseCallingCard);
    auto *right = new QVBoxLayout;
    right->addLayout(cover);
    right->addWidget(attachments);
    right->addWidget(SendFaxButton, 0, Qt::AlignRight);
    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right);
    // Gives the window its layout, to which createMenusAndToolbar attaches the menu bar.
    auto *main = new QVBoxLayout(this);
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAccessibleName(Toolbar1->objectName());
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(16, 16));
    main->addWidget(Toolbar1);
    main->addLayout(body);

    // Brings the window to the front once it is up, unless a window it opened already lies
    // over it: raised above its own modal child, it would hide the window that waits for input.
    Timer1 = new Timer(QStringLiteral("Timer1"), this, 500, true);
    connect(Timer1, &Timer::tick, this, [this] {
        // Turned off at the first tick, so the window is brought forward once and not twice a
        // second.
        Timer1->setEnabled(false);
        const QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != this)
            return;
        raise();
        activateWindow();
    });
}

// Menu entries and toolbar buttons both end in Toolbar1_ButtonClick with a text key, so a command
// has one handler however it is chosen.
void Sendfax_1::createMenusAndToolbar()
{
    auto *menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("MenuBar"));
    layout()->setMenuBar(menus);
    auto entry = [this](QMenu *menu, const char *caption, const char *name, const char *key) {
        QAction *action = namedMenuEntry(menu, QString::fromLatin1(caption), name);
        // Copied into the lambda by value, since the connection outlives this call.
        const QString command = QString::fromLatin1(key);
        connect(action, &QAction::triggered, this, [this, command] { Toolbar1_ButtonClick(command); });
        return action;
    };
    QMenu *file = namedMenu(menus, QStringLiteral("&File"), "mFile");
    mLoadCoverSheet = entry(file, "Load Coversheet Data", "mLoadCoverSheet", "mloadcoversheet");
    mSaveCoversheet = entry(file, "Save Coversheet Data", "mSaveCoversheet", "msavecoversheet");
    file->addSeparator();
    mExit = entry(file, "E&xit", "mExit", "mexit");
    QMenu *fax = namedMenu(menus, QStringLiteral("F&ax"), "mFax");
    mSendFax = entry(fax, "&Send Fax", "mSendFax", "msendfax");
    mBroadcast = entry(fax, "Broadcast Fax", "mBroadcast", "mbroadcastfax");
    mEmail = entry(fax, "&Email Fax", "mEmail", "email");
    FaxLog = entry(fax, "Log", "FaxLog", "sendlog");
    QMenu *help = namedMenu(menus, QStringLiteral("Help"), "mHelp");
    mHelpHelp = entry(help, "Help", "mHelpHelp", "mhelphelp");

    for (const ToolbarEntry &button : kToolbarEntries) {
        QAction *action
            = Toolbar1->addAction(picture(QString::fromLatin1(button.picture)), QString::fromLatin1(button.caption));
        const QString key = QString::fromLatin1(button.key);
        action->setObjectName(key);
        action->setData(key);
        action->setToolTip(QString::fromLatin1(button.tip));
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
}

// Prepares what does not depend on the fax being composed; the fields themselves wait for LoadFax.
void Sendfax_1::Form_Load()
{
    // Stays true until a fax has been queued here, so leaving by Exit reads as a cancel.
    cancel = true;
    if (gPhoneBookEnabled != kTrue) {
        AddThoPhoneBookButton->setVisible(false);
        Phonebookbutton->setVisible(false);
    }
    LoadNumberHistory();
}

// The one column spans the list but for 50 twips, whatever size the list is laid out at.
void Sendfax_1::fitAttachmentColumn()
{
    AttachmentList->setColumnWidth(0, AttachmentList->width() - 50 / kTwipsPerPixel);
}

// Only watches: the event is always passed on, so the list still handles its own resize.
bool Sendfax_1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == AttachmentList && event->type() == QEvent::Resize)
        fitAttachmentColumn();
    return QDialog::eventFilter(watched, event);
}

// Runs at each showing, so a window shown again also starts in the number box.
void Sendfax_1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
    FaxNumber->setFocus();
}

// The box separates lines with \n alone, while rows and cover data carry \r\n: "a\nb" leaves here
// as "a\r\nb". Together with setCommentsText this is the way in and out of the box; reading it
// directly would mix the two forms.
QString Sendfax_1::commentsText() const
{
    QString text = FaxComments->toPlainText();
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The reverse of commentsText: "a\r\nb" goes into the box as "a\nb", so a text loaded and read
// back is the same.
void Sendfax_1::setCommentsText(const QString &text)
{
    QString plain = text;
    FaxComments->setPlainText(plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Adds to the number box without clearing it, so a second call would list each number twice.
void Sendfax_1::LoadNumberHistory()
{
    NumberHistory = FaxNumberHistory::load();
    for (const RememberedRecipient &entry : NumberHistory)
        FaxNumber->addItem(entry.number);
    // Adding the first entry to an empty combo box selects it. Without this step a new fax would
    // open with the first remembered number already filled in.
    FaxNumber->setCurrentIndex(-1);
}

// Passes the current recipient along with the loaded history, so LoadNumberHistory must have run
// first; Form_Load sees to that.
void Sendfax_1::SaveNumberHistory()
{
    FaxNumberHistory::save({ FaxNumber->currentText(), FaxName->text(), FaxCompany->text() }, NumberHistory);
}

// Fills in name and company for a remembered number; one without an entry leaves both boxes as
// they are.
void Sendfax_1::numberChosen()
{
    if (const std::optional<RememberedRecipient> entry
        = FaxNumberHistory::entryFor(NumberHistory, FaxNumber->currentText())) {
        FaxName->setText(entry->name);
        FaxCompany->setText(entry->company);
    }
}

// The items in list order, the cover page marker included. Callers that work on files must skip or
// remove it, because it is no path.
QStringList Sendfax_1::attachmentItems() const
{
    QStringList items;
    for (int i = 0; i < AttachmentList->topLevelItemCount(); ++i)
        items << AttachmentList->topLevelItem(i)->text(0);
    return items;
}

// The list owns the item once it is inserted. The new item becomes the current one, so View, Save
// and Delete act on it next.
void Sendfax_1::addAttachmentItem(const QString &text, bool first)
{
    auto *item = new QTreeWidgetItem(QStringList { text });
    if (first)
        AttachmentList->insertTopLevelItem(0, item);
    else
        AttachmentList->addTopLevelItem(item);
    // The list cuts long paths at the start; the tooltip still shows the full one.
    item->setToolTip(0, text);
    AttachmentList->setCurrentItem(item);
}

// "Cover Page" is the first item exactly when a cover is chosen.
void Sendfax_1::applyCoverChoice()
{
    // Index 0 is the entry for no cover, and -1 means an empty box; neither counts as a cover.
    const bool coverChosen = CoverPage->currentIndex() > 0;
    QTreeWidgetItem *firstItem = AttachmentList->topLevelItem(0);
    const bool coverListed = firstItem && firstItem->text(0) == coverPageItem();
    if (coverChosen && !coverListed)
        addAttachmentItem(coverPageItem(), true);
    else if (!coverChosen && coverListed)
        delete AttachmentList->takeTopLevelItem(0);
}

// Starts the window's content over. The list is cleared and the cover box refilled first; then a
// FaxType of "new" takes the sender from the program's identity and the current time, and any
// other type loads the queued row.
void Sendfax_1::LoadFax()
{
    AttachmentList->clear();
    if (!Conv::trimBlanks(FaxFile).isEmpty())
        addAttachmentItem(FaxFile);
    {
        // Clearing and refilling moves the index several times. The blocker keeps applyCoverChoice
        // from running on the half-filled box; it is called once below, when the box is complete.
        const QSignalBlocker quiet(CoverPage);
        CoverPage->clear();
        CoverPage->addItems({ FaxSubmission::noCoverChoice(), QStringLiteral("Confidential!"),
            QStringLiteral("For Your Information"), QStringLiteral("Urgent!") });
        CoverPage->setCurrentIndex(0);
    }
    applyCoverChoice();
    // The list has its real width only after the layout has run, and the column is fitted to that
    // width.
    layout()->activate();
    fitAttachmentColumn();
    if (FaxType == u"new") {
        // The identity's unset values are one blank each: the boxes show them empty.
        FromName->setText(Conv::trimBlanks(gFaxName));
        FromCompany->setText(Conv::trimBlanks(gFaxCompany));
        FromFax->setText(Conv::trimBlanks(gFaxNumber));
        FromPhone->setText(Conv::trimBlanks(gFaxPhone));
        // The clock is read once, so hour, minute and date belong to the same moment even around
        // midnight.
        const QDateTime now = Conv::now();
        SendTH->setText(twoDigits(now.time().hour()));
        SendTM->setText(twoDigits(now.time().minute()));
        SendDD->setText(twoDigits(now.date().day()));
        SendDM->setText(twoDigits(now.date().month()));
        SendDY->setText(QString::number(now.date().year()));
        return;
    }
    loadQueuedFax();
}

// A queued fax reopened: its fields, then fresh copies of its own page files.
void Sendfax_1::loadQueuedFax()
{
    // The inner block ends the life of the database handle before Db::close is called. Qt warns
    // about a connection that is removed while a handle to it still exists. The row outlives the
    // block because it is a value of its own.
    std::optional<FaxQueueRow> row;
    {
        const QSqlDatabase db = Db::open(kSendFaxConnection, Db::faxPath());
        row = FaxQueue::rowById(db, qint32(Conv::val(FaxID)));
    }
    Db::close(kSendFaxConnection);
    // The row may be gone by now; the window then keeps the empty fields and the choice of no
    // cover.
    if (!row)
        return;
    FaxNumber->setEditText(row->tofax);
    FaxName->setText(row->toname);
    FaxCompany->setText(row->tocompany);
    (row->resolution == u"fine" ? ResolutionFine : Resolutionstandard)->setChecked(true);
    (row->send_type == u"timed" ? SendTimed : Sendasap)->setChecked(true);
    SendTH->setText(ZeroPad(row->send_hour, 2));
    SendTM->setText(ZeroPad(row->send_minutes, 2));
    SendDD->setText(ZeroPad(row->send_day, 2));
    SendDM->setText(ZeroPad(row->send_month, 2));
    SendDY->setText(row->send_year);
    FaxSubject->setText(row->subject);
    // A stored cover name that is not in the box is ignored and the fax keeps no cover. A match
    // moves the index, and that signal makes applyCoverChoice put the cover item first.
    const int cover = CoverPage->findText(row->coverpage, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (cover >= 0)
        CoverPage->setCurrentIndex(cover);
    setCommentsText(row->comments);
    FromFax->setText(row->fromfax);
    FromPhone->setText(row->fromphone);
    FromName->setText(row->fromname);
    FromCompany->setText(row->fromcompany);
    UseCallingCard->setChecked(row->use_callingcard == 1);

    // Copies, so that the reopened fax does not share files with the queued row. When the page
    // numbers run out, the pages copied so far are still listed before the message is shown.
    const FaxPageFiles::ReopenedPages pages = FaxPageFiles::copyPagesOfRow(row->attachments);
    for (const QString &page : pages.paths)
        addAttachmentItem(page);
    if (pages.outOfNumbers)
        Msg::messageBox(kTooManyPageFiles, Msg::OkOnly, Msg::NoIcon, QString(), this);
}

// Takes the chosen file through a trial conversion into a scratch file, then copies that result,
// not the chosen file, to a free page file and lists it. The original is never listed, so it can
// later be moved or deleted without harm to the fax.
void Sendfax_1::AddAttachmentbutton_Click()
{
    if (AttachmentList->topLevelItemCount() >= kMaxAttachments) {
        Msg::messageBox(
            QStringLiteral("You can have a maximum of 10 attachments"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    const QString chosen = FileDialog::getOpenFileName(attachmentDialog(QStringLiteral("Add Attachment")), this);
    if (chosen.isEmpty())
        return;
    // QFileInfo gives size 0 for a missing file as well, so a name typed for a file that does not
    // exist is refused here too.
    if (QFileInfo(chosen).size() == 0) {
        Msg::messageBox(
            QStringLiteral("You cannot use an empty file as an attachment"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    const QString scratch = scratchFile("faxtest.tif");
    // A result left from an earlier try would otherwise pass for this one. If there is no
    // converter or the conversion fails, no scratch file appears, and the missing file is what
    // reports the failure.
    QFile::remove(scratch);
    if (Fax::EngineControl *converter = FaxControls::testFax())
        converter->convert(chosen, scratch);
    if (!FileExists(scratch)) {
        Msg::messageBox(QStringLiteral("The file you selected was not a valid tif file"), Msg::OkOnly, Msg::NoIcon,
            QString(), this);
        return;
    }
    const std::optional<int> number = FaxPageFiles::nextFreePageNumber(FaxPageFiles::Creator::ComposeAdd);
    if (!number)
        return;
    const QString page = FaxPageFiles::pageFilePath(*number);
    // QFile::copy refuses a target that exists, so a page file already there is never overwritten,
    // and the page is listed only once its file is written.
    if (QFile::copy(scratch, page))
        addAttachmentItem(page);
}

// A copy of the selected item's file; "Cover Page", a file that is gone, or the item itself
// chosen as the copy leave everything as it was.
void Sendfax_1::SaveAttachmentButton_Click()
{
    const QTreeWidgetItem *selected = AttachmentList->currentItem();
    const QString chosen = FileDialog::getSaveFileName(attachmentDialog(QStringLiteral("Save Attachment as")), this);
    if (!selected || chosen.isEmpty())
        return;
    // Canonical paths resolve links and relative parts, so the item's own file is recognised under
    // another spelling. The canonical path of a missing file is empty, which is why the target's
    // existence is tested first.
    const QFileInfo item(selected->text(0));
    const QFileInfo copy(chosen);
    if (!item.isFile() || (copy.exists() && copy.canonicalFilePath() == item.canonicalFilePath()))
        return;
    QString problem;
    if (!copyOver(item.filePath(), chosen, &problem))
        Msg::messageBox(QStringLiteral("The page could not be saved as %1: %2").arg(chosen, problem), Msg::OkOnly,
            Msg::Critical, QString(), this);
}

void Sendfax_1::DeleteAttachmentbutton_Click()
{
    QTreeWidgetItem *selected = AttachmentList->currentItem();
    if (AttachmentList->topLevelItemCount() == 0 || !selected)
        return;
    if (Msg::messageBox(
            QStringLiteral("Are you sure?"), Msg::YesNo, Msg::NoIcon, QStringLiteral("Remove Attachment"), this)
        != Msg::Yes)
        return;
    // The cover item goes by way of the cover box: index 0 sends the signal, and applyCoverChoice
    // removes the item. Deleting it directly would leave a cover chosen that is not listed. For
    // any other item only the entry goes; its file stays on disk.
    if (selected->text(0) == coverPageItem())
        CoverPage->setCurrentIndex(0);
    else
        delete selected;
}

// The cover page has no file and is previewed from the current fields instead. Other items are
// opened only when their name ends in tif, in either case.
void Sendfax_1::ViewButton_Click()
{
    const QTreeWidgetItem *selected = AttachmentList->currentItem();
    if (!selected)
        return;
    const QString item = selected->text(0);
    if (item == coverPageItem()) {
        showCoverPreview();
        return;
    }
    if (item.right(3).toLower() != u"tif")
        return;
    if (FileExists(item))
        openUrl(QUrl::fromLocalFile(item).toString());
    else
        Msg::messageBox(QStringLiteral("File does not exist."), Msg::OkOnly, Msg::NoIcon, QString(), this);
}

// Hands the fields to the preview through globals, so each must be set before ShowCoverPage is
// called. The page count is given as a question mark.
void Sendfax_1::showCoverPreview()
{
    gCoverType = CoverPage->currentText();
    gCoverFromName = FromName->text();
    gCoverFromCompany = FromCompany->text();
    gCoverFromFax = FromFax->text();
    gCoverFromPhone = FromPhone->text();
    gCoverToName = FaxName->text();
    gCoverToCompany = FaxCompany->text();
    gCoverToFax = FaxNumber->currentText();
    gCoverDateTime = Conv::generalDate(Conv::now());
    gCoverPages = QStringLiteral("?");
    gCoverSubject = FaxSubject->text();
    gCoverComments = commentsText();
    ShowCoverPage();
}

// Lets the user pick an entry, then looks its key up in the dialog's own list, so the dialog must
// still exist while the loop runs. An empty selection, or a key no longer listed, changes nothing.
void Sendfax_1::Phonebookbutton_Click()
{
    PhonebookForm book(this);
    book.OkButton->setText(QStringLiteral("&Select"));
    book.urlButton->setVisible(false);
    book.showModal();
    if (book.SelectedItem.isEmpty())
        return;
    for (int row = 0; row < book.model().rowCount(); ++row) {
        const PhoneListRow entry = book.model().row(row);
        if (entry.key != book.SelectedItem)
            continue;
        // The texts are trimmed because the phone book keeps a blank after them. Cell 1 holds the
        // fax number and cell 0 the company.
        FaxNumber->setEditText(Conv::trimBlanks(entry.cells[1]));
        FaxName->setText(Conv::trimBlanks(entry.text));
        FaxCompany->setText(Conv::trimBlanks(entry.cells[0]));
        return;
    }
}

// The phone book keeps its texts with one blank after them, so a number is looked for with
// and without it: the message then means the number is there.
void Sendfax_1::AddThoPhoneBookButton_Click()
{
    // Trimmed and cut before the lookup, so the number looked for is the one that would be stored.
    // Otherwise a long number could be missed as a duplicate and added again.
    const QString number = Conv::trimBlanks(FaxNumber->currentText()).left(kPhoneBookLength);
    const QString name = Conv::trimBlanks(FaxName->text()).left(kPhoneBookLength);
    const QString company = Conv::trimBlanks(FaxCompany->text()).left(kPhoneBookLength);
    if (number.isEmpty()) {
        Msg::messageBox(QStringLiteral("Please enter a fax number"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        FaxNumber->setFocus();
        return;
    }
    if (name.isEmpty()) {
        Msg::messageBox(QStringLiteral("Please enter a name"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        FaxName->setFocus();
        return;
    }
    using PhoneBook::Field;
    PhoneBook::PhoneBookFile book;
    if (book.findByKey(PhoneBook::LookupKey::Fax, number)
        || book.findByKey(PhoneBook::LookupKey::Fax, number + QLatin1Char(' '))) {
        Msg::messageBox(QStringLiteral("This faxnumber already exists in the phonebook"), Msg::OkOnly, Msg::NoIcon,
            QString(), this);
        return;
    }
    PhoneBook::PhoneEntry entry;
    // Fields with no value here get a single blank, in keeping with the blank that follows the
    // other texts.
    entry[Field::FirstName] = QStringLiteral(" ");
    entry[Field::LastName] = name + QLatin1Char(' ');
    entry[Field::Company] = company + QLatin1Char(' ');
    entry[Field::Phone] = QStringLiteral(" ");
    entry[Field::Fax] = number + QLatin1Char(' ');
    if (!book.insert(entry))
        Msg::messageBox(book.error(), Msg::OkOnly, Msg::Critical, QString(), this);
}

// The commands of the toolbar and the menus by key.
void Sendfax_1::Toolbar1_ButtonClick(const QString &key)
{
    // The keys must match those in kToolbarEntries and createMenusAndToolbar exactly; an unknown
    // key does nothing.
    if (key == u"mloadcoversheet")
        mLoadCoverSheet_Click();
    else if (key == u"msavecoversheet")
        mSaveCoversheet_Click();
    else if (key == u"email")
        mEmail_Click();
    else if (key == u"msendfax")
        mSendFax_Click();
    else if (key == u"mbroadcastfax")
        mBroadcast_Click();
    else if (key == u"sendlog")
        FaxLog_Click();
    else if (key == u"mexit")
        mExit_Click();
    else if (key == u"mhelphelp")
        mHelpHelp_Click();
}

// A kept list of recipients puts the window in broadcast mode; a cancelled or empty one is
// given up.
void Sendfax_1::mBroadcast_Click()
{
    frmFaxBroadcast &list = frmFaxBroadcast::load();
    list.showModal();
    // Worked out before unload, after which the list is not used again. A list closed with Ok but
    // without rows also returns the window to single mode.
    const bool single = list.cancel || list.rowCount() == 0;
    if (single)
        frmFaxBroadcast::unload();
    setRecipientBoxesEnabled(single);
}

// More than appearance: checksPass and mSendFax_Click read Label1's enabled state to tell single
// from broadcast mode. Disabling Label1 for another reason would send the fax to the broadcast
// list.
void Sendfax_1::setRecipientBoxesEnabled(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *> {
             Label1, FaxNumber, Phonebookbutton, Label2, FaxName, Label3, FaxCompany, AddThoPhoneBookButton })
        control->setEnabled(enabled);
}

// The fax printer hides the log while this flag is set.
void Sendfax_1::FaxLog_Click()
{
    gFaxLogShowing = kTrue;
    {
        // The inner block destroys the log window before the flag is cleared, so the flag covers
        // the window's whole life.
        FaxSendLog log(this);
        log.showModal();
    }
    gFaxLogShowing = 0;
}

// Hides without touching cancel, so a caller still reads true when nothing was queued.
void Sendfax_1::mExit_Click()
{
    hide();
}

void Sendfax_1::mHelpHelp_Click()
{
    ShowHelp(gProgramDir + gHelpFile, QStringLiteral("send_fax.htm"));
}

// The checks before a fax is queued, in order; a failure is shown and keeps the window.
bool Sendfax_1::checksPass()
{
    // Counted anew at each attempt; otherwise a second try after a failed check would add the same
    // files again.
    NetWorkBytesToSend = 0;
    // In broadcast mode the number box is disabled and the numbers come from the list, so both
    // number checks are skipped.
    if (Label1->isEnabled() && Conv::trimBlanks(FaxNumber->currentText()).isEmpty()) {
        Msg::messageBox(QStringLiteral("You need to enter a fax number"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        FaxNumber->setFocus();
        return false;
    }
    if (Label1->isEnabled() && !FaxNumberKeys::isFaxDestination(Conv::trimBlanks(FaxNumber->currentText()))) {
        Msg::messageBox(Conv::trimBlanks(FaxNumber->currentText())
                + QStringLiteral(" is neither a fax number nor a station's address such as 192.0.2.10 or "
                                 "fax.example.com"),
            Msg::OkOnly, Msg::NoIcon, QString(), this);
        FaxNumber->setFocus();
        return false;
    }
    const QStringList items = attachmentItems();
    if (items.isEmpty()) {
        Msg::messageBox(QStringLiteral("you need to send at least a cover page or 1 attachment"), Msg::OkOnly,
            Msg::NoIcon, QString(), this);
        return false;
    }
    // Each file is copied here to prove that it can be read now, before anything is queued.
    const QString readTest = scratchFile("temout.tif");
    for (const QString &item : items) {
        if (item == coverPageItem())
            continue;
        if (!FileExists(item)) {
            Msg::messageBox(item + QStringLiteral(" does not exist"), Msg::OkOnly, Msg::NoIcon, QString(), this);
            return false;
        }
        // The total of the listed files, without the cover page, which has no file: files of 30000
        // and 12500 bytes give 42500.
        NetWorkBytesToSend += qint32(QFileInfo(item).size());
        // QFile::copy fails when its target exists, so without this the second file would be
        // reported as in use.
        QFile::remove(readTest);
        if (!QFile::copy(item, readTest)) {
            Msg::messageBox(QStringLiteral("Please close your document Viewer Program and try again as ") + item
                    + QStringLiteral(" is currently showing as in use"),
                Msg::OkOnly, Msg::NoIcon, QString(), this);
            return false;
        }
    }
    // Trimmed before the questions below, so a subject or comment of blanks alone counts as empty
    // and raises no question. The trimmed text is also what is sent.
    FaxSubject->setText(Conv::trimBlanks(FaxSubject->text()));
    setCommentsText(Conv::trimBlanks(commentsText()));
    // The second question is asked only if the first was answered with Yes or did not arise.
    return withoutCoverAsked(FaxSubject->text().isEmpty() ? QString() : QStringLiteral("subject"))
        && withoutCoverAsked(commentsText().isEmpty() ? QString() : QStringLiteral("comments"));
}

// With no cover chosen, whether a subject or comments that will not go out may be dropped.
bool Sendfax_1::withoutCoverAsked(const QString &what)
{
    // Nothing is lost when the text is empty or a cover will carry it, so no question is needed.
    if (what.isEmpty() || CoverPage->currentIndex() > 0)
        return true;
    return Msg::messageBox(QStringLiteral("The ") + what
                   + QStringLiteral(" will not be faxed if you don't select a coverpage, continue?"),
               Msg::YesNo, Msg::NoIcon, QString(), this)
        == Msg::Yes;
}

// Reads the boxes without changing anything and leaves pageFiles empty. composedFax adds the pages
// for a single fax; broadcastFax replaces the recipient.
ComposedFax Sendfax_1::composedFields() const
{
    ComposedFax fax;
    fax.faxNumber = FaxNumber->currentText();
    fax.faxName = FaxName->text();
    fax.faxCompany = FaxCompany->text();
    fax.fine = ResolutionFine->isChecked();
    fax.asap = Sendasap->isChecked();
    fax.sendHour = SendTH->text();
    fax.sendMinutes = SendTM->text();
    fax.sendDay = SendDD->text();
    fax.sendMonth = SendDM->text();
    fax.sendYear = SendDY->text();
    fax.subject = FaxSubject->text();
    fax.comments = commentsText();
    fax.coverPage = CoverPage->currentText();
    fax.fromFax = FromFax->text();
    fax.fromPhone = FromPhone->text();
    fax.fromName = FromName->text();
    fax.fromCompany = FromCompany->text();
    fax.useCallingCard = UseCallingCard->isChecked();
    return fax;
}

// More than a read: an attachment outside faxout is copied to a free page file, so a second call
// would make a second set of copies. Call it once per submission.
ComposedFax Sendfax_1::composedFax()
{
    ComposedFax fax = composedFields();
    for (const QString &item : attachmentItems()) {
        if (item == coverPageItem())
            continue;
        // A row names only page files of its own, so another row's delete never takes them.
        if (FaxPageFiles::isFaxOutPage(item, gProgramDir)) {
            fax.pageFiles << item;
        } else if (const std::optional<int> number
            = FaxPageFiles::nextFreePageNumber(FaxPageFiles::Creator::ComposeAdd)) {
            if (QFile::copy(item, FaxPageFiles::pageFilePath(*number)))
                fax.pageFiles << FaxPageFiles::pageFilePath(*number);
        }
    }
    return fax;
}

// Inserts the row into the local queue; a refused row is no sent fax: its reason is shown.
bool Sendfax_1::queueRow()
{
    const FaxQueueRow row = FaxSubmission::queueRow(composedFax());
    // The list of texts starts over with each submission. It counts from 1, so the single text
    // appended here is read back as gSendFaxSql[1].
    gSendFaxSql.clear();
    gSendFaxSql.append(FaxSubmission::sendFaxText(row));
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("sendfax_1"), QStringLiteral("Queued: ") + gSendFaxSql[1]);
    // Done before the row is inserted or uploaded, so the number is remembered even when that
    // fails and need not be typed again.
    SaveNumberHistory();
    if (isFaxWorkstation()) {
        // The link closes the window itself once the server has every recipient's row.
        StationClient::uploadFax(*this);
        // False keeps mSendFax_Click from hiding the window while the upload may still be running.
        return false;
    }
    QString error;
    bool inserted = false;
    {
        const QSqlDatabase db = Db::open(kSendFaxConnection, Db::faxPath(), &error);
        // The insert is tried only on an open database. Either step can put its reason in error,
        // which is shown once the connection is closed.
        inserted = db.isOpen() && FaxQueue::insertRow(db, row, &error);
    }
    Db::close(kSendFaxConnection);
    if (!inserted)
        Msg::messageBox(error, Msg::OkOnly, Msg::NoIcon, QString(), this);
    return inserted;
}

// One row per recipient of the broadcast list, each naming fresh copies of the page files,
// so that deleting one row's pages never takes another's. A refused row is shown and the
// next recipient goes on; running out of page numbers stops the submission with the list
// kept.
void Sendfax_1::SubmitBroadcast()
{
    const frmFaxBroadcast *list = frmFaxBroadcast::loaded();
    const QList<BroadcastRecipient> recipients = list ? list->recipients() : QList<BroadcastRecipient>();
    // The cover marker is no file and must go before the copying below; the chosen cover still
    // reaches each row through its coverPage field.
    QStringList pages = attachmentItems();
    pages.removeAll(coverPageItem());
    gSendFaxSql.clear();
    if (isFaxWorkstation()) {
        // A workstation prepares one text per recipient and makes no page copies here. The list is
        // dropped only if uploadFax returns true; otherwise the recipients are kept.
        for (const BroadcastRecipient &recipient : recipients)
            gSendFaxSql.append(FaxSubmission::sendFaxText(FaxSubmission::queueRow(broadcastFax(recipient))));
        if (StationClient::uploadFax(*this))
            frmFaxBroadcast::unload();
        return;
    }
    bool stopped = false;
    {
        QString openError;
        const QSqlDatabase db = Db::open(kSendFaxConnection, Db::faxPath(), &openError);
        // One run of numbers serves the whole broadcast: three recipients with two pages each take
        // six page files.
        FaxPageFiles::PageNumberRun numbers(FaxPageFiles::Creator::Broadcast);
        for (const BroadcastRecipient &recipient : recipients) {
            FaxQueueRow row = FaxSubmission::queueRow(broadcastFax(recipient));
            gSendFaxSql.append(FaxSubmission::sendFaxText(row));
            QStringList copies;
            for (const QString &page : pages) {
                const std::optional<int> number = numbers.next();
                if (!number) {
                    Msg::messageBox(kTooManyPageFiles, Msg::OkOnly, Msg::NoIcon, QString(), this);
                    // The flag is needed because break leaves only the page loop; the test after
                    // that loop ends the recipient loop too.
                    stopped = true;
                    break;
                }
                if (!QFile::copy(page, FaxPageFiles::pageFilePath(*number))) {
                    stopped = true;
                    break;
                }
                copies << FaxPageFiles::pageFilePath(*number);
            }
            // Left before the insert, so a recipient whose pages are incomplete gets no row. Rows
            // inserted for earlier recipients stay in the queue.
            if (stopped)
                break;
            // broadcastFax leaves the page files empty, so the row learns its own copies only
            // here.
            row.attachments = FaxPageFiles::attachmentsText(copies);
            if (gDebugOn == 1)
                DebugLog(QStringLiteral("sendfax_1"), QStringLiteral("Queued: ") + gSendFaxSql[gSendFaxSql.count()]);
            // Starts from the reason the database did not open, so that is what is shown when no
            // insert can be tried.
            QString error = openError;
            if (!db.isOpen() || !FaxQueue::insertRow(db, row, &error))
                Msg::messageBox(error, Msg::OkOnly, Msg::NoIcon, QString(), this);
        }
    }
    Db::close(kSendFaxConnection);
    // The window stays open with cancel still true and the recipient list still loaded.
    if (stopped)
        return;
    frmFaxBroadcast::unload();
    cancel = false;
    hide();
}

// Content and sender come from the boxes, the recipient from the list; whatever is left in the
// disabled recipient boxes is replaced.
ComposedFax Sendfax_1::broadcastFax(const BroadcastRecipient &recipient) const
{
    ComposedFax fax = composedFields();
    fax.faxNumber = recipient.number;
    fax.faxName = recipient.name;
    fax.faxCompany = recipient.company;
    return fax;
}

// Entry point for the button, menu and toolbar alike. The checks come first because what follows
// copies files and writes rows. SubmitBroadcast closes the window itself, while a single fax is
// closed here, and only when its row was inserted locally.
void Sendfax_1::mSendFax_Click()
{
    if (!checksPass())
        return;
    if (!Label1->isEnabled()) {
        SubmitBroadcast();
        return;
    }
    if (!queueRow())
        return;
    cancel = false;
    hide();
}
