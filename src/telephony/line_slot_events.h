#pragma once
// What the callbacks of the older line interface's slots report to line control. The
// telephony layer reads the messages; line control owns the slots, their calls and the line
// windows that claimed them, and sets the receiver once.

#include <QtGlobal>

class LineSlotEvents {
public:
    virtual ~LineSlotEvents() = default;
    // A call was offered on the slot's line.
    virtual void callOffered(int slot, quint32 call) = 0;
    // A call on the slot's line became busy.
    virtual void callBusy(int slot, quint32 call) = 0;
    // A call on the slot's line was connected.
    virtual void callConnected(int slot, quint32 call) = 0;
    // The slot's line heard a fax tone.
    virtual void faxToneDetected(int slot) = 0;
    // A request made on the slot's line completed.
    virtual void requestCompleted(int slot) = 0;
};

// The receiver of every slot's events; nullptr (the default) drops them.
void setLineSlotEvents(LineSlotEvents *events);
