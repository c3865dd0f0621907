#include "shell/stop_signals.h"

#include "core/end_process.h"
#include "line_window/line_window.h"
#include "shell/main_form.h"
#include "widgets/forms.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler only writes a byte; the event loop does the work (self-pipe).
int gSignalSockets[2] = { -1, -1 };

void noteStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalSockets[1], &byte, 1);
}

void say(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The main window refuses to close while a line is active: the lines go first.
void deactivateLinesThenClose()
{
    for (ScriptFrm *window : ScriptFrm::openWindows()) {
        if (window->isLineActive())
            window->Connect_Disconnect();
    }
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (ScriptFrm *window : ScriptFrm::openWindows()) {
            if (window->isLineActive())
                return;
        }
        poll->deleteLater();
        if (MainForm *main = loadedForm<MainForm>())
            main->close();
        else
            QCoreApplication::quit();
    });
    poll->start(500);
}

} // namespace

void shutDownOnStopSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalSockets[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        if (::read(gSignalSockets[0], &byte, 1) != 1)
            return;
        static int received = 0;
        if (++received == 1) {
            say("Shutting down: the active lines stop, then the program ends. Stop it again to end it at once.\n");
            deactivateLinesThenClose();
        } else {
            say("Ending at once.\n");
            endProcessNow(0);
        }
    });
    struct sigaction action = {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}
