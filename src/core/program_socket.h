#pragma once
// Where a running program's owner-only local sockets lie, and the note in the program folder
// that names one for a client started with another runtime folder (a console, the fax
// printer's backend). Needs QtCore only, so small tools compile it alone.

#include <QString>

namespace ProgramSocket {

// The user's runtime folder ($XDG_RUNTIME_DIR); when that is unset, a folder of the user's
// own in the system's temporary folder, made private on first use. Empty, with *error,
// when that folder is not the user's alone.
QString runtimeFolder(QString *error = nullptr);
// The socket `prefix` of the installation in the program folder: in the runtime folder, named
// after the folder's canonical path, so two installations never meet. Empty (with *error)
// when there is no private runtime folder.
QString path(const QString &programDir, const QString &prefix, QString *error = nullptr);

// The socket path a note names, or empty.
QString notedPath(const QString &notePath);
bool writeNote(const QString &notePath, const QString &socketPath);
// Another instance may have started since and noted its own socket: only ours goes.
void removeNoteIfOurs(const QString &notePath, const QString &socketPath);

} // namespace ProgramSocket
