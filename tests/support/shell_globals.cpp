// Resets the shell's window hooks, start-up hooks and dialogs for each test: linking this file
// adds the reset to resetAllGlobals().
#include "support/fixture.h"

#include "shell/select_directory_form.h"
#include "shell/startup.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    installWindowHooks();
    gSelectedDirectory.clear();
});

} // namespace
