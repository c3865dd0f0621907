/*
 * Shows the rows of the UserInfo table in a list and lets the operator choose, add, edit or delete
 * one. FillMailboxList fills the widget and m_numbers in step, so the current row leads straight
 * to a number and the displayed text is not parsed back. The buttons and the double click run the
 * same press methods that tests can call, and a change of data or sort order ends in a refill. Ok
 * and Cancel leave their answer in MailboxNumber and hide the window, so the opener reads it after
 * showModal returns.
 */
#include "messages/windows/select_mailbox_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "messages/mailbox_record.h"
#include "messages/message_store.h"
#include "messages/windows/mailbox_form.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kNameColumn = 17;
// Shared by FillMailboxList and deleteMailbox, so the connection must be closed in one before the
// other opens it.
const QString kSelectMailboxConnection = QStringLiteral("selectmailboxform");
const QString kUndeletable = QStringLiteral("100");

// Pads with blanks up to the column width: "Ann" gets 14 blanks. A name of 17 or more characters
// comes back unchanged, with no blank before what follows.
QString padded(const QString &name)
{
    return name.size() < kNameColumn ? name + QString(kNameColumn - name.size(), u' ') : name;
}

QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *made = new QPushButton(QString::fromLatin1(text), parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

} // namespace

// Builds and connects the widgets but reads no mailboxes: the list stays empty until
// FillMailboxList runs.
SelectMailboxForm::SelectMailboxForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SelectMailboxForm"));
    setWindowTitle(QStringLiteral("Mailbox List Form"));

    // The columns are made of blanks, so they line up only in a fixed-pitch font; the style hint
    // asks for a similar one when the named font is not installed.
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPointSizeF(8.25);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setAccessibleName(QStringLiteral("List"));
    List->setFont(fixed);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    // Room for 48 characters: the two name columns take 34, which leaves 14 for the number, the
    // frame and a scroll bar.
    List->setMinimumSize(List->fontMetrics().horizontalAdvance(QString(48, u'M')), 220);
    // Modes other than "select" open the mailbox for editing, including "delete" and the empty
    // mode before ShowOptions is called.
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        if (m_mode == QLatin1String("select"))
            pressOk();
        else
            pressEdit();
    });

    // Each heading stands above its column: the number starts after two name columns.
    auto *nameHeading = new QLabel(QStringLiteral("Mailbox Name"), this);
    auto *numberHeading = new QLabel(QStringLiteral("Mailbox Number"), this);
    const int textStart = List->frameWidth() + List->spacing() + 2;
    nameHeading->setIndent(textStart);
    nameHeading->setFixedWidth(textStart + List->fontMetrics().horizontalAdvance(QString(2 * kNameColumn, u'M')));

    NewButton = button("NewButton", "&New", this);
    EditButton = button("EditButton", "&Edit", this);
    DeleteButton = button("DeleteButton", "&Delete", this);
    sortnamebutton = button("sortnamebutton", "By &Name", this);
    SortMailboxnr = button("SortMailboxnr", "By &Mailbox", this);
    OkButton = button("OkButton", "&Ok", this);
    CancelButton = button("CancelButton", "&Cancel", this);
    OkButton->setDefault(true);
    connect(NewButton, &QPushButton::clicked, this, &SelectMailboxForm::pressNew);
    connect(EditButton, &QPushButton::clicked, this, &SelectMailboxForm::pressEdit);
    connect(DeleteButton, &QPushButton::clicked, this, &SelectMailboxForm::pressDelete);
    connect(sortnamebutton, &QPushButton::clicked, this, &SelectMailboxForm::pressSortByName);
    connect(SortMailboxnr, &QPushButton::clicked, this, &SelectMailboxForm::pressSortByNumber);
    connect(OkButton, &QPushButton::clicked, this, &SelectMailboxForm::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &SelectMailboxForm::pressCancel);

    auto *grid = new QGridLayout(this);
    grid->addWidget(nameHeading, 0, 0);
    grid->addWidget(numberHeading, 0, 1);
    grid->addWidget(List, 1, 0, 1, 2);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *each :
        { NewButton, EditButton, DeleteButton, sortnamebutton, SortMailboxnr, OkButton, CancelButton })
        buttons->addWidget(each);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2);
    fixDialogFrame(this, TitleButtons::None);
}

QString SelectMailboxForm::rowText(const QString &firstName, const QString &lastName, const QString &number)
{
    return padded(firstName) + padded(lastName) + number;
}

// Looks the option up in a table, case included. "justselect" is stored as mode "select", so the
// double click needs to test for one word only.
void SelectMailboxForm::ShowOptions(const QString &OptionType)
{
    static const struct {
        const char *option;
        const char *caption;
        const char *mode;
    } options[] = {
        { "edit", "Edit a Mailbox", "edit" },
        { "delete", "Delete Mailbox", "delete" },
        { "select", "Select a Mailbox", "select" },
        { "justselect", "Select a Mailbox", "select" },
    };
    for (const auto &option : options) {
        if (OptionType == QLatin1String(option.option)) {
            setWindowTitle(QString::fromLatin1(option.caption));
            m_mode = QString::fromLatin1(option.mode);
            return;
        }
    }
}

// Rebuilds the list from scratch. Without a voice database file it ends up empty, with Ok
// disabled.
void SelectMailboxForm::FillMailboxList()
{
    List->clear();
    m_numbers.clear();
    if (QFileInfo(Db::voicePath()).isFile()) {
        {
            // The handle and the query live in this inner block so that both are gone before
            // Db::close; Qt wants neither in use when a connection is removed.
            const QSqlDatabase db = Db::open(kSelectMailboxConnection, Db::voicePath());
            // Equal last names keep the table's order.
            QSqlQuery rows = Db::select(db,
                m_byName
                    ? QStringLiteral("SELECT Firstname, Lastname, mailboxnr FROM UserInfo ORDER BY Lastname, rowid")
                    : QStringLiteral("SELECT Firstname, Lastname, mailboxnr FROM UserInfo ORDER BY mailboxnr"));
            while (rows.next()) {
                const QString number = rows.value(2).toString();
                List->addItem(rowText(rows.value(0).toString(), rows.value(1).toString(), number));
                // Appended in the same pass as the list item, which keeps row n of the list and
                // m_numbers[n] on the same mailbox. The widget must not sort by itself, or the two
                // would part.
                m_numbers.append(number);
            }
        }
        Db::close(kSelectMailboxConnection);
    }
    OkButton->setEnabled(!m_numbers.isEmpty());
    if (m_numbers.isEmpty())
        return;
    // Row 0 is the fallback when DefaultBox is empty or not listed. The match below is on text, so
    // "0101" does not find a stored "101".
    List->setCurrentRow(0);
    if (Conv::val(DefaultBox) > 0) {
        const qsizetype row = m_numbers.indexOf(DefaultBox);
        if (row >= 0)
            List->setCurrentRow(int(row));
    }
}

// Resets the order and fills the list before the window or the test driver takes over, so
// DefaultBox has to be set before this call.
int SelectMailboxForm::showModal()
{
    m_byName = false;
    FillMailboxList();
    return ModalHook<SelectMailboxForm>::showModal(*this);
}

void SelectMailboxForm::setTestDriver(std::function<void(SelectMailboxForm &)> driver)
{
    ModalHook<SelectMailboxForm>::setDriver(std::move(driver));
}

void SelectMailboxForm::selectMailbox(const QString &number)
{
    const qsizetype row = m_numbers.indexOf(number);
    if (row >= 0)
        List->setCurrentRow(int(row));
}

// Makes the row current before emitting, because the handler acts on the current row and not on
// the item it receives. A row outside the list gives a null item and nothing happens.
void SelectMailboxForm::doubleClickRow(int row)
{
    if (QListWidgetItem *item = List->item(row)) {
        List->setCurrentItem(item);
        emit List->itemDoubleClicked(item);
    }
}

// currentRow is -1 when nothing is selected. The upper bound protects the at() call in
// selectedNumber.
bool SelectMailboxForm::hasSelection() const
{
    const int row = List->currentRow();
    return row >= 0 && row < m_numbers.size();
}

QString SelectMailboxForm::selectedNumber() const
{
    return hasSelection() ? m_numbers.at(List->currentRow()) : QString();
}

// The inner block destroys the mailbox window before the list is read again. After the refill the
// selection is DefaultBox or the first row, not the mailbox just edited.
void SelectMailboxForm::openMailboxWindow(const QString &option, const QString &number)
{
    {
        auto window = std::make_unique<mailboxform>(this);
        window->MailboxNumber = number;
        window->ShowOptions(option);
        window->showModal();
    }
    m_byName = false;
    FillMailboxList();
}

void SelectMailboxForm::pressNew()
{
    openMailboxWindow(QStringLiteral("add"), QString());
}

void SelectMailboxForm::pressEdit()
{
    if (hasSelection())
        openMailboxWindow(QStringLiteral("edit"), selectedNumber());
}

// The protected number is refused here, before the database is opened; deleteMailbox itself does
// not test for it.
void SelectMailboxForm::pressDelete()
{
    if (!hasSelection())
        return;
    const QString number = selectedNumber();
    if (number == kUndeletable) {
        Msg::messageBox(QStringLiteral("You cannot delete mailbox 100"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    deleteMailbox(number);
}

void SelectMailboxForm::deleteMailbox(const QString &number)
{
    if (!QFileInfo(Db::voicePath()).isFile())
        return;
    MailboxRow row;
    bool confirmed = false;
    // Stays Gone when the row is not found, so neither branch below runs and the list is just
    // refilled without the vanished mailbox.
    DeleteResult result = DeleteResult::Gone;
    {
        const QSqlDatabase db = Db::open(kSelectMailboxConnection, Db::voicePath());
        // A rowid of 0 means not found. The && below then skips the question, so the operator is
        // not asked about a mailbox that no longer exists.
        row = FindMailboxRow(db, number);
        // A row another station removed since the list was filled: nothing to delete.
        confirmed = row.rowid != 0
            && Msg::messageBox(QStringLiteral("Are you sure?"), Msg::YesNo, Msg::Critical, gEditionName, this, Msg::No)
                == Msg::Yes;
        if (confirmed)
            result = DeleteMailboxRows(db, row);
    }
    // Closed before the refill, which opens a connection of the same name.
    Db::close(kSelectMailboxConnection);
    // The operator declined: nothing changed, so the list and its selection are left as they are.
    if (row.rowid != 0 && !confirmed)
        return;
    if (result == DeleteResult::Deleted) {
        // The rows are gone for good: the files follow, and what resists stays unreported.
        MessageStore::removeMailboxFiles(row.mailboxnr);
    } else if (result == DeleteResult::Failed) {
        Msg::messageBox(QStringLiteral("The mailbox could not be deleted from ") + Db::voicePath(), Msg::OkOnly,
            Msg::Exclamation, gEditionName, this);
    }
    FillMailboxList();
}

void SelectMailboxForm::pressSortByName()
{
    m_byName = true;
    FillMailboxList();
}

void SelectMailboxForm::pressSortByNumber()
{
    m_byName = false;
    FillMailboxList();
}

// With nothing selected the window stays open. The answer is set before hide(), because hiding a
// dialog that runs modally ends its loop and returns control to the opener.
void SelectMailboxForm::pressOk()
{
    if (!hasSelection())
        return;
    MailboxNumber = selectedNumber();
    hide();
}

void SelectMailboxForm::pressCancel()
{
    MailboxNumber = QStringLiteral("-1");
    hide();
}

// Qt also calls this for the Escape key. pressCancel hides the window directly and does not call
// reject, so there is no recursion.
void SelectMailboxForm::reject()
{
    pressCancel();
}
