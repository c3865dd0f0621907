/*
 * Ends the process on the spot unless a hook stands in.
 */
#include "core/end_process.h"

#include <cstdlib>
#include <utility>

namespace {

std::function<void()> &endProcessHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void endProcessNow(int exitCode)
{
    if (endProcessHook()) {
        endProcessHook()();
        return;
    }
    // Runs no destructors or atexit handlers, unlike std::exit.
    std::_Exit(exitCode);
}

void setEndProcessHook(std::function<void()> hook)
{
    endProcessHook() = std::move(hook);
}
