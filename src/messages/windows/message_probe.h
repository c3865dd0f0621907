#pragma once
// What the message overview needs of one state marker's files, read with as few file
// operations as the listing allows: one open of the message file (its existence by the
// FileExists rule, its time, the wave header) and, for a fax, one short read of its ".vif".
// Plain data, no window, database or event loop, so many markers can be probed at once on
// worker threads.

#include "messages/windows/message_list_model.h"

#include <QByteArray>
#include <QString>

struct MarkerJob {
    QString folder; // the mailbox folder, without a closing separator
    QString markerName; // "v11.new", "F0012.OLD", ... as listed
    MessageKind kind = MessageKind::Voice;
};

struct MediaProbe {
    bool listed = false; // the message file exists
    QString tag; // folder + "/" + the name's stem + "wav" or "tif", in the name's own case
    QString dateTime; // column 2, "mmm-dd-yyyy hh:nn:ss"
    QString sortDate; // column 6, "yyyy/mm/dd hh:nn:ss"
    QString length; // column 3: seconds or pages, at least two digits; "?" for a fax without pages
};

// Reads the local time zone as it is now, for the probes that follow; on the thread that
// starts them, before it does.
void prepareProbes();
MediaProbe probeMarker(const MarkerJob &job);
// The pages of a ".vif" from its first bytes: its third line read as a number, at least two
// digits; "?" when it has fewer than three lines.
QString faxPagesText(const QByteArray &vifStart);
