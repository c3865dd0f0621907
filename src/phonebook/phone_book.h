#pragma once
// The phone book's program-wide state.

#include <QString>

// The phone_id of the entry the entry dialog edits, as decimal text; empty for a new entry.
// Every opener of the dialog sets it first; it keeps its last value afterwards.
extern QString gPhoneEntryId;
