#pragma once
// The four line slots of the older line interface. A line claims one when it opens
// its device as an older-interface line; each slot has its own line application and its
// own callback (LineCallback1 to 4), which finds the owning session by the slot's OwnerTag.
// The slot number also indexes the main window's fax engine controls and the per-slot
// consultation call of a supervised transfer.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Size of the call-parameters block handed to lineOpen and lineSetupTransfer: the 176-byte
// fixed part and a 2048-byte variable part, all zero but dwTotalSize (and dwBearerMode for
// a transfer).
constexpr int kCallParamsSize = 2224;
constexpr int kCallParamsBearerModeOffset = 4;
// A call-parameters block with dwTotalSize set and every other field 0.
QByteArray emptyCallParams();

struct LineSlot {
    QByteArray CallParams;
    quint32 NumDevices = 0;
    quint32 hInstance = 0;
    quint32 hLineApp = 0;
    quint32 hLine = 0;
    // The current call on the line, written by the slot's callback; never cleared.
    quint32 hCall = 0;
    // The slot's callback, by its slot number (1 to 4); 0 before the line was first opened.
    quint32 CallbackAddress = 0;
    quint32 PortHandle1 = 0;
    quint32 PortHandle2 = 0;
    // Tag of the line that claimed the slot; empty when free.
    QString OwnerTag;
};

constexpr int kLineSlotCount = 4;
// Slots 1 to 4; element 0 is unused. The same for the two consultation tables.
extern LineSlot gLineSlots[kLineSlotCount + 1];
// Per slot: the consultation call of a supervised transfer.
extern quint32 gConsultCall[kLineSlotCount + 1];
// Per slot: how the consultation call ended: 64 busy, 256 connected, 3 not answered.
extern quint32 gConsultResult[kLineSlotCount + 1];
// The program's module handle as the older interface sees it.
constexpr quint32 kModuleHandle = 0x400000;
void resetLineSlots();
