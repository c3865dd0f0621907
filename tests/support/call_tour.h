#pragma once
// A script that passes through the waiting states of a call, and a caller that takes it to
// one of them: the consecutive-call tests and the soak benchmark end calls there.
//
// The script: a 5 s welcome, then a menu that waits after its prompt; keys 1 to 7 lead to a
// delay, a digit collection, a mailbox entry, a PIN entry, a dialling with pauses
// ("4,,56"), a message, and a message with its options menu (the caller records 3 s, then
// listens to it); in the board edition key 8 leads to a supervised transfer whose
// consultation call is never answered.

#include "platform/telephony/telephony.h"

#include <QByteArray>
#include <QString>

class ProgramFolderFixture;
class ScriptFrm;

namespace CallTour {

enum class Waiting {
    Greeting,
    MenuWait,
    Delay,
    GetDigits,
    MailboxEntry,
    PasswordEntry,
    Dialling,
    Recording,
    ListeningBack,
    TransferWait
};
// Every waiting state of the board edition's tour (the others have no transfer).
constexpr Waiting kAllWaiting[] = { Waiting::Greeting, Waiting::MenuWait, Waiting::Delay, Waiting::GetDigits,
    Waiting::MailboxEntry, Waiting::PasswordEntry, Waiting::Dialling, Waiting::Recording, Waiting::ListeningBack,
    Waiting::TransferWait };

struct Prompt {
    const char *file; // below the program folder
    int step;
    int bytes;
};
constexpr int kWelcomeMs = 5000;
constexpr Prompt kWelcome { "uservox/welcome.wav", 3, kWelcomeMs * 8 };
constexpr Prompt kMenu { "uservox/menu.wav", 5, 8000 };
constexpr Prompt kMailboxPrompt { "uservox/boxprompt.wav", 9, 4000 };
constexpr Prompt kPinPrompt { "uservox/pinprompt.wav", 11, 4000 };
constexpr Prompt kOptions { "sysvox/rec_opt.wav", 13, 4000 };

// The prompt's name without its folder, as the script names it.
QString nameOf(const Prompt &prompt);
// Builds the tour on the window's script (whose first node answers the call), writing its
// prompts into the folder; messages go to the mailbox. The transfer branch is built in the
// board edition only, the one edition that transfers.
void build(ScriptFrm &window, const ProgramFolderFixture &folder, const QString &mailbox);
// Which of the tour's prompts the played bytes are ("?" for none of them).
QString promptOf(const QByteArray &bytes);
// The menu key that leads to the waiting state (empty: none needed).
QString menuKey(Waiting waiting);
// True while the window's call waits in that state.
bool reached(ScriptFrm &window, Waiting waiting);

// A caller on the tour: presses the menu key once the menu plays, and on the way to
// listening back ends a 3 s recording with "#" and picks "1" in the options menu; on the way
// to the transfer the line's consultation calls go unanswered. One at a time (it watches
// the simulator).
class Caller {
public:
    explicit Caller(Waiting waiting);
    ~Caller();
    Caller(const Caller &) = delete;
    Caller &operator=(const Caller &) = delete;

    bool ring(int address, const QString &callerId);
    Tel::CallPtr call() const { return m_call; }

private:
    Waiting m_waiting;
    Tel::CallPtr m_call;
    int m_address = 0;
    int m_watch = 0;
};

} // namespace CallTour
