#include "shell/stop_signals.h"

#include "core/end_process.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "shell/main_form.h"
#include "widgets/forms.h"

#include <QCoreApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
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

// The main window refuses to close while a line is active: the lines go first. A line that
// was still activating when the signal came is asked again once it is active.
void deactivateLinesThenClose()
{
    constexpr int kPollMs = 500;
    constexpr int kAskAgainPolls = 10;
    auto *poll = new QTimer(qApp);
    auto asked = std::make_shared<QHash<ScriptFrm *, int>>(); // window -> polls since it was asked
    auto step = [poll, asked] {
        bool anyActive = false;
        for (ScriptFrm *window : ScriptFrm::openWindows()) {
            if (!window->lineControl().isActive())
                continue;
            anyActive = true;
            auto found = asked->find(window);
            if (found == asked->end() || ++found.value() >= kAskAgainPolls) {
                asked->insert(window, 0);
                window->Connect_Disconnect();
            }
        }
        if (anyActive)
            return;
        MainForm *main = loadedForm<MainForm>();
        if (main && !main->close())
            return; // refused for now: tried again at the next poll
        poll->stop();
        poll->deleteLater();
        if (!main)
            QCoreApplication::quit();
    };
    QObject::connect(poll, &QTimer::timeout, poll, step);
    poll->start(kPollMs);
    step();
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
