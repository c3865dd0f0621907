#pragma once
// Ending the process at once, without a shut-down (File > Exit, a line window that cannot
// go on). Tests replace the ending.

#include <functional>

void endProcessNow(int exitCode = 0);
void setEndProcessHook(std::function<void()> hook);
