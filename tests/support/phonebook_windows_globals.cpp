// Resets the phone book windows' test drivers for each test: linking this file adds the reset
// to resetAllGlobals().
#include "support/fixture.h"

#include "phonebook/windows/book_setup_form.h"
#include "phonebook/windows/phone_entry_form.h"
#include "phonebook/windows/phonebook_field_form.h"
#include "phonebook/windows/phonebook_form.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    PhoneEntryForm::setTestDriver(nullptr);
    PhonebookForm::setTestDriver(nullptr);
    BookSetupForm::setTestDriver(nullptr);
    PhonebookFieldForm::setTestDriver(nullptr);
});

} // namespace
