#pragma once
// What could not be written when it was made (a full disk, another program holding a
// database) is kept in memory by its owner until it can be. This registry is the one place
// that tries the kept writes again: on one timer of the program's own while anything is
// kept, and once more on the program's way out, before its databases close.

#include <functional>

namespace KeptWrites {

// The kinds of kept writes, in the order they are tried: files before the rows that name them.
enum class Kind { WholeFiles, ErrorLogs, FaxCompanions, MessageNotices, FaxOutcomes };

// The owner of `kind` has something kept: `writeKept` tries all of it and returns true once
// nothing of the kind is left. It is tried on the registry's timer until then; a later keep
// of the same kind replaces it. Without an application object the timer does not run (the
// end's writeAllNow still tries).
void keep(Kind kind, std::function<bool()> writeKept);
// Tries every kept kind once, in order, now. True when nothing is left kept.
bool writeAllNow();
bool isKept(Kind kind);
// A kept write tried again waits no longer than this for another program's hold on a
// database: the tries run on the thread of the calls, and the end does not wait on another
// program. What still cannot be written stays kept.
inline constexpr int kLockWaitMs = 50;
// The name of the registry's timer, a child of the application (tests find it and fire it).
inline constexpr const char *kTimerName = "KeptWritesTimer";

} // namespace KeptWrites
