#include "line/line_slots.h"

LineSlot gLineSlots[kLineSlotCount + 1];

void resetLineSlots()
{
    for (LineSlot &slot : gLineSlots)
        slot = LineSlot();
}
