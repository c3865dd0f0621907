/*
 * Builds the two pages of boxes in code, fills them from a stored mailbox, checks what was typed
 * and writes it back through a database connection owned by the window. An edit reads the row into
 * m_loaded, shows it, lays the typed values over that copy and saves the result together with the
 * e-mail settings read at the same time. A create checks the boxes, adds the row, makes the folder
 * and greeting, then switches the same window to edit mode by reading the new row back.
 * ShowOptions must run before showModal, because it picks the mode and can decide that the window
 * is not shown at all.
 */
#include "messages/windows/mailbox_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "messages/message_store.h"
#include "messages/windows/greeting_recording.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <system_error>

namespace {

// Pale background of the boxes that pressCreate refuses to accept empty: first name, last name,
// mailbox number and password.
const QColor kRequired(255, 255, 224);

// True for an empty text as well, so callers that need a value test for emptiness separately.
// pressOk relies on this: an empty password box passes and keeps the stored PIN.
bool onlyDigits(const QString &text)
{
    for (const QChar c : text) {
        // Compares with the ASCII digits on purpose narrower than QChar::isDigit, which also
        // accepts the digits of other scripts.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

void markRequired(QLineEdit *box)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, kRequired);
    box->setPalette(palette);
}

// The length limit of a mailbox column, or 0 when the table has no such column. The comparison is
// case-sensitive, so a name has to be spelt as in mailboxTextColumns, otherwise its box gets no
// limit.
int limitOf(const char *column)
{
    for (const MailboxTextColumn &text : mailboxTextColumns()) {
        if (qstrcmp(text.column, column) == 0)
            return text.limit;
    }
    return 0;
}

// A several-line text box gives "\n"; the stored text keeps CR LF line ends.
QString storedNotes(const QString &shown)
{
    // CR LF pairs are first reduced to LF so that the second step cannot double a CR: "a\r\nb\nc"
    // becomes "a\nb\nc" and then "a\r\nb\r\nc". Replacing LF directly would turn the first break
    // into "\r\r\n".
    return QString(shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
}

// The way back from storedNotes, for a text box that works with a bare LF. It changes a copy; the
// loaded fields keep their CR LF.
QString shownNotes(const QString &stored)
{
    return QString(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The caption before a box, which also names the box to screen readers.
QLabel *captionOf(QWidget *box, const QString &text)
{
    auto *caption = new QLabel(text, box->parentWidget());
    caption->setBuddy(box);
    return caption;
}

QString savedFailureText()
{
    return QStringLiteral("The mailbox could not be saved in ") + Db::voicePath();
}

} // namespace

// Creates the widgets first and opens the database after them; nothing is read from it here. The
// mode is not known yet, so the title is provisional until ShowOptions runs.
mailboxform::mailboxform(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    // Counts the windows made in this run, so that each gets a connection name of its own
    // ("mailboxform 1", "mailboxform 2"). Two windows under one name would share a connection, and
    // closing one would cut off the other.
    static int serial = 0;
    setObjectName(QStringLiteral("mailboxform"));
    setWindowTitle(QStringLiteral("New Mailbox"));

    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->addTab(QStringLiteral("User Setup"));
    TabStrip1->setTabData(0, QStringLiteral("usersetup"));
    TabStrip1->addTab(QStringLiteral("Mailbox Setup"));
    TabStrip1->setTabData(1, QStringLiteral("mailboxsetup"));
    m_pages = new QStackedWidget(this);
    UserSetup = buildUserSetup();
    MailBoxSetup = buildMailBoxSetup();
    m_pages->addWidget(UserSetup);
    m_pages->addWidget(MailBoxSetup);
    // The tab strip counts from 0 and selectPage from 1. An index of -1, which QTabBar reports
    // when no tab is current, becomes page 0 and is ignored there.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int index) { selectPage(index + 1); });

    ButtonOk = dialogButton(this, "ButtonOk", "&Ok", QRect());
    ButtonOk->setDefault(true);
    ButtonCancel = dialogButton(this, "ButtonCancel", "&Cancel", QRect());
    CreateMailBoxButton = dialogButton(this, "CreateMailBoxButton", "&Create", QRect());
    HelpButton = dialogButton(this, "HelpButton", "&Help", QRect());
    connect(ButtonOk, &QPushButton::clicked, this, &mailboxform::pressOk);
    connect(ButtonCancel, &QPushButton::clicked, this, &mailboxform::pressCancel);
    connect(CreateMailBoxButton, &QPushButton::clicked, this, &mailboxform::pressCreate);
    connect(HelpButton, &QPushButton::clicked, this, &mailboxform::pressHelp);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : { ButtonOk, ButtonCancel, CreateMailBoxButton, HelpButton })
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabStrip1);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);

    // A fixed order, so keyboard users (and their drivers) reach Create the same way each time.
    QWidget *order[] = { Salution, firstname, lastname, CompanyName, Department, Building, Street, Town, County,
        Postcode, Country, WorkPhone, WorkFax, HomePhone, MobilePhone, EMail, MsgWaiting, notes, mailboxnr, pasword,
        ButtonRecordGreeting, LeaveMessage_Enabled, Retrievemessage_enabled, ButtonOk, ButtonCancel,
        CreateMailBoxButton, HelpButton };
    // Links neighbours pair by pair, Salution to firstname, then firstname to lastname. The pairs
    // have to go from front to back, because setTabOrder places its second widget directly behind
    // its first. The widgets must already exist, which is why this follows the building of both
    // pages and the buttons.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_connection = QStringLiteral("mailboxform %1").arg(++serial);
    // A failed open is not reported here. ShowOptions finds out in edit mode when its load fails,
    // and showModal tests the connection for new mode.
    Db::open(m_connection, Db::voicePath());
    // Needs both pages built, since it hides or disables widgets on each of them.
    applyEdition();
    fixDialogFrame(this, TitleButtons::None);
}

// The connection is closed by the name it was opened under, so it lives exactly as long as the
// window.
mailboxform::~mailboxform()
{
    selectPage(1);
    Db::close(m_connection);
}

// Makes a line edit whose length limit comes from the database column it is stored in. The object
// name and the column are passed separately because they can differ in case, as with "firstname"
// and "Firstname".
QLineEdit *mailboxform::textBox(const char *name, const char *column, QWidget *page)
{
    auto *box = new QLineEdit(page);
    box->setObjectName(QString::fromLatin1(name));
    // Without a known limit the box keeps Qt's own default; setting a maximum of 0 would let
    // nothing be typed.
    if (const int limit = limitOf(column))
        box->setMaxLength(limit);
    return box;
}

// Lays the owner's details out in a grid of four columns: captions in 0 and 2, boxes in 1 and 3.
// Most boxes come from a table that also assigns the public members, so a new field needs a line
// there, in showFields and in typedFields.
QWidget *mailboxform::buildUserSetup()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("UserSetup"));
    auto *grid = new QGridLayout(page);
    // Puts a caption at the given column and its box in the next one, and hands the caption back
    // so that the caller can keep it.
    const auto place = [grid](int row, int column, const QString &label, QWidget *box) {
        QLabel *caption = captionOf(box, label);
        grid->addWidget(caption, row, column);
        grid->addWidget(box, row, column + 1);
        return caption;
    };
    Salution = textBox("Salution", "Salution", page);
    firstname = textBox("firstname", "Firstname", page);
    auto *names = new QHBoxLayout;
    names->addWidget(captionOf(Salution, QStringLiteral("Sal.")));
    names->addWidget(Salution);
    names->addWidget(captionOf(firstname, QStringLiteral("Firstname")));
    names->addWidget(firstname);
    // Salutation and first name share one line with their captions, so they sit in a row layout of
    // their own that spans the first two grid columns.
    grid->addLayout(names, 0, 0, 1, 2);
    // One entry for each box: the member to fill, its object name, its column, its caption and its
    // place. The members hold no valid pointer until the loop below has reached them.
    const struct {
        QLineEdit *mailboxform::*box;
        const char *name;
        const char *column;
        const char *label;
        int row, column_;
    } boxes[] = {
        { &mailboxform::lastname, "lastname", "Lastname", "Lastname", 1, 0 },
        { &mailboxform::CompanyName, "CompanyName", "CompanyName", "Comp. Name", 2, 0 },
        { &mailboxform::Department, "Department", "Department", "Department", 3, 0 },
        { &mailboxform::Building, "Building", "Building", "Building", 4, 0 },
        { &mailboxform::Street, "Street", "Street", "Street", 5, 0 },
        { &mailboxform::Town, "Town", "Town", "Town", 6, 0 },
        { &mailboxform::County, "County", "County", "County", 7, 0 },
        { &mailboxform::Postcode, "Postcode", "Postcode", "Postcode", 8, 0 },
        { &mailboxform::Country, "Country", "Country", "Country", 9, 0 },
        { &mailboxform::WorkPhone, "WorkPhone", "WorkPhone", "Work Phone", 0, 2 },
        { &mailboxform::WorkFax, "WorkFax", "WorkFax", "Work Fax", 1, 2 },
        { &mailboxform::HomePhone, "HomePhone", "HomePhone", "Home Phone", 2, 2 },
        { &mailboxform::MobilePhone, "MobilePhone", "MobilePhone", "Mobile Phone", 3, 2 },
        { &mailboxform::EMail, "EMail", "EMail", "E-Mail Address", 4, 2 },
        { &mailboxform::MsgWaiting, "MsgWaiting", "msgwaiting", "Msg Waiting", 5, 2 },
    };
    for (const auto &entry : boxes) {
        this->*entry.box = textBox(entry.name, entry.column, page);
        QLabel *label = place(entry.row, entry.column_, QString::fromLatin1(entry.label), this->*entry.box);
        // This caption is kept because applyEdition greys it out together with its box.
        if (entry.box == &mailboxform::MsgWaiting) {
            Label9 = label;
            Label9->setObjectName(QStringLiteral("Label9"));
        }
    }
    notes = new QPlainTextEdit(page);
    notes->setObjectName(QStringLiteral("notes"));
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next widget instead of typing a tab character, as the tab order set in
    // the constructor needs.
    notes->setTabChangesFocus(true);
    place(6, 2, QStringLiteral("Notes"), notes);
    // place has put the notes in a single cell; adding them again moves them to span the four rows
    // 6 to 9, beside Town to Country. The caption stays in row 6.
    grid->addWidget(notes, 6, 3, 4, 1);
    for (QLineEdit *required : { firstname, lastname })
        markRequired(required);
    return page;
}

// Builds the page with the number, PIN, greeting button and the two switches. Both switches start
// ticked, which is what a new mailbox is stored with unless the operator changes them.
QWidget *mailboxform::buildMailBoxSetup()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("MailBoxSetup"));
    auto *grid = new QGridLayout(page);
    mailboxnr = textBox("mailboxnr", "mailboxnr", page);
    pasword = new QLineEdit(page);
    pasword->setObjectName(QStringLiteral("pasword"));
    // The limit is that of the PIN as typed and not that of a column, so this box does not go
    // through textBox.
    pasword->setMaxLength(kPinLimit);
    pasword->setEchoMode(QLineEdit::Password);
    for (QLineEdit *required : { mailboxnr, pasword })
        markRequired(required);
    grid->addWidget(captionOf(mailboxnr, QStringLiteral("Mailbox Number")), 0, 0);
    grid->addWidget(mailboxnr, 0, 1);
    grid->addWidget(captionOf(pasword, QStringLiteral("Password")), 1, 0);
    grid->addWidget(pasword, 1, 1);
    ButtonRecordGreeting = new QPushButton(QStringLiteral("Record Greeting "), page);
    ButtonRecordGreeting->setObjectName(QStringLiteral("ButtonRecordGreeting"));
    // A push button in a QDialog takes Enter when it has the focus. Turning that off keeps Enter
    // from starting a recording.
    ButtonRecordGreeting->setAutoDefault(false);
    connect(ButtonRecordGreeting, &QPushButton::clicked, this, &mailboxform::pressRecordGreeting);
    grid->addWidget(ButtonRecordGreeting, 2, 1);
    LeaveMessage_Enabled = new QCheckBox(QStringLiteral("Enable this mailbox for leaving messages"), page);
    LeaveMessage_Enabled->setObjectName(QStringLiteral("LeaveMessage_Enabled"));
    Retrievemessage_enabled = new QCheckBox(QStringLiteral("Enable this mailbox for remote message retrieval"), page);
    Retrievemessage_enabled->setObjectName(QStringLiteral("Retrievemessage_enabled"));
    for (QCheckBox *box : { LeaveMessage_Enabled, Retrievemessage_enabled })
        box->setChecked(true);
    grid->addWidget(LeaveMessage_Enabled, 3, 0, 1, 2);
    grid->addWidget(Retrievemessage_enabled, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    return page;
}

// Adapts the finished pages to the running edition. The affected boxes still exist and hold their
// values, so showFields and typedFields treat them like the others and an edit does not lose what
// was stored.
void mailboxform::applyEdition()
{
    if (isFaxServer()) {
        // Hidden, still ticked: a new mailbox takes messages and can be called up.
        for (QWidget *hidden : std::initializer_list<QWidget *> { ButtonRecordGreeting, LeaveMessage_Enabled,
                 Retrievemessage_enabled })
            hidden->setVisible(false);
    }
    if (isIsdnEdition()) {
        Label9->setEnabled(false);
        MsgWaiting->setEnabled(false);
    }
}

// Switches between the modes. New mode leaves Create as the way to store and touches no database.
// Edit mode loads the row of MailboxNumber, which must be set first, and turns Create off. It is
// called by the window's creator and again by pressCreate, after a row has been added. The
// comparison with "edit" is case-sensitive.
void mailboxform::ShowOptions(const QString &OptionType)
{
    m_edit = OptionType == QLatin1String("edit");
    if (!m_edit) {
        setWindowTitle(QStringLiteral("New Mailbox"));
        // There is no row to update or to record a greeting for until Create has stored one.
        ButtonOk->setEnabled(false);
        ButtonRecordGreeting->setEnabled(false);
        return;
    }
    ButtonRecordGreeting->setEnabled(true);
    setWindowTitle(QStringLiteral("Mailbox ") + MailboxNumber);
    // The number identifies the stored row, so it cannot be retyped. The box still supplies it:
    // typedFields and pressRecordGreeting read it from here.
    mailboxnr->setEnabled(false);
    CreateMailBoxButton->setEnabled(false);
    MailboxFields fields;
    switch (LoadMailboxFields(Db::connection(m_connection), MailboxNumber, fields)) {
    case LoadResult::Found:
        // Kept as the base that typedFields writes over, so values without a box in this window
        // survive a save.
        m_loaded = fields;
        showFields(fields);
        // No box shows these settings; they are held so that saveEdit can store them along with
        // the row.
        m_email = LoadEmailSettings(Db::connection(m_connection), MailboxNumber);
        break;
    case LoadResult::NotFound:
        // Deleted after the caller chose it: nothing to edit.
        Msg::messageBox(QStringLiteral("Mailbox : ") + MailboxNumber + QStringLiteral(" Does not exist"), Msg::OkOnly,
            Msg::Exclamation, gEditionName, this);
        m_closeAtOnce = true;
        break;
    case LoadResult::Failed:
        cannotOpen();
        break;
    }
    ButtonOk->setEnabled(true);
}

// Tells the user and marks the window as not to be shown. showModal tests the mark first, so one
// failure gives one message.
void mailboxform::cannotOpen()
{
    Msg::messageBox(QStringLiteral("The mailboxes cannot be read from ") + Db::voicePath(), Msg::OkOnly,
        Msg::Exclamation, gEditionName, this);
    m_closeAtOnce = true;
}

// The connection is tested here because new mode reads nothing in ShowOptions, so a failed open
// would otherwise go unnoticed until Create is pressed. When the load has already failed, the
// first condition skips a second message.
int mailboxform::showModal()
{
    if (!m_closeAtOnce && !Db::connection(m_connection).isOpen())
        cannotOpen();
    if (m_closeAtOnce)
        return QDialog::Rejected;
    return ModalHook<mailboxform>::showModal(*this);
}

void mailboxform::setTestDriver(std::function<void(mailboxform &)> driver)
{
    ModalHook<mailboxform>::setDriver(std::move(driver));
}

// Copies a loaded row into the boxes. The table holds references into the caller's fields, which
// is fine as it does not outlive the call.
void mailboxform::showFields(const MailboxFields &fields)
{
    const struct {
        QLineEdit *box;
        const QString &value;
    } shown[] = {
        { Salution, fields.Salution }, { firstname, fields.Firstname }, { lastname, fields.Lastname },
        { CompanyName, fields.CompanyName }, { Department, fields.Department }, { Building, fields.Building },
        { Street, fields.Street }, { Town, fields.Town }, { County, fields.County }, { Postcode, fields.Postcode },
        { Country, fields.Country }, { WorkPhone, fields.WorkPhone }, { WorkFax, fields.WorkFax },
        { HomePhone, fields.HomePhone }, { MobilePhone, fields.MobilePhone }, { EMail, fields.EMail },
        { MsgWaiting, fields.msgwaiting }, { mailboxnr, fields.mailboxnr },
    };
    for (const auto &entry : shown)
        entry.box->setText(entry.value);
    notes->setPlainText(shownNotes(fields.Notes));
    pasword->clear(); // only the hash is stored: an empty box keeps it
    LeaveMessage_Enabled->setChecked(fields.leaveMessageEnabled);
    Retrievemessage_enabled->setChecked(fields.retrieveMessageEnabled);
}

// Starts from the loaded row and replaces what the window can show. Exchange delivery, extra1 and
// the mark of a stored PIN therefore pass through an edit unchanged. In new mode m_loaded still
// has its default values. An empty password is passed on as empty, which stands for keeping the
// hash.
MailboxFields mailboxform::typedFields() const
{
    MailboxFields fields = m_loaded;
    const struct {
        QString MailboxFields::*field;
        const QLineEdit *box;
    } typed[] = {
        { &MailboxFields::Salution, Salution }, { &MailboxFields::Firstname, firstname },
        { &MailboxFields::Lastname, lastname }, { &MailboxFields::CompanyName, CompanyName },
        { &MailboxFields::Department, Department }, { &MailboxFields::Building, Building },
        { &MailboxFields::Street, Street }, { &MailboxFields::Town, Town }, { &MailboxFields::County, County },
        { &MailboxFields::Postcode, Postcode }, { &MailboxFields::Country, Country },
        { &MailboxFields::WorkPhone, WorkPhone }, { &MailboxFields::WorkFax, WorkFax },
        { &MailboxFields::HomePhone, HomePhone }, { &MailboxFields::MobilePhone, MobilePhone },
        { &MailboxFields::EMail, EMail }, { &MailboxFields::msgwaiting, MsgWaiting },
        { &MailboxFields::mailboxnr, mailboxnr }, { &MailboxFields::pasword, pasword },
    };
    for (const auto &entry : typed)
        fields.*entry.field = entry.box->text();
    fields.Notes = storedNotes(notes->toPlainText());
    fields.leaveMessageEnabled = LeaveMessage_Enabled->isChecked();
    fields.retrieveMessageEnabled = Retrievemessage_enabled->isChecked();
    return fields;
}

// Brings the shown page, the tab strip and m_page into step, whether the change comes from a click
// or from code such as refuse. Pages count from 1 while both widgets count from 0, so page 2 is
// index 1. Numbers other than 1 and 2 are ignored.
void mailboxform::selectPage(int page)
{
    if (page == m_page || page < 1 || page > 2)
        return;
    m_page = page;
    m_pages->setCurrentIndex(page - 1);
    // Moving the tab from code would send currentChanged and enter this method again.
    const QSignalBlocker quiet(TabStrip1);
    TabStrip1->setCurrentIndex(page - 1);
}

// Writes the trimmed text back into the boxes before any check. A box with nothing but blanks then
// counts as empty, and a blank around a number is not refused as a non-digit.
void mailboxform::trimRequiredBoxes()
{
    for (QLineEdit *box : { mailboxnr, pasword, lastname, firstname })
        box->setText(Conv::trimBlanks(box->text()));
}

// The message, then the page and the field named (page 0: neither changes).
void mailboxform::refuse(const QString &text, bool exclamation, int page, QWidget *focus)
{
    Msg::messageBox(text, Msg::OkOnly, exclamation ? Msg::Exclamation : Msg::NoIcon,
        exclamation ? gEditionName : QString(), this);
    // pressCreate switches its button off before asking the database, so a refusal has to switch
    // it on for another try. In edit mode it must stay off.
    if (!m_edit)
        CreateMailBoxButton->setEnabled(true);
    // Callers without a field to point at pass page 0 and a null focus, so this return has to come
    // before focus is used.
    if (page == 0)
        return;
    // The page comes first, because a widget on a hidden page cannot show the focus.
    selectPage(page);
    focus->setFocus();
}

// Checks the boxes, adds the row, then prepares the mailbox's folder and greeting. Each failed
// check ends in refuse and leaves the typed text in place. On success the window stays open, now
// editing the mailbox just made.
void mailboxform::pressCreate()
{
    trimRequiredBoxes();
    const QString defaultGreeting = gProgramDir + QStringLiteral("sysvox/grt.wav");
    // Tested before anything is stored, because this file is what the new mailbox gets as its
    // greeting further down.
    if (!FileExists(defaultGreeting)) {
        refuse(QStringLiteral("Cannot create mailbox\r\nfile ") + defaultGreeting + QStringLiteral(" does not exist"),
            false, 0, nullptr);
        return;
    }
    const QString number = mailboxnr->text();
    // An empty number or password passes the digit checks; the tests further down refuse those
    // with a message of their own.
    if (!onlyDigits(number))
        return refuse(QStringLiteral("Mailboxnumber may only contain digits"), false, 2, mailboxnr);
    if (!onlyDigits(pasword->text()))
        return refuse(QStringLiteral("Password may only contain digits"), false, 2, pasword);
    // Each refusal from here on turns the button back on through refuse. After a success it stays
    // off, as ShowOptions disables it for edit mode.
    CreateMailBoxButton->setEnabled(false);
    const QSqlDatabase db = Db::connection(m_connection);
    // Asked now, not from what was read at the load: another station may have added it since.
    if (mailboxNumberTaken(db, number))
        return refuse(QStringLiteral("This mailbox number is already in use"), true, 2, mailboxnr);
    if (number.isEmpty())
        return refuse(QStringLiteral("Please enter a mailbox number"), true, 2, mailboxnr);
    if (pasword->text().isEmpty())
        return refuse(QStringLiteral("Please enter a password"), true, 2, pasword);
    if (firstname->text().isEmpty())
        return refuse(QStringLiteral("Please enter a Firstname"), true, 1, firstname);
    if (lastname->text().isEmpty())
        return refuse(QStringLiteral("Please enter a Lastname"), true, 1, lastname);

    MailboxFields fields = typedFields();
    // A new mailbox starts without Exchange delivery. With it switched on and extra1 empty,
    // pressOk would refuse every later save.
    fields.extra1.clear();
    fields.exchangeDelivery = false;
    // Another station can add the same number between the check above and this insert. The flag
    // separates that case, which leads back to the number box, from a failed write, which names no
    // field.
    bool taken = false;
    if (!StoreMailboxFields(db, fields, StoreMode::AddRow, &taken)) {
        if (taken)
            return refuse(QStringLiteral("This mailbox number is already in use"), true, 2, mailboxnr);
        return refuse(savedFailureText(), true, 0, nullptr);
    }
    // Has to be set before ShowOptions below, which loads the row by this number.
    MailboxNumber = number;
    mailboxnr->setText(number);
    setWindowTitle(QStringLiteral("Mailbox ") + number);
    // The row is stored: a folder or greeting that cannot be made is made again at the next start.
    MessageStore::makeMailboxFolder(number);
    MessageStore::copyReplacing(defaultGreeting, MessageStore::mailboxGreetingPath(number));
    // Reads the stored row back, so that m_loaded describes it and the typed password is cleared.
    // Without this step Ok would do nothing, as it returns early outside edit mode.
    ShowOptions(QStringLiteral("edit"));
}

// Stores the row and the e-mail settings as one transaction, so that both change or neither does.
// Returns false on any failure and leaves the message to pressOk.
bool mailboxform::saveEdit()
{
    const QSqlDatabase db = Db::connection(m_connection);
    // IMMEDIATE makes SQLite take the write lock at once. If another station holds it, the save
    // fails here, before anything has been written.
    if (!Db::exec(db, QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // The first step to fail skips those after it, so COMMIT runs only when both writes succeeded.
    const bool saved = StoreMailboxFields(db, typedFields(), StoreMode::EditRow)
        && SaveEmailSettings(db, MailboxNumber, m_email) && Db::exec(db, QStringLiteral("COMMIT"));
    // Also needed after a failed COMMIT: SQLite can leave the transaction open then, and the next
    // BEGIN on this connection would fail.
    if (!saved)
        Db::exec(db, QStringLiteral("ROLLBACK"));
    return saved;
}

// Checks the boxes and saves an edited mailbox, hiding the window only when the save succeeded. A
// refusal leaves it open with the text as typed.
void mailboxform::pressOk()
{
    if (!m_edit)
        return;
    trimRequiredBoxes();
    // An empty box is accepted when a PIN is already stored, since it means no change.
    if (pasword->text().isEmpty() && !m_loaded.pinStored)
        return refuse(QStringLiteral("Please enter a password"), true, 2, pasword);
    // Both values come from the loaded row and have no box here, so the refusal names no page or
    // field.
    if (m_loaded.exchangeDelivery && Conv::trimBlanks(m_loaded.extra1).isEmpty())
        return refuse(QStringLiteral("If you want to have the messages delivered by Exchange, you need to fill in an "
                                     "Exchange Mailboxname"),
            false, 0, nullptr);
    if (firstname->text().isEmpty())
        return refuse(QStringLiteral("Please enter a Firstname"), true, 1, firstname);
    if (!onlyDigits(pasword->text()))
        return refuse(QStringLiteral("Password may only contain digits"), false, 2, pasword);
    if (lastname->text().isEmpty())
        return refuse(QStringLiteral("Please enter a Lastname"), true, 1, lastname);
    if (!saveEdit())
        return refuse(savedFailureText(), true, 0, nullptr);
    // The window is hidden and not destroyed: its creator deletes it and can still read its
    // members until then.
    hide();
}

void mailboxform::pressCancel()
{
    hide();
}

// QDialog also calls this for the Esc key. The base version is not called, so the window is just
// hidden, as by the Cancel button.
void mailboxform::reject()
{
    pressCancel();
}

// Uses the number in the box, which in edit mode is the stored one and cannot be typed over. The
// button is disabled in new mode, so no greeting is recorded for a mailbox that does not exist
// yet.
void mailboxform::pressRecordGreeting()
{
    recordMailboxGreeting(Conv::trimBlanks(mailboxnr->text()), this);
}

void mailboxform::pressHelp()
{
    ShowHelp(gProgramDir + gHelpFile);
}
