// Resets the message counts and the message windows' test drivers for each test: linking this file
// adds the reset to resetAllGlobals().
#include "support/fixture.h"

#include "messages/mailbox_form.h"
#include "messages/message_counts.h"
#include "messages/recorder_interface_form.h"
#include "messages/select_mailbox_form.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    resetMessageCounts();
    SelectMailboxForm::setTestDriver(nullptr);
    mailboxform::setTestDriver(nullptr);
    recorderinterfaceform::setTestDriver(nullptr);
});

} // namespace
