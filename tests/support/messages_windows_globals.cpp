// Resets the message windows' test drivers for each test: linking this file adds the reset to
// resetAllGlobals().
#include "support/fixture.h"

#include "messages/windows/mailbox_form.h"
#include "messages/windows/recorder_interface_form.h"
#include "messages/windows/select_mailbox_form.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    SelectMailboxForm::setTestDriver(nullptr);
    mailboxform::setTestDriver(nullptr);
    recorderinterfaceform::setTestDriver(nullptr);
});

} // namespace
