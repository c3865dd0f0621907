#pragma once
// The working files of a fax (the joined pages of a send, what a simulated far end receives):
// made in the program folder's temp/, never in the system's temporary folder, and removed by
// their owner when the fax ends.

#include <QString>

namespace Fax {

// The joined pages of a send, and what a simulated far end receives.
inline constexpr char kJoinedPagesPattern[] = "faxsend-XXXXXX.tif";
inline constexpr char kSimulatedReceptionPattern[] = "simfax-XXXXXX.tif";

// A new empty file in `folder` named after `pattern` (its "XXXXXX" made unique, such as
// "faxsend-XXXXXX.tif"); empty when it cannot be made. Files of the pattern that lie in the
// folder before this program's first one there were left by a program that was killed while
// it worked on them: they go first.
QString newWorkFile(const QString &folder, const QString &pattern);

// Removes what a killed program left of both kinds of working files in `folder` (files named
// after the patterns only). Only for the program that holds the program folder's lock: no
// other program works on them then.
void removeLeftoverWorkFiles(const QString &folder);

} // namespace Fax
