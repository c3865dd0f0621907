#pragma once
// The clipboard of a keyboard session's display, read there by the test's own executable
// started with --print-clipboard: what the program copied tells a test what a box holds.

#include "keyboard_session.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

namespace SessionClipboard {

inline const char *const kPrintClipboard = "--print-clipboard";
// One read: a start of the test's executable and a question to the program.
constexpr int kReaderLimitMs = 20000;

// In the test's main, before its application: prints the clipboard and returns true when the
// executable was started as the reader.
inline bool printIfAsked(int argc, char **argv)
{
    if (argc != 2 || qstrcmp(argv[1], kPrintClipboard) != 0)
        return false;
    const QGuiApplication app(argc, argv);
    std::fputs(QGuiApplication::clipboard()->text().toUtf8().constData(), stdout);
    return true;
}

// Waits until the session display's clipboard holds the text; false, with what it held last
// or why the reader failed, in *error.
inline bool holds(const KeyboardSession &session, const QString &expected, int timeoutMs, QString *error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), session.display());
    const QString reader = QStringLiteral("the clipboard reader on ") + session.display();
    QString last;
    const bool held = QTest::qWaitFor(
        [&] {
            const ConsoleRun run = runToEnd(QCoreApplication::applicationFilePath(),
                { QString::fromLatin1(kPrintClipboard) }, env, kReaderLimitMs, reader);
            last = run.exitCode == 0 ? QStringLiteral("it held \"") + run.out + u'"' : run.err;
            return run.exitCode == 0 && run.out == expected;
        },
        timeoutMs);
    if (!held)
        *error = QStringLiteral("the clipboard did not hold \"%1\" within %2 ms: ").arg(expected).arg(timeoutMs) + last;
    return held;
}

} // namespace SessionClipboard
