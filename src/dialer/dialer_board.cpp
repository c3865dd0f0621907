/*
 * Passes the program board's signals on to the dialer window and tells the board and the open
 * lines when that window comes and goes. The connections are made once and belong to the board,
 * not to a window; each signal looks up the current dialer when it arrives. Most go through
 * dialerToTell, which may load a window, while those that must not load one read currentDialer
 * directly.
 */
#include "dialer/dialer_board.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "dialer/dialer_call.h"
#include "dialer/dialer_form.h"
#include "session/line_session.h"

#include <QPointer>

#include <functional>

#include <utility>

namespace {

// The latest dialer window loaded; an earlier one unloading leaves it.
QPointer<DialerForm> &currentDialer()
{
    // The QPointer turns null by itself when the window is destroyed, so a dialer that goes
    // without dialerUnloaded leaves no dangling pointer.
    static QPointer<DialerForm> dialer;
    return dialer;
}

std::function<DialerForm *()> &dialerLoader()
{
    static std::function<DialerForm *()> load;
    return load;
}

// Connects a board signal to a member of the dialer to tell; the fact is dropped without one.
template <class Signal, class Deliver> void relay(Signal signal, Deliver deliver)
{
    // The board is also the context object, so the connection outlasts each dialer window.
    // std::invoke lets deliver be either a member function of DialerForm or a lambda that takes
    // the dialer first.
    QObject::connect(&board(), signal, &board(), [deliver](auto... values) {
        if (DialerForm *dialer = dialerToTell())
            std::invoke(deliver, *dialer, values...);
    });
}

void relayLineFacts()
{
    // The device table and the answer-phone line load a dialer only in the editions that have one.
    const auto inDialerEditions = [](void (DialerForm::*deliver)()) {
        return [deliver] {
            // The edition is checked before dialerToTell, since that call would already load a
            // window.
            if (gDialerWindowEnabled != kTrue)
                return;
            if (DialerForm *dialer = dialerToTell())
                (dialer->*deliver)();
        };
    };
    QObject::connect(&board(), &ProgramBoard::portsChanged, &board(), inDialerEditions(&DialerForm::AddPorts));
    QObject::connect(
        &board(), &ProgramBoard::dialerLineBound, &board(), inDialerEditions(&DialerForm::followDialerLine));
    relay(&ProgramBoard::dialerStatusChanged, &DialerForm::ChangeStatus);
    relay(&ProgramBoard::dialStatusChanged, &DialerForm::setDialStatus);
    relay(&ProgramBoard::lineRegistrationChanged, &DialerForm::showRegistrationFailure);
    relay(&ProgramBoard::callHandedToOperator, &DialerForm::StartTalking);
    relay(&ProgramBoard::otherPartyShown, &DialerForm::setOtherParty);
    relay(&ProgramBoard::hangUpOffered, &DialerForm::offerHangUp);
    relay(&ProgramBoard::dialOffered, &DialerForm::offerDial);
    relay(&ProgramBoard::chatReceived, &DialerForm::UpdateChatBox);
    relay(&ProgramBoard::speakerLevelKnown, &DialerForm::showSpeakerLevel);
    relay(&ProgramBoard::microphoneLevelKnown, &DialerForm::showMicrophoneLevel);
    relay(&ProgramBoard::phoneHookSwitchStep, &DialerForm::SetHookSwitch);
    relay(&ProgramBoard::phoneLevelsSet, &DialerForm::enableLevelControls);
    // A line activated after the dialer loaded gets the operator's sound too.
    for (auto lineChange : { &ProgramBoard::portsChanged, &ProgramBoard::dialerLineBound }) {
        // currentDialer is used so that a line change does not load a window from here. Qt runs
        // slots in the order they were connected, so this comes after AddPorts and
        // followDialerLine.
        QObject::connect(&board(), lineChange, &board(), [] {
            if (const DialerForm *dialer = currentDialer().data())
                dialer->handSoundToLines();
        });
    }
}

void relayFaxAndMessageFacts()
{
    relay(&ProgramBoard::faxRunning, &DialerForm::showFaxRunning);
    relay(&ProgramBoard::remoteStationShown, &DialerForm::setNumberToDial);
    relay(&ProgramBoard::faxEnded, &DialerForm::showFaxEnded);
    // One fact sets two controls here, the button and the toolbar; the next relay leaves the
    // button as it is.
    relay(&ProgramBoard::dialerReceiveFaxAllowed, [](DialerForm &dialer, bool enabled, bool honourNoTag) {
        dialer.setReceiveFaxButtonEnabled(enabled);
        dialer.setReceiveFaxToolbarEnabled(enabled, honourNoTag);
    });
    relay(&ProgramBoard::dialerReceiveFaxToolbarAllowed,
        [](DialerForm &dialer, bool enabled) { dialer.setReceiveFaxToolbarEnabled(enabled); });
    relay(&ProgramBoard::dialerCaptionChanged, &DialerForm::showCaption);
    relay(&ProgramBoard::dialerMailShown, [](DialerForm &dialer, bool waiting) {
        dialer.showMailPicture(waiting ? QStringLiteral("mail") : QStringLiteral("nomail"));
    });
    // A line sending faxes tells only a dialer that is already there.
    QObject::connect(&board(), &ProgramBoard::receiveFaxAllowed, &board(), [](bool enabled) {
        if (DialerForm *dialer = currentDialer().data()) {
            dialer->setReceiveFaxButtonEnabled(enabled);
            dialer->setReceiveFaxToolbarEnabled(enabled);
        }
    });
}

} // namespace

void listenToBoardInDialer()
{
    static bool listening = false;
    // Both setDialerLoader and dialerLoaded come through here, in either order and repeatedly;
    // connecting a second time would deliver each fact twice.
    if (std::exchange(listening, true))
        return;
    relayLineFacts();
    relayFaxAndMessageFacts();
}

void setDialerLoader(std::function<DialerForm *()> load)
{
    dialerLoader() = std::move(load);
    listenToBoardInDialer();
}

void DialerForm::handSoundToLines() const
{
    for (LineSession *session : LineSession::openSessions())
        session->setOperatorSound(soundControls());
}

DialerForm *dialerToTell()
{
    // The loader's return value is not used. A window counts as loaded once dialerLoaded has set
    // currentDialer, so a loader that ends without that gives nullptr.
    if (!currentDialer() && dialerLoader())
        dialerLoader()();
    return currentDialer().data();
}

void dialerLoaded(DialerForm *dialer)
{
    // Set before the board is told, so that a call of dialerToTell from here on finds this window
    // and does not load another.
    currentDialer() = dialer;
    board().setDialerLoaded(true);
    board().setDialerVideoBoxes(dialer->OtherPartyBox, dialer->PreviewBox);
    board().setDialerOwnCallCount(dialer->NrOfCalls);
    // The count was handed over once above, and this follows its changes. An earlier dialer that
    // still exists keeps its connection, so the check stops its call from overwriting the count of
    // the current one.
    QObject::connect(&dialer->ownCall(), &DialerCall::countChanged, dialer, [dialer](qint32 count) {
        if (currentDialer() == dialer)
            board().setDialerOwnCallCount(count);
    });
    listenToBoardInDialer();
    dialer->handSoundToLines();
}

void dialerUnloaded(DialerForm *dialer)
{
    // Only another window that is still current stops the unloading. If the pointer has already
    // turned null, the board and the lines must still be told.
    if (currentDialer() != dialer && currentDialer())
        return;
    currentDialer() = nullptr;
    board().setDialerLoaded(false);
    // Takes the window's sound controls back from the lines, the counterpart of handSoundToLines.
    for (LineSession *session : LineSession::openSessions())
        session->setOperatorSound(std::nullopt);
}
