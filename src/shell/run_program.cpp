#include "shell/run_program.h"

#include "core/app_state.h"
#include "dialer/dialer_form.h"
#include "line_window/line_window.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "shell/stop_signals.h"
#include "widgets/forms.h"
#include "widgets/pictures.h"

#include <QApplication>

#include <cstdio>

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

} // namespace

int runProgram(int argc, char *argv[], const QString &editionCode)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("parlomax"));
    QApplication::setWindowIcon(picture(QStringLiteral("answerphone")));
    if (!Main(QString(), editionCode))
        return 0;
    shutDownOnStopSignals();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        announceWithoutDisplay();
    return QApplication::exec();
}
