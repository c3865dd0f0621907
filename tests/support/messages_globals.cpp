// Resets the message counts for each test: linking this file adds the reset to
// resetAllGlobals().
#include "support/fixture.h"

#include "messages/message_counts.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] { resetMessageCounts(); });

} // namespace
