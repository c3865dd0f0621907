#pragma once
// A simulated board line running a message-taking script, and a caller for it: the whole
// calls of the line tests and of the soak benchmark go through these.
//
// The program folder is in edition 2 with two board lines, "Board A" and "Board B"; window
// "Index 1" runs on Board A: answer at the second ring, play menu.wav, collect up to five
// keys into Code, record a message of at most 30 s into mailbox 205, end node.

#include "support/fixture.h"

#include "platform/telephony/telephony.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class ScriptFrm;
struct SessionWatch;

namespace BoardLine {

// Simulated milliseconds the caller speaks into the message.
constexpr qint64 kSpeechMs = 3000;

// The line window's script "Index 1" on the first line (row 2 of the device table): answer (after
// `rings` when given), greeting menu.wav, up to five keys into Code, a message of at most 30 s
// into mailbox 205 that the caller's hang-up ends.
void buildMessageScript(ScriptFrm &window, const QString &rings = QString());

// The telephony.ini entry of a simulated board address.
QByteArray boardAddress(const QByteArray &name, int waveOut);
QByteArray waveFile(const QByteArray &samples, quint32 rate, quint16 bits);
// Samples that are not silence, so a test can find them again.
QByteArray toneSamples(int bytes);
// The values of one column of a voice.mdb table, in row order.
QStringList columnOf(const QString &table, const QString &column);
void execVoice(const QString &sql, const QVariantList &values = {});

// The program folder, the device table and the line window with its script.
class Line {
public:
    // `speed`: how many times faster than real time the simulator and the line timers run.
    explicit Line(double speed = 10);
    ~Line();

    ScriptFrm &window() { return *m_window; }
    ProgramFolderFixture &folder() { return m_folder; }
    // Activates the line; false when it is not waiting for calls within ten seconds.
    bool activate();
    // The status and caller panels as the window shows them once it painted.
    QString status() const;
    QString callerPanel() const;
    bool buttonEnabled(const QString &key) const;

private:
    ProgramFolderFixture m_folder;
    std::unique_ptr<ScriptFrm> m_window;
    std::unique_ptr<SessionWatch> m_told;
};

// A caller who presses its keys once the digit wait runs and speaks once the recording
// runs, as a person listening would. One caller at a time (it watches the line timers).
class Caller {
public:
    explicit Caller(QString keys = QStringLiteral("40#"));
    ~Caller();
    Caller(const Caller &) = delete;
    Caller &operator=(const Caller &) = delete;

    // Rings Board A from the number; false when the line does not offer the call.
    bool ring(const QString &callerId, const QString &callerName = QString());
    // True once the caller has spoken for kSpeechMs on the simulated clock.
    bool hasSpoken() const;
    void hangUp();
    Tel::CallPtr call() const { return m_call; }
    // Simulated times the recording started and the caller hung up, -1 before.
    qint64 recordingStartedMs() const { return m_recordingStartedMs; }
    qint64 hungUpAtMs() const { return m_hungUpAtMs; }

private:
    QString m_keys;
    QString m_speech;
    Tel::CallPtr m_call;
    bool m_keysPressed = false;
    qint64 m_recordingStartedMs = -1;
    qint64 m_spokenUntilMs = -1;
    qint64 m_hungUpAtMs = -1;
};

} // namespace BoardLine
