/*
 * Counts unheard voice messages and faxes by their marker files and turns the two totals into
 * caption texts. CountNewMessages walks the mailbox numbers in UserInfo, gathers totals in a local
 * struct, copies them to the globals and calls UpdateMessageIndicator, which rebuilds the captions
 * and emits them through board(). markNewVoiceMessage raises the voice counter alone, so the
 * captions keep the old number until UpdateMessageIndicator runs again.
 */
#include "messages/message_counts.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "messages/message_store.h"

#include <QSqlQuery>

qint32 gNewVoiceMessages = 0;
qint32 gNewFaxMessages = 0;
QString gCaptionShort;
QString gCaptionFull;

namespace {

constexpr qint32 kCounterLimit = 32767;

struct NewCounts {
    qint32 voice = 0;
    qint32 fax = 0;
};

// A marker counts only while its message file exists: "v*.new" beside ".wav", "f*.new"
// beside ".tif". The folder follows the store's folder rule, so a number stored with blanks
// counts its own folder and one that would lead outside the store counts nothing.
void countMailbox(const QString &mailbox, NewCounts &counts)
{
    const QString folder = MessageStore::mailboxFolder(gMessagesDir, mailbox);
    if (folder.isEmpty())
        return;
    for (const QString &marker : MessageStore::listNames(folder, QStringLiteral("v*.new;f*.new"))) {
        const bool voice = marker.startsWith(u'v');
        // Only the three letters "new" go and the dot stays: "v11.new" gives "v11.", then
        // "v11.wav".
        const QString stem = marker.left(marker.size() - 3);
        const QString message = folder + u'/' + stem + (voice ? QStringLiteral("wav") : QStringLiteral("tif"));
        if (FileExists(message) != kTrue)
            continue;
        qint32 &count = voice ? counts.voice : counts.fax;
        // Stops at the limit: at 32767 the sum 32768 is cut back to 32767.
        count = qMin(count + 1, kCounterLimit);
    }
}

void setDialerCaption()
{
    if (board().dialerLoaded())
        emit board().dialerCaptionChanged(gCaptionShort, gCaptionFull);
}

} // namespace

void CountNewMessages()
{
    NewCounts counts;
    {
        // The inner block ends the query and this connection handle before the indicator signals
        // go out. A closed connection returns early, leaving counters and captions as they were.
        const QSqlDatabase db = Db::sharedVoice();
        if (!db.isOpen())
            return;
        bool ok = false;
        QSqlQuery rows = Db::select(db, QStringLiteral("SELECT mailboxnr FROM UserInfo"), {}, &ok);
        while (ok && rows.next())
            countMailbox(rows.value(0).toString(), counts);
    }
    gNewVoiceMessages = counts.voice;
    gNewFaxMessages = counts.fax;
    UpdateMessageIndicator();
}

bool markNewVoiceMessage(const QString &setPath)
{
    if (!MessageStore::createMarker(setPath, MessageStore::Marker::New))
        return false;
    ++gNewVoiceMessages;
    return true;
}

void UpdateMessageIndicator()
{
    const QString V = QString::number(gNewVoiceMessages);
    const QString F = QString::number(gNewFaxMessages);
    const QString E = Conv::trimBlanks(gEditionName);
    // With 3 voice messages and 2 faxes the short caption here is "3 V,2 F"; without fax it is "3
    // V".
    if (gFaxEnabled != 0) {
        gCaptionShort = V + QStringLiteral(" V,") + F + QStringLiteral(" F");
        gCaptionFull = E + QStringLiteral("   ") + V + QStringLiteral(" Voice, ") + F + QStringLiteral(" Fax");
    } else if (gVoiceSystemEnabled == kTrue) {
        gCaptionShort = V + QStringLiteral(" V");
        gCaptionFull = E + QStringLiteral("   ") + V + QStringLiteral(" Voice");
    } else {
        gCaptionShort = E;
        gCaptionFull = E;
    }
    // Runs after the general choice above and overwrites its captions. Only these two editions
    // also send the caption to the dialer.
    if (isAnswerPhoneEdition()) {
        gCaptionShort = V + QStringLiteral(" V,") + F + QStringLiteral(" F");
        gCaptionFull = V + QStringLiteral(" Voice, ") + F + QStringLiteral(" Fax");
        setDialerCaption();
    } else if (isFaxOnlyEdition()) {
        gCaptionShort = F + QStringLiteral(" Fax");
        gCaptionFull = E + QStringLiteral(" -  ") + F + QStringLiteral(" Fax");
        setDialerCaption();
        // Cleared after the captions but before the waiting test, so in this edition voice
        // messages alone never count as waiting mail.
        gNewVoiceMessages = 0;
    }

    // With the voice system off this is true whatever the counters hold.
    const bool waiting = gVoiceSystemEnabled != kTrue || gNewVoiceMessages != 0 || gNewFaxMessages != 0;
    emit board().messageCountsChanged(gCaptionShort, gCaptionFull, waiting);
    if (gVoiceSystemEnabled == kTrue && gDialerWindowEnabled == kTrue)
        emit board().dialerMailShown(waiting);
}

void resetMessageCounts()
{
    gNewVoiceMessages = 0;
    gNewFaxMessages = 0;
    gCaptionShort.clear();
    gCaptionFull.clear();
}
