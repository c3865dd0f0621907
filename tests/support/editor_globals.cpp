// Resets the editor's dialogs and panel editors for each test: linking this file
// adds the reset to resetAllGlobals().
#include "support/fixture.h"

#include "editor/node_option_form.h"
#include "editor/notes_form.h"
#include "editor/panel_editors.h"
#include "editor/user_variables_form.h"

namespace {

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, [] {
    NodeOptionForm::setTestDriver(nullptr);
    Uservariablesform::setTestDriver(nullptr);
    frmNotes::setTestDriver(nullptr);
    resetPanelEditors();
});

} // namespace
