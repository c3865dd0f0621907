#pragma once
// The working files of a fax (the joined pages of a send, what a simulated far end receives):
// made in the program folder's temp/, never in the system's temporary folder, and removed by
// their owner when the fax ends.

#include <QString>

namespace Fax {

// A new empty file in `folder` named after `pattern` (its "XXXXXX" made unique, such as
// "faxsend-XXXXXX.tif"); empty when it cannot be made. Files of the pattern that lie in the
// folder before this program's first one there were left by a program that was killed while
// it worked on them: they go first.
QString newWorkFile(const QString &folder, const QString &pattern);

} // namespace Fax
