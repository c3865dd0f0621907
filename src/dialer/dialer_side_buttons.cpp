// The dialer's side buttons: the phone book pick and add, the device or setup, the About box
// and the one-step commands that reach the main window's windows through its door.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "dialer/dialled_text.h"
#include "dialer/directory_service.h"
#include "doors/main_window_calls.h"
#include "phonebook/phone_book.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phone_entry_form.h"
#include "phonebook/windows/phonebook_form.h"
#include "telephony_setup/modem_select_form.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace {

// The cells of a phone book list row.
enum PhoneListCell { kPhoneCell = 2, kIpAddressCell = 3, kDirectoryIdCell = 4 };
const int kPhoneBookLength = 50;
const int kLongestDirectoryAddress = 20;

// Editions 1, 5 and 9 reach the side commands through the toolbar and dial nothing from the
// phone book.
bool isFaxToolbarEdition()
{
    return editionIn({ 1, 5, 9 });
}

// Finds the picked row by its key, since the book reports its selection as a key and not as a
// position. The row comes back as a copy; nullopt means no row carries the key.
std::optional<PhoneListRow> chosenRow(const PhonebookForm &book)
{
    for (int row = 0; row < book.model().rowCount(); ++row) {
        const PhoneListRow entry = book.model().row(row);
        if (entry.key == book.SelectedItem)
            return entry;
    }
    return std::nullopt;
}

// The enum's value is the index into the row's cells. Trimming makes a cell of blanks count as
// empty in the callers' isEmpty tests.
QString listCell(const PhoneListRow &row, PhoneListCell which)
{
    return Conv::trimBlanks(row.cells[size_t(which)]);
}

// The number or address to add: the one the number box shows, at most 50 characters.
QString candidateOf(const QString &numberBox)
{
    // The cut to 50 characters can leave a blank at the new end, so the trim comes after it.
    return Conv::trimBlanks(dialledText(numberBox).left(kPhoneBookLength));
}

// Which key decides depends on the edition: the phone number outside the IP phone edition; inside
// it the directory ID when there is one, and the address only without an ID.
bool isInPhoneBook(const QString &candidate, const QString &directoryId)
{
    using PhoneBook::LookupKey;
    PhoneBook::PhoneBookFile book;
    if (!isIpPhoneEdition())
        return book.findByKey(LookupKey::Phone, candidate).has_value();
    if (!directoryId.isEmpty())
        return book.findByKey(LookupKey::Handle, directoryId).has_value();
    return book.findByKey(LookupKey::IpAddress, candidate).has_value();
}

void sideButtonMessage(const QString &text, QWidget *parent)
{
    Msg::messageBox(text, Msg::OkOnly, Msg::NoIcon, QString(), parent);
}

} // namespace

void DialerForm::connectSideButtons()
{
    connect(Phonebookbutton, &QPushButton::clicked, this, [this] { Phonebookbutton_Click(); });
    connect(AddThoPhoneBookButton, &QPushButton::clicked, this, [this] { AddThoPhoneBookButton_Click(); });
    connect(ModemButton, &QPushButton::clicked, this, [this] { ModemButton_Click(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButton_Click(); });
    connect(RecordConversationButton, &QPushButton::clicked, this, [this] { RecordConversationButton_Click(); });
    connect(SendFaxButton, &QPushButton::clicked, this, [] { mainWindowSendFax(); });
    // The dialer comes back to the front once the main window's command returns.
    connect(ReceiveFaxButton, &QPushButton::clicked, this, [this] {
        mainWindowReceiveFax();
        raise();
        activateWindow();
    });
    connect(MainButton, &QPushButton::clicked, this, [] { mainWindowRestore(); });
    connect(Image1, &QPushButton::clicked, this, [] {
        if (!gWebAddress.isEmpty())
            openUrl(gWebAddress);
    });
    Image1->setToolTip(QStringLiteral("Opens the Parlomax Website"));
    // A click on the record button acts only on the tags "stopped" and "recording", so without
    // this first tag the button would do nothing.
    showRecordingState(QStringLiteral("stopped"), QStringLiteral("record"));
}

// Lets the operator pick a phone book row, shows it in the number box and dials it by clicking the
// dial button. Closing the book without a selection changes nothing.
void DialerForm::Phonebookbutton_Click()
{
    std::optional<PhoneListRow> row;
    {
        PhonebookForm book(this);
        if (isFaxToolbarEdition()) {
            book.OkButton->setText(QStringLiteral("&Ok"));
            book.urlButton->setVisible(false);
        }
        // During a call the phone book can only be browsed; its Dial comes back when the call ends.
        book.OkButton->setEnabled(DialHangupButton->property("tag").toString() == u"Dial");
        connect(this, &DialerForm::dialOffered, book.OkButton, &QPushButton::setEnabled);
        book.showModal();
        if (book.SelectedItem.isEmpty())
            return;
        // Copied out here because the end of this block destroys the book, and the dial below
        // should start without it.
        row = chosenRow(book);
    }
    if (!row)
        return;
    showPhoneBookRow(*row);
    // These editions stop with the number box filled in.
    if (isFaxToolbarEdition())
        return;
    // Set before the click, because click() runs the connected handlers before it returns.
    state.ClearNumberAfterCall = -1;
    DialHangupButton->click();
}

// Puts a picked row where the dial will find it. Outside the IP phone edition the number goes into
// the box; inside it the box shows the name and DialAddress carries the address, taken from the
// row or, when the row has a directory ID, asked of the directory.
void DialerForm::showPhoneBookRow(const PhoneListRow &row)
{
    if (!isIpPhoneEdition()) {
        // The number must come first: dialledText takes the first line that is not blank, so
        // "5551234\r\nAnn" gives "5551234" and the name is only shown.
        NumberToDial->setPlainText(listCell(row, kPhoneCell) + QStringLiteral("\r\n") + Conv::trimBlanks(row.text));
        return;
    }
    if (!listCell(row, kDirectoryIdCell).isEmpty()) {
        askDirectoryForRow(row);
        return;
    }
    state.DialAddress = listCell(row, kIpAddressCell);
    NumberToDial->setPlainText(Conv::trimBlanks(row.text));
}

// Turns the row's directory ID into an address. The name and DialAddress are set only when an
// address came back; otherwise the box stays empty and the reply is shown as a message.
void DialerForm::askDirectoryForRow(const PhoneListRow &row)
{
    Phonebookbutton->setEnabled(false);
    NumberToDial->setPlainText(QStringLiteral("Connecting to phonebook"));
    const QString reply = QueryDirectory(listCell(row, kDirectoryIdCell));
    Phonebookbutton->setEnabled(true);
    NumberToDial->clear();
    // Addresses and error texts arrive in the same string, so the length tells them apart. The
    // unknown-ID reply is tested by itself, as its length need not give it away.
    if (reply.size() <= kLongestDirectoryAddress && reply != QLatin1String(kUnknownDirectoryId)) {
        NumberToDial->setPlainText(Conv::trimBlanks(row.text));
        state.DialAddress = reply;
    } else {
        sideButtonMessage(reply, this);
    }
}

// Opens a new phone book entry for what the number box holds, after refusing an empty box and an
// entry that already exists.
void DialerForm::AddThoPhoneBookButton_Click()
{
    const QString numberBox = NumberToDial->toPlainText();
    if (Conv::trimBlanks(numberBox).isEmpty()) {
        sideButtonMessage(isIpPhoneEdition() ? QStringLiteral("There is nothing to add")
                                             : QStringLiteral("Please enter a phone number"),
            this);
        NumberToDial->setFocus();
        return;
    }
    const QString candidate = candidateOf(numberBox);
    if (isInPhoneBook(candidate, state.CallerDirectoryID)) {
        sideButtonMessage(isIpPhoneEdition()
                ? QStringLiteral("This ip address or computername already exists in the phonebook")
                : QStringLiteral("This phonenumber already exists in the phonebook"),
            this);
        return;
    }
    // Cleared before the form is built, so that an ID left by an earlier entry does not carry over
    // into this new one.
    gPhoneEntryId.clear();
    PhoneEntryForm entry(this);
    prefillNewEntry(entry, candidate);
    entry.showModal();
}

void DialerForm::prefillNewEntry(PhoneEntryForm &entry, const QString &candidate) const
{
    using PhoneBook::Field;
    if (!isIpPhoneEdition()) {
        entry.setBoxText(Field::Phone, candidate);
        return;
    }
    if (state.CallerIP.isEmpty() || state.CallerIP != candidate) {
        entry.setBoxText(Field::IpAddress, candidate);
        return;
    }
    const QString &directoryId = state.CallerDirectoryID;
    if (directoryId.isEmpty())
        entry.setBoxText(Field::IpAddress, state.CallerIP);
    const std::pair<Field, QString> names[] = { { Field::Salutation, state.CallerSalutation },
        { Field::FirstName, state.CallerFirstName }, { Field::LastName, state.CallerLastName } };
    const bool named
        = std::any_of(std::begin(names), std::end(names), [](const auto &name) { return !name.second.isEmpty(); });
    // One known name part is enough to fill in all three boxes, blank parts included. With none
    // known, the directory ID stands in as the first name, so the entry still has something to be
    // recognised by.
    if (named) {
        for (const auto &[field, text] : names)
            entry.setBoxText(field, text);
    } else if (!directoryId.isEmpty()) {
        entry.setBoxText(Field::FirstName, directoryId);
    }
    // An entry with a directory ID is marked to use it, and its address box was left alone above:
    // a later dial then asks the directory for the current address.
    if (!directoryId.isEmpty()) {
        entry.setBoxText(Field::Handle, directoryId);
        entry.UseHandle->setChecked(true);
    }
}

// Opens the setup that fits the edition. The tests run in order and the first match wins; only an
// edition that matches none of them gets the device chooser.
void DialerForm::ModemButton_Click()
{
    if (isAnswerPhoneEdition()) {
        mainWindowAnswerPhoneSetup();
        return;
    }
    if (isFaxToolbarEdition()) {
        mainWindowFaxSetup();
        return;
    }
    if (isIpPhoneEdition()) {
        showIpSetup();
        return;
    }
    // Stands after the edition branches, so a call in progress blocks only the change of device,
    // not the other setups.
    if (DialHangupButton->property("tag").toString() == u"Hangup") {
        sideButtonMessage(QStringLiteral("You need to hangup first"), this);
        return;
    }
    ModemSelectForm chooser(this);
    chooser.setWindowTitle(QStringLiteral("Select Device to Use"));
    // The field works both ways: it hands the current port to the chooser and holds the chosen one
    // after showModal.
    chooser.SelectedPortIndex = gDialerPort;
    chooser.LoadTapiDevices();
    chooser.showModal();
    if (chooser.cancel != 0)
        return;
    // Rows of the port table count from 1, and a row's number is not its PortIndex, so the chosen
    // port has to be searched for.
    for (int row = 1; row <= gPortTable.count(); ++row) {
        const PortRecord &port = gPortTable[row];
        if (port.PortIndex != chooser.SelectedPortIndex)
            continue;
        // The setting keeps the port's address name, not its index.
        Settings::write(QStringLiteral("settings"), QStringLiteral("dialdevice"), port.AddressName);
        useDialDevice(port);
        return;
    }
    // Reached only when no table row has the chosen index: the number is kept for the dialer, but
    // no setting is written and useDialDevice is not called.
    gDialerPort = qint16(chooser.SelectedPortIndex);
}

void DialerForm::HelpButton_Click()
{
    mainWindowShowDialerAbout();
}
