#pragma once
// The installed program on an X display of its own (Xvfb), driven as a person at the keyboard
// drives it, through xdotool: wait for a window by its title, give it the keyboard, press
// keys and type texts; clicks where the keyboard cannot reach. Every wait is for a state (a
// window, a file, a row), never for a time. The display is the size of the offscreen screen
// (800 x 600 at 96 dpi), so widgets lay out as they do in the test's own offscreen process.

#include "installed_program.h"

#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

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
        // -displayfd: the server takes a free display and writes its number once it listens.
        m_xvfb.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("800x600x24"), QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        if (!m_xvfb.waitForStarted())
            return fail(QStringLiteral("Xvfb does not start"));
        QByteArray number;
        if (!QTest::qWaitFor([&] { return (number += m_xvfb.readAllStandardOutput()).contains('\n'); }, 10000))
            return fail(QStringLiteral("Xvfb names no display"));
        m_display = u':' + QString::fromLatin1(number.trimmed());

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

    // The shown window whose title is exactly this text; 0 when none appears in time. A
    // window that exists but is not mapped yet would lose the keys and clicks sent to it.
    qulonglong waitForWindow(const QString &title, int timeoutMs = kWindowWaitMs)
    {
        const QString pattern = u'^' + QRegularExpression::escape(title) + u'$';
        qulonglong id = 0;
        const bool found = QTest::qWaitFor(
            [&] {
                id = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern })
                         .section(u'\n', 0, 0)
                         .toULongLong();
                return id != 0;
            },
            timeoutMs);
        if (!found)
            m_error = QStringLiteral("no window is titled ") + title + QStringLiteral(" (") + situation() + u')';
        return found ? id : 0;
    }

    // True once the window is no longer shown (closed or hidden).
    bool waitUntilGone(qulonglong window, int timeoutMs = kWindowWaitMs)
    {
        const QString id = QString::number(window);
        return QTest::qWaitFor(
            [&] {
                const QString shown = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral(".*") });
                return !shown.split(u'\n').contains(id);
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

    bool programRunning() const { return m_program.state() != QProcess::NotRunning; }

    void stop()
    {
        for (QProcess *process : { &m_program, &m_xvfb }) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->kill();
            process->waitForFinished();
        }
    }

    QString error() const { return m_error; }
    QString display() const { return m_display; }

private:
    QString xdotool(const QStringList &arguments)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            m_error = QStringLiteral("xdotool ") + arguments.join(u' ') + QStringLiteral(": ")
                + QString::fromLocal8Bit(tool.readAllStandardError());
            return QString();
        }
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }
    // What the display shows instead, or how the program ended: a failed wait says why.
    QString situation()
    {
        if (m_program.state() == QProcess::NotRunning)
            return QStringLiteral("the program ended with exit code ") + QString::number(m_program.exitCode())
                + QStringLiteral(": ") + QString::fromLocal8Bit(m_program.readAllStandardError().right(600));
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
    QProcess m_xvfb;
    QProcess m_program;
    QString m_display;
    QString m_error;
};
