#include "fax/engine/line_fax_cancel.h"

namespace LineFax {

namespace {

std::function<void(int, bool)> &handler()
{
    static std::function<void(int, bool)> cancelHandler;
    return cancelHandler;
}

} // namespace

void cancel(int slot, bool sending)
{
    if (handler())
        handler()(slot, sending);
}

void setCancelHandler(std::function<void(int slot, bool sending)> cancelHandler)
{
    handler() = std::move(cancelHandler);
}

} // namespace LineFax
