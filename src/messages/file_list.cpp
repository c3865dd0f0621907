#include "messages/file_list.h"

#include <QDir>

void FileList::Refresh()
{
    m_items = QDir(Path).entryList({ Pattern }, QDir::Files, QDir::Name);
}

QString FileList::filePath(int i) const
{
    QString folder = Path;
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder + List(i);
}
