#pragma once
// Cancels the fax in progress on a line slot: the sending control of the slot, or its
// receiving one. The control then reports the fax's end as for any other end. Until the fax
// controls run, the cancel goes to the handler set here (nothing by default).

#include <functional>

namespace LineFax {

void cancel(int slot, bool sending);
void setCancelHandler(std::function<void(int slot, bool sending)> handler);

} // namespace LineFax
