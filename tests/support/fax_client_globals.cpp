// Resets the fax client's program-wide state for each test: linking this file adds the reset
// to resetAllGlobals().
#include "support/fixture.h"

#include "fax/client/cover_pages.h"
#include "fax/client/fax_select.h"
#include "fax/client/fax_send_log.h"
#include "fax/client/frm_edit_fax_broadcast.h"
#include "fax/client/frm_fax_broadcast.h"
#include "fax/client/frm_fax_printer.h"
#include "fax/client/frm_login.h"
#include "fax/client/sendfax_1.h"
#include "fax/client/station_client.h"
#include "widgets/modal_hook.h"

namespace {

// The constant exists only so that addGlobalReset runs during static initialization, before any
// test. The lambda captures nothing, which lets it pass as a plain function pointer. A
// ProgramFolderFixture runs it both when it is made and when it goes, so it has to work when no
// test has used the fax client yet.
[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    frmFaxBroadcast::unload();
    frmFaxBroadcast::setTestDriver(nullptr);
    frmEditFaxBroadcast::setTestDriver(nullptr);
    FaxSendLog::setTestDriver(nullptr);
    FaxSelect::setTestDriver(nullptr);
    CoverCon::setTestDriver(nullptr);
    CoverFYI::setTestDriver(nullptr);
    CoverUrg::setTestDriver(nullptr);
    // The list holds addresses so that clear() empties the globals themselves and not copies.
    for (QString *field :
        { &gCoverType, &gCoverToName, &gCoverToCompany, &gCoverToFax, &gCoverFromName, &gCoverFromCompany,
            &gCoverFromFax, &gCoverFromPhone, &gCoverDateTime, &gCoverPages, &gCoverSubject, &gCoverComments })
        field->clear();
    gCoverConShowing = gCoverFYIShowing = gCoverUrgShowing = 0;
    gPrintedFaxFile.clear();
    ModalHook<Sendfax_1>::setDriver(nullptr);
    frmLogin::setTestDriver(nullptr);
    for (QString *state : { &gConnectState, &gUserPassword, &gNetSendState, &gReadFileTarget })
        state->clear();
});

} // namespace
