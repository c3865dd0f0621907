#pragma once
// What the sending and the receiving controls' events share: the line that owns a slot,
// the toolbar and dialer state while a fax runs and after it, and the number texts of their
// traces.

#include <QString>
#include <QtGlobal>

#include <functional>

class ProgramBoard;
class LineHost;

namespace FaxEvents {

// Finds a line by its tag, exactly; the line session sets it.
using OwnerFinder = std::function<LineHost *(const QString &tag)>;
void setOwnerFinder(OwnerFinder finder);

// The line whose tag is the slot's owner tag; nullptr for an empty tag, a slot out of
// range or a line no longer open.
LineHost *faxOwnerWindow(int slot);

// The board that tells the dialer, only while the dialer is enabled (else nullptr: the
// dialer is told nothing).
ProgramBoard *faxDialer();

// The owner's toolbar while a fax runs: the cancel entries on, disconnect and stop off, the
// activation button enabled with the caption "Cancel Fax".
void showFaxRunning(LineHost &owner);
// The end of a fax on the owner and on the dialer: the cancel entries
// off and the caption "Active"; the dialer dials again.
void resetAfterFax(LineHost &owner);

// The far station's identifier without its control characters: it stands on one line of the
// fax's files and in one panel, and a line break in it would make lines of its own.
QString printableIdent(const QString &identifier);

// The number with one blank before it when it is not negative (" 0", "-3").
QString blankSigned(qint64 number);

// The control's trace line on its channel while tracing is on; a non-zero flag ends it with
// CR LF.
void traceFaxLine(const QString &channel, const QString &text, qint16 flag);

} // namespace FaxEvents
