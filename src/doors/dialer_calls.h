#pragma once
// What the layers below the dialer window call on it. The dialer (DialerForm) opens
// DialerDoor while it is loaded; the start-up sets the loader, so dialerWindow() loads it on
// first use while loadedDialerWindow() only looks.

#include "doors/window_door.h"

#include <QSize>
#include <QString>

class QObject;

// A box of the dialer window that a docked video window goes into: the box, its size in pixels.
struct VideoBox {
    QObject *box = nullptr;
    QSize size;
};

class DialerCalls {
public:
    virtual ~DialerCalls() = default;
    virtual void AddPorts() = 0;
    // Mirrors a line's status and, while it rings, its caller.
    virtual void ChangeStatus(const QString &StatusMessage, const QString &Icon, int PortIndex,
        const QString &mCallerID, const QString &mCallerName, const QString &mKelmoraID)
        = 0;
    // Asks the phone device for a hook switch, gain or volume setting.
    virtual void SetHookSwitch(const QString &What) = 0;
    // The end of the phone's level chain: the ten level controls (labels, levels, their up and
    // down buttons, speaker and mute) are enabled again.
    virtual void enableLevelControls() = 0;
    // The speaker box and level, the mute box and microphone level as the sound card has them;
    // a box that changes is handled as if clicked.
    virtual void showSpeakerLevel(bool speakerOn, const QString &level) = 0;
    virtual void showMicrophoneLevel(bool muted, const QString &level) = 0;
    // The operator takes the call a line window handed over.
    virtual void StartTalking() = 0;
    // Adds a chat entry of a kind ("remote": from the other station) to the chat history.
    virtual void UpdateChatBox(const QString &UpdateType, const QString &Data) = 0;
    // 1 while the dialer's own call exists, else 0.
    virtual qint32 ownCallCount() const = 0;
    // The caption with the message counts, the short form while minimised.
    virtual void showCaption(const QString &captionShort, const QString &captionFull) = 0;
    // The status text under the dial button.
    virtual void setDialStatus(const QString &text) = 0;
    virtual void setReceiveFaxButtonEnabled(bool enabled) = 0;
    // The toolbar's receive-fax button; with honourNoTag a button tagged "no" stays as it is.
    virtual void setReceiveFaxToolbarEnabled(bool enabled, bool honourNoTag = false) = 0;
    // The caption naming the other party of the call.
    virtual void setOtherParty(const QString &caption) = 0;
    // A line's call is shown: the dial button becomes the enabled hang-up button.
    virtual void offerHangUp() = 0;
    // The call is over: the button dials again, disabled until the relax time has passed.
    virtual void offerDial() = 0;
    // The mail picture ("mail" or "nomail") of the mail button and the toolbar's "messages".
    virtual void showMailPicture(const QString &imageKey) = 0;
    // A fax runs: the dial button gets the tag ("sendfax", "receivefax") and the hang-up
    // picture, and the toolbar's "cancelfax" is enabled.
    virtual void showFaxRunning(const QString &tag) = 0;
    // The fax is over: the dial button is enabled and dials again; "cancelfax" is disabled.
    virtual void showFaxEnded() = 0;
    // The text of the number field (the remote station while a fax runs).
    virtual void setNumberToDial(const QString &text) = 0;
    // Where docked video windows go: the far end's picture, the camera's preview.
    virtual VideoBox otherPartyBox() const = 0;
    virtual VideoBox previewBox() const = 0;
};
using DialerDoor = WindowDoor<DialerCalls>;

// The dialer window, loaded on first use; nullptr only while no loader is set.
inline DialerCalls *dialerWindow()
{
    return DialerDoor::load();
}
// The dialer window while it is loaded, else nullptr.
inline DialerCalls *loadedDialerWindow()
{
    return DialerDoor::loaded();
}
