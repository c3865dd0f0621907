#include "shell/startup.h"
#include "shell/board_listeners.h"
#include "shell/debug_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/edition_and_units.h"
#include "core/program_folder_lock.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "fax/client/frm_fax_printer.h"
#include "fax/engine/left_receptions.h"
#include "fax/engine/received_fax_printer.h"
#include "fax/printing/tiff_printer.h"
#include "fax/setup/check_fax_device.h"
#include "messages/left_recordings.h"
#include "messages/windows/checkdatabaseform.h"
#include "phonebook/phone_book_table.h"
#include "platform/audio/null_device.h"
#include "platform/fax/fax_work_files.h"
#include "platform/telephony/backend.h"
#include "session/line_session.h"
#include "shell/frm_splash.h"
#include "shell/frm_tip.h"
#include "shell/housekeeping.h"
#include "shell/main_form.h"
#include "shell/program_folder_option.h"
#include "shell/whole_number.h"
#include "telephony/modem_registry.h"
#include "telephony_setup/invalid_modem_form.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"
#include "widgets/video_view.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

namespace {

std::unique_ptr<ProgramFolderLock> &instanceLock()
{
    static std::unique_ptr<ProgramFolderLock> lock;
    return lock;
}

bool debugLinesOn()
{
    return Settings::read(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("0"))
        == QStringLiteral("1");
}

qint32 externalCallerIdSource()
{
    if (gExternalCallerIdEnabled != kTrue)
        return -1;
    if (Settings::read(QStringLiteral("settings"), QStringLiteral("calleridtype"), QStringLiteral("internal"))
        == QStringLiteral("internal"))
        return -1;
    const double source
        = Conv::val(Settings::read(QStringLiteral("settings"), QStringLiteral("externalsource"), QStringLiteral("0")));
    return wholeNumber(source, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

void showSplash()
{
    auto *splash = new frmSplash();
    splash->Timer1->setEnabled(true);
    splash->exec();
    delete splash;
}

void showMainWindowByEdition()
{
    MainForm *main = form<MainForm>();
    main->Form_Load();
    if (isIpPhoneEdition()) {
        main->RunDialerScript();
    } else if (gMaxLines > 1) {
        main->show();
        main->Blubtimer->setEnabled(true);
    }
    // 1, 5, 9 and 11: loaded and left hidden.
}

// A request to quit (the desktop session's end, or the platform's) first closes every window,
// and the main window refuses while a line is active: the calls end before the windows close.
class QuitEndsTheCalls : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit)
            LineSession::endEveryCall();
        return false;
    }
};

QtMessageHandler &earlierMessageHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Whether the program's connection to its X display has ended (false on another platform);
// Qt tells of nothing else on the way from that to its exit.
bool theDisplayHasGone()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

// Qt ends the process itself when the display goes away: it finds the X connection broken,
// tells so and calls exit(1) from inside the event loop, with no quit. What it tells is the
// last moment at which everything still stands (by exit's handlers the objects made after
// them are gone): the program ends there as at any other end, so a message being left is kept
// with its notice. Where Xlib found the break first, its handler ends the process at the first
// window the end changes (a title): what the end had done by then stays, and a recording it
// had not kept yet is kept by the next start.
void endSessionsWhenTheDisplayGoes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QtMessageHandler earlier = earlierMessageHandler())
        earlier(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    static bool ended = false;
    if (ended || QThread::currentThread() != qApp->thread() || !theDisplayHasGone())
        return;
    ended = true;
    LineSession::endEverySession();
}

bool &theEventLoopHasQuit()
{
    static bool quit = false;
    return quit;
}

// At the end the main window is released, so that its connections and ports close, once the
// event loop has quit: an end from one of its own commands (File > Exit, or the dialer's close
// that calls it) ends the process itself, and must not delete the window under that command.
void releaseTheMainWindowOnceTheLoopHasQuit()
{
    if (theEventLoopHasQuit())
        unloadForm<MainForm>();
}

// Every way out goes through the main window's shut-down: closing the last visible window
// (the dialer in the editions without a visible main window) must not end the program
// behind its back. A save of the desktop session (its commit-data request, sent at every
// checkpoint and before a logout the desktop may still cancel) is not an end: the calls and
// lines go on. The session's real end asks the program to quit, and every quit ends the
// sessions on the way out.
void routeEveryExitThroughShutDown()
{
    QApplication::setQuitOnLastWindowClosed(false);
    LineSession::setWindowsEnd(&releaseTheMainWindowOnceTheLoopHasQuit);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        theEventLoopHasQuit() = true;
        LineSession::endEverySession();
    });
    static bool watching = false;
    if (std::exchange(watching, true))
        return;
    qApp->installEventFilter(new QuitEndsTheCalls(qApp));
    earlierMessageHandler() = qInstallMessageHandler(&endSessionsWhenTheDisplayGoes);
}

} // namespace

void CheckDatabase()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto *check = new checkdatabaseform();
    check->exec();
    delete check;
    QApplication::restoreOverrideCursor();
}

ProgramFolderLock::Result acquireSingleInstanceLock(QString *error)
{
    auto lock = std::make_unique<ProgramFolderLock>(gProgramDir);
    const ProgramFolderLock::Result result = lock->tryLock(error);
    if (result == ProgramFolderLock::Result::Held) {
        instanceLock() = std::move(lock);
        ProgramFolder::hold(instanceLock().get());
    }
    return result;
}

void releaseSingleInstanceLock()
{
    instanceLock().reset();
}

QString programFolderOf(const QString &executableDir)
{
    return executableDir.endsWith(u'/') ? executableDir : executableDir + u'/';
}

void selectEdition(const QString &editionCode)
{
    gMaxLines = 4;
    gEditionCode = editionCode;
    gExternalCallerIdEnabled = kFalse;
    gMaxNetworkUsers = 0;
    applyEditionRecord();
}

void readStartupSettings(const QString &executableDir)
{
    // Each start begins with the internal phone book table as the phone book source.
    Settings::write(QStringLiteral("ODBC"), QStringLiteral("Book"), QStringLiteral("0"));
    if (debugLinesOn())
        gDebugOn = 1;
    gProgramDir = programFolderOf(executableDir);
    gMessagesDir = gProgramDir + QStringLiteral("messages/");
    gExternalCallerIdSource = externalCallerIdSource();
}

void clearDialerSwitchForManyLines()
{
    // The dialer window mirrors one line only.
    if (gMaxLines > 1)
        gDialerWindowEnabled = kFalse;
}

// The dialer's printed-fax timer opens the compose window for its file; wired once per
// dialer window, whoever loads it.
DialerForm *dialerForPrintedFax()
{
    DialerForm *dialer = form<DialerForm>();
    if (!dialer->property("printedFaxWired").toBool()) {
        dialer->setProperty("printedFaxWired", true);
        QObject::connect(dialer->Blubtimer, &Timer::tick, dialer, [dialer] {
            dialer->Blubtimer->setEnabled(false);
            frmFaxPrinter::openComposeForPrintedFile(dialer->PrintFileName);
        });
    }
    return dialer;
}

namespace {

void installFaxPrinterHooks()
{
    frmFaxPrinter::setHooks({
        .faxQueued = [] { CheckFaxDevice(); },
        .handToDialer =
            [](const QString &file) {
                DialerForm *dialer = dialerForPrintedFax();
                dialer->PrintFileName = file;
                dialer->Blubtimer->setEnabled(true);
            },
        .dialerWindow = []() -> QWidget * { return dialerForPrintedFax(); },
    });
}

} // namespace

void installWindowHooks()
{
    connectBoardToWindows();
    installFaxPrinterHooks();
    Fax::setReceivedFaxPrinter(
        [](const QString &image, const QString &printerName) { return PrintTiff(image, printerName).printed; });
    setRefusedModemNotice(&InvalidModemForm::showNotice);
    Tel::setVideoWindowViewFactory(&makeVideoView);
    Msg::setMessageFunction([](const QString &text, Msg::Buttons buttons, Msg::Icon icon, const QString &title) {
        return Msg::messageBox(text, buttons, icon, title);
    });
    mirrorLogIntoDebugWindow();
}

bool Main(const QString &programFolder, const QString &editionCode)
{
    Audio::NullDevice::applyEnvironment();
    installWindowHooks();
    routeEveryExitThroughShutDown();
    selectEdition(editionCode);
    readStartupSettings(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
    form<frmFaxPrinter>();
    clearDialerSwitchForManyLines();

    QString lockProblem;
    switch (acquireSingleInstanceLock(&lockProblem)) {
    case ProgramFolderLock::Result::Held:
        break;
    case ProgramFolderLock::Result::HeldByAnother:
        Msg::messageBox(gEditionName + QStringLiteral(" is already started. You can only run 1 instance of ")
            + gEditionName + QStringLiteral(" at the same time."));
        return false;
    case ProgramFolderLock::Result::Unavailable:
        qWarning("The program folder cannot be locked: %s", qPrintable(lockProblem));
        Msg::messageBox(QStringLiteral("The program folder ") + QDir::cleanPath(gProgramDir)
            + QStringLiteral(" cannot be opened."));
        return false;
    }
    // The lock reads the folder only; everything the program keeps is written there.
    if (!acceptProgramFolder(gProgramDir, QDir::cleanPath(gProgramDir)))
        return false;
    startHousekeeping([]() -> const ProgramFolderLock * { return instanceLock().get(); });
    form<frmFaxPrinter>()->listenForPrintJobs();
    // A send cut short by a kill left its working files; nothing of this folder uses them now.
    Fax::removeLeftoverWorkFiles(gProgramDir + QStringLiteral("temp"));
    // Before any line records again: the messages a program that could not end them left.
    LeftRecordings::keepLeftRecordings();

    // What an installer would have laid down: both databases exist before anything opens them.
    createMissingDatabases();
    // Before any line receives again: the faxes a program that could not end them left.
    LeftReceptions::keepLeftReceptions();
    Tel::setKnownStations([] { return PhoneBook::PhoneBookFile().stationAddresses(); });
    Tel::startBackend({ gProgramDir, ::editionCode(), true });
    showSplash();
    showMainWindowByEdition();
    frmTip::keepStartupTipInFront(loadedForm<DialerForm>());

    gDebugOn = debugLinesOn() ? 1 : 0;
    return true;
}
