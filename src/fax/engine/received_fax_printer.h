#pragma once
// Automatic printing of a received fax. Printing needs Qt's printer support, a library of the
// windows' side, so the start-up hands the engine a printer.

#include <QString>

#include <functional>

namespace Fax {

// Prints every page of the image on the installed printer of this name (another name, the
// empty one included, prints on the current printer); true once the printer has the job.
using ReceivedFaxPrinter = std::function<bool(const QString &image, const QString &printerName)>;

// Without a printer set nothing is printed, as when no printer is installed: the fax is still
// stored and counted, without its print line.
void setReceivedFaxPrinter(ReceivedFaxPrinter print);

// Prints through the printer set; false when none is set or the job failed.
bool printReceivedFax(const QString &image, const QString &printerName);

} // namespace Fax
