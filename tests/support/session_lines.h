#pragma once
// Simulated lines of an edition and one line session on one of them, without a window,
// running the default answering script: the beep and a greeting prompt (uservox/menu.wav, and
// menu.avi for video lines) in place, the simulator's log on, and the lines and timers ten
// times faster than they read. What the session told is kept in `watch`, as its window
// would show it; the boxes the line would have shown are kept in `shownTexts`.

#include "support/fixture.h"
#include "support/session_watch.h"

#include "platform/telephony/telephony.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class LineSession;

struct SessionLines {
    // Without addresses the edition's own default lines are used.
    SessionLines(int edition, const QByteArray &addresses);
    ~SessionLines();
    SessionLines(const SessionLines &) = delete;
    SessionLines &operator=(const SessionLines &) = delete;

    // Session "Index <number>" with the answering script on the device of address `line`,
    // answering at the second ring.
    LineSession &newSession(int number, int line);
    // Then: play menu.wav, collect up to five keys into Code, record a message into mailbox
    // 205 that the caller's hang-up ends.
    LineSession &messageSession(int number, int line);
    int add(qint16 type, int anchor);
    int addGreeting(int anchor, const QString &file);

    // Activates the session's line; false when it is not active within ten seconds.
    bool activate();
    QString status() const { return watch->status(); }
    // Activates the line with a greeting on menu.wav whose end never comes and rings it until
    // the greeting plays; nullptr when it does not.
    Tel::CallPtr callInStalledGreeting();
    // The caller hangs up and the line waits again.
    bool hangUp(const Tel::CallPtr &call);

    // The samples of the greeting prompt uservox/menu.wav.
    static QByteArray greetingSamples();
    // The texts of the message boxes shown since the lines were made.
    static QStringList shownTexts();

    ProgramFolderFixture folder;
    std::unique_ptr<LineSession> session;
    std::unique_ptr<SessionWatch> watch;
};

// A caller on a message session's line who acts when the line is ready for it, as a person
// listening would: the keys "40#" once the digit wait runs, the speech (a wave file) once the
// recording runs after the beep. Watches the timers from its making to its end.
struct MessageCaller {
    explicit MessageCaller(const QString &speech);
    ~MessageCaller();
    MessageCaller(const MessageCaller &) = delete;
    MessageCaller &operator=(const MessageCaller &) = delete;
    // The whole speech has been said.
    bool hasSpoken() const;

    Tel::CallPtr call;
    qint64 spokenUntil = -1;

private:
    bool m_keysPressed = false;
};

// The disconnect codes of the calls the system dropped, in order.
QList<int> disconnectCodes();
