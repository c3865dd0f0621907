#pragma once
// Prints every page of a fax image on a printer chosen by name, through the process's
// printer device.

#include <QString>

struct PrintTiffResult {
    bool printed = false; // the job reached the printer
    qint32 number = 0; // 999 when it failed
    QString source;
    QString description;
};

// Prints the pages of the TIFF one per sheet, each stretched over the printable area. The
// installed printer of exactly this name becomes the current one; any other name (empty
// included) prints on the current printer. An image without pages prints nothing and
// changes no printer. A file or page that cannot be read, or a printer that cannot take the
// job, ends with error 999 and nothing of the job printed.
PrintTiffResult PrintTiff(const QString &path, const QString &printerName);
