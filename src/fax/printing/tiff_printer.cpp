/*
 * Counts the pages before the printer device is touched, so an unreadable file or one without
 * pages returns early; after that all pages go into one job, which is aborted when reading or
 * painting fails.
 */
#include "fax/printing/tiff_printer.h"

#include "fax/printing/printer_device.h"
#include "platform/fax/fax_pages.h"

#include <QFileInfo>

namespace {

PrintTiffResult printTiffFailure(const QString &path)
{
    return { false, 999, QStringLiteral("GDI+ Module"), QStringLiteral("Error loading picture ") + path };
}

} // namespace

PrintTiffResult PrintTiff(const QString &path, const QString &printerName)
{
    const int count = Fax::countTiffPages(path);
    if (count < 0)
        return printTiffFailure(path);
    if (count == 0)
        return {};
    Fax::PrinterDevice &printer = Fax::printerDevice();
    printer.setCurrentPrinter(printerName);
    if (!printer.beginJob(QFileInfo(path).fileName()))
        return printTiffFailure(path);
    bool painted = true;
    const bool read = Fax::readTiffPages(path, [&](const QImage &page, int index, int) {
        painted = (index == 0 || printer.newPage()) && printer.paintPage(page);
        return painted;
    });
    // Both flags are tested, so a page that failed to paint ends the job whatever readTiffPages
    // returns after its callback gave false.
    if (!read || !painted) {
        printer.abortJob();
        return printTiffFailure(path);
    }
    if (!printer.endJob())
        return printTiffFailure(path);
    return { true, 0, {}, {} };
}
