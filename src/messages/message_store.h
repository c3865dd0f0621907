#pragma once
// The message store on disk: mailbox folders, voice and greeting names, the files of one
// message, state markers, the comment file, the LastMessage text and the join of a later
// recording onto a message. No windows: the callers pass what they know of their line.
//
// A message is a set of files sharing a stem in its mailbox folder ("v11.wav", "v11.txt",
// "v11.new"). Every function that takes a set path accepts any file of the set or the stem
// itself: a path whose fourth character from the end is "." names the set of the path less
// those four characters.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace MessageStore {

// The highest sequence number of a voice name or a scratch greeting.
constexpr int kMaxSequence = 1000000;

enum class Marker { New, Old, Del };

// "new", "old" or "del".
QString markerExtension(Marker marker);

// --- Mailbox folders ---

// False for an empty number (after trimming blanks) and for one holding "/", "\" or "..":
// such a number would name a folder outside the store.
bool isValidMailboxNumber(const QString &mailbox);
// The one folder rule of every subsystem: root + "box" + the trimmed number, without a
// closing separator; empty when the number is not valid. root is a messages folder ending in
// "/": gMessagesDir, or another station's "messages/".
QString mailboxFolder(const QString &root, const QString &mailbox);
// Creates the mailbox folder below gMessagesDir when missing. True when it exists afterwards; false for an
// invalid number (nothing is made) or a folder that cannot be made.
bool makeMailboxFolder(const QString &mailbox);
// What a deleted mailbox leaves on disk goes: the files of its folder and of its extra
// folder (folder + "e"), both folders once empty, and its greeting. Each step that fails is
// passed over: a file that stays keeps its folder. Only plain files and links directly in
// the folders are removed (a link itself, never its target; subfolders stay). Nothing is
// touched for an invalid number. The recycle folder stays.
void removeMailboxFiles(const QString &mailbox);

// --- Listing, moving and copying ---

// The names (without folder) of the regular files (or links to them) of a folder, hidden
// ones aside, that match any of the patterns separated by ";" ("v*.new;f*.new": "*" any
// run of characters, "?" any one), without regard to case, in name order; the folder is
// read once, and only a link or an entry of unknown type is looked at further.
QStringList listNames(const QString &folder, const QString &patterns);
// Moves a file to a name that must be free: refuses when anything holds the destination (a
// dangling link included), so a move never replaces a file. True when moved.
bool moveNoReplace(const QString &from, const QString &to);
// Removes one file of the store. True when removed.
bool removeFile(const QString &path);
// Copies a file to a name that must be free (a missing greeting): the copy is written beside
// the name and moved into place once complete, so a copy that fails part way leaves no file
// at the name. True when copied.
bool copyIntoPlace(const QString &from, const QString &to);
// Copies a file over a name that may already hold a file, which is replaced only by a
// complete copy: written beside the name, then renamed over it. On failure the earlier file
// stays as it was. True when copied.
bool copyReplacing(const QString &from, const QString &to);

// Test hook: makes the store's renames, removals and copies of given paths fail (as a file
// in use or a full disk would, also where the tests run as root), and logs its moves.
namespace FaultHook {
enum class Operation { Rename, Remove, Copy };
struct Move {
    QString from;
    QString to;
    bool done = false;
};
// While enabled, moves are logged and the failures asked for apply.
void setEnabled(bool enabled);
// From now on the operation fails when its source or destination is this path. A failing
// copy writes half its bytes first, as a full disk does.
void failOn(Operation operation, const QString &path);
// Every attempt of the operation on the path so far (while enabled).
int attempts(Operation operation, const QString &path);
const QList<Move> &moves();
// Forgets the failures, attempts and the log, and disables the hook.
void clear();
} // namespace FaultHook

// --- Names ---

// Tells whether another line holds a candidate name (a message's ".txt" path or a scratch
// greeting path) for a recording of its own whose files do not show it yet.
using HeldTest = std::function<bool(const QString &candidate)>;
// A test that holds the names of the given sets (compared with sameSet).
HeldTest heldAmong(const QStringList &heldPaths);

// The ".txt" path of a new voice message: mailbox folder + "/v" + window number + I, I the
// first number from 1 to kMaxSequence of whose stem no file exists (nor anything at its
// ".txt") and that no other line holds. Empty when the mailbox number is invalid or no name
// is free. Creates nothing.
QString reserveMessageFile(const QString &mailbox, const QString &windowNumber, const HeldTest &held = {});
// The scratch wave of a greeting recording: gProgramDir + "temp/" + window number + I +
// "temp.wav", with the same rule on the file itself. Empty when no name is free.
QString reserveScratchGreeting(const QString &windowNumber, const HeldTest &held = {});
// A mailbox's greeting: gProgramDir + "uservox/grt" + number + ".wav".
QString mailboxGreetingPath(const QString &mailbox);

// --- The files of one set ---

// The set path without its dot and three-letter extension.
QString stemOf(const QString &setPath);
// The file of the set with the given extension (without dot): stem + "." + extension.
QString setFile(const QString &setPath, const QString &extension);
// The message's recording: stem + ".wav".
QString waveOf(const QString &setPath);
// True when both paths name the same set ("\" and "/" alike).
bool sameSet(const QString &a, const QString &b);

// Deletes every file of the set: the exact stem + "." + three letters or digits, in the
// set's folder (other stems that start alike, such as v110 beside v11, stay). The message
// file goes first and the marker last: when the message file stays, so does the rest of the
// set, and when any other file stays, so does the marker. True when no such file remains.
bool deleteSet(const QString &setPath);
// The sets of one folder, listed once, for a command that deletes many sets of it: deleting
// set after set with deleteSet would read the whole folder each time. Files that arrive
// after the listing are not known to it and stay.
class SetIndex {
public:
    explicit SetIndex(const QString &folder);
    // As deleteSet, for a set of this folder.
    bool deleteSet(const QString &setPath);

private:
    QString m_folder;
    QHash<QString, QStringList> m_members; // by exact name stem
};

// Whether anything (a link too) is at the set's wave: a set without it is no message.
bool hasRecording(const QString &setPath);
// False for a set whose recording holds not one whole sample or that has no recording at all
// (a message without sound); true otherwise, also when the wave cannot be read, so no message
// is lost to a reading error.
bool hasSound(const QString &setPath);

// Creates an empty file, replacing any file of that name (the ".txt" when a recording
// ends, a marker). True on success.
bool createEmptyFile(const QString &path);
// Creates the set's empty marker.
bool createMarker(const QString &setPath, Marker marker);
// Renames the set's marker "from" to "to"; false when "from" is missing or "to" exists.
bool renameMarker(const QString &setPath, Marker from, Marker to);
// A message starts to play: a ".new" marker becomes ".old". True when it was renamed.
bool markHeard(const QString &markerPath);
// Deleted by telephone: ".new" (else ".old") becomes ".del". True when one was renamed.
bool markDeleted(const QString &setPath);

// The voice markers "v*.new" or "v*.old" of a folder, in name order, as names without the
// folder; a marker whose wave FileExists does not find is left out. Its size is the count
// of those messages.
QStringList listVoiceMarkers(const QString &folder, Marker marker);

// --- The comment file ---

// A field of a line-based file (a comment or details file, a fax's ".vif"), kept on its line:
// every line break, other control character and line or paragraph separator becomes a blank.
// A caller's text could otherwise shift the lines after it, such as a fax's page count.
QString onItsLine(const QString &field);

struct CallerDetails {
    QString calledId;
    QString callerId;
    QString callerName;
    QString callerCompany;
};

// The label of the called number when a message is kept; the save at a hang-up writes it
// without the blank.
inline const QString kCalledIdLabel = QStringLiteral("Called ID: ");
inline const QString kCalledIdLabelAtHangup = QStringLiteral("Called ID:");

// The lines of a voice message's comment file, each ended by CR LF, in Windows-1252: the
// called number (only on "avmtapi.tsp" lines), then caller number, name and company; each
// only when its value is not empty, and each on its line (onItsLine).
QByteArray commentText(
    const CallerDetails &details, const QString &providerFile, const QString &calledIdLabel = kCalledIdLabel);
// Replaces the set's ".txt" with commentText. True on success.
bool writeCommentFile(const QString &setPath, const CallerDetails &details, const QString &providerFile,
    const QString &calledIdLabel = kCalledIdLabel);

// --- LastMessage ---

// The script variable "LastMessage" of a set: "\box" + N + "\" + stem + ".wav".
QString lastMessageText(const QString &setPath);
// The file a LastMessage text names: gProgramDir + "messages" + the text with "/" for
// "\". Empty for an empty text and for one with a ".." step, which would leave the store.
QString lastMessageFile(const QString &lastMessage);

// --- Joining recordings ---

// Joins the later recording of a call onto the first message kept in it: copies of both
// waves (gProgramDir + "temp/tr1" + tag + ".wav" and "tr2") are combined into the first
// message's wave, which is replaced only when the join succeeds. On success the later
// recording's own files are deleted (it has no marker, so no reader would ever show it)
// and true is returned. On failure (a copy that fails or is missing, or a join that fails)
// both messages stay as they were, *error says why, and false is returned: the caller then
// stores the later recording as a message of its own. The copies are deleted either way.
bool joinRecording(
    const QString &firstSetPath, const QString &laterSetPath, const QString &windowTag, QString *error = nullptr);

// A recording whose message could not be written, moved (never copied: a full disk must not
// stop it) to unsaved/box<mailbox>-<yyyyMMdd-hhmmss>-<line tag>.avi in the program folder,
// which nothing cleans up; a name already taken gets "-2", "-3"... Beside it, a comment file
// of the same name with ".txt" holds the caller's lines as the message's would (commentText),
// then `endedLine` when one is given, else for a recording whose file was cut short
// (cutRecordingLength) the line "Cut short at <bytes> bytes: the rest of the recording could
// not be written". A comment file the disk has no room for is written once it can be
// (replaceWholeFileWhenPossible).
// The first free path of unsaved/ (made when missing) for a name stem and extension: the
// stem itself, then stem + "-2", "-3"... Empty when none is free or the folder cannot be made.
QString freeUnsavedPath(const QString &stem, const QString &extension);
struct UnsavedRecording {
    QString path; // the recording's new path; empty when the move failed
    QString comment; // what its comment file says, line ends CR LF
    bool commentWritten = false; // written now, else once it can be
};
UnsavedRecording keepUnsavedRecording(const QString &rawPath, const QString &mailbox, const QString &lineTag,
    const QDateTime &when, const CallerDetails &details, const QString &providerFile, const QString &endedLine = {});

// --- Received faxes ---

// Writes the companions of a received fax image: the stem is the image path less its last
// three characters (the dot stays). stem + "new" empty; stem + "vif" the caller number
// (empty line when none), the remote identifier and " " + pages + " "; stem + "txt" the
// caller number (only when there is one), the remote identifier, the page count and the
// print line when one is given. Each field on its line (onItsLine), CR LF endings,
// Windows-1252, each file replaced. Each file is its own step: one that fails stops none of
// the others. True when all three were written.
bool writeFaxMessage(const QString &imagePath, const QString &callerId, const QString &remoteId, int pages,
    const QString &printLine = {});
// Adds a line to the fax's ".txt" (the print line once the printer has the job), as one line.
bool appendFaxDetailsLine(const QString &imagePath, const QString &line);

} // namespace MessageStore
