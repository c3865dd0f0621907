/*
 * Prints fax pages through one exchangeable device, one job at a time. A job runs from beginJob
 * through paintPage, with newPage between pages, to endJob or abortJob. In both devices beginJob
 * first aborts a job still running, and on success the first sheet is ready, so newPage comes only
 * before the second page.
 */
#include "fax/printing/printer_device.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace Fax {

namespace {

std::unique_ptr<PrinterDevice> &installedPrinterDevice()
{
    static std::unique_ptr<PrinterDevice> device;
    return device;
}

} // namespace

PrinterDevice &printerDevice()
{
    auto &device = installedPrinterDevice();
    // Made on first use, and again on the first call after a null device was set.
    if (!device)
        device = std::make_unique<QtPrinterDevice>();
    return *device;
}

void setPrinterDevice(std::unique_ptr<PrinterDevice> device)
{
    // This destroys the device before it: references from earlier printerDevice() calls become
    // invalid, and a running Qt job is aborted by the destructor.
    installedPrinterDevice() = std::move(device);
}

void paintPageStretched(QPainter &painter, const QRect &area, const QImage &page)
{
    painter.drawImage(area, page);
}

// ---- Qt PrintSupport ----

QtPrinterDevice::QtPrinterDevice(QString pdfFile)
    : pdfFile_(std::move(pdfFile))
{
}

QtPrinterDevice::~QtPrinterDevice()
{
    abortJob();
}

QStringList QtPrinterDevice::installedPrinters() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinterDevice::currentPrinter() const
{
    return currentChosen_ ? current_ : QPrinterInfo::defaultPrinterName();
}

bool QtPrinterDevice::setCurrentPrinter(const QString &name)
{
    if (!installedPrinters().contains(name))
        return false;
    current_ = name;
    currentChosen_ = true;
    return true;
}

bool QtPrinterDevice::beginJob(const QString &title)
{
    abortJob();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(title);
    if (pdfFile_.isEmpty()) {
        // Qt writes a PDF file when it finds no printer: a job without a printer fails instead.
        const QString name = currentPrinter();
        // The name is checked again because a printer chosen earlier may have been removed since.
        if (name.isEmpty() || !installedPrinters().contains(name)) {
            printer_.reset();
            return false;
        }
        printer_->setOutputFormat(QPrinter::NativeFormat);
        printer_->setPrinterName(name);
    } else {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(pdfFile_);
    }
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        // A non-null painter_ is what marks a running job for the other methods, so a failed start
        // must clear it.
        painter_.reset();
        printer_.reset();
        return false;
    }
    return true;
}

bool QtPrinterDevice::paintPage(const QImage &page)
{
    if (!painter_)
        return false;
    paintPageStretched(*painter_, QRect(0, 0, printer_->width(), printer_->height()), page);
    return true;
}

bool QtPrinterDevice::newPage()
{
    return printer_ && printer_->newPage();
}

bool QtPrinterDevice::endJob()
{
    if (!painter_)
        return false;
    // The painter must end and go before the printer it paints on is destroyed.
    const bool ended = painter_->end();
    painter_.reset();
    printer_.reset();
    return ended;
}

void QtPrinterDevice::abortJob()
{
    if (!painter_)
        return;
    // Aborted before the painter ends, because ending it first would finish the job and let it
    // print.
    printer_->abort();
    painter_->end();
    painter_.reset();
    printer_.reset();
}

// ---- recording ----

RecordingPrinterDevice::RecordingPrinterDevice(QStringList printers, QSize sheetArea)
    : printers_(std::move(printers))
    , current_(printers_.value(0))
    , sheetArea_(sheetArea)
{
}

QStringList RecordingPrinterDevice::installedPrinters() const
{
    return printers_;
}

QString RecordingPrinterDevice::currentPrinter() const
{
    return current_;
}

bool RecordingPrinterDevice::setCurrentPrinter(const QString &name)
{
    if (!printers_.contains(name))
        return false;
    current_ = name;
    return true;
}

bool RecordingPrinterDevice::beginJob(const QString &title)
{
    abortJob();
    // With no printers given, the current name is empty and no job is recorded.
    if (current_.isEmpty())
        return false;
    Job job;
    job.printer = current_;
    job.title = title;
    jobs_.append(job);
    running_ = true;
    // running_ is already set, as newPage needs; this adds the first sheet, without which
    // paintPage would have no last sheet to paint on.
    return newPage();
}

bool RecordingPrinterDevice::paintPage(const QImage &page)
{
    if (!running_)
        return false;
    QPainter painter(&jobs_.last().sheets.last());
    paintPageStretched(painter, QRect(QPoint(0, 0), sheetArea_), page);
    return true;
}

bool RecordingPrinterDevice::newPage()
{
    if (!running_)
        return false;
    QImage sheet(sheetArea_, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    jobs_.last().sheets.append(sheet);
    return true;
}

bool RecordingPrinterDevice::endJob()
{
    if (!running_)
        return false;
    running_ = false;
    jobs_.last().ended = true;
    return true;
}

void RecordingPrinterDevice::abortJob()
{
    if (!running_)
        return;
    running_ = false;
    // The dropped job stays in the list with its sheets, but its ended flag remains false.
    jobs_.last().aborted = true;
}

QList<QImage> RecordingPrinterDevice::printedSheets() const
{
    QList<QImage> sheets;
    for (const Job &job : jobs_) {
        // Running and aborted jobs are skipped: jobs of 2 sheets ended, 1 aborted and 3 ended give
        // 5 sheets.
        if (job.ended)
            sheets += job.sheets;
    }
    return sheets;
}

} // namespace Fax
