/*
 * Maps a line's state number to two constant rows: how the state is displayed, and what a hang-up
 * or a key does in it. Each look-up scans its own table for the first row whose inclusive range
 * holds the state and hands back that static row, so a result stays valid for the whole run. The
 * two tables cut the numbers into different ranges: 30 falls in the display row 28 to 34 but in no
 * row for hang-ups and keys. A new state therefore has to be checked against both.
 */
#include "line/call_state.h"

#include <iterator>
#include <limits>

namespace {

using L = StatusLamp;
using F = ReceiveFaxRule;
// Lower bound of the first display row, which ends at 0, so a negative state shows as not active
// just as 0 does.
constexpr qint32 kLowest = std::numeric_limits<qint32>::min();

// Dialer columns equal to the status window's are repeated; rows whose display is "-"
// change nothing and are listed so that every state in use has its row.
constexpr CallStateDisplay kDisplays[] = {
    { kLowest, 0, "Status: Not Active", "Not Active", "", "Not Active", "", L::Unchanged, F::NotActive, false },
    { 2, 2, nullptr, nullptr, nullptr, nullptr, nullptr, L::Unchanged, F::None, false },
    { 3, 3, "Status: Waiting for Incoming Call", "Waiting for Incoming Call", "hangup", "Waiting for Incoming Call",
        "hangup", L::Green, F::Waiting, false },
    { 4, 4, "Status: Ringing (%1)", "Ringing (%1)", "hangup", "Ringing (%1)", "hangup", L::Unchanged, F::Ringing,
        false },
    { 5, 5, "Status: Off Hook", "Off Hook", "answerphone", "Off Hook", "answerphone", L::Red, F::None, false },
    { 6, 6, "Status: Playing Greeting", "Playing Greeting", "playgreeting", "Playing Greeting", "playgreeting",
        L::Unchanged, F::None, false },
    { 7, 7, "Status: Hanging Up", nullptr, nullptr, nullptr, nullptr, L::Unchanged, F::None, false },
    { 8, 9, "Status: Getting 1 Digit", "Getting 1 Digit", "get1digit", "Getting 1 Digit", "get1digit", L::Unchanged,
        F::None, false },
    { 10, 10, "Status: Waiting", "Delay", "delay", "Delay", "delay", L::Unchanged, F::None, false },
    { 11, 11, "Status: playing mailbox greeting", "Playing Mailbox Greeting", "playgreeting",
        "Playing Mailbox Greeting", "playgreeting", L::Unchanged, F::None, false },
    { 12, 12, "Status: playing options for leaving a message", "Playing Options for Leaving a Message", "playgreeting",
        "Playing Options for Leaving a Message", "playgreeting", L::Unchanged, F::None, false },
    { 13, 13, "Status: playing recorded message", "Playing Recorded Message", "playgreeting",
        "Playing Recorded Message", "playgreeting", L::Unchanged, F::None, false },
    { 14, 14, "Status: recording message", "Recording Message", "recordgreeting", "Recording Message", "recordgreeting",
        L::Unchanged, F::None, false },
    { 15, 15, "Status: message saved", "Recorded Message Saved", "recordgreeting", "Recorded Message Saved",
        "recordgreeting", L::Unchanged, F::None, false },
    { 16, 16, "Status: message cancelled", "Recorded Message Cancelled", "recordgreeting", "Recorded Message Cancelled",
        "recordgreeting", L::Unchanged, F::None, false },
    { 17, 17, "Status: Waiting for Digits", "Waiting for Digits", "getdigits", "Waiting for Digits", "getdigits",
        L::Unchanged, F::None, false },
    { 18, 19, "Status: Checking Mailbox", "Checking Mailbox", "askcheckmailbox", "Checking Mailbox", "askcheckmailbox",
        L::Unchanged, F::None, false },
    { 20, 21, "Status: Checking Password", "Checking Password", "askcheckpassword", "Checking Password",
        "askcheckpassword", L::Unchanged, F::None, false },
    { 22, 22, "Status: playing options for recording a greeting", "Playing Options for Recording Greeting",
        "playgreeting", "Playing Options for Recording Greeting", "playgreeting", L::Unchanged, F::None, false },
    { 23, 23, "Status: playing recorded greeting", "Playing Recorded Greeting", "playgreeting",
        "Playing Recorded Greeting", "playgreeting", L::Unchanged, F::None, false },
    { 24, 24, "Status: recording greeting", "Recording Greeting", "recordgreeting", "Recording Greeting",
        "recordgreeting", L::Unchanged, F::None, false },
    { 25, 25, "Status: greeting saved", "Recorded Greeting Saved", "recordgreeting", "Recorded Greeting Saved",
        "recordgreeting", L::Unchanged, F::None, false },
    { 26, 26, "Status: greeting cancelled", "Recorded Greeting Cancelled", "recordgreeting",
        "Recorded Greeting Cancelled", "recordgreeting", L::Unchanged, F::None, false },
    { 28, 34, "Status: processing mailbox", "Processing Mailbox", "processmailbox", "Processing Mailbox",
        "processmailbox", L::Unchanged, F::None, false },
    { 35, 42, "Status: recording mailbox greeting", "Recording Mailbox Greeting", "recordgreeting",
        "Recording Mailbox Greeting", "recordgreeting", L::Unchanged, F::None, false },
    { 43, 43, "Status: Receiving Fax, Handshaking", nullptr, nullptr, "Rec. Fax, Handshaking", "fax", L::Red, F::None,
        true },
    { 46, 46, "Status: Sending Fax, Opening Port", nullptr, nullptr, "Sending Fax, Opening Port", "fax", L::Red,
        F::None, true },
    { 52, 52, "Status: Dial Number", "Dial Number", "blinddial", "Dial Number", "blinddial", L::Unchanged, F::None,
        false },
    { 53, 53, "Status: Transferring Call", "Transferring Call", "transfer", nullptr, nullptr, L::Unchanged, F::None,
        false },
    { 54, 55, nullptr, nullptr, nullptr, nullptr, nullptr, L::Unchanged, F::None, false },
    { 56, 57, "Status: Playing Digits", "Playing Digits", "playdigits", "Playing Digits", "playdigits", L::Unchanged,
        F::None, false },
    { 58, 65, "Status: Transferring Call", "Transferring Call", "transfer", "Transferring Call", "transfer",
        L::Unchanged, F::None, false },
    { 66, 66, nullptr, nullptr, nullptr, nullptr, nullptr, L::Unchanged, F::None, false },
};

} // namespace

// The rows are disjoint, so their order decides nothing now; if two ranges overlapped, the earlier
// row would win. Gaps such as 1, 27, 44 and 45 give nullptr, which a caller has to test before
// reading the row. State 2 is different: it has a row, but one with null texts that changes no
// display.
const CallStateDisplay *callStateDisplay(qint32 state)
{
    for (const CallStateDisplay &row : kDisplays) {
        if (state >= row.first && state <= row.last)
            return &row;
    }
    return nullptr;
}

// Turns a row's text into what is shown: "Ringing (%1)" with a ring count of 3 becomes "Ringing
// (3)". A text without the mark comes back unchanged, so a caller can pass the text of whichever
// row it has without looking at the state first.
QString callStateText(const char *text, qint32 ringCount)
{
    // A null text means that the display stays as it is, but the result here is merely empty; a
    // caller that must keep the old text tests the row's pointer, not this result.
    if (!text)
        return QString();
    QString result = QString::fromLatin1(text);
    // replace() accepts a text with no mark, where arg() would print a run-time warning about the
    // missing argument.
    result.replace(QStringLiteral("%1"), QString::number(ringCount));
    return result;
}

// Hang-up and key are separate answers for the same state: 17 collects keys while a hang-up stops
// nothing, and 56 and 57 stop their prompt on a hang-up but ignore keys. States 14, 24 and 37 all
// stop recording on a key, yet only 14 has the hang-up value for a message recording. Both PIN
// states, 20 and 21, set secretDigits; another state in which a PIN is keyed needs the flag as
// well for traces to hide its keys.
const CallStateInfo &callStateInfo(qint32 state)
{
    using H = HangupStop;
    using K = KeyStep;
    // The caller hearing the message just recorded (13) keeps it as in 12: stopping the
    // playback alone would lose the recording unseen.
    static constexpr CallStateInfo kStates[] = {
        { 6, 6, H::Prompt, K::StopPrompt, nullptr, false },
        { 8, 8, H::Prompt, K::KeepOrHashAndStopPrompt, "Get 1 Digit", false },
        { 9, 9, H::Prompt, K::StopPrompt, nullptr, false },
        { 10, 10, H::Delay, K::Nothing, nullptr, false },
        { 11, 11, H::Prompt, K::Nothing, nullptr, false },
        { 12, 12, H::MessagePrompt, K::KeepAndStopPrompt, "Leave Message ", false },
        { 13, 13, H::MessagePrompt, K::StopPrompt, nullptr, false },
        { 14, 14, H::MessageRecording, K::StopRecording, nullptr, false },
        { 15, 16, H::Prompt, K::StopPrompt, nullptr, false },
        { 17, 17, H::Nothing, K::Collect, nullptr, false },
        { 18, 18, H::Prompt, K::KeepAndStopPrompt, nullptr, false },
        { 19, 19, H::Nothing, K::MailboxEntry, nullptr, false },
        { 20, 20, H::Prompt, K::KeepAndStopPrompt, nullptr, true },
        { 21, 21, H::Prompt, K::PasswordEntry, nullptr, true },
        { 22, 22, H::Prompt, K::KeepAndStopPrompt, nullptr, false },
        { 23, 23, H::Prompt, K::StopPrompt, nullptr, false },
        { 24, 24, H::Recording, K::StopRecording, nullptr, false },
        { 25, 26, H::Prompt, K::StopPrompt, nullptr, false },
        { 28, 28, H::Prompt, K::KeepAndStopPrompt, nullptr, false },
        { 33, 33, H::Prompt, K::StopPrompt, nullptr, false },
        { 34, 35, H::Prompt, K::KeepAndStopPrompt, nullptr, false },
        { 36, 36, H::Prompt, K::StopPrompt, nullptr, false },
        { 37, 37, H::Recording, K::StopRecording, nullptr, false },
        { 38, 38, H::Prompt, K::KeepAndStopPrompt, nullptr, false },
        { 39, 42, H::Prompt, K::StopPrompt, nullptr, false },
        { 56, 57, H::Prompt, K::Nothing, nullptr, false },
        { 59, 62, H::Prompt, K::KeepOrHashAndStopPrompt, "transfer digit received", false },
    };
    // Returned for a state with no row, so the caller gets a valid reference in every case and
    // needs no null test. Its range of 0 to 0 does not describe the state asked for: 53 gets this
    // row too.
    static constexpr CallStateInfo kNone { 0, 0, H::Nothing, K::Nothing, nullptr, false };
    for (const CallStateInfo &row : kStates) {
        if (state >= row.first && state <= row.last)
            return row;
    }
    // A new state also lands here until it gets a row: hang-up and key both yield Nothing, with no
    // trace or assertion to show it.
    return kNone;
}
