/*
 * Reads matching file names through the message store and joins them to their folder.
 */
#include "messages/file_list.h"

#include "messages/message_store.h"

void FileList::Refresh()
{
    m_items = MessageStore::listNames(Path, Pattern);
}

QString FileList::filePath(int i) const
{
    // An empty Path gives the bare name.
    QString folder = Path;
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder + List(i);
}
