// Resets the phone book's state and its windows' test drivers for each test: linking this
// file adds the reset to resetAllGlobals().
#include "support/fixture.h"

#include "phonebook/book_setup_form.h"
#include "phonebook/phone_book.h"
#include "phonebook/phone_entry_form.h"
#include "phonebook/phonebook_field_form.h"
#include "phonebook/phonebook_form.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    gPhoneEntryId.clear();
    PhoneEntryForm::setTestDriver(nullptr);
    PhonebookForm::setTestDriver(nullptr);
    BookSetupForm::setTestDriver(nullptr);
    PhonebookFieldForm::setTestDriver(nullptr);
});

} // namespace
