#pragma once
// Line control's receiver of the line slots' events: it keeps each slot's call and
// consultation result and hands fax events to the line session that owns the slot.

// Makes line control the receiver of the slots' events (once is enough; again does no harm).
void listenToLineSlots();
