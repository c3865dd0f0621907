#pragma once

// Makes every large buffer (a message read whole, a joined prompt, a recording) a mapping of
// its own that goes back to the system when freed. The C library otherwise raises its
// mapping threshold after the first large buffer is freed, so later ones come from the heap,
// and a program that runs for weeks keeps the peak of them resident. Called once at start.
void returnLargeBuffersToTheSystem();
