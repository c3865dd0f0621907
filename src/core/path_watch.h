#pragma once
// Changes to files, as the kernel reports them for the files' folders (inotify): what the
// program keeps of a file it reads again and again (a prompt, its playback copy) is known to
// be current without a look at the file each time. The kernel queues a change the moment it
// is made, so a file rewritten just before it is used is never taken for the old one. One
// table serves the thread of the lines.

#include <QString>
#include <QtGlobal>

namespace PathWatch {

// A mark of the file at the path as it is from now on, taken before it is read, so a change
// made while it is read shows too. 0 when the file cannot be watched so (no notices, a
// symbolic link, a file with more than one name whose other names change it unseen): then
// its user looks at the file itself.
quint64 mark(const QString &path);
// True while nothing happened to the file at the path, nor to its folder, since mark gave
// `since`; false for the mark 0.
bool unchanged(const QString &path, quint64 since);

// One look at the kernel's notices serves every question asked while a Pass lives: the
// questions of one prompt's start (the prompt, its copy, the line's own reading of it) come
// within microseconds of each other, and a change another program makes among them is the
// same as one made just after. A mark still takes in every notice, so what this thread
// writes and then marks stays current. Passes nest.
class Pass {
public:
    Pass();
    ~Pass();
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;
};

} // namespace PathWatch
