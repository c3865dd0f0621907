#pragma once
// The rule of FileExists on UTF-8 paths, without Qt, so that tools which link no Qt test
// files the same way. FileExists (routines.h) applies it to the system's own texts.

#include <string_view>

#include <sys/stat.h>

namespace FileRule {

// The path without outer blanks (spaces only), as the test reads it.
std::string_view trimmed(std::string_view path);
// The test of the name alone, on a trimmed path: not empty, and its fourth character from
// the end (its first when it is shorter) is ".". Characters count as the system's texts
// count them, in UTF-16 units.
bool nameQualifies(std::string_view trimmedPath);
// Opens the trimmed path for reading when its name qualifies; -1 otherwise. A folder opens
// too: its first read fails with EISDIR, and the rule takes it as missing.
int openQualified(std::string_view trimmedPath);
// The whole rule, keeping the file open: a descriptor for reading (non-blocking) when the
// name qualifies and the file opens and is no folder, which the caller closes; -1 otherwise.
// The status the rule read of the open file goes to *status when asked for.
int openExisting(std::string_view path, struct stat *status = nullptr);
// The same for a file name of at least four characters in the folder open as folderFd,
// which saves looking the folder up again for each of its files.
int openExistingIn(int folderFd, const char *name, struct stat *status = nullptr);
// The whole rule: the name qualifies and the file opens for reading (a folder does not).
bool exists(std::string_view path);

} // namespace FileRule
