#pragma once
// Building the device table from the telephony addresses.

#include "core/port_record.h"

// Fills gPortTable and the device lists of the status and dialer windows.
void BuildPortTable();
