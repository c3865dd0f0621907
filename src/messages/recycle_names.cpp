/*
 * Finds name stems that are still free in a recycle folder, judged against a set of names read
 * once. The start-up search keeps a set's own stem where it can and otherwise counts upwards, with
 * one counter for voice and one for fax; the overview search adds a number from 1 in every case.
 * Neither search reserves what it returns: until the caller records the names it used, the same
 * stem can be handed out again.
 */
#include "messages/recycle_names.h"

#include "messages/message_store.h"

#include <QDirIterator>

namespace MessageStore {

namespace {

QString collisionPrefix(SetKind kind)
{
    return kind == SetKind::Voice ? QStringLiteral("vzr32b") : QStringLiteral("fax32b");
}

} // namespace

FolderNames::FolderNames(const QString &folder)
{
    // No type filter, so no entry needs a stat: only the names are read.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        m_names.insert(entries.fileName());
    }
}

QString messageExtension(SetKind kind)
{
    return kind == SetKind::Voice ? QStringLiteral("wav") : QStringLiteral("tif");
}

StartupRecycleNames::StartupRecycleNames(const QString &recycleFolder, int limit)
    : m_names(recycleFolder)
    , m_limit(limit)
{
}

bool StartupRecycleNames::allFree(const QString &stem, SetKind kind) const
{
    for (const QString &extension :
        { QStringLiteral("del"), QStringLiteral("txt"), QStringLiteral("vif"), messageExtension(kind) }) {
        if (m_names.contains(stem + u'.' + extension))
            return false;
    }
    return true;
}

QString StartupRecycleNames::stemFor(const QString &ownStem, SetKind kind)
{
    if (allFree(ownStem, kind))
        return ownStem;
    int &next = kind == SetKind::Voice ? m_nextVoice : m_nextFax;
    const QString prefix = collisionPrefix(kind);
    // The counter stays on the stem it returns and moves on only when that stem is found taken.
    // With fax32b0.tif and fax32b1.txt present, the answer is fax32b2, and it stays so until
    // taken() reports one of its names.
    for (; next < m_limit; ++next) {
        const QString stem = prefix + QString::number(next);
        if (allFree(stem, kind))
            return stem;
    }
    return {};
}

QString overviewRecycleStem(const FolderNames &names, const QString &nameStem, const QString &messageExtension)
{
    for (int i = 1; i <= kMaxSequence; ++i) {
        const QString stem = nameStem + QString::number(i);
        if (!names.contains(stem + QStringLiteral(".wav")) && !names.contains(stem + QStringLiteral(".txt"))
            && !names.contains(stem + u'.' + messageExtension))
            return stem;
    }
    return {};
}

} // namespace MessageStore
