#pragma once
// Cancels the fax in progress on a line slot: the sending control of the slot, or its
// receiving one (nothing before the controls are made, or outside the slots). The control then
// reports the fax's end as for any other end. The line session is the one caller.

#include <functional>

namespace LineFax {

void cancel(int slot, bool sending);
// A test watches the cancels instead of the controls getting them; nullptr puts the controls
// back.
void setCancelHandler(std::function<void(int slot, bool sending)> handler);

} // namespace LineFax
