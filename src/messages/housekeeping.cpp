#include "messages/housekeeping.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "messages/message_store.h"
#include "messages/recycle_names.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <optional>

using namespace MessageStore;

namespace {

enum class Mode { Erase, Recycle };

struct DeletionKind {
    SetKind kind;
    const char *pattern;
};
// Voice before fax.
constexpr DeletionKind kKinds[] = { { SetKind::Voice, "v*.del" }, { SetKind::Fax, "f*.del" } };

Mode readMode()
{
    const QString value
        = Settings::read(QStringLiteral("settings"), QStringLiteral("DeleteMessage"), QStringLiteral("-1"));
    return value == u"-1" || value == u"1" ? Mode::Erase : Mode::Recycle;
}

// The mailbox numbers as stored, in table order; nothing when voice.mdb cannot be read.
std::optional<QStringList> readMailboxes()
{
    std::optional<QStringList> numbers;
    bool ok = false;
    QSqlQuery rows
        = Db::select(Db::sharedVoice(), QStringLiteral("SELECT mailboxnr FROM UserInfo ORDER BY rowid"), {}, &ok);
    if (ok) {
        numbers.emplace();
        while (rows.next())
            numbers->append(rows.value(0).toString());
    }
    return numbers;
}

// Finishes the deletions of one mailbox folder.
class MailboxPass {
public:
    MailboxPass(const QString &number, Mode mode)
        : m_folder(mailboxFolder(gMessagesDir, number))
        , m_recycleFolder(mailboxFolder(gMessagesDir + QStringLiteral("recycle bin/"), number))
        , m_mode(mode)
    {
    }

    // False when the recycle folder has no free collision name left: the whole pass ends.
    bool finishDeletions(const DeletionKind &deletion)
    {
        // Listed once, so a marker that resists is tried once and stays.
        for (const QString &marker : listNames(m_folder, QString::fromLatin1(deletion.pattern))) {
            const QString stem = marker.left(marker.size() - 4);
            if (m_mode == Mode::Erase)
                deleteSet(m_folder + u'/' + marker);
            else if (!recycle(stem, deletion.kind))
                return false;
        }
        return true;
    }

private:
    bool recycle(const QString &stem, SetKind kind)
    {
        if (!m_names) {
            QDir().mkpath(m_recycleFolder); // makes "recycle bin" too
            m_names.emplace(m_recycleFolder);
        }
        const QString target = m_names->stemFor(stem, kind);
        if (target.isEmpty())
            return false;
        // The message file first and the marker last, up to the first file that does not
        // move: a set that did not wholly go keeps its marker here, and the next start takes
        // it again.
        for (const QString &extension :
            { messageExtension(kind), QStringLiteral("txt"), QStringLiteral("vif"), QStringLiteral("del") }) {
            const QString from = m_folder + u'/' + stem + u'.' + extension;
            if (!QFileInfo::exists(from)) // a file the set does not have is not moved
                continue;
            const QString name = target + u'.' + extension;
            if (!moveNoReplace(from, m_recycleFolder + u'/' + name))
                break;
            m_names->taken(name);
        }
        return true;
    }

    QString m_folder;
    QString m_recycleFolder;
    Mode m_mode;
    std::optional<StartupRecycleNames> m_names; // read at the first set to recycle
};

// A voice marker without its recording (a caller gone before a sound was written, kept by
// an earlier version) is no message: its set goes, so nothing counts or lists it.
void removeSetsWithoutRecording(const QString &folder)
{
    for (const QString &marker : listNames(folder, QStringLiteral("v*.new;v*.old"))) {
        const QString set = folder + u'/' + marker;
        if (!hasRecording(set))
            deleteSet(set);
    }
}

void ensureGreeting(const QString &number)
{
    const QString uservox = gProgramDir + QStringLiteral("uservox");
    QDir().mkpath(uservox);
    // Only a missing greeting is copied: one that cannot be read stays as it is.
    const QString greeting = uservox + QStringLiteral("/grt") + Conv::trimBlanks(number) + QStringLiteral(".wav");
    const QFileInfo info(greeting);
    if (info.exists() || info.isSymLink())
        return;
    copyIntoPlace(gProgramDir + QStringLiteral("sysvox/grt.wav"), greeting);
}

} // namespace

void PurgeDeletedMessages(const PurgeProgress &progress)
{
    const std::optional<QStringList> mailboxes = readMailboxes();
    if (!mailboxes) {
        if (gDebugOn == 1)
            LogError(QStringLiteral("main"), 0,
                QStringLiteral("The mailboxes of ") + Db::voicePath()
                    + QStringLiteral(" cannot be read; no deleted message was purged"),
                QStringLiteral("PurgeDeletedMessages"));
        return;
    }
    const Mode mode = readMode();
    const qsizetype total = mailboxes->size();
    qsizetype count = 0;
    for (const QString &number : *mailboxes) {
        ++count;
        // Whole numbers counted first, so the last row paints the whole width.
        if (progress)
            progress(int(count * 100 / total));
        const QString folder = mailboxFolder(gMessagesDir, number);
        if (folder.isEmpty())
            continue; // a number outside the folder rule: no folder, no greeting, no move
        if (QFileInfo(folder).isDir()) {
            removeSetsWithoutRecording(folder);
            MailboxPass pass(number, mode);
            for (const DeletionKind &deletion : kKinds) {
                if (!pass.finishDeletions(deletion))
                    return; // no collision name left: the rest waits for the next start
            }
        } else {
            QDir().mkpath(folder);
        }
        ensureGreeting(number);
    }
}
