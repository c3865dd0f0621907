#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace FaxPrinter {
class FaxPrinterPort;
}

// A printed file that waits for a window to fax it: full path, or empty.
extern QString gPrintedFaxFile;

// The hidden window that receives the fax printer's print jobs: it names each job's page file
// and, at the end of the job, hands the file to a compose window or the dialer, or parks it.
class frmFaxPrinter : public QWidget {
    Q_OBJECT
public:
    explicit frmFaxPrinter(QWidget *parent = nullptr);

    // The layers above this one: the fax device check after a fax was queued, and the
    // dialer window of the editions that fax through it.
    struct Hooks {
        std::function<void()> faxQueued;
        std::function<void(const QString &file)> handToDialer; // sets its file, starts its timer
        std::function<QWidget *()> dialerWindow; // loads it when needed
    };
    static void setHooks(Hooks hooks);

    // Takes print jobs from the fax printer's backend: only once this instance holds the
    // single-instance lock, so a second start never takes the running program's socket.
    void listenForPrintJobs();

    // The name of the next job's page file: the lowest free page file of faxout, or
    // `passed` unchanged when none is free below the bound.
    static QString outputFileRequest(const QString &passed);
    // Hands a finished job's file on; a set failure flag changes nothing.
    void endOfJob(const QString &file, qint16 failed);
    // Opens a modal compose window with the file as its first item (none when the file is
    // missing or empty) and checks the fax device when a fax was queued.
    static void openComposeForPrintedFile(const QString &file);

private:
    FaxPrinter::FaxPrinterPort *m_port = nullptr;
};

// The main window's printed-fax timer: opens the compose window for the parked file, which
// stays parked.
void openParkedPrintedFax();
