/*
 * Builds a menu script with one branch for each state a call can be left waiting in, and a caller
 * that steers a call into the chosen one. The branches hang on the menu's children in key order,
 * so build() and menuKey() must agree: child 0 is key 1, child 7 is key 8. The caller finds its
 * place in the call by recognising the prompt bytes the simulator reports, and reached() then
 * confirms the state from the window's side.
 */
#include "support/call_tour.h"

#include "support/fixture.h"
#include "support/sim_lines.h"

#include "core/edition_and_units.h"
#include "core/timer.h"
#include "line/call_state.h"
#include "line_window/line_window.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/script_model.h"

namespace CallTour {

namespace {

// promptOf() searches this list and build() writes its files, so a prompt missing here would be
// neither played from the folder nor recognised.
constexpr Prompt kPrompts[] = { kWelcome, kMenu, kMailboxPrompt, kPinPrompt, kOptions };

// Turns a child's position, counted from 0, into its action index: the action's key finds its tree
// node, and the child node's tag holds the index.
int childIndex(const ScriptModel &script, int action, int child)
{
    return script.Tree.tagOf(script.Tree.childrenOf(script.Actions[action].Key).value(child));
}

} // namespace

// "uservox/menu.wav" gives "menu.wav"; a name without a slash comes back whole, since lastIndexOf
// then gives -1 and mid starts at 0.
QString nameOf(const Prompt &prompt)
{
    const QString file = QLatin1String(prompt.file);
    return file.mid(file.lastIndexOf(u'/') + 1);
}

void build(ScriptFrm &window, const ProgramFolderFixture &folder, const QString &mailbox)
{
    ScriptModel &script = window.script();
    for (const Prompt &prompt : kPrompts)
        folder.writeFile(
            QLatin1String(prompt.file), SimLines::waveFile(SimLines::toneSamples(prompt.bytes, prompt.step)));
    const auto build = [&script](qint16 type, int anchor, const QString &picked = {}) {
        return ActionBuilders::buildAction(script, type, anchor, picked);
    };
    const int welcome = build(ActionPlayGreeting, 1);
    script.Actions[welcome].Param[1] = QStringLiteral("file");
    script.Actions[welcome].Param[2] = nameOf(kWelcome);
    const bool transfers = isEdition(2);
    // Each key picked here gets its own child node, which the branches below look up by position.
    // Outside edition 2 there is no eighth key and so no child 7.
    const int menu
        = build(ActionGet1Digit, welcome, transfers ? QStringLiteral("12345678") : QStringLiteral("1234567"));
    script.Actions[menu].Param[1] = nameOf(kMenu);
    script.Actions[menu].Param[5] = QStringLiteral("30");

    const int delay = build(ActionDelay, childIndex(script, menu, 0));
    script.Actions[delay].Param[1] = QStringLiteral("60");
    build(ActionGetDigits, childIndex(script, menu, 1));
    const int box = build(ActionAskCheckMailbox, childIndex(script, menu, 2));
    script.Actions[box].Param[1] = nameOf(kMailboxPrompt);
    const int pin = build(ActionAskCheckPassword, childIndex(script, menu, 3));
    script.Actions[pin].Param[1] = nameOf(kPinPrompt);
    script.Actions[pin].Param[2] = QStringLiteral("fixed");
    script.Actions[pin].Param[3] = mailbox;
    const int dial = build(ActionDialNumber, childIndex(script, menu, 4));
    script.Actions[dial].Param[1] = QStringLiteral("4,,56");
    // Keys 6 and 7 record the same kind of message; only key 7 (child 6) turns on the options menu
    // that listening back needs.
    for (int child : { 5, 6 }) {
        const int message = build(ActionLeaveMessage, childIndex(script, menu, child));
        script.Actions[message].Param[1] = QStringLiteral("no");
        script.Actions[message].Param[2] = QStringLiteral("30");
        script.Actions[message].Param[3] = QStringLiteral("fixed");
        script.Actions[message].Param[4] = mailbox;
        script.Actions[message].Param[5] = child == 6 ? QStringLiteral("yes") : QStringLiteral("no");
        script.Actions[message].Param[6] = QStringLiteral("0");
    }
    if (transfers) {
        const int transfer = build(ActionSupervisedTransfer, childIndex(script, menu, 7));
        script.Actions[transfer].Param[1] = QStringLiteral("201");
        script.Actions[transfer].Param[4] = QStringLiteral("40");
    }
}

// The first 400 bytes of a prompt are enough to tell it, because each prompt has its own step.
// They may lie anywhere in the played bytes, so a header in front does no harm.
QString promptOf(const QByteArray &bytes)
{
    for (const Prompt &prompt : kPrompts) {
        if (bytes.contains(SimLines::toneSamples(prompt.bytes, prompt.step).left(400)))
            return QLatin1String(prompt.file);
    }
    return QStringLiteral("?");
}

// Greeting and MenuWait are reached by pressing nothing, and the caller takes an empty key as a
// sign to stay passive.
QString menuKey(Waiting waiting)
{
    switch (waiting) {
    case Waiting::Greeting:
    case Waiting::MenuWait:
        return {};
    case Waiting::Delay:
        return QStringLiteral("1");
    case Waiting::GetDigits:
        return QStringLiteral("2");
    case Waiting::MailboxEntry:
        return QStringLiteral("3");
    case Waiting::PasswordEntry:
        return QStringLiteral("4");
    case Waiting::Dialling:
        return QStringLiteral("5");
    case Waiting::Recording:
        return QStringLiteral("6");
    case Waiting::ListeningBack:
        return QStringLiteral("7");
    case Waiting::TransferWait:
        return QStringLiteral("8");
    }
    return {};
}

// The status alone is too coarse for some states. StateGet1Digit, for example, counts as MenuWait
// only while PlayWaitTimer is enabled, and a dialling call counts only in a pause, which the
// commas in "4,,56" provide. The call record is read only after the status has matched.
bool reached(ScriptFrm &window, Waiting waiting)
{
    const qint32 status = window.GetStatus();
    switch (waiting) {
    case Waiting::Greeting:
        return status == StatePlayingGreeting;
    case Waiting::MenuWait:
        return status == StateGet1Digit && window.PlayWaitTimer->Enabled();
    case Waiting::Delay:
        return status == StateDelay;
    case Waiting::GetDigits:
        return status == StateGetDigits;
    case Waiting::MailboxEntry:
        return status == StateMailboxEntry;
    case Waiting::PasswordEntry:
        return status == StatePasswordEntry;
    case Waiting::Dialling:
        return status == StateDialNumber && window.DigitPauze->Enabled();
    case Waiting::Recording:
        return status == StateRecordingMessage && window.state().Call->RecordTerminal != nullptr;
    case Waiting::ListeningBack:
        return status == StatePlayingMessage;
    case Waiting::TransferWait:
        return status == StateSupervisedTransfer && window.TransferNoAnswerTimer->Enabled();
    }
    return false;
}

Caller::Caller(Waiting waiting)
    : m_waiting(waiting)
{
    // For ListeningBack the steps are: the menu plays and 7 is pressed, recording starts and "#"
    // follows after 3000 ms, the options prompt plays and 1 is pressed. Events from other
    // addresses, or from before ring() has returned, are passed over.
    m_watch = Tel::SimDriver::watch([this](const Tel::SimDriver::LineEvent &event) {
        const QString key = menuKey(m_waiting);
        if (!m_call || key.isEmpty() || event.address != m_address)
            return;
        if (event.kind == u"play") {
            const QString prompt = promptOf(event.bytes);
            if (prompt == QLatin1String(kMenu.file))
                Tel::SimDriver::pressKeys(m_call, key);
            else if (prompt == QLatin1String(kOptions.file))
                Tel::SimDriver::pressKeys(m_call, QStringLiteral("1"));
        } else if (event.kind == u"record" && m_waiting == Waiting::ListeningBack) {
            Tel::SimDriver::pressKeys(m_call, QStringLiteral("#"), 3000);
        }
    });
}

Caller::~Caller()
{
    // The watcher captured this object, so it has to be removed before the object goes.
    Tel::SimDriver::unwatch(m_watch);
}

bool Caller::ring(int address, const QString &callerId)
{
    // The fate is set before the call rings, so it already holds when the script places its
    // consultation call.
    if (m_waiting == Waiting::TransferWait)
        Tel::SimDriver::setConsultationFate(address, Tel::SimDriver::Fate::NoAnswer);
    m_address = address;
    m_call = Tel::SimDriver::ring(address, callerId);
    return bool(m_call);
}

} // namespace CallTour
