// Resets the script layer's program-wide state for each test: linking this file
// adds the reset to resetAllGlobals().
#include "support/fixture.h"

#include "script/action_clipboard.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] { resetActionClipboard(); });

} // namespace
