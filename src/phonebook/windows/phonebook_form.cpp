/*
 * Lists contacts from the internal table or an external ODBC source and lets the operator narrow,
 * edit or choose them, or copy a web link for one. The setting "Book" picks the source at each
 * fill: FillPhoneList empties the model, has one of two readers run a SELECT with a common column
 * order, and hands the rows to the model. A change of tab, a closed entry dialog or a confirmed
 * deletion leads to a new fill, whose model reset drops the selection. Ok and Close both store the
 * column widths and set SelectedItem before the dialog ends.
 */
#include "phonebook/windows/phonebook_form.h"

#include "phonebook/phone_book.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phone_entry_form.h"

#include "core/conversions.h"
#include "core/database.h"
#include "core/directory_site.h"
#include "core/edition_and_units.h"
#include "core/odbc_workspace.h"
#include "core/secret_box.h"
#include "core/settings.h"
#include "widgets/column_widths.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kLoadFailed = QStringLiteral("could not load phone book. Please go to Setup/Phone Book to correct this");
const QString kWidthSection = QStringLiteral("phonebookcolumnsize");
const QString kSourceSection = QStringLiteral("ODBC");
constexpr int kListWidthPixels = 600;
// In twips, the unit the widths are stored in, not pixels. A smaller stored value counts as no
// width at all.
constexpr int kStoredWidthAtLeast = 50;

// The position here is the tab's index, and each letter becomes one LIKE condition. A last name
// that is empty or starts with a digit matches none of the letter groups and is found under "All".
constexpr struct {
    const char *caption;
    const char *letters;
} kTabs[] = {
    { "All", "*" },
    { "A - D", "abcd" },
    { "E - H", "efgh" },
    { "I - M", "ijklm" },
    { "N - R", "nopqr" },
    { "S - Z", "stuvwxyz" },
};

QString lettersOf(int tab)
{
    // The index is clamped because a tab bar without a current tab reports -1, which here gives
    // the first entry, "*".
    return QString::fromLatin1(kTabs[qBound(0, tab, int(std::size(kTabs)) - 1)].letters);
}

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *made = new QPushButton(QString::fromLatin1(caption), parent);
    made->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default, so the focused one would take the Enter key. With
    // this off, Enter goes to the button made the default, Dial.
    made->setAutoDefault(false);
    return made;
}

// "WHERE <column> LIKE ? OR ..." with one value per letter, or nothing for every row.
QString letterCondition(const QString &column, const QString &letters, QVariantList &values)
{
    // For "abcd" the result has four conditions joined by OR, and values gains "a%", "b%", "c%"
    // and "d%" in the same order. The column name goes in as it stands, so the caller must pass
    // one that is fit for a statement; the letters travel as bound values.
    if (letters == QLatin1String("*"))
        return QString();
    QStringList conditions;
    for (const QChar letter : letters) {
        conditions << column + QStringLiteral(" LIKE ?");
        values << QString(letter) + u'%';
    }
    return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" OR "));
}

bool runForwardOnly(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    // Forward-only has to be set before the statement is prepared. It suits readRows, which passes
    // over the result once and so needs no cache of earlier rows. The values are bound by
    // position, so their order must be that of the "?" marks.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

QString textOf(const QSqlQuery &query, int column)
{
    return query.isNull(column) ? QString() : query.value(column).toString();
}

// Both sources select: phone_id, first name, last name, company, fax, phone, IP address,
// directory ID (NULL where the source has none).
void readRows(QSqlQuery &query, bool internal, PhoneSourceRows &rows)
{
    while (query.next()) {
        // Columns 1 to 7 become fields 0 to 6 of the row, which makes the order of the SELECT list
        // binding for both readers. Column 0 is read just for the internal table; external rows
        // get -1 and therefore no key.
        rows.append(std::array<QString, PhoneSourceRows::kFields> { textOf(query, 1), textOf(query, 2),
                        textOf(query, 3), textOf(query, 4), textOf(query, 5), textOf(query, 6), textOf(query, 7) },
            internal ? query.value(0).toLongLong() : -1);
    }
}

// Blanks become "%20" as before; the characters that would end or change a query value
// are encoded as well, "%" first.
QString linkValue(QString text)
{
    static const std::pair<const char *, const char *> kEncoded[]
        = { { "%", "%25" }, { " ", "%20" }, { "&", "%26" }, { "#", "%23" }, { "+", "%2B" }, { "?", "%3F" } };
    // The pairs are applied one after another to the whole text, so a later "%" step would encode
    // the signs added by earlier ones, turning "%20" into "%2520". In this order "50% a&b" becomes
    // "50%25%20a%26b".
    for (const auto &[plain, encoded] : kEncoded)
        text.replace(QLatin1String(plain), QLatin1String(encoded));
    return text;
}

QString ipDialerSetting(const char *key)
{
    return Conv::trimBlanks(Settings::read(QStringLiteral("ipdialer"), QLatin1String(key), QString()));
}

} // namespace

PhonebookForm::PhonebookForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("PhonebookForm"));
    setWindowTitle(QStringLiteral("Phonebook"));

    PhoneTab = new QTabBar(this);
    PhoneTab->setObjectName(QStringLiteral("PhoneTab"));
    for (const auto &tab : kTabs)
        PhoneTab->addTab(QString::fromLatin1(tab.caption));
    PhoneList = new QTreeView(this);
    PhoneList->setObjectName(QStringLiteral("PhoneList"));
    PhoneList->setAccessibleName(QStringLiteral("PhoneList"));
    PhoneList->setUniformRowHeights(true);
    PhoneList->setRootIsDecorated(false);
    PhoneList->setItemsExpandable(false);
    PhoneList->setAllColumnsShowFocus(true);
    PhoneList->setSelectionMode(QAbstractItemView::SingleSelection);
    PhoneList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PhoneList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PhoneList->header()->setStretchLastSection(false);
    PhoneList->header()->setMinimumSectionSize(1);
    PhoneList->setFixedSize(kListWidthPixels, 320);
    PhoneList->setModel(&m_model);

    PhoneAddButton = button(this, "PhoneAddButton", "&Add");
    PhoneEditButton = button(this, "PhoneEditButton", "&Edit");
    PhoneDeleteButton = button(this, "PhoneDeleteButton", "&Delete");
    OkButton = button(this, "OkButton", "&Dial");
    OkButton->setDefault(true);
    urlButton = button(this, "urlButton", "Web Link");
    Command1 = button(this, "Command1", "&Close");
    // The click signal is used rather than the one for a changed index, so setting the tab from
    // code, as the destructor does, starts no fill.
    connect(PhoneTab, &QTabBar::tabBarClicked, this, &PhonebookForm::chooseTab);
    connect(PhoneAddButton, &QPushButton::clicked, this, &PhonebookForm::pressAdd);
    connect(PhoneEditButton, &QPushButton::clicked, this, &PhonebookForm::pressEdit);
    connect(PhoneDeleteButton, &QPushButton::clicked, this, &PhonebookForm::pressDelete);
    connect(OkButton, &QPushButton::clicked, this, &PhonebookForm::pressOk);
    connect(urlButton, &QPushButton::clicked, this, &PhonebookForm::pressWebLink);
    connect(Command1, &QPushButton::clicked, this, &PhonebookForm::pressClose);

    auto *grid = new QGridLayout(this);
    grid->addWidget(PhoneTab, 0, 0);
    grid->addWidget(PhoneList, 1, 0);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *each : { PhoneAddButton, PhoneEditButton, PhoneDeleteButton, OkButton, urlButton, Command1 })
        buttons->addWidget(each);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1);

    m_shownTab = 0;
    // The sixth column shows the directory ID, which the Web Link button needs, so the two appear
    // together. The column count must be settled before applyColumnWidths, which shares the list's
    // width among the columns.
    if (isIpPhoneEdition())
        m_model.setColumnCount(6);
    else
        urlButton->hide();
    applyColumnWidths();
    fixDialogFrame(this, TitleButtons::None);
    FillPhoneList(lettersOf(0));
}

PhonebookForm::~PhonebookForm()
{
    PhoneTab->setCurrentIndex(0);
}

void PhonebookForm::applyColumnWidths()
{
    // Works in twips and turns each width into pixels at the end. It relies on the list already
    // having its fixed size, because the default share is computed from the list's width.
    const int columns = m_model.columnCount();
    const int listTwips = PhoneList->width() * kTwipsPerPixel;
    for (int i = 0; i < columns; ++i) {
        const QString stored
            = Settings::read(kWidthSection, QStringLiteral("column") + QString::number(i + 1), QStringLiteral("0"));
        const int width = Conv::isNumeric(stored) ? int(Conv::roundHalfEven(Conv::val(stored))) : 0;
        // A missing setting reads as "0" and text that is no number counts as 0, so both fall
        // below 50 and give an equal share of the list less 100 twips. A stored "1500" is used as
        // it is.
        const int twips = width >= kStoredWidthAtLeast ? width : listTwips / columns - 100;
        PhoneList->header()->resizeSection(i, qMax(1, twips / kTwipsPerPixel));
    }
}

void PhonebookForm::saveColumnWidths() const
{
    for (int i = 0; i < m_model.columnCount(); ++i) {
        // Whole pixels times kTwipsPerPixel divide back without a remainder, so widths do not
        // drift from one opening to the next. The sizes include any widening done by the last
        // fill. The keys count from 1: "column1" is the name column.
        Settings::write(kWidthSection, QStringLiteral("column") + QString::number(i + 1),
            QString::number(PhoneList->header()->sectionSize(i) * kTwipsPerPixel));
    }
}

void PhonebookForm::setEditing(bool enabled)
{
    for (QPushButton *each : { PhoneAddButton, PhoneEditButton, PhoneDeleteButton })
        each->setEnabled(enabled);
}

// The source is read from the settings at each fill, so a changed setup takes effect at the next
// one. The buttons for editing follow it, since just the internal table can be changed from here.
void PhonebookForm::FillPhoneList(const QString &letters)
{
    const QString source = Settings::read(kSourceSection, QStringLiteral("Book"), QStringLiteral("0"));
    // This empties the visible list before anything is read. After a failure, or with the system
    // address book chosen, the list therefore stays empty instead of showing rows of an earlier
    // source or tab; rows read before a failure are dropped with the local object.
    PhoneSourceRows rows = m_model.takeRows();
    bool filled = false;
    if (source == QLatin1String("0")) {
        setEditing(true);
        filled = fillFromInternal(letters, rows);
    } else if (source == QLatin1String("1")) {
        setEditing(false);
        filled = fillFromExternal(letters, rows);
    } else {
        // The system address book: nothing is listed from it.
        setEditing(false);
        return;
    }
    if (!filled) {
        Msg::messageBox(kLoadFailed);
        return;
    }
    m_model.setRows(std::move(rows));
    // A column grows to what its rows hold, be its width a share of the list or one stored at
    // an earlier close (rows added since may be longer); none becomes narrower than it is.
    widenAllColumnsToContents(PhoneList);
}

bool PhonebookForm::fillFromInternal(const QString &letters, PhoneSourceRows &rows)
{
    PhoneBook::PhoneBookFile book;
    if (!book.isOpen())
        return false;
    QVariantList values;
    // letterCondition also fills values while the text is being built, so the statement must be
    // composed before values is handed on.
    const QString sql = QStringLiteral("SELECT phone_id, fname, sname, cname, fax, phone, ipaddress, handle "
                                       "FROM phone_book%1 ORDER BY sname")
                            .arg(letterCondition(QStringLiteral("sname"), letters, values));
    return Db::readAtOnce(book.database(), sql, values, [&rows](QSqlQuery &query) { readRows(query, true, rows); });
}

// The table and column names come from settings: each must be one the source lists, and
// goes into the statement quoted for it.
bool PhonebookForm::fillFromExternal(const QString &letters, PhoneSourceRows &rows)
{
    const auto setting
        = [](const QString &key) { return Conv::trimBlanks(Settings::read(kSourceSection, key, QString())); };
    OdbcConnection source = gODBCWorkspace.openDatabase(
        ConnectSecret::forUse(Settings::read(kSourceSection, QStringLiteral("connectstring"), QString())), true);
    if (!source.isOpen())
        return false;
    const QSqlDatabase db = source.database();
    // An empty result means that the source does not list the table, and the fill fails before a
    // statement is made from the name.
    const QString table = checkedTableName(db, setting(QStringLiteral("table")));
    if (table.isEmpty())
        return false;
    // label0 .. label4: first name, last name, company, phone, fax.
    QStringList columns;
    for (int i = 0; i < 5; ++i) {
        const QString name = setting(QStringLiteral("label") + QString::number(i));
        const QString checked
            = name.isEmpty() ? QString() : checkedColumnName(db, setting(QStringLiteral("table")), name);
        // A label without a name is allowed and selects NULL, which the list shows as an empty
        // text. A name that is set but not found in the table fails the whole fill, so a mistyped
        // setting is reported rather than shown as a blank column.
        if (!name.isEmpty() && checked.isEmpty())
            return false;
        columns << (checked.isEmpty() ? QStringLiteral("NULL") : checked);
    }
    const QString lastName = columns.at(1);
    // The last name cannot be left out as the others can: both the letter condition and the sort
    // order are built on it.
    if (lastName == QLatin1String("NULL"))
        return false;
    QVariantList values;
    // The settings hold phone before fax, while the rows want fax before phone, so columns 4 and 3
    // go in swapped. The leading NULL stands in the place of phone_id, the last two in those of IP
    // address and directory ID. One arg call fills in all the parts, so a "%2" inside a column
    // name is not taken for a marker.
    const QString sql = QStringLiteral("SELECT NULL, %1, %2, %3, %4, %5, NULL, NULL FROM %6%7 ORDER BY %2")
                            .arg(columns.at(0), lastName, columns.at(2), columns.at(4), columns.at(3), table,
                                letterCondition(lastName, letters, values));
    {
        QSqlQuery query(db);
        if (!runForwardOnly(query, sql, values))
            return false;
        readRows(query, false, rows);
    }
    return true;
}

void PhonebookForm::refill()
{
    FillPhoneList(lettersOf(PhoneTab->currentIndex()));
}

// Gives the one row that Edit, Delete, Dial and Web Link act on, or -1. With several rows selected
// it is the current one; if the current row has been deselected, the first that the selection
// model reports is used.
int PhonebookForm::selectedRow() const
{
    const QModelIndexList rows = PhoneList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const QModelIndex current = PhoneList->currentIndex();
    if (current.isValid() && PhoneList->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    return rows.first().row();
}

QList<PhoneListRow> PhonebookForm::selectedRows() const
{
    QList<int> numbers;
    for (const QModelIndex &index : PhoneList->selectionModel()->selectedRows())
        numbers << index.row();
    // The selection model reports rows in the order of its ranges, not that of the list: picking
    // row 7 and then row 2 must still give 2, 7.
    std::sort(numbers.begin(), numbers.end());
    QList<PhoneListRow> rows;
    for (const int number : numbers)
        rows << m_model.row(number);
    return rows;
}

void PhonebookForm::setMultipleSelection(bool on)
{
    PhoneList->setSelectionMode(on ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

void PhonebookForm::chooseTab(int index)
{
    // A click beside the tabs arrives with index -1.
    if (index < 0 || index >= PhoneTab->count())
        return;
    // The tab is made current before the fill, and m_shownTab remembers which tab the rows belong
    // to. A click on the tab already shown does not read the source again.
    PhoneTab->setCurrentIndex(index);
    if (index == m_shownTab)
        return;
    FillPhoneList(lettersOf(index));
    m_shownTab = index;
}

void PhonebookForm::selectRow(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const QModelIndex index = m_model.index(row, 0);
    const auto flags = PhoneList->selectionMode() == QAbstractItemView::SingleSelection
        ? QItemSelectionModel::ClearAndSelect
        : QItemSelectionModel::Select;
    // The row becomes current as well as selected, so selectedRow() returns it even when others
    // are selected too.
    PhoneList->selectionModel()->setCurrentIndex(index, flags | QItemSelectionModel::Rows);
}

void PhonebookForm::openEntry(const QString &phoneId)
{
    // The id must be set before the dialog is created, because the dialog reads the entry while it
    // is being constructed. The dialog is destroyed before the list is read again, and the refill
    // happens after a Cancel as well.
    gPhoneEntryId = phoneId;
    {
        PhoneEntryForm entry(this);
        entry.showModal();
    }
    refill();
}

void PhonebookForm::pressAdd()
{
    // The method can be called without a click, so the button's state is checked here and not left
    // to the button.
    if (PhoneAddButton->isEnabled())
        openEntry(QString());
}

void PhonebookForm::pressEdit()
{
    const int row = selectedRow();
    if (!PhoneEditButton->isEnabled() || row < 0)
        return;
    // The key without its "p" is the id: "p42" gives "42". The check of the button above matters
    // here, because a row of an external source has an empty key, and an empty id would open the
    // dialog for a new entry.
    openEntry(m_model.row(row).key.mid(1));
}

void PhonebookForm::pressDelete()
{
    const int row = selectedRow();
    if (!PhoneDeleteButton->isEnabled() || row < 0)
        return;
    if (Msg::messageBox(QStringLiteral("Are You Sure?"), Msg::YesNo) != Msg::Yes)
        return;
    {
        PhoneBook::PhoneBookFile book;
        bool isNumber = false;
        const qint64 id = m_model.row(row).key.mid(1).toLongLong(&isNumber);
        if (!book.isOpen() || !isNumber || !book.remove(id))
            Msg::messageBox(QStringLiteral("The phone book entry could not be deleted: ") + book.error());
    }
    refill();
}

void PhonebookForm::pressOk()
{
    const int row = selectedRow();
    // An external row has no key, so SelectedItem is empty for it just as with nothing selected. A
    // caller that needs such a row gets its texts from selectedRows() while the window still
    // exists.
    SelectedItem = row < 0 ? QString() : m_model.row(row).key;
    saveColumnWidths();
    accept();
}

void PhonebookForm::pressClose()
{
    SelectedItem.clear();
    saveColumnWidths();
    // The base class must be named here: the class's own reject() calls pressClose, so a plain
    // reject() would recurse without end.
    QDialog::reject();
}

void PhonebookForm::reject()
{
    pressClose();
}

void PhonebookForm::pressWebLink()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Cell 4 counts from 0 and is the directory ID, the sixth column. It is empty for external
    // rows, which therefore end at the message below.
    const QString callee = Conv::trimBlanks(m_model.row(row).cells.at(4));
    if (callee.isEmpty()) {
        Msg::messageBox(QStringLiteral("You must enter a Directory ID"));
        return;
    }
    const QString ownId = ipDialerSetting("kelmoraid");
    if (ownId.isEmpty()) {
        Msg::messageBox(QStringLiteral("You need to set up your own ID first. Please go to Setup to do this"));
        return;
    }
    // "Dr", "Ann" and "Smith" give "Dr Ann Smith", sent as "Dr%20Ann%20Smith". The inner trim
    // removes the blank left over when there is no salutation.
    const QString ownName
        = Conv::trimBlanks(ipDialerSetting("kelmorasalutation") + u' ' + ipDialerSetting("kelmorafirstname")) + u' '
        + ipDialerSetting("kelmoralastname");
    // "ID" carries the operator's own ID and "Callerid" that of the selected row. Each value is
    // encoded separately, so that an "&" or "#" inside one cannot cut the query short while the
    // separators stay as they are.
    const QString link = directorySite() + QStringLiteral("/ventamo/call_me.asp?ID=") + linkValue(ownId)
        + QStringLiteral("&Callerid=") + linkValue(callee) + QStringLiteral("&Name=") + linkValue(ownName);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link);
    Msg::messageBox(
        QStringLiteral("You have copied a link to the clipboard that you can paste into an email or any "
                       "program of your choice.\r\n"
                       "When your friend or colleague clicks on this link they will be able to call you "
                       "from their computer via the web even if they do not own the Parlomax IP Software.\r\n"
                       "They must however be running Windows XP or higher, they will need a soundcard, "
                       "microphone and speakers. A webcam is optional.\r\n"
                       "Your IP or VideoPhone needs to be running in the background in order to receive "
                       "the calls."));
}

int PhonebookForm::showModal()
{
    return ModalHook<PhonebookForm>::showModal(*this);
}

void PhonebookForm::setTestDriver(std::function<void(PhonebookForm &)> driver)
{
    ModalHook<PhonebookForm>::setDriver(std::move(driver));
}
