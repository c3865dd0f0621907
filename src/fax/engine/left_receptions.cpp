/*
 * Recovers fax images that a receive left behind. While a fax comes in, noteReception keeps a
 * two-line text file beside its image, and forgetReception removes it once the image is dealt
 * with. At the start, keepLeftReceptions walks the mailbox folders, picks out images with wasLeft,
 * and hands each to keepAsFax or keepAsUnsaved, depending on whether its pages read. The files
 * beside an image are the only state, so what they are and when they go decides what the next
 * start does.
 */
#include "fax/engine/left_receptions.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/debug_log.h"
#include "core/whole_file.h"
#include "messages/message_store.h"
#include "platform/fax/fax_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace LeftReceptions {

namespace {

const QString kPlace = QStringLiteral("Main:keepLeftReceptions");

// Both fields are empty when the details file is missing or cannot be opened; the image is then
// still kept, only without names.
struct Known {
    QString callerId;
    QString remoteId;
};

// Lines end CR LF; a bare line feed in a field (an older program's file) stays inside it, and
// the field is then kept on its line wherever it is written.
Known readDetails(const QString &image)
{
    QFile file(detailsFile(image));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // value() gives an empty string for a line that is not there, so a short file still fills both
    // fields. "123", CR LF, "ABC", CR LF splits into "123", "ABC" and an empty rest, which is
    // ignored.
    const QStringList lines = Cp1252::decode(file.readAll()).split(QStringLiteral("\r\n"));
    return { MessageStore::onItsLine(lines.value(0)), MessageStore::onItsLine(lines.value(1)) };
}

bool hasCompanion(const QString &image, const char *extension)
{
    // Only the three letters go and the dot stays: "f0001.tif" with "new" looks for "f0001.new".
    return QFileInfo::exists(image.chopped(3) + QLatin1String(extension));
}

// A stored fax has its marker and its details; a receive the program could not end has
// neither, or still has its details file. A details file beside a stored fax, or beside no
// image (a receive that ended before its first page), is only left over.
bool wasLeft(const QString &image)
{
    const bool marked = hasCompanion(image, "new") || hasCompanion(image, "old") || hasCompanion(image, "del");
    const bool described = hasCompanion(image, "txt");
    // The question has a side effect here: the leftover details file is deleted at once, and the
    // image is then reported as not left.
    if (marked && described)
        forgetReception(image);
    // One companion without the other counts as left only with a details file: "f0001.tif" with
    // just "f0001.txt" is passed over, but is taken when "f0001.rcv" is there too.
    return !(marked && described) && (QFileInfo::exists(detailsFile(image)) || (!marked && !described));
}

void removeDetailsWithoutImage(const QString &folder)
{
    for (const QString &name : MessageStore::listNames(folder, QStringLiteral("f*.rcv"))) {
        const QString details = folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(details.chopped(3) + QStringLiteral("tif")))
            QFile::remove(details);
    }
}

// The pages of the image, when every one of them reads; 0 when any does not.
int readablePages(const QString &image)
{
    int pages = 0;
    // The count alone is not enough: three pages read before a failing fourth give 0, which sends
    // the image to unsaved/.
    const bool read = Fax::readTiffPages(image, [&pages](const QImage &, int, int) { return ++pages > 0; });
    return read ? pages : 0;
}

QString callerText(const Known &known)
{
    return known.callerId.isEmpty() ? QStringLiteral("the caller is not known")
                                    : QStringLiteral("Caller ID: ") + known.callerId;
}

void keepAsFax(const QString &image, const Known &known, int pages)
{
    MessageStore::writeFaxMessage(image, known.callerId, known.remoteId, pages);
    // Appended after the message is written, so that it ends the details text.
    MessageStore::appendFaxDetailsLine(image, kEndedLine);
    forgetReception(image);
    LogError(QStringLiteral("main"), -1,
        QStringLiteral("The program ended during the receive of %1: it is kept with its %2 pages, %3")
            .arg(QDir::toNativeSeparators(image))
            .arg(pages)
            .arg(callerText(known)),
        kPlace);
}

// unsaved/box<mailbox>-<yyyyMMdd-hhmmss>-<image name>, a name already taken getting "-2", ...
QString unsavedName(const QString &image)
{
    const QString folder = gProgramDir + QStringLiteral("unsaved/");
    QDir().mkpath(folder);
    const QString base = folder + QFileInfo(image).dir().dirName() + QLatin1Char('-')
        + Conv::now().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QLatin1Char('-')
        + QFileInfo(image).completeBaseName();
    QString name = base + QStringLiteral(".tif");
    // The text file's name must be free as well, because keepAsUnsaved writes one beside the
    // image: with only "x.txt" present, "x-2.tif" is chosen.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name.chopped(3) + QStringLiteral("txt")); ++n)
        name = base + QStringLiteral("-%1.tif").arg(n);
    return name;
}

void keepAsUnsaved(const QString &image, const Known &known)
{
    const QString target = unsavedName(image);
    if (!MessageStore::moveNoReplace(image, target)) {
        LogError(QStringLiteral("main"), -1,
            QStringLiteral("The program ended during the receive of %1, whose pages cannot be read; it cannot be "
                           "moved to %2")
                .arg(QDir::toNativeSeparators(image), QDir::toNativeSeparators(target)),
            kPlace);
        // The files beside the image are untouched, so the next start finds it left and tries
        // again.
        return;
    }
    QString details;
    // The caller's line is left out when nothing is known, while the remote line is written even
    // if empty.
    if (!known.callerId.isEmpty())
        details += QStringLiteral("Caller ID: ") + known.callerId + QStringLiteral("\r\n");
    details += QStringLiteral("Remote ID : ") + known.remoteId + QStringLiteral("\r\n") + kEndedLine
        + QStringLiteral(", but its pages cannot be read\r\n");
    // Written only after the move has succeeded, so no text describes an image that never arrived.
    replaceWholeFileWhenPossible(target.chopped(3) + QStringLiteral("txt"), Cp1252::encode(details));
    forgetReception(image);
    LogError(QStringLiteral("main"), -1,
        QStringLiteral("The program ended during the receive of %1, whose pages cannot be read: it is moved to %2, "
                       "%3")
            .arg(QDir::toNativeSeparators(image), QDir::toNativeSeparators(target), callerText(known)),
        kPlace);
}

} // namespace

QString detailsFile(const QString &image)
{
    // chopped() must not be asked for more characters than there are, hence qMin: an empty path
    // gives "rcv" instead of breaking that precondition.
    return image.chopped(qMin<qsizetype>(3, image.size())) + QStringLiteral("rcv");
}

bool noteReception(const QString &image, const QString &callerId, const QString &remoteId)
{
    // readDetails takes the fields by line position, so each value has to stay on one line and an
    // empty caller still gets its own.
    return replaceWholeFile(detailsFile(image),
        Cp1252::encode(MessageStore::onItsLine(callerId) + QStringLiteral("\r\n") + MessageStore::onItsLine(remoteId)
            + QStringLiteral("\r\n")));
}

void forgetReception(const QString &image)
{
    QFile::remove(detailsFile(image));
}

void keepLeftReceptions()
{
    // An image being received has a details file too, so wasLeft could not tell it from one left
    // behind; this is why no line may be receiving yet.
    const QDir messages(gMessagesDir);
    for (const QString &box : messages.entryList({ QStringLiteral("box*") }, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = messages.filePath(box);
        for (const QString &name : MessageStore::listNames(folder, QStringLiteral("f*.tif"))) {
            const QString image = folder + QLatin1Char('/') + name;
            if (!wasLeft(image))
                continue;
            const Known known = readDetails(image);
            const int pages = readablePages(image);
            if (pages > 0)
                keepAsFax(image, known, pages);
            else
                keepAsUnsaved(image, known);
        }
        removeDetailsWithoutImage(folder);
    }
}

} // namespace LeftReceptions
