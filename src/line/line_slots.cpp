/*
 * Defines the per-slot tables, which start zeroed and are reset together.
 */
#include "line/line_slots.h"

LineSlot gLineSlots[kLineSlotCount + 1];
quint32 gConsultCall[kLineSlotCount + 1] = {};
quint32 gConsultResult[kLineSlotCount + 1] = {};

QByteArray emptyCallParams()
{
    QByteArray block(kCallParamsSize, '\0');
    const quint32 size = kCallParamsSize;
    // Low byte first: 2224 is 0x08B0, so the block starts B0 08 00 00.
    for (int byte = 0; byte < 4; ++byte)
        block[byte] = char((size >> (8 * byte)) & 0xFF);
    return block;
}

void resetLineSlots()
{
    for (LineSlot &slot : gLineSlots)
        slot = LineSlot();
    // The bound is inclusive because slot 4 is the last element.
    for (int slot = 0; slot <= kLineSlotCount; ++slot) {
        gConsultCall[slot] = 0;
        gConsultResult[slot] = 0;
    }
}
