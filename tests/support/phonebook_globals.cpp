// Resets the phone book's state for each test: linking this file adds the reset to
// resetAllGlobals().
#include "support/fixture.h"

#include "phonebook/phone_book.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] { gPhoneEntryId.clear(); });

} // namespace
