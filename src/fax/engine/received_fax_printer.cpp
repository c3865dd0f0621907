/*
 * Holds one replaceable print function, empty until set; printReceivedFax tests it first, since
 * calling an empty std::function throws.
 */
#include "fax/engine/received_fax_printer.h"

namespace Fax {

namespace {

ReceivedFaxPrinter &receivedFaxPrinter()
{
    static ReceivedFaxPrinter print;
    return print;
}

} // namespace

void setReceivedFaxPrinter(ReceivedFaxPrinter print)
{
    receivedFaxPrinter() = std::move(print);
}

bool printReceivedFax(const QString &image, const QString &printerName)
{
    const ReceivedFaxPrinter &print = receivedFaxPrinter();
    return print && print(image, printerName);
}

} // namespace Fax
