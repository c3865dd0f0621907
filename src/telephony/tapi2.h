#pragma once
// What the system uses of the older line interface besides the line assists of the line
// windows. For now: the names of its line error codes.

#include <QString>
#include <QtGlobal>

// A line error code as its LINEERR_ name, a blank and the code in upper-case hexadecimal in
// brackets, e.g. "LINEERR_INUSE [8000000F]"; "Unknown TAPI Error!" in place of the name for a
// code that is not a line error.
QString TapiErrorText(quint32 ErrorCode);
