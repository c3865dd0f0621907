#pragma once
// The call status display of a line: its call state shown in the line's status bar
// (text and lamp), in the status window and in the dialer window, with the receive-fax
// commands and the fax timers that belong to some states. It reads the call state, never
// sets it. CallEngine::DisplayStatus runs it on the engine's view.

#include <QtGlobal>

class CallView;
class Timer;
struct BoundDevice;
struct LineState;

struct StatusDisplayTarget {
    CallView *view = nullptr;
    const LineState *line = nullptr;
    qint32 ringCount = 0;
    const BoundDevice *device = nullptr;
    Timer *DotTimer = nullptr;
    Timer *FaxSendTimer = nullptr;
};

void DisplayStatus(const StatusDisplayTarget &target, qint32 state);
