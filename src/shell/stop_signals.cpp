#include "shell/stop_signals.h"

#include "core/end_process.h"
#include "session/line_session.h"
#include "shell/frm_shut_down.h"
#include "shell/main_form.h"
#include "widgets/forms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler only writes a byte; the event loop does the work (self-pipe).
int gSignalSockets[2] = { -1, -1 };
// While start-up runs, a quit would be lost before the main loop starts, and the lines and
// the main window are still being made: a stop only cancels the windows start-up waits on.
bool gStartingUp = false;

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

// A stop may come while a modal window's own loop runs, its opener waiting below it. The main
// window closes only once every such window has been cancelled and its loop has returned: its
// shut-down wait would otherwise run inside that loop, wait for a window nobody closes, and
// release the main window under an opener that still uses it. Each tick does one step and
// runs from whatever loop is current, so nothing here waits.
class StopShutDown : public QObject {
public:
    StopShutDown()
        : QObject(qApp)
    {
        m_poll.setInterval(kPollMs);
        connect(&m_poll, &QTimer::timeout, this, &StopShutDown::step);
        m_poll.start();
        step();
    }

private:
    static constexpr int kPollMs = 500;

    void step()
    {
        // The main window refuses to close while a line is active: the end's first steps run
        // until no line is.
        if (cancelTopWindow() || gStartingUp || LineSession::endEveryCall())
            return;
        closeMainWindow();
    }

    // An open menu first, then the top modal window, one per tick: a window that asks
    // something as it goes (a greeting's save question) is answered the same way next.
    // True while such a window is shown.
    bool cancelTopWindow()
    {
        QWidget *top = QApplication::activePopupWidget();
        if (!top)
            top = QApplication::activeModalWidget();
        if (!top)
            return false;
        // The close box's shut-down is already waiting: it ends the program itself.
        if (qobject_cast<frmShutDown *>(top))
            return true;
        if (top != m_cancelling) {
            m_cancelling = top;
            m_cancellingSince.start();
        } else if (m_cancellingSince.hasExpired(frmShutDown::kMaximumWaitMs)) {
            // A window whose Cancel stays unusable must not keep the program from ending,
            // as the shut-down wait does not wait for ever either; hiding ends its loop.
            top->hide();
            return true;
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(top, &escape);
        return true;
    }

    void closeMainWindow()
    {
        MainForm *main = loadedForm<MainForm>();
        if (!main) {
            QCoreApplication::quit();
            deleteLater();
            return;
        }
        // The close may wait for other windows in a loop of its own: no tick may run inside it.
        m_poll.stop();
        if (main->close()) {
            deleteLater();
            return;
        }
        m_poll.start(); // refused for now (a line became active): tried again at the next poll
    }

    QTimer m_poll;
    QPointer<QWidget> m_cancelling;
    QElapsedTimer m_cancellingSince;
};

} // namespace

void shutDownAfterStop()
{
    new StopShutDown();
}

void startUpOver()
{
    gStartingUp = false;
}

void shutDownOnStopSignals()
{
    gStartingUp = true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalSockets[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        if (::read(gSignalSockets[0], &byte, 1) != 1)
            return;
        static int received = 0;
        if (++received == 1) {
            say("Shutting down: the open dialogs are cancelled and the active lines stop, then the program ends. "
                "Stop it again to end it at once.\n");
            shutDownAfterStop();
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
    // The terminal the program was started from has closed.
    ::sigaction(SIGHUP, &action, nullptr);
}
