#pragma once
// What the dialer's number box holds to dial, and what the dialer says when a dial fails.

#include "dialer/dialer_call.h"

#include <QString>

// The number or address in the number box: its first line that is not blank, without the
// blanks around it; a later line carries a name. Empty when every line is blank.
QString dialledText(const QString &numberBox);

// The notice of a dial that failed before its connect started: on an IP line what kept the
// call from starting, elsewhere the check of the modem.
QString dialFailureText(DialerCall::DialFailure failure, const QString &destination);
