#pragma once
// What the program does when its X display goes away under it.

// Qt tells of the broken connection from inside Xlib's handler, which ends the process as soon
// as any window touches the display again: a line window showing its call's end would end the
// program halfway through its end. Called there, this makes Xlib's later calls do nothing, so
// the end runs to its last step; Qt's own handler ends the process once it has.
void letTheWindowsOutliveTheDisplay();
