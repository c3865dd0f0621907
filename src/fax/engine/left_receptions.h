#pragma once
// Faxes the program could not end (a kill, a crash, a power cut): while a fax is received into
// its mailbox folder ("f0001.tif"), a details file beside it ("f0001.rcv", written whole) names
// what its companions will: the caller and the far station. The start after such an end
// completes each image it finds with its details file or without any companion: one whose
// every page reads becomes a new fax message of those pages, its details naming the caller
// when known and saying the program ended during it; one that does not read is moved to
// unsaved/ with what is known beside it. The error log (channel "main") names each.

#include <QString>

namespace LeftReceptions {

// The last details line of a fax the program ended during.
inline const QString kEndedLine = QStringLiteral("The program ended during this fax; it was kept at the next start");

// The details file of an image: its path with "rcv" for its last three characters.
QString detailsFile(const QString &image);
// Writes the details file of an image being received (caller, far station, each on its line),
// replacing the one before; false when it could not be written (the fax goes on without it).
bool noteReception(const QString &image, const QString &callerId, const QString &remoteId);
// The image is stored or gone: its details file goes.
void forgetReception(const QString &image);
// Completes what the program before left in the mailbox folders below gMessagesDir (see
// above). Only before any line receives.
void keepLeftReceptions();

} // namespace LeftReceptions
