#pragma once
// The rules the fax line applies to a queued fax: whether it is due, whether its page files
// may be sent, and what the sending control is given (cover, number, modem init line).

#include <QDateTime>
#include <QString>

namespace FaxQueueRules {

// The next-attempt time of a queue row, one text per part as stored.
struct SendTime {
    QString year;
    QString month;
    QString day;
    QString hour;
    QString minutes;
};

// Due when the time is not later than now's minute; each part is read as a number.
bool isDue(const SendTime &time, const QDateTime &now);

// The first page file of the attachments text that cannot be sent, as the queue's status
// reads it: the path and " does not exist." or " is an empty file."; empty when all may be
// sent. A page counts only when it is one of the row's own page files (FaxPageFiles::isFaxOutPage).
QString attachmentProblem(const QString &attachments, const QString &programDir);

// The cover template of a cover choice: "zr1.cpe", "zr2.cpe", "zr3.cpe" or "".
QString coverTemplate(const QString &coverpage);

// Outside line, calling card (when useCallingCard is 1) and the recipient's number; a
// station's address (StationAddress::isAddress) alone, as the row names it.
QString numberToDial(const QString &outsideLine, const QString &callingCard, int useCallingCard, const QString &tofax);

// The init line with the speaker and volume commands of the fax settings appended.
QString initWithSpeaker(const QString &init, const QString &speakerMode, const QString &speakerVolume);

// The page header every sent page carries; the sending control fills in its placeholders.
QString pageHeaderFormat();

} // namespace FaxQueueRules
