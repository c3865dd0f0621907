#pragma once
// The names a recycled message takes in its mailbox recycle folder. The folder is read once;
// the names taken afterwards are added as the caller moves files in, so a bin of many
// thousand names is never searched name by name.

#include <QSet>
#include <QString>

namespace MessageStore {

// The collision numbers of the start-up recycling run from 0 to one below this.
constexpr int kCollisionLimit = 1000000;

// Every name of a folder (files, folders and links alike), read once.
class FolderNames {
public:
    explicit FolderNames(const QString &folder);
    bool contains(const QString &name) const { return m_names.contains(name); }
    void add(const QString &name) { m_names.insert(name); }

private:
    QSet<QString> m_names;
};

enum class SetKind { Voice, Fax };

// The message file's extension of a kind: "wav" or "tif".
QString messageExtension(SetKind kind);

// The start-up recycling of ".del" sets into one mailbox recycle folder.
class StartupRecycleNames {
public:
    explicit StartupRecycleNames(const QString &recycleFolder, int limit = kCollisionLimit);

    // The stem a set takes there: its own when none of its four names (".del", ".txt",
    // ".vif", the message file) is taken, else "vzr32b" or "fax32b" + the first n whose four
    // names are all free. Empty when no n below the limit is free.
    QString stemFor(const QString &ownStem, SetKind kind);
    // A file has been moved in under this name.
    void taken(const QString &name) { m_names.add(name); }

private:
    bool allFree(const QString &stem, SetKind kind) const;

    FolderNames m_names;
    int m_limit;
    // Names only ever get taken, so the first free n never goes down.
    int m_nextVoice = 0;
    int m_nextFax = 0;
};

// The overview's recycled name: name stem + i, i the first from 1 to kMaxSequence for which
// none of ".wav", ".txt" and "." + the message file's own extension is taken. Empty when
// none is free (the set must then stay where it is).
QString overviewRecycleStem(const FolderNames &names, const QString &nameStem, const QString &messageExtension);

} // namespace MessageStore
