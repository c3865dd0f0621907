#pragma once
// Shows the rich text the dialer's chat history writes: the header's font and colour tables,
// \b, \b0, \cfN, \fN, \fsN, \par and the escapes of backslash and braces. Anything else is
// shown as the text it is, never interpreted.

#include <QString>

class QTextDocument;

namespace RtfReader {

// Replaces the document's content with what the text describes.
void read(const QString &rtf, QTextDocument &document);

} // namespace RtfReader
