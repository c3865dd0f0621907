#pragma once
// What the layers below the status window call on it. The status window (frmStatus) opens
// StatusWindowDoor while it is loaded; the start-up sets the loader, so statusWindow()
// loads it on first use.

#include "doors/window_door.h"

#include <QString>

class StatusWindowCalls {
public:
    virtual ~StatusWindowCalls() = default;
    // Lists every usable device of the port table.
    virtual void AddPorts() = 0;
    virtual void ChangeStatus(const QString &StatusMessage, const QString &Icon, int PortIndex) = 0;
    virtual void ChangeScript(const QString &ScriptName, int PortIndex) = 0;
    virtual void ChangeCallerID(const QString &CallerID, int PortIndex) = 0;
};
using StatusWindowDoor = WindowDoor<StatusWindowCalls>;

// The status window, loaded on first use; nullptr only while no loader is set.
inline StatusWindowCalls *statusWindow()
{
    return StatusWindowDoor::load();
}
