#pragma once
// Cover data files (".vcd"): what the compose window holds, one value a line in Windows-1252,
// each line ended by CR LF, so a fax can be filled in again later or by someone else.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The compose window's values as a cover data file keeps them.
struct CoverData {
    QString faxNumber;
    QString faxName;
    QString faxCompany;
    bool standard = true; // else fine resolution
    QString subject;
    QString coverPage; // the text the cover choice shows
    QString fromFax;
    QString fromPhone;
    QString fromName;
    QString fromCompany;
    bool useCallingCard = false;
    QStringList attachments; // page file paths, or "Cover Page"
    QString comments; // lines joined by CR LF
};

namespace CoverDataFile {

// A fax holds at most this many attachment rows, the cover row among them.
constexpr int kMaxRows = 10;
// The line that gives the number of attachment rows; the values before it are one a line.
constexpr int kCountLine = 12;

struct Loaded {
    CoverData data;
    // How many of lines 1 to 12 the file holds: a short file leaves the later values as
    // they were. Rows and comments are read only when all twelve are there.
    int lines = 0;
};

QByteArray write(const CoverData &data);
// Comments come back a line at a time, each followed by CR LF. Line ends may be CR LF or LF.
Loaded read(const QByteArray &bytes);

// The rows a loaded file may add to a fax: "Cover Page" and page files of this program's
// faxout, at most ten. A file from elsewhere could otherwise slip any file of the user's into
// a fax or a mail.
QStringList acceptedRows(const QStringList &rows, const QString &programDir);

} // namespace CoverDataFile
