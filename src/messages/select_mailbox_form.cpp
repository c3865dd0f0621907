/*
 * Lets the operator pick one mailbox from a list read from the database. Filling puts a display
 * row in List and the bare number in m_numbers at the same index, and Ok uses the current row to
 * look the number up there, so the two must change together. ShowOptions sets the mode that
 * decides whether a double click counts as Ok. Both ways out leave their answer in MailboxNumber
 * and just hide the window, without setting a dialog result code.
 */
#include "messages/select_mailbox_form.h"

#include "core/conversions.h"
#include "core/database.h"
#include "widgets/dialog_frame.h"
#include "widgets/modal_hook.h"

#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kNameColumn = 17;
const QString kConnection = QStringLiteral("selectmailboxform");

// "Anna" gets 13 blanks to reach 17 characters; a name of 17 or more comes back uncut, with no
// blank after it.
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

SelectMailboxForm::SelectMailboxForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SelectMailboxForm"));
    setWindowTitle(QStringLiteral("Mailbox List Form"));

    QFont fixed(QStringLiteral("Courier New"));
    // The columns of a row are made with blanks, so they line up only in a fixed-pitch font; the
    // hint asks for one where Courier New is not installed.
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPointSizeF(8.25);
    auto *nameHeading = new QLabel(QStringLiteral("Mailbox Name"), this);
    auto *numberHeading = new QLabel(QStringLiteral("Mailbox Number"), this);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setAccessibleName(QStringLiteral("List"));
    List->setFont(fixed);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setMinimumSize(List->fontMetrics().horizontalAdvance(QString(48, u'M')), 220);
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // Choosing is the only double-click action of this window.
        if (m_mode == QLatin1String("select") && item)
            pressOk();
    });

    OkButton = button("OkButton", "&Ok", this);
    OkButton->setDefault(true);
    CancelButton = button("CancelButton", "&Cancel", this);
    connect(OkButton, &QPushButton::clicked, this, &SelectMailboxForm::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &SelectMailboxForm::pressCancel);

    auto *grid = new QGridLayout(this);
    grid->addWidget(nameHeading, 0, 0);
    grid->addWidget(numberHeading, 0, 1, Qt::AlignRight);
    grid->addWidget(List, 1, 0, 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2);
    fixDialogFrame(this, TitleButtons::None);
}

QString SelectMailboxForm::rowText(const QString &firstName, const QString &lastName, const QString &number)
{
    return padded(firstName) + padded(lastName) + number;
}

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
    // Both "select" and "justselect" end in the mode "select", the one in which a double click
    // chooses. Until a known option has been given, m_mode is empty and a double click does
    // nothing.
    for (const auto &option : options) {
        if (OptionType == QLatin1String(option.option)) {
            setWindowTitle(QString::fromLatin1(option.caption));
            m_mode = QString::fromLatin1(option.mode);
            return;
        }
    }
}

void SelectMailboxForm::FillMailboxList()
{
    List->clear();
    m_numbers.clear();
    if (QFileInfo(Db::voicePath()).isFile()) {
        {
            // The database handle and the query live in this inner block so that both are gone
            // before the connection is closed; Qt wants no user of a connection left when it is
            // removed.
            const QSqlDatabase db = Db::open(kConnection, Db::voicePath());
            QSqlQuery rows = Db::select(
                db, QStringLiteral("SELECT Firstname, Lastname, mailboxnr FROM UserInfo ORDER BY mailboxnr"));
            while (rows.next()) {
                const QString number = rows.value(2).toString();
                List->addItem(rowText(rows.value(0).toString(), rows.value(1).toString(), number));
                m_numbers.append(number);
            }
        }
        Db::close(kConnection);
    }
    // With no file, a failed query or an empty table there is nothing to choose, so Ok is disabled
    // and Cancel remains.
    OkButton->setEnabled(!m_numbers.isEmpty());
    if (m_numbers.isEmpty())
        return;
    List->setCurrentRow(0);
    // Row 0 stays selected unless the default is found. The match is on the exact text, so a
    // default of "7" does not find a stored "007".
    if (Conv::val(DefaultBox) > 0) {
        const qsizetype row = m_numbers.indexOf(DefaultBox);
        if (row >= 0)
            List->setCurrentRow(int(row));
    }
}

// The list is filled anew on every showing, so a row selected beforehand is lost; DefaultBox is
// the way to preselect one.
int SelectMailboxForm::showModal()
{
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

// Emits the list's own signal, so the handler connected in the constructor runs with its mode
// check, as for a real double click. A row outside the list has no item and is ignored.
void SelectMailboxForm::doubleClickRow(int row)
{
    if (QListWidgetItem *item = List->item(row)) {
        List->setCurrentItem(item);
        emit List->itemDoubleClicked(item);
    }
}

void SelectMailboxForm::pressOk()
{
    const int row = List->currentRow();
    // Without a valid row the window stays open and MailboxNumber keeps its value.
    if (m_numbers.isEmpty() || row < 0 || row >= m_numbers.size())
        return;
    MailboxNumber = m_numbers.at(row);
    hide();
}

void SelectMailboxForm::pressCancel()
{
    MailboxNumber = QStringLiteral("-1");
    hide();
}

// Escape also arrives here through QDialog; without this override the window would close with
// MailboxNumber unchanged instead of "-1".
void SelectMailboxForm::reject()
{
    pressCancel();
}
