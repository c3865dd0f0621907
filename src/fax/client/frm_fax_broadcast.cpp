/*
 * Keeps one list of broadcast recipients in a single window that can be hidden and shown again
 * without losing its rows. Rows typed in, picked in the phone book or read from a file all go in
 * through appendRows, which gives them their keys; editing changes a row in place. The list widget
 * itself is the store: recipients() reads the rows back out of it, both for saving and for
 * callers. Ok checks that the rows have numbers and sets cancel to false. Since hiding keeps
 * everything, the rows and cancel last until unload() destroys the window.
 */
#include "fax/client/frm_fax_broadcast.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "fax/client/frm_edit_fax_broadcast.h"
#include "phonebook/windows/phonebook_form.h"
#include "widgets/dialog_frame.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <array>

namespace {

// The one window is held through a QPointer, which turns null when the window is deleted by
// whatever route. loaded() then gives null and load() builds a new window, instead of either
// handing out a dangling pointer.
QPointer<frmFaxBroadcast> &loadedWindow()
{
    static QPointer<frmFaxBroadcast> window;
    return window;
}

constexpr int kRowKeyRole = Qt::UserRole;
constexpr int kListLeft = 120;
constexpr int kListWidth = 8400;
constexpr int kButtonTop = 3720;
constexpr int kButtonWidth = 885;
// All of these are in twips. A button is 885 wide in a step of 940, which leaves 55 between
// neighbours; the ninth starts at 120 + 8 * 940 = 7640 and ends at 8525, inside the window's 8640.
constexpr int kButtonStep = 940;

struct ColumnEntry {
    const char *key;
    const char *header;
};
constexpr std::array<ColumnEntry, 3> kColumns = { {
    { "faxnumber", "Fax Number" },
    { "name", "Name" },
    { "companyname", "Company Name" },
} };

FileDialog::OpenRequest listDialog(const QString &title)
{
    return { title, QStringLiteral("*.txt"), QStringLiteral("text files(*.txt)|*.txt"), gProgramDir,
        QStringLiteral("txt") };
}

} // namespace

frmFaxBroadcast &frmFaxBroadcast::load()
{
    // The window is made without a parent, so no other window's destruction takes it along. The
    // reference returned is good until unload().
    if (!loadedWindow())
        loadedWindow() = new frmFaxBroadcast;
    return *loadedWindow();
}

frmFaxBroadcast *frmFaxBroadcast::loaded()
{
    return loadedWindow();
}

void frmFaxBroadcast::unload()
{
    // With no window loaded this deletes a null pointer, which does nothing, so callers need not
    // check first. The rows go with the window.
    delete loadedWindow();
}

frmFaxBroadcast::frmFaxBroadcast(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmFaxBroadcast"));
    setWindowTitle(QStringLiteral("Select the fax numbers you want to broadcast this fax to"));
    useDesignFont(this);
    setFixedSize(twipsRect(0, 0, kListLeft * 2 + kListWidth, kButtonTop + 510).size());

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(ListView1->objectName());
    ListView1->setGeometry(twipsRect(kListLeft, 120, kListWidth, 3480));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setColumnCount(int(kColumns.size()));
    QTreeWidgetItem *header = ListView1->headerItem();
    for (int column = 0; column < int(kColumns.size()); ++column) {
        header->setText(column, QString::fromLatin1(kColumns[size_t(column)].header));
        header->setData(column, kRowKeyRole, QString::fromLatin1(kColumns[size_t(column)].key));
    }

    const std::array<std::pair<QPushButton **, std::array<const char *, 2>>, 9> buttons = { {
        { &AddAttachmentbutton, { "AddAttachmentbutton", "&Add" } },
        { &Phonebookbutton, { "Phonebookbutton", "P. Book" } },
        { &OpenButton, { "OpenButton", "&Open" } },
        { &SaveButton, { "SaveButton", "&Save" } },
        { &EditButton, { "EditButton", "&Edit" } },
        { &DeleteAttachmentbutton, { "DeleteAttachmentbutton", "&Delete" } },
        { &OkButton, { "OkButton", "&Ok" } },
        { &CancelButton, { "CancelButton", "&Cancel" } },
        { &HelpButton, { "HelpButton", "&Help" } },
    } };
    int left = kListLeft;
    for (const auto &[button, names] : buttons) {
        *button = dialogButton(this, names[0], names[1], twipsRect(left, kButtonTop, kButtonWidth, 375));
        left += kButtonStep;
    }
    OkButton->setDefault(true);
    connect(AddAttachmentbutton, &QPushButton::clicked, this, &frmFaxBroadcast::pressAdd);
    connect(Phonebookbutton, &QPushButton::clicked, this, &frmFaxBroadcast::pressPhoneBook);
    connect(OpenButton, &QPushButton::clicked, this, &frmFaxBroadcast::pressOpen);
    connect(SaveButton, &QPushButton::clicked, this, &frmFaxBroadcast::pressSave);
    connect(EditButton, &QPushButton::clicked, this, &frmFaxBroadcast::pressEdit);
    connect(DeleteAttachmentbutton, &QPushButton::clicked, this, &frmFaxBroadcast::pressDelete);
    connect(OkButton, &QPushButton::clicked, this, &frmFaxBroadcast::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &frmFaxBroadcast::pressCancel);
    connect(HelpButton, &QPushButton::clicked, this, &frmFaxBroadcast::pressHelp);
    // Form_Load measures the list and moves the buttons, so it has to come after both have been
    // created and placed.
    Form_Load();
    centreOnScreen(this);
}

void frmFaxBroadcast::Form_Load()
{
    // The widths are worked out in twips and turned back into pixels: a list 8400 twips wide gives
    // 8400 / 3 - 25 = 2775 per column.
    const int columnTwips = ListView1->width() * kTwipsPerPixel / 3 - 25;
    for (int column = 0; column < int(kColumns.size()); ++column)
        ListView1->setColumnWidth(column, columnTwips / kTwipsPerPixel);
    m_counter = 0;
    if (gPhoneBookEnabled != kTrue) {
        // The buttons after the hidden one close its gap between them.
        Phonebookbutton->setVisible(false);
        const int gap = Phonebookbutton->width();
        const std::array<QPushButton *, 5> closing
            = { OpenButton, SaveButton, EditButton, DeleteAttachmentbutton, OkButton };
        // The shift shrinks from 5/6 of the hidden button's width for Open to 1/6 for Ok, while
        // Cancel and Help stay put. With a width of 60 pixels the five move left by 50, 40, 30, 20
        // and 10, so the freed room is spread evenly instead of leaving one hole. Multiplying
        // before dividing keeps the integer division from losing the fraction.
        for (int i = 0; i < int(closing.size()); ++i)
            closing[size_t(i)]->move(closing[size_t(i)]->x() - gap * (5 - i) / 6, closing[size_t(i)]->y());
    }
    cancel = true;
}

QList<BroadcastRecipient> frmFaxBroadcast::recipients() const
{
    QList<BroadcastRecipient> rows;
    rows.reserve(ListView1->topLevelItemCount());
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = ListView1->topLevelItem(row);
        rows.append({ item->text(0), item->text(1), item->text(2) });
    }
    return rows;
}

int frmFaxBroadcast::rowCount() const
{
    return ListView1->topLevelItemCount();
}

QString frmFaxBroadcast::rowKey(int row) const
{
    const QTreeWidgetItem *item = ListView1->topLevelItem(row);
    // A row number out of range has no item and gives an empty key.
    return item ? item->data(0, kRowKeyRole).toString() : QString();
}

// Many rows of a list file go in at once, with painting held off until they are all in.
void frmFaxBroadcast::appendRows(const QList<BroadcastRecipient> &rows)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const BroadcastRecipient &row : rows) {
        auto *item = new QTreeWidgetItem(QStringList { row.number, row.name, row.company });
        // Keys run L0, L1, L2 and so on, and a deleted row's key is not used again: after L1 is
        // deleted from those three, the next row is L3. Row positions shift on a delete, keys do
        // not.
        item->setData(0, kRowKeyRole, QStringLiteral("L") + QString::number(m_counter++));
        items.append(item);
    }
    ListView1->setUpdatesEnabled(false);
    // The tree takes ownership of the items here; until then they belong to no widget.
    ListView1->addTopLevelItems(items);
    ListView1->setUpdatesEnabled(true);
}

int frmFaxBroadcast::showModal()
{
    return ModalHook<frmFaxBroadcast>::showModal(*this);
}

void frmFaxBroadcast::setTestDriver(std::function<void(frmFaxBroadcast &)> driver)
{
    ModalHook<frmFaxBroadcast>::setDriver(std::move(driver));
}

void frmFaxBroadcast::pressAdd()
{
    frmEditFaxBroadcast dialog(this);
    dialog.setWindowTitle(QStringLiteral("Add a Fax Number"));
    dialog.showModal();
    if (!dialog.cancel)
        appendRows({ { dialog.FaxNumber->text(), dialog.FaxNAme->text(), dialog.FaxCompany->text() } });
}

void frmFaxBroadcast::pressEdit()
{
    QTreeWidgetItem *selected = ListView1->currentItem();
    if (!selected)
        return;
    frmEditFaxBroadcast dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit a Fax Number"));
    dialog.FaxNumber->setText(selected->text(0));
    dialog.FaxNAme->setText(selected->text(1));
    dialog.FaxCompany->setText(selected->text(2));
    dialog.showModal();
    if (dialog.cancel)
        return;
    // Only the texts are replaced, so the row keeps its key and its place in the list.
    selected->setText(0, dialog.FaxNumber->text());
    selected->setText(1, dialog.FaxNAme->text());
    selected->setText(2, dialog.FaxCompany->text());
}

void frmFaxBroadcast::pressDelete()
{
    // Deleting a tree item also takes it out of its tree. With no current row the pointer is null
    // and nothing happens.
    delete ListView1->currentItem();
}

// Every row selected in the phone book is taken, whichever of its buttons closed it.
void frmFaxBroadcast::pressPhoneBook()
{
    PhonebookForm book(this);
    book.OkButton->setText(QStringLiteral("&Select"));
    book.setMultipleSelection(true);
    book.showModal();
    QList<BroadcastRecipient> rows;
    for (const PhoneListRow &row : book.selectedRows()) {
        // The phone book's columns come in another order: cell 1 is the number, the row's own text
        // the name and cell 0 the company. An entry without a number is still added, and pressOk
        // refuses it later.
        rows.append({ Conv::trimBlanks(row.cells[1]), Conv::trimBlanks(row.text), Conv::trimBlanks(row.cells[0]) });
    }
    appendRows(rows);
}

void frmFaxBroadcast::pressOpen()
{
    const QString chosen = FileDialog::getOpenFileName(listDialog(QStringLiteral("Select a text file")), this);
    if (chosen.isEmpty() || FileExists(chosen) != kTrue)
        return;
    // The file is read into a separate list first, so when readFile reports failure the window's
    // rows are untouched. Rows that were read go after those already there; they do not replace
    // them.
    QList<BroadcastRecipient> rows;
    if (BroadcastList::readFile(chosen, &rows))
        appendRows(rows);
}

void frmFaxBroadcast::pressSave()
{
    if (rowCount() == 0)
        return;
    const QString chosen = FileDialog::getSaveFileName(listDialog(QStringLiteral("Enter or Select a file name")), this);
    if (chosen.isEmpty())
        return;
    Msg::messageBox(chosen, Msg::OkOnly, Msg::NoIcon, QString(), this);
    BroadcastList::writeFile(chosen, recipients());
}

void frmFaxBroadcast::pressOk()
{
    // The edit dialog refuses an empty number, but rows from the phone book or a file are not
    // checked when they are added, so the whole list is checked here. The first row without a
    // number keeps the window open; a list with no rows has nothing to refuse and is accepted.
    for (int row = 0; row < rowCount(); ++row) {
        if (ListView1->topLevelItem(row)->text(0).isEmpty()) {
            Msg::messageBox(
                QStringLiteral("You must have a fax number in each entry"), Msg::OkOnly, Msg::NoIcon, QString(), this);
            return;
        }
    }
    cancel = false;
    hide();
}

void frmFaxBroadcast::pressCancel()
{
    // Neither the rows nor cancel are put back: rows added or deleted since the window was shown
    // stay that way, and after an earlier Ok cancel remains false.
    hide();
}

void frmFaxBroadcast::reject()
{
    // QDialog also calls reject() when the window is closed from its title bar, so that route ends
    // in Cancel too.
    pressCancel();
}

void frmFaxBroadcast::pressHelp()
{
    ShowHelp(gProgramDir + gHelpFile);
}
