// Resets the fax queue layer's program-wide state for each test: linking this file adds the
// reset to resetAllGlobals().
#include "support/fixture.h"

#include "fax/queue/fax_submission.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] { gSendFaxSql.clear(); });

} // namespace
