#pragma once
// The installed program on an X display of its own (Xvfb), driven as a person at the keyboard
// drives it, through xdotool: wait for a window by its title, give it the keyboard, press
// keys and type texts; clicks where the keyboard cannot reach. Every wait is for a state (a
// window, a file, a row), never for a time. The display is the size of the offscreen screen
// (800 x 600 at 96 dpi), so widgets lay out as they do in the test's own offscreen process.

#include "installed_program.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <signal.h>

class KeyboardSession {
public:
    explicit KeyboardSession(const InstalledProgram &installed)
        : m_installed(installed)
    {
    }
    ~KeyboardSession() { stop(); }
    KeyboardSession(const KeyboardSession &) = delete;
    KeyboardSession &operator=(const KeyboardSession &) = delete;

    // Starts Xvfb on a free display, then the program on it. False, with the reason in
    // error(), when either does not come up.
    bool start(const QStringList &arguments = {})
    {
        m_arguments = arguments;
        if (!startDisplay() || !startWindowManager() || !holdWindowManagerIfWanted())
            return false;
        QProcessEnvironment env = m_installed.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_program.setProcessEnvironment(env);
        m_program.setWorkingDirectory(m_installed.root());
        m_program.start(m_installed.program() + QStringLiteral("parlomax"), arguments);
        return m_program.waitForStarted() || fail(QStringLiteral("the program does not start"));
    }

    // How long a window may take to show or close: the sanitizer build's program, started
    // while the rest of the suite runs on two cores, takes well over half a minute to start.
    static constexpr int kWindowWaitMs = 120000;
    // How long one xdotool run may take: it only asks the display's server.
    static constexpr int kToolLimitMs = 30000;

    // The shown window whose title is exactly this text; 0 when none appears in time. A
    // window that exists but is not mapped yet would lose the keys and clicks sent to it.
    qulonglong waitForWindow(const QString &title, int timeoutMs = kWindowWaitMs)
    {
        return waitForOneOf({ title }, nullptr, timeoutMs);
    }

    // The first of these windows to be shown, with its title in *shown; 0 when none appears
    // in time: for a step whose outcome is one window or another.
    qulonglong waitForOneOf(const QStringList &titles, QString *shown, int timeoutMs = kWindowWaitMs)
    {
        qulonglong id = 0;
        const bool found = QTest::qWaitFor(
            [&] {
                restartIfTheProgramFoundNoDisplay();
                for (const QString &title : titles) {
                    id = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     u'^' + QRegularExpression::escape(title) + u'$' })
                             .section(u'\n', 0, 0)
                             .toULongLong();
                    if (id != 0) {
                        if (shown)
                            *shown = title;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        m_windowSeen = m_windowSeen || found;
        if (!found)
            m_error = QStringLiteral("no window is titled ") + titles.join(QStringLiteral(" or "))
                + QStringLiteral(" (") + situation() + u')';
        return found ? id : 0;
    }

    // True once the window is no longer shown (closed or hidden).
    bool waitUntilGone(qulonglong window, int timeoutMs = kWindowWaitMs)
    {
        const QString id = QString::number(window);
        return QTest::qWaitFor(
            [&] {
                // A search that finds nothing ends with 1; one that did not end, or that Xlib
                // ended, says nothing.
                const ConsoleRun search = xdotoolRun({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral(".*") });
                return search.exitCode >= 0 && !search.err.contains(QLatin1String("X Error"))
                    && !search.out.split(u'\n').contains(id);
            },
            timeoutMs);
    }

    // Gives the window the keyboard; no window manager is needed.
    bool focus(qulonglong window)
    {
        return run({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window) });
    }
    // Keys as xdotool names them ("Home", "Down", "Return", "alt+f"), to the focused window.
    bool key(const QStringList &keys) { return run(QStringList { QStringLiteral("key") } + keys); }
    bool type(const QString &text)
    {
        return run({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
    }
    // A left click at a point of the window, in its own pixels.
    bool click(qulonglong window, const QPoint &at)
    {
        return run({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                   QString::number(window), QString::number(at.x()), QString::number(at.y()) })
            && run({ QStringLiteral("click"), QStringLiteral("1") });
    }

    // Where the window stands on the screen; a null point when xdotool cannot tell.
    QPoint windowPosition(qulonglong window)
    {
        return shellPoint({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window) },
            QStringLiteral("X"), QStringLiteral("Y"));
    }
    // Its place and size on the screen; an empty rectangle when xdotool cannot tell.
    QRect windowArea(qulonglong window)
    {
        const QStringList geometry { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
            QString::number(window) };
        const QPoint size = shellPoint(geometry, QStringLiteral("WIDTH"), QStringLiteral("HEIGHT"));
        return QRect(windowPosition(window), QSize(size.x(), size.y()));
    }
    // Where the pointer is on the screen; a null point when xdotool cannot tell.
    QPoint pointer()
    {
        return shellPoint({ QStringLiteral("getmouselocation"), QStringLiteral("--shell") }, QStringLiteral("X"),
            QStringLiteral("Y"));
    }

    bool programRunning() const { return m_program.state() != QProcess::NotRunning; }
    // The program's process: to stop it as `kill` does and see how it ended.
    QProcess &program() { return m_program; }

    void stop()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(30000);
        }
        if (m_windowManager.state() != QProcess::NotRunning) {
            // A stopped process would leave the polite ending pending.
            ::kill(static_cast<pid_t>(m_windowManager.processId()), SIGCONT);
            m_windowManager.terminate();
            if (!m_windowManager.waitForFinished(10000))
                m_windowManager.kill();
            m_windowManager.waitForFinished(10000);
        }
        endXvfb();
        m_displayLock.reset();
    }

    QString error() const { return m_error; }
    QString display() const { return m_display; }
    // The display goes away under the running program, as when its X server ends.
    void endDisplay() { endXvfb(); }
    // Before start(): the display's size ("1280x1024"), and openbox managing its windows as a
    // person's desktop does (frames, placement, stacking).
    void setScreenSize(const QString &size) { m_screenSize = size; }
    void useWindowManager() { m_windowManagerWanted = true; }
    // Before start(): the window manager is stopped before the program starts, so every window
    // the program shows waits unmapped until releaseWindowManager(); the manager then maps them
    // and handles the program's moves and raises in the order the program asked, whatever the
    // machine's load.
    void holdWindowManager() { m_windowManagerHeld = true; }
    bool releaseWindowManager()
    {
        return signalWindowManager(SIGCONT, false) || fail(QStringLiteral("openbox does not go on"));
    }
    // A tool of the display (xprop, xwininfo) run on it; its output, empty with why in error().
    QString displayTool(const QString &tool, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        const QString what = tool + u' ' + arguments.join(u' ') + QStringLiteral(" on ") + m_display;
        const ConsoleRun run = askDisplay(tool, arguments, env, what);
        if (run.exitCode != 0) {
            m_error = what + QStringLiteral(": ") + run.err;
            return QString();
        }
        return run.out;
    }
    // Before start(): the display's server keeps its screen in this folder as an XWD file.
    void keepScreenIn(const QString &folder) { m_screenFolder = folder; }
    QString screenFile() const { return m_screenFolder + QStringLiteral("/Xvfb_screen0"); }

private:
    // Two numbers of xdotool's --shell output ("X=12" lines); a null point without them.
    QPoint shellPoint(const QStringList &arguments, const QString &first, const QString &second)
    {
        const QString shell = xdotool(arguments);
        const auto number = [&shell](const QString &name) {
            return QRegularExpression(u'^' + name + QStringLiteral("=(-?\\d+)$"), QRegularExpression::MultilineOption)
                .match(shell);
        };
        const auto one = number(first);
        const auto other = number(second);
        return one.hasMatch() && other.hasMatch() ? QPoint(one.captured(1).toInt(), other.captured(1).toInt())
                                                  : QPoint();
    }

    // Sessions of tests run at once take display numbers from this range, each number held
    // with a lock file of ours while its session lasts: left to pick a free display itself,
    // Xvfb raced another starting at the same moment, and a program then found no display.
    static constexpr int kFirstDisplay = 40;
    static constexpr int kDisplays = 500;

    bool startDisplay()
    {
        for (int number = kFirstDisplay; number < kFirstDisplay + kDisplays; ++number) {
            auto lock = std::make_unique<QLockFile>(QDir::tempPath() + QStringLiteral("/parlomax-test-display-")
                + QString::number(number) + QStringLiteral(".lock"));
            lock->setStaleLockTime(0);
            if (!lock->tryLock(0))
                continue;
            if (startXvfb(number)) {
                m_displayLock = std::move(lock);
                return true;
            }
            // Another X server holds the number (not one of these sessions): try the next.
            endXvfb();
        }
        return fail(QStringLiteral("Xvfb starts on no display from :") + QString::number(kFirstDisplay));
    }

    // Ended the polite way, the server removes its lock and socket for the next one.
    void endXvfb()
    {
        if (m_xvfb.state() == QProcess::NotRunning)
            return;
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(10000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished();
        }
    }

    // -displayfd: the server writes the display's number once it listens, or ends at once
    // when the display is taken.
    bool startXvfb(int number)
    {
        QStringList arguments { u':' + QString::number(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
            QStringLiteral("-screen"), QStringLiteral("0"), m_screenSize + QStringLiteral("x24"),
            QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-noreset") };
        if (!m_screenFolder.isEmpty())
            arguments += { QStringLiteral("-fbdir"), m_screenFolder };
        m_xvfb.start(QStringLiteral("Xvfb"), arguments);
        if (!m_xvfb.waitForStarted())
            return false;
        QByteArray written;
        if (!QTest::qWaitFor(
                [&] {
                    written += m_xvfb.readAllStandardOutput();
                    return written.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
                },
                30000)
            || written.trimmed() != QByteArray::number(number))
            return false;
        m_display = u':' + QString::number(number);
        // A client is let in before the program is started.
        return run({ QStringLiteral("getdisplaygeometry") });
    }

    // The window manager owns the display once it has set its check window on the root.
    bool startWindowManager()
    {
        if (!m_windowManagerWanted)
            return true;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager.setProcessEnvironment(env);
        QStringList arguments { QStringLiteral("--sm-disable") };
        // Openbox drops the windows asked for while it starts: it is held only once it runs
        // its startup command, after its start.
        const QString running = QDir::tempPath() + QStringLiteral("/parlomax-test-openbox-running") + m_display.mid(1);
        QFile::remove(running);
        if (m_windowManagerHeld)
            arguments += { QStringLiteral("--startup"), QStringLiteral("touch ") + running };
        m_windowManager.start(QStringLiteral("openbox"), arguments);
        if (!m_windowManager.waitForStarted())
            return fail(QStringLiteral("openbox does not start"));
        const bool managing = QTest::qWaitFor(
            [&] {
                return m_windowManager.state() == QProcess::NotRunning
                    || displayTool(QStringLiteral("xprop"),
                        { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                           .contains(QStringLiteral("window id"));
            },
            30000);
        if (!managing || m_windowManager.state() == QProcess::NotRunning)
            return fail(QStringLiteral("openbox does not manage ") + m_display);
        if (!m_windowManagerHeld)
            return true;
        const bool started = QTest::qWaitFor([&] { return QFile::exists(running); }, 30000);
        QFile::remove(running);
        return started || fail(QStringLiteral("openbox does not run its startup command"));
    }

    bool holdWindowManagerIfWanted()
    {
        return !m_windowManagerHeld || signalWindowManager(SIGSTOP, true)
            || fail(QStringLiteral("openbox does not stop"));
    }
    // Sends the signal, then waits until /proc/<pid>/stat shows the process stopped or not.
    bool signalWindowManager(int signal, bool stopped)
    {
        const auto pid = static_cast<pid_t>(m_windowManager.processId());
        if (pid <= 0 || ::kill(pid, signal) != 0)
            return false;
        return QTest::qWaitFor(
            [&] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly))
                    return false;
                // "pid (name) state ...": the name may hold spaces, the state follows its ')'.
                const QByteArray line = stat.readAll();
                const qsizetype close = line.lastIndexOf(')');
                return close >= 0 && (line.mid(close + 2, 1) == "T") == stopped;
            },
            30000);
    }

    // Under heavy load the program has now and then found no X server on a display that had
    // just let a client in; that says nothing of the program, which is started once more.
    void restartIfTheProgramFoundNoDisplay()
    {
        if (m_windowSeen || m_restarted || m_program.state() != QProcess::NotRunning
            || !programErrors().contains("could not connect to display"))
            return;
        qWarning("the program found no X server on %s: starting the display and the program once more",
            qPrintable(m_display));
        m_restarted = true;
        stop();
        m_programErrors.clear();
        start(m_arguments);
    }

    QByteArray programErrors()
    {
        m_programErrors += m_program.readAllStandardError();
        return m_programErrors;
    }

    ConsoleRun xdotoolRun(const QStringList &arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        const QString what = xdotoolCommand(arguments);
        if (kXdotoolQueries.contains(arguments.value(0)))
            return askDisplay(QStringLiteral("xdotool"), arguments, env, what);
        return runToEnd(QStringLiteral("xdotool"), arguments, env, kToolLimitMs, what);
    }
    // The xdotool commands that only ask the display's server, so may run again.
    inline static const QStringList kXdotoolQueries { QStringLiteral("search"), QStringLiteral("getwindowgeometry"),
        QStringLiteral("getmouselocation"), QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname") };
    // A tool that walks the display's windows ends with Xlib's "BadWindow" when one of them is
    // destroyed under it, as the program's start-up does with windows of its own: that says
    // nothing of the window asked for (a search would seem to find none), so it asks again.
    ConsoleRun askDisplay(const QString &tool, const QStringList &arguments, const QProcessEnvironment &env,
        const QString &what) const
    {
        ConsoleRun run;
        for (int attempt = 0; attempt < 10; ++attempt) {
            run = runToEnd(tool, arguments, env, kToolLimitMs, what);
            if (run.exitCode == 0 || !run.err.contains(QLatin1String("BadWindow")))
                break;
        }
        return run;
    }
    QString xdotoolCommand(const QStringList &arguments) const
    {
        return QStringLiteral("xdotool ") + arguments.join(u' ') + QStringLiteral(" on ") + m_display;
    }
    // Its output; empty, with why in error(), when it fails.
    QString xdotool(const QStringList &arguments)
    {
        const ConsoleRun run = xdotoolRun(arguments);
        if (run.exitCode != 0) {
            m_error = run.exitCode > 0 ? xdotoolCommand(arguments) + QStringLiteral(": ") + run.err : run.err;
            return QString();
        }
        return run.out;
    }
    // What the display shows instead, or how the program or the display's server ended: a
    // failed wait says why.
    QString situation()
    {
        if (m_xvfb.state() == QProcess::NotRunning)
            return QStringLiteral("the display's server ended: ")
                + QString::fromLocal8Bit(m_xvfb.readAllStandardError().right(600));
        if (m_program.state() == QProcess::NotRunning)
            return QStringLiteral("the program ended with exit code ") + QString::number(m_program.exitCode())
                + QStringLiteral(": ") + QString::fromLocal8Bit(programErrors().right(600));
        const QString shown = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
            QStringLiteral("--name"), QStringLiteral(".*"), QStringLiteral("getwindowname"), QStringLiteral("%@") });
        return QStringLiteral("shown: ") + shown.split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral(", "));
    }
    bool run(const QStringList &arguments)
    {
        m_error.clear();
        xdotool(arguments);
        return m_error.isEmpty();
    }
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    const InstalledProgram &m_installed;
    std::unique_ptr<QLockFile> m_displayLock;
    QProcess m_xvfb;
    QProcess m_program;
    QStringList m_arguments;
    QByteArray m_programErrors;
    bool m_windowSeen = false;
    bool m_restarted = false;
    QString m_display;
    QString m_error;
    QString m_screenFolder;
    QString m_screenSize = QStringLiteral("800x600");
    bool m_windowManagerWanted = false;
    bool m_windowManagerHeld = false;
    QProcess m_windowManager;
};
