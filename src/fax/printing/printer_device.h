#pragma once
// The printers of the machine as the fax side sees them: the names installed, the printer the
// process prints on now, and one job at a time of whole pages. The program prints through
// the Qt backend (CUPS); tests put a recording printer in its place, so no test ever reaches
// a real printer.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QPrinter;

namespace Fax {

class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;

    // The printers installed, as the system names them; empty when there are none.
    virtual QStringList installedPrinters() const = 0;
    // The printer the next job goes to: the system default until a job chooses another.
    virtual QString currentPrinter() const = 0;
    // Makes the installed printer of exactly this name the current one; false, and the
    // current printer kept, when no printer has that name.
    virtual bool setCurrentPrinter(const QString &name) = 0;

    // Starts a job on the current printer; false when there is no printer to print on.
    virtual bool beginJob(const QString &title) = 0;
    // Paints the page stretched over the whole printable area of the sheet.
    virtual bool paintPage(const QImage &page) = 0;
    // Starts the next sheet; called only between pages.
    virtual bool newPage() = 0;
    // Hands the job to the printer.
    virtual bool endJob() = 0;
    // Drops the job: nothing of it reaches the printer.
    virtual void abortJob() = 0;
};

// The device the process prints on: the Qt backend unless one was set.
PrinterDevice &printerDevice();
// Puts a device in place of the current one (nullptr: back to the Qt backend).
void setPrinterDevice(std::unique_ptr<PrinterDevice> device);

// Draws the page over the whole area, whatever the page's own proportions.
void paintPageStretched(QPainter &painter, const QRect &area, const QImage &page);

// The printers of the system through Qt PrintSupport.
class QtPrinterDevice : public PrinterDevice {
public:
    // With pdfFile set every job is written there as PDF instead of going to a printer,
    // whatever is installed; for checking the pages without printing.
    explicit QtPrinterDevice(QString pdfFile = {});
    ~QtPrinterDevice() override;

    QStringList installedPrinters() const override;
    QString currentPrinter() const override;
    bool setCurrentPrinter(const QString &name) override;
    bool beginJob(const QString &title) override;
    bool paintPage(const QImage &page) override;
    bool newPage() override;
    bool endJob() override;
    void abortJob() override;

private:
    QString pdfFile_;
    QString current_;
    bool currentChosen_ = false;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
};

// A printer of our own that keeps what each job would have printed.
class RecordingPrinterDevice : public PrinterDevice {
public:
    struct Job {
        QString printer;
        QString title;
        QList<QImage> sheets; // each the printable area as printed
        bool ended = false;
        bool aborted = false;
    };

    // The first printer given is the system default; none means no printer installed.
    // Each sheet's printable area is sheetArea pixels.
    explicit RecordingPrinterDevice(QStringList printers, QSize sheetArea = QSize(425, 550));

    QStringList installedPrinters() const override;
    QString currentPrinter() const override;
    bool setCurrentPrinter(const QString &name) override;
    bool beginJob(const QString &title) override;
    bool paintPage(const QImage &page) override;
    bool newPage() override;
    bool endJob() override;
    void abortJob() override;

    // Every job begun, in order, the one running last.
    const QList<Job> &jobs() const { return jobs_; }
    // The sheets of the jobs handed to the printer, in order.
    QList<QImage> printedSheets() const;

private:
    QStringList printers_;
    QString current_;
    QSize sheetArea_;
    QList<Job> jobs_;
    bool running_ = false;
};

} // namespace Fax
