#pragma once
// The check after a fax was queued: tells the operator when no line will send it, and in
// the voice and fax edition offers to start a fax line.

// Reads settings/faxdevice and the active lines of voice.mdb; may show a message or ask
// whether to start a fax line now. Never changes the queue.
void CheckFaxDevice();
