// Resets the line slots and the count of active lines for each test: linking this file
// adds the reset to resetAllGlobals().
#include "support/fixture.h"

#include "line/line_control.h"
#include "line/line_slots.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    resetLineSlots();
    gActiveLines = 0;
});

} // namespace
