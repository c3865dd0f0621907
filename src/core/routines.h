#pragma once
// Small shared routines for help, paths, file tests and text conversions. Paths may use
// "/" or "\" as separator; the results keep the separators they were given.

#include <QString>
#include <QtGlobal>

#include <functional>

// Opens the help page of a help file: the program folder's help/<file name without
// extension>/<topic>, or its index.htm without a topic.
void ShowHelp(const QString &HelpFile, const QString &Topic = QString());
// The page ShowHelp opens for a help file and topic.
QString helpPagePath(const QString &HelpFile, const QString &Topic);
// Replaces the opener of help pages and web addresses (tests record instead).
void setUrlOpener(std::function<void(const QString &)> opener);
void openUrl(const QString &url);

QString FileNameOf(const QString &Path);
QString FileNamePart(const QString &Path);
QString DirectoryOf(const QString &Path);
// True when the path, once cleaned, names something inside the folder (not the folder itself).
bool isInsideFolder(const QString &Path, const QString &Folder);
QString DriveOf(const QString &Path);
QString SqlQuote(const QString &Text);
QString StripQuotes(const QString &Text);
QString ZeroPad(const QString &Text, qint16 Width);
QString NormaliseTime(const QString &Time);
// 0 try again, 1 go on, 2 give up, 3 not a file error.
qint16 FileErrorBox(qint16 ErrorNumber);
// -1 when the path has a three-letter extension and the file can be opened for reading.
qint16 FileExists(const QString &Path);
