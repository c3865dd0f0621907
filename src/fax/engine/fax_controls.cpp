/*
 * Keeps one process-wide set of engine controls: create() fills it, destroy() empties it, and the
 * lookups hand out plain pointers into it. The set stays the owner, so a pointer from a lookup is
 * dead after the next create() or destroy(). Line slots count from 1, which leaves entry 0 of both
 * arrays empty.
 */
#include "fax/engine/fax_controls.h"

#include "core/app_state.h"
#include "platform/telephony/data_modem.h"

#include <array>
#include <memory>

qint32 gSendFaxId[FaxControls::kSlots + 1] = {};
QString gReceivedFaxFile[FaxControls::kSlots + 1];

namespace FaxControls {

namespace {

struct Controls {
    std::array<std::unique_ptr<Fax::EngineControl>, kSlots + 1> sending;
    std::array<std::unique_ptr<Fax::EngineControl>, kSlots + 1> receiving;
    std::unique_ptr<Fax::EngineControl> test;
};

Controls &faxControlSet()
{
    static Controls controls;
    return controls;
}

std::unique_ptr<Fax::EngineControl> makeFaxControl(int slot)
{
    Fax::EngineControl::Options options;
    options.tempFolder = gProgramDir + QStringLiteral("temp");
    options.coverFolder = gProgramDir;
    options.openModem = [](quint32 portHandle) -> Fax::Modem * { return Tel::openFaxModem(portHandle); };
    // The test control is made with slot 0, a number that isSlot() rejects, so it can't be
    // mistaken for a line's control.
    return std::make_unique<Fax::EngineControl>(qint16(slot), options);
}

bool isSlot(int slot)
{
    return slot >= 1 && slot <= kSlots;
}

void stopEach(const std::array<std::unique_ptr<Fax::EngineControl>, kSlots + 1> &controls)
{
    for (const auto &control : controls) {
        // Entry 0 is never filled, and every entry is null before create() and after destroy().
        if (control)
            control->stop();
    }
}

} // namespace

void create()
{
    // A repeated create() must end the sends on the old controls before their places are
    // overwritten.
    destroy();
    Controls &controls = faxControlSet();
    for (int slot = 1; slot <= kSlots; ++slot) {
        controls.sending[size_t(slot)] = makeFaxControl(slot);
        FaxSendEvents::connectControl(controls.sending[size_t(slot)].get());
        controls.receiving[size_t(slot)] = makeFaxControl(slot);
        FaxReceiveEvents::connectControl(controls.receiving[size_t(slot)].get());
    }
    controls.test = makeFaxControl(0);
}

void destroy()
{
    // Has to come first: once the controls are reset there is nothing left to stop.
    stopSending();
    Controls &controls = faxControlSet();
    for (auto &control : controls.sending)
        control.reset();
    for (auto &control : controls.receiving)
        control.reset();
    controls.test.reset();
}

void stopSending()
{
    stopEach(faxControlSet().sending);
}

void stopReceiving()
{
    stopEach(faxControlSet().receiving);
}

Fax::EngineControl *senditMan(int slot)
{
    // The range check guards the array index: slot 5 gives nullptr instead of reading past the
    // end, and slot 0 never reaches the empty entry.
    return isSlot(slot) ? faxControlSet().sending[size_t(slot)].get() : nullptr;
}

Fax::EngineControl *receiveItMan(int slot)
{
    return isSlot(slot) ? faxControlSet().receiving[size_t(slot)].get() : nullptr;
}

Fax::EngineControl *testFax()
{
    return faxControlSet().test.get();
}

void detachSlot(int slot)
{
    // Both lookups give nullptr for a slot out of range, so such a call does nothing.
    for (Fax::EngineControl *control : { senditMan(slot), receiveItMan(slot) }) {
        if (control)
            control->setProperty(Fax::EngineControl::PortHandle, 0);
    }
}

} // namespace FaxControls
