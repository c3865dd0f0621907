// FileExists stands alone so that code which only handles files links without the window
// system; the rule itself lives in file_rule.cpp, shared with the tools that link no Qt.

#include "core/app_state.h"
#include "core/file_rule.h"
#include "core/routines.h"

#include <QFile>

qint16 FileExists(const QString &Path)
{
    const QByteArray path = QFile::encodeName(Path);
    return FileRule::exists(std::string_view(path.constData(), std::size_t(path.size()))) ? kTrue : kFalse;
}
