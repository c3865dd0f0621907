#pragma once
// The program's housekeeping, every few seconds while it runs: the program folder's path must
// still name the folder the program locked at its start. The program works on its folder by
// path, so once another folder stands there (the folder moved and a copy put in its place by
// a restore or a sync tool, which lets a second program start on it) the lines would write
// their messages and logs into a folder they do not hold: they are stopped, and standard error
// says why (nothing of the program is written into that folder from then on).

class ProgramFolderLock;

// Starts the housekeeping on the lock this run holds (asked at each check; none, nothing is
// checked). Started once; a later call changes nothing.
void startHousekeeping(const ProgramFolderLock *(*heldLock)());
// One check now; false when the path names another folder, the lines then stopped.
bool checkProgramFolder(const ProgramFolderLock &lock);
