/*
 * Passes a cancel to the handler when one is set, otherwise to the slot's engine control. The
 * handler starts empty, so controls are the default.
 */
#include "fax/engine/line_fax_cancel.h"

#include "fax/engine/fax_controls.h"

#include <utility>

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
    if (handler()) {
        handler()(slot, sending);
        return;
    }
    // A null control, from either lookup, makes the cancel do nothing.
    if (Fax::EngineControl *control = sending ? FaxControls::senditMan(slot) : FaxControls::receiveItMan(slot))
        control->cancel();
}

void setCancelHandler(std::function<void(int slot, bool sending)> cancelHandler)
{
    handler() = std::move(cancelHandler);
}

} // namespace LineFax
