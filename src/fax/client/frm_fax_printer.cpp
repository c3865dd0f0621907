/*
 * Takes files printed to the fax printer and turns them into faxes to send. The port asks
 * outputFileRequest for a file name, and endOfJob later receives the file and decides where it
 * goes: an open compose window, the dialer, a new compose window, or gPrintedFaxFile when the
 * program is not ready for it. openParkedPrintedFax picks up a file left there. The dialer and the
 * follow-up to a queued fax are reached through hooks that are shared by all instances and may be
 * unset.
 */
#include "fax/client/frm_fax_printer.h"

#include "core/app_state.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "fax/client/cover_pages.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_page_files.h"
#include "platform/faxprinter/fax_printer_port.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QApplication>
#include <QFileInfo>
#include <QTreeWidget>

#include <memory>

QString gPrintedFaxFile;

namespace {

frmFaxPrinter::Hooks &hooks()
{
    static frmFaxPrinter::Hooks installed;
    return installed;
}

// An empty file counts as no file, so a job that printed nothing is neither parked nor attached.
bool isWholeFile(const QString &file)
{
    return FileExists(file) && QFileInfo(file).size() > 0;
}

QWidget *loadedWindow(const std::function<bool(const QWidget &)> &matches)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (matches(*window))
            return window;
    }
    return nullptr;
}

QWidget *mainWindow()
{
    return loadedWindow([](const QWidget &window) { return window.property("tag").toString() == u"mainform"; });
}

Sendfax_1 *openComposeWindow()
{
    // The window is found by its title, so changing that title breaks this lookup. Another class
    // with the same title gives null through the cast.
    return qobject_cast<Sendfax_1 *>(
        loadedWindow([](const QWidget &window) { return window.windowTitle() == u"Send a Fax"; }));
}

void bringForward(QWidget &window)
{
    if (window.isMinimized())
        window.showNormal();
    window.raise();
    window.activateWindow();
}

// The previews and the log shown modally over the compose window give way to it.
void hideWindowsOverCompose()
{
    const struct {
        const char *objectName;
        qint16 showing;
    } overCompose[] = {
        { "CoverCon", gCoverConShowing },
        { "CoverFYI", gCoverFYIShowing },
        { "CoverUrg", gCoverUrgShowing },
        { "FaxSendLog", gFaxLogShowing },
    };
    for (const auto &entry : overCompose) {
        if (entry.showing != -1)
            continue;
        if (QWidget *window = loadedWindow([&entry](const QWidget &candidate) {
                return candidate.objectName() == QLatin1String(entry.objectName);
            }))
            window->hide();
    }
}

void park(const QString &file)
{
    // One name is held: a later whole file replaces it, an empty or absent one leaves it.
    if (isWholeFile(file))
        gPrintedFaxFile = file;
}

bool faxesThroughDialer()
{
    return editionIn({ 1, 5, 9 });
}

} // namespace

frmFaxPrinter::frmFaxPrinter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmFaxPrinter"));
    setWindowTitle(QStringLiteral("Fax Printer Form - Hidden"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
}

void frmFaxPrinter::setHooks(Hooks installed)
{
    hooks() = std::move(installed);
}

void frmFaxPrinter::listenForPrintJobs()
{
    // A second call keeps the existing port, so jobEnded is not connected twice.
    if (m_port)
        return;
    m_port = new FaxPrinter::FaxPrinterPort(
        gProgramDir, [](QString &fileName) { fileName = outputFileRequest(fileName); }, this);
    connect(m_port, &FaxPrinter::FaxPrinterPort::jobEnded, this, &frmFaxPrinter::endOfJob);
    m_port->listen();
}

QString frmFaxPrinter::outputFileRequest(const QString &passed)
{
    const std::optional<int> number = FaxPageFiles::nextFreePageNumber(FaxPageFiles::Creator::FaxPrinter);
    // With no free page number the name the port passed in stands.
    return number ? FaxPageFiles::pageFilePath(*number) : passed;
}

void frmFaxPrinter::endOfJob(const QString &file, qint16 failed)
{
    if (failed != 0)
        return;
    // Edition 1 is ready once a mailbox is set, the others once the main window exists; before
    // that the file is parked.
    if (isEdition(1)) {
        if (gUserMailbox.isEmpty()) {
            park(file);
            return;
        }
        if (hooks().dialerWindow)
            bringForward(*hooks().dialerWindow());
    } else {
        QWidget *main = mainWindow();
        if (!main) {
            park(file);
            return;
        }
        bringForward(*main);
    }
    // An open compose window comes before the fax-enabled check and the dialer, so even in edition
    // 5 the file is attached there.
    if (Sendfax_1 *compose = openComposeWindow()) {
        hideWindowsOverCompose();
        if (isWholeFile(file))
            compose->AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { file }));
        return;
    }
    if (!isEdition(1) && gFaxEnabled != -1) {
        Msg::messageBox(QStringLiteral("Sending of faxes is not supported in this version."));
        return;
    }
    if (faxesThroughDialer()) {
        if (hooks().handToDialer)
            hooks().handToDialer(file);
        return;
    }
    openComposeForPrintedFile(file);
}

void frmFaxPrinter::openComposeForPrintedFile(const QString &file)
{
    auto window = std::make_unique<Sendfax_1>();
    window->FaxType = QStringLiteral("new");
    // Without a whole file the window still opens, just with FaxFile not set.
    if (isWholeFile(file))
        window->FaxFile = file;
    window->LoadFax();
    ModalHook<Sendfax_1>::showModal(*window);
    // cancel is read while the window still exists; it is destroyed on return.
    if (!window->cancel && hooks().faxQueued)
        hooks().faxQueued();
}

void openParkedPrintedFax()
{
    if (FileExists(gPrintedFaxFile))
        frmFaxPrinter::openComposeForPrintedFile(gPrintedFaxFile);
}
