#pragma once
// The property of the fax pages a file is sent as: taken, they are a fax TIFF of as many
// pages as reported, none longer than a fax page (the check reads every row); refused,
// nothing is left behind and the reason is given.

#include "harness.h"

#include "platform/fax/fax_pages.h"

#include <QFile>

namespace Fuzz {

inline void checkSentPages(const QString &file, bool fine)
{
    Fax::SendPages job;
    job.files = { file };
    job.fine = fine;
    const QString target = programFolder() + QStringLiteral("sent.tif");
    int pages = 0;
    QString problem;
    if (Fax::writeSendPages(job, target, &pages, &problem)) {
        FUZZ_CHECK(pages >= 1);
        FUZZ_CHECK(Fax::checkFaxTiff(target));
        FUZZ_CHECK(Fax::countTiffPages(target) == pages);
    } else {
        FUZZ_CHECK(!QFile::exists(target) && pages == 0 && !problem.isEmpty());
    }
    QFile::remove(target);
}

} // namespace Fuzz
