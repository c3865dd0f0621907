/*
 * Turns the stored texts of a queue row and the fax settings into yes-or-no answers and strings
 * for a send. The functions share no changing state, but the attachment check looks at the disk,
 * so its answer can differ between the poll and the start of the send, and both ask.
 */
#include "fax/engine/fax_queue_rules.h"

#include "core/conversions.h"
#include "core/station_address.h"
#include "fax/queue/fax_page_files.h"

#include <QFileInfo>

#include <array>

namespace FaxQueueRules {

bool isDue(const SendTime &time, const QDateTime &now)
{
    const QDate date = now.date();
    const QTime clock = now.time();
    const std::array<std::pair<double, int>, 5> parts = { {
        { Conv::val(time.year), date.year() },
        { Conv::val(time.month), date.month() },
        { Conv::val(time.day), date.day() },
        { Conv::val(time.hour), clock.hour() },
        { Conv::val(time.minutes), clock.minute() },
    } };
    // The largest unit comes first and the first difference decides: month 5 against a current
    // month 4 is not due, whatever the day and hour.
    for (const auto &[stored, current] : parts) {
        if (stored < current)
            return true;
        if (stored > current)
            return false;
    }
    return true;
}

QString attachmentProblem(const QString &attachments, const QString &programDir)
{
    for (const QString &path : FaxPageFiles::attachmentPaths(attachments)) {
        const QFileInfo file(path);
        // A file that exists but is not one of the row's pages gets the same text as a missing
        // one.
        if (!FaxPageFiles::isFaxOutPage(path, programDir) || !file.isFile())
            return path + QStringLiteral(" does not exist.");
        if (file.size() == 0)
            return path + QStringLiteral(" is an empty file.");
    }
    // A row without attachments also ends here, so it passes.
    return QString();
}

QString coverTemplate(const QString &coverpage)
{
    // The choice is lowered before the comparison, so the table's texts must stay in lower case.
    const QString choice = Conv::trimBlanks(coverpage).toLower();
    static const std::array<std::pair<const char *, const char *>, 3> covers = { {
        { "confidential!", "zr1.cpe" },
        { "for your information", "zr2.cpe" },
        { "urgent!", "zr3.cpe" },
    } };
    for (const auto &[text, file] : covers) {
        if (choice == QLatin1String(text))
            return QString::fromLatin1(file);
    }
    return QString();
}

QString numberToDial(const QString &outsideLine, const QString &callingCard, int useCallingCard, const QString &tofax)
{
    if (StationAddress::isAddress(tofax))
        return Conv::trimBlanks(tofax);
    QString number = Conv::trimBlanks(outsideLine);
    if (!number.isEmpty())
        number += QLatin1Char(',');
    // With outside line "9", card "55" and fax "123" the number grows from "9," to "9,55," and
    // ends as "9,55,123".
    if (useCallingCard == 1)
        number = Conv::trimBlanks(number + callingCard) + QLatin1Char(',');
    return number + Conv::trimBlanks(tofax);
}

QString initWithSpeaker(const QString &init, const QString &speakerMode, const QString &speakerVolume)
{
    // The digits differ on purpose of lookup: setting "1" gives M2 and "2" gives M1. An unlisted
    // setting adds nothing.
    static const std::array<std::pair<const char *, const char *>, 3> speaker
        = { { { "0", "M0" }, { "1", "M2" }, { "2", "M1" } } };
    static const std::array<std::pair<const char *, const char *>, 3> volume
        = { { { "0", "L1" }, { "1", "L2" }, { "2", "L3" } } };
    QString line = init;
    for (const auto &[setting, command] : speaker) {
        if (speakerMode == QLatin1String(setting))
            line += QLatin1String(command);
    }
    for (const auto &[setting, command] : volume) {
        if (speakerVolume == QLatin1String(setting))
            line += QLatin1String(command);
    }
    return line;
}

QString pageHeaderFormat()
{
    return QStringLiteral("from : %r, %y  fax : %x | page %c of %p | %d %t");
}

} // namespace FaxQueueRules
