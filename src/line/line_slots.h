#pragma once
// The four line slots of the older line interface; a line window claims one when it opens
// its line, and the slot number indexes the fax engine controls of the main window.

#include <QString>

struct LineSlot {
    QString OwnerTag; // tag of the line window that claimed the slot; empty when free
};

constexpr int kLineSlotCount = 4;
// Slots 1 to 4; element 0 is unused.
extern LineSlot gLineSlots[kLineSlotCount + 1];
void resetLineSlots();
