#pragma once
// The fax engine controls of the program: one sending and one receiving control for each
// line slot, and the test control that converts documents. The main window's load makes
// them; every subsystem reaches them here.

#include "platform/fax/fax_engine_control.h"

#include <QString>

namespace FaxControls {

constexpr int kSlots = 4;

// Makes the controls (again: the ones before are dropped) and routes their events. The first
// call of the process first completes the faxes the program before could not end
// (LeftReceptions::keepLeftReceptions).
void create();
// Drops the controls, after stopSending(); the lookups give nullptr until the next create().
void destroy();
// The program stops: every send in progress ends now, and its queue row is written before
// this returns (a send cut short gets its try back, one that had ended keeps its outcome).
void stopSending();
// The program stops: every receive in progress ends now with the pages it has, and the
// received fax's companions are written before this returns.
void stopReceiving();

// Slots 1 to kSlots; nullptr outside them or before create().
Fax::EngineControl *senditMan(int slot);
Fax::EngineControl *receiveItMan(int slot);
Fax::EngineControl *testFax();

// Detaches both controls of the slot from their port (property 37 := 0); a fax still
// running on one of them is cancelled, one that has ended is left as it is.
void detachSlot(int slot);

} // namespace FaxControls

// The queue row a slot's sending control works on, and the image its receiving control last
// reported, by line slot (index 0 unused).
extern qint32 gSendFaxId[FaxControls::kSlots + 1];
extern QString gReceivedFaxFile[FaxControls::kSlots + 1];

// Where the controls' events go; they trace until the fax queue and the received-fax
// messages handle them.
namespace FaxSendEvents {
void connectControl(Fax::EngineControl *control);
}
namespace FaxReceiveEvents {
void connectControl(Fax::EngineControl *control);
}
