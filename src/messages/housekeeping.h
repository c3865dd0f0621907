#pragma once
// The start-up housekeeping of the message store: the sets deleted by telephone (".del") are
// erased or moved into the recycle bin, a voice set without its recording is removed, and
// every mailbox gets its folder and greeting.

#include <functional>

// Called with the percentage done as each mailbox row begins (whole numbers up to 100).
using PurgeProgress = std::function<void(int percent)>;

// Runs the pass once over every UserInfo row, in table order. settings/DeleteMessage "-1"
// or "1" (the default "-1") erases; any other text recycles. Never yields to the event loop.
void PurgeDeletedMessages(const PurgeProgress &progress = {});
