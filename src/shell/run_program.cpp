#include "shell/run_program.h"

#include "core/app_state.h"
#include "core/large_buffers.h"
#include "dialer/dialer_form.h"
#include "line_window/line_window.h"
#include "shell/main_form.h"
#include "shell/program_folder_option.h"
#include "shell/startup.h"
#include "shell/stop_signals.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"
#include "widgets/pictures.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace {

QString windowLine(const QWidget *window)
{
    return QStringLiteral("Window \"%1\": %2\n")
        .arg(window->windowTitle(), window->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
}

// Without a display nobody sees a window: say what would be on screen and how to stop.
void announceWithoutDisplay()
{
    QString text = gEditionName.trimmed() + QStringLiteral(" runs without a display.\n");
    text += QStringLiteral("Program folder: ") + gProgramDir + u'\n';
    if (const MainForm *main = loadedForm<MainForm>())
        text += windowLine(main);
    if (const DialerForm *dialer = loadedForm<DialerForm>())
        text += windowLine(dialer);
    for (const ScriptFrm *line : ScriptFrm::openWindows())
        text += windowLine(line);
    text += QStringLiteral("Stop it with Ctrl+C or \"kill %1\": it shuts down as when its window is closed.\n")
                .arg(QCoreApplication::applicationPid());
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Takes --program-folder: *folder is the folder, made when missing, or empty without the
// option (the executable's). Returns the exit status when the program must end at once.
std::optional<int> chooseProgramFolder(QString *folder)
{
    const ProgramFolderOption option = programFolderOption(QCoreApplication::arguments());
    if (option.state == ProgramFolderOption::NotGiven)
        return std::nullopt;
    if (option.state == ProgramFolderOption::MissingValue) {
        std::fputs(kProgramUsage, stderr);
        return 2;
    }
    if (!acceptProgramFolder(option.folder, option.folder))
        return 1;
    *folder = absoluteProgramFolder(option.folder);
    return std::nullopt;
}

} // namespace

int runProgram(int argc, char *argv[], const QString &editionCode)
{
    returnLargeBuffersToTheSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("parlomax"));
    // Wayland shells match the windows to the menu entry parlomax.desktop by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("parlomax"));
    QApplication::setWindowIcon(picture(QStringLiteral("answerphone")));
    QString programFolder;
    if (const std::optional<int> status = chooseProgramFolder(&programFolder))
        return *status;
    shutDownOnStopSignals();
    // A refused start (another program runs on the folder, it cannot be written) is a failure
    // to whatever started it, a script or a service manager.
    if (!Main(programFolder, editionCode))
        return 1;
    startUpOver();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        announceWithoutDisplay();
    return QApplication::exec();
}
