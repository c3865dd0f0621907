#pragma once
// A list of the file names of one folder that match a pattern, in name order, with a
// current position: what the mailbox menus walk. Nothing is read until Refresh, so a list
// keeps the names it read even when the files are renamed afterwards.

#include <QString>
#include <QStringList>

class FileList {
public:
    QString Path;
    // Wildcard patterns separated by ";" ("v*.new;f*.new"), matched without regard to case.
    QString Pattern;
    // The current item; -1 is before the first.
    int ListIndex = -1;

    // Reads the names of the files in Path that match Pattern.
    void Refresh();
    int ListCount() const { return int(m_items.size()); }
    // The name (without the folder) of item i; empty outside the list.
    QString List(int i) const { return m_items.value(i); }
    // Path + the name of item i, with one separator between.
    QString filePath(int i) const;

private:
    QStringList m_items;
};
