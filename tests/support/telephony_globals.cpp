// Resets the device table and the phone device for each test: linking this file
// adds the reset to resetAllGlobals().
#include "support/fixture.h"

#include "telephony/port_table.h"
#include "telephony/tapi2.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    gPortTable.clear();
    resetPhoneDevice();
});

} // namespace
