/*
 * Edits one phone book entry: the row named by gPhoneEntryId, or a new one when that is empty. The
 * boxes are reached through m_boxes, indexed by Field, so naming, loading and storing can walk the
 * column table instead of treating each box by hand. load() fills the boxes from the file;
 * pressOk() checks them, and store() inserts or updates, with the dialog closing only on success.
 * Both load() and store() read gPhoneEntryId, so it must not change while the dialog is open.
 */
#include "phonebook/windows/phone_entry_form.h"

#include "phonebook/phone_book.h"

#include "core/conversions.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>

using PhoneBook::Field;

namespace {

const QString kSaveFailed = QStringLiteral("The phone book entry could not be saved: ");

constexpr Field kNumberBoxes[]
    = { Field::Phone, Field::DirectPhone, Field::Fax, Field::HomePhone, Field::MobilePhone, Field::Pager };

// Where each box stands: the dialog's two columns, the comment across both below them.
constexpr struct {
    Field field;
    int row;
    int column; // 0 left, 1 right
} kPlaces[] = {
    { Field::Salutation, 0, 0 },
    { Field::FirstName, 1, 0 },
    { Field::LastName, 2, 0 },
    { Field::JobTitle, 3, 0 },
    { Field::Company, 4, 0 },
    { Field::Phone, 5, 0 },
    { Field::DirectPhone, 6, 0 },
    { Field::Fax, 7, 0 },
    { Field::HomePhone, 8, 0 },
    { Field::MobilePhone, 9, 0 },
    { Field::Pager, 10, 0 },
    { Field::Email, 0, 1 },
    { Field::Website, 1, 1 },
    { Field::IpAddress, 2, 1 },
    { Field::Handle, 3, 1 },
    { Field::Address1, 4, 1 },
    { Field::Address2, 5, 1 },
    { Field::Town, 6, 1 },
    { Field::County, 7, 1 },
    { Field::Postcode, 8, 1 },
    { Field::Country, 9, 1 },
};
// The first row below the longer column, which ends with the pager in row 10; the buttons follow
// in row 12. Another row on the left means moving this too.
constexpr int kCommentRow = 11;

// The number boxes take the digits 0 to 9 and Backspace from the keyboard and nothing else
// that would put text in them, the clipboard shortcuts included. Keys that only move, leave
// the box or press a button pass. Text set by a caller or dropped with the mouse is not seen.
class DigitKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key press before the box sees it. Events of other kinds go on to
    // the box.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            return !passes(*static_cast<QKeyEvent *>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    static bool passes(const QKeyEvent &key)
    {
        // Tested apart from the modifiers below, because a clipboard shortcut need not use Ctrl:
        // Shift+Insert pastes on Windows, carries no text, and would pass the last test.
        if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Cut) || key.matches(QKeySequence::Paste))
            return false;
        // Shift and the keypad flag are not in this mask, so digits typed on the numeric keypad
        // pass.
        if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        // Let through by key code, since its text can be a control character, which the last test
        // would refuse.
        if (key.key() == Qt::Key_Backspace)
            return true;
        const QString text = key.text();
        // Compared with '0' to '9' rather than by isDigit(), which would also accept the digits of
        // other scripts.
        if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9')
            return true;
        // These keys can carry control characters as text, such as a carriage return or a tab, so
        // they are named here instead of being judged by their text.
        switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            // A key that types no character (arrows, Home, End, Delete) edits nothing in.
            return text.isEmpty();
        }
    }
};

// Makes a box that accepts no more characters than its column holds. A limit of 0 or less sets
// none, and Qt's own default length applies.
QLineEdit *lineBox(QWidget *parent, const PhoneBook::ColumnInfo &info)
{
    auto *box = new QLineEdit(parent);
    if (info.limit > 0)
        box->setMaxLength(info.limit);
    return box;
}

QToolButton *pictureButton(QWidget *parent, const char *name, const char *glyph, QRgb colour, const char *accessible)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(QString::fromLatin1(accessible));
    button->setToolTip(QString::fromLatin1(accessible));
    button->setIcon(glyphPicture(QString::fromUtf8(glyph), colour));
    // Reached by Tab but not focused by a mouse click, so a click leaves the focus in the box
    // being edited.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

PhoneEntryForm::PhoneEntryForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("PhoneEntryForm"));
    setWindowTitle(QStringLiteral("Phonebook Entry"));
    // Has to come first: layOut() and load() both reach the boxes through m_boxes.
    buildBoxes();
    layOut();
    fixDialogFrame(this, TitleButtons::None);
    load();
}

void PhoneEntryForm::buildBoxes()
{
    salutation = new QComboBox(this);
    salutation->setEditable(true);
    // A salutation outside the list may be typed, but Enter does not add it to the list.
    salutation->setInsertPolicy(QComboBox::NoInsert);
    salutation->addItems({ QStringLiteral("Dr."), QStringLiteral("Miss."), QStringLiteral("Mr."),
        QStringLiteral("Mrs."), QStringLiteral("Ms."), QStringLiteral("Rev."), QStringLiteral("Sir.") });
    // Adding items to an empty combo box selects the first one; without this a new entry would
    // start with "Dr.".
    salutation->setCurrentIndex(-1);

    const auto line = [this](Field field) { return lineBox(this, PhoneBook::column(field)); };
    FirstName = line(Field::FirstName);
    LastNAme = line(Field::LastName);
    JobTitle = line(Field::JobTitle);
    PhoneNumber = line(Field::Phone);
    DirectPhone = line(Field::DirectPhone);
    FaxNumber = line(Field::Fax);
    Homephone = line(Field::HomePhone);
    MobilePhone = line(Field::MobilePhone);
    Pager = line(Field::Pager);
    EMail = line(Field::Email);
    IPAddress = line(Field::IpAddress);
    Companyname = line(Field::Company);
    Address1 = line(Field::Address1);
    Address2 = line(Field::Address2);
    Town = line(Field::Town);
    County = line(Field::County);
    Postcode = line(Field::Postcode);
    Country = line(Field::Country);
    Website = line(Field::Website);
    Handle = line(Field::Handle);

    Comment = new QPlainTextEdit(this);
    // Tab moves on to the next control, as in the other boxes, instead of typing a tab into the
    // comment.
    Comment->setTabChangesFocus(true);
    Comment->setFixedHeight(Comment->fontMetrics().lineSpacing() * 4 + 8);
    // A plain text edit has no maximum length of its own, so the limit is applied after each
    // change.
    connect(Comment, &QPlainTextEdit::textChanged, this, &PhoneEntryForm::keepCommentWithinLimit);

    // Must follow the order of the Field enumeration, because box() uses the field as the index. A
    // swapped pair would send texts to the wrong column, and boxText() casts every box except the
    // salutation and the comment to QLineEdit.
    m_boxes = { salutation, FirstName, LastNAme, JobTitle, PhoneNumber, DirectPhone, FaxNumber, Homephone,
        MobilePhone, Pager, EMail, IPAddress, Companyname, Address1, Address2, Town, County, Postcode, Country,
        Website, Comment, Handle };
    // The object names come from the column table; type() looks the boxes up by them.
    for (const PhoneBook::ColumnInfo &info : PhoneBook::columns()) {
        box(info.field)->setObjectName(QLatin1String(info.box));
        box(info.field)->setAccessibleName(QLatin1String(info.caption));
    }

    // One filter serves all the number boxes; it holds no state and is deleted with the form.
    auto *filter = new DigitKeyFilter(this);
    for (const Field field : kNumberBoxes)
        box(field)->installEventFilter(filter);

    Label2 = new QLabel(QString::fromLatin1(PhoneBook::column(Field::Handle).caption), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    UseHandle = new QCheckBox(QStringLiteral("Use Directory ID to make IP call"), this);
    UseHandle->setObjectName(QStringLiteral("UseHandle"));
    // The state counts even while the box is hidden: entryFromBoxes() turns it into usehandle 1.
    UseHandle->setChecked(true);
    UseHandle->hide();

    OkButton = new QPushButton(QStringLiteral("&Ok"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    MailButton = pictureButton(this, "MailButton", "\u2709", qRgb(0, 0, 128), "Write an e-mail");
    RunInterNetButton = pictureButton(this, "RunInterNetButton", "\u2192", qRgb(0, 96, 0), "Open the website");
    connect(OkButton, &QPushButton::clicked, this, &PhoneEntryForm::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &PhoneEntryForm::pressCancel);
    connect(MailButton, &QToolButton::clicked, this, &PhoneEntryForm::pressMail);
    connect(RunInterNetButton, &QToolButton::clicked, this, &PhoneEntryForm::pressWeb);
}

void PhoneEntryForm::layOut()
{
    auto *grid = new QGridLayout(this);
    for (const auto &place : kPlaces) {
        const PhoneBook::ColumnInfo &info = PhoneBook::column(place.field);
        // The caption of the Handle box is a member, so that it can be hidden together with its
        // box.
        QLabel *caption = place.field == Field::Handle ? Label2 : new QLabel(QLatin1String(info.caption), this);
        caption->setBuddy(box(place.field));
        // Each dialog column takes three grid columns: caption, box and one more, which is a gap
        // on the left and holds the picture buttons on the right. Email, in dialog column 1, has
        // its caption in 3, its box in 4 and MailButton in 5.
        const int left = place.column * 3;
        grid->addWidget(caption, place.row, left);
        grid->addWidget(box(place.field), place.row, left + 1);
    }
    grid->addWidget(MailButton, 0, 5);
    grid->addWidget(RunInterNetButton, 1, 5);
    // The right column ends in row 9, so row 10 is free there for a box across all three of its
    // grid columns.
    grid->addWidget(UseHandle, 10, 3, 1, 3);
    grid->addWidget(new QLabel(QLatin1String(PhoneBook::column(Field::Comment).caption), this), kCommentRow, 0);
    grid->addWidget(Comment, kCommentRow, 1, 1, 5);
    grid->setColumnMinimumWidth(2, 12);
    grid->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(QString(24, u'n')));
    grid->setColumnMinimumWidth(4, fontMetrics().horizontalAdvance(QString(24, u'n')));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, kCommentRow + 1, 0, 1, 6);
}

QWidget *PhoneEntryForm::box(Field field) const
{
    return m_boxes[size_t(field)];
}

QString PhoneEntryForm::boxText(Field field) const
{
    if (field == Field::Salutation)
        return salutation->currentText();
    if (field == Field::Comment)
        return Comment->toPlainText();
    // The cast holds because the two boxes that are not line edits were handled above.
    return static_cast<QLineEdit *>(box(field))->text();
}

void PhoneEntryForm::setBoxText(Field field, const QString &text)
{
    // Sets the edit text rather than a list row, so a stored salutation that is not in the list is
    // shown as well.
    if (field == Field::Salutation)
        salutation->setEditText(text);
    else if (field == Field::Comment)
        Comment->setPlainText(text);
    else
        static_cast<QLineEdit *>(box(field))->setText(text);
}

void PhoneEntryForm::load()
{
    if (gPhoneEntryId.isEmpty())
        return;
    PhoneBook::PhoneBookFile book;
    if (!book.isOpen()) {
        Msg::messageBox(QStringLiteral("The phone book could not be opened: ") + book.error());
    } else {
        bool isNumber = false;
        // An id that is not a number, or whose row cannot be read, leaves the boxes as built.
        const qint64 id = gPhoneEntryId.toLongLong(&isNumber);
        const std::optional<PhoneBook::PhoneEntry> entry = isNumber ? book.read(id) : std::nullopt;
        if (entry) {
            for (const Field field : PhoneBook::loadOrder()) {
                // A column without a value is skipped; the others lose their outer blanks before
                // they are shown.
                if ((*entry)[field])
                    setBoxText(field, Conv::trimBlanks(entry->text(field)));
            }
        }
    }
    if (!isIpPhoneEdition()) {
        Handle->hide();
        Label2->hide();
        UseHandle->hide();
    }
}

// Cuts the comment back to its column limit. Removing text emits textChanged again, so
// m_cuttingComment makes the nested call return at once.
void PhoneEntryForm::keepCommentWithinLimit()
{
    const int limit = PhoneBook::column(Field::Comment).limit;
    const QString text = Comment->toPlainText();
    if (m_cuttingComment || text.size() <= limit)
        return;
    m_cuttingComment = true;
    // Drops what was just typed or pasted beyond the limit, which ends at the cursor.
    QTextCursor cursor = Comment->textCursor();
    const int excess = int(text.size()) - limit;
    // With a limit of 100, 103 characters and the cursor at 50, the excess is 3 and characters 47
    // to 49 go. With the cursor at 2 there are not 3 characters before it, so the last three of
    // the text go instead.
    const int end = cursor.position() >= excess ? cursor.position() : int(text.size());
    cursor.setPosition(end - excess);
    // Keeping the anchor selects the excess between the two positions, ready to be removed.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    Comment->setTextCursor(cursor);
    m_cuttingComment = false;
}

// Collects an entry from all boxes. Each column gets a text, so an empty box gives an empty text
// rather than a missing value. store() asks for trimmed texts when inserting; an update takes them
// as typed.
PhoneBook::PhoneEntry PhoneEntryForm::entryFromBoxes(bool trimmed) const
{
    PhoneBook::PhoneEntry entry;
    for (const PhoneBook::ColumnInfo &info : PhoneBook::columns()) {
        const QString text = boxText(info.field);
        entry[info.field] = trimmed ? Conv::trimBlanks(text) : text;
    }
    entry.usehandle = UseHandle->isChecked() ? 1 : 0;
    return entry;
}

// Stores the boxes; on failure says why and returns false, with every box as it is.
bool PhoneEntryForm::store()
{
    PhoneBook::PhoneBookFile book;
    if (!book.isOpen()) {
        Msg::messageBox(kSaveFailed + book.error());
        return false;
    }
    if (gPhoneEntryId.isEmpty()) {
        if (book.insert(entryFromBoxes(true)))
            return true;
        Msg::messageBox(kSaveFailed + book.error());
        return false;
    }
    bool isNumber = false;
    const qint64 id = gPhoneEntryId.toLongLong(&isNumber);
    // An id that is not a number can match no row, so it counts as NoRow without a call to the
    // file.
    const PhoneBook::UpdateResult result
        = isNumber ? book.update(id, entryFromBoxes(false)) : PhoneBook::UpdateResult::NoRow;
    if (result == PhoneBook::UpdateResult::Updated)
        return true;
    // An edit that reaches no row is lost: the entry was deleted since the dialog read it.
    Msg::messageBox(kSaveFailed
        + (result == PhoneBook::UpdateResult::NoRow ? QStringLiteral("the entry no longer exists") : book.error()));
    return false;
}

void PhoneEntryForm::pressOk()
{
    // A last name of blanks alone is refused as well; the focus goes to the box that needs the
    // text.
    if (Conv::trimBlanks(LastNAme->text()).isEmpty()) {
        Msg::messageBox(QStringLiteral("You must enter a last name."));
        LastNAme->setFocus();
        return;
    }
    // The trimmed text goes back into the box, because an update stores the boxes as typed. Only
    // inner spaces are refused after that: " desk4 " becomes "desk4" and passes, "desk 4" does
    // not.
    Handle->setText(Conv::trimBlanks(Handle->text()));
    if (Handle->text().contains(u' ')) {
        Msg::messageBox(QStringLiteral("You cannot have spaces in the Directory ID"));
        return;
    }
    if (store())
        accept();
}

void PhoneEntryForm::pressCancel()
{
    // Calls the base class by name: reject() is overridden to call this method, so a plain
    // reject() would recurse without end.
    QDialog::reject();
}

void PhoneEntryForm::reject()
{
    pressCancel();
}

// Uses the address as it stands in the box, saved or not; an empty box does nothing.
void PhoneEntryForm::pressMail()
{
    if (!EMail->text().isEmpty())
        openUrl(QStringLiteral("mailto:") + EMail->text());
}

void PhoneEntryForm::pressWeb()
{
    if (!Website->text().isEmpty())
        openUrl(Website->text());
}

// Types text into a named box as single key events, which pass through DigitKeyFilter as real
// typing does, while setText() would go around it. An unknown name does nothing.
void PhoneEntryForm::type(const QString &boxName, const QString &text)
{
    QWidget *target = findChild<QWidget *>(boxName);
    if (!target)
        return;
    // The keys go to the line edit inside the combo box, which holds the text being edited.
    if (auto *combo = qobject_cast<QComboBox *>(target))
        target = combo->lineEdit();
    for (const QChar character : text) {
        // Qt's key codes for digits and Latin letters equal their upper-case characters: '7' gives
        // Key_7 and 'a' gives Key_A. The text of the event keeps the character as given.
        const int key = character.isDigit() ? Qt::Key_0 + character.digitValue() : character.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }
}

int PhoneEntryForm::showModal()
{
    return ModalHook<PhoneEntryForm>::showModal(*this);
}

void PhoneEntryForm::setTestDriver(std::function<void(PhoneEntryForm &)> driver)
{
    ModalHook<PhoneEntryForm>::setDriver(std::move(driver));
}
