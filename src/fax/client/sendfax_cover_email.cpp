// The compose window's cover data files and its e-mail of a fax.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"
#include "core/whole_file.h"
#include "fax/client/cover_data_file.h"
#include "fax/client/cover_page_item.h"
#include "fax/client/fax_email.h"
#include "fax/client/sendfax_1.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QUrl>

#include <array>

namespace {

// The text boxes a cover data file keeps, with the value each fills.
struct CoverDataBox {
    int line;
    QLineEdit *Sendfax_1::*box;
    QString CoverData::*value;
};

constexpr std::array<CoverDataBox, 7> kCoverDataBoxes = { {
    { 2, &Sendfax_1::FaxName, &CoverData::faxName },
    { 3, &Sendfax_1::FaxCompany, &CoverData::faxCompany },
    { 5, &Sendfax_1::FaxSubject, &CoverData::subject },
    { 7, &Sendfax_1::FromFax, &CoverData::fromFax },
    { 8, &Sendfax_1::FromPhone, &CoverData::fromPhone },
    { 9, &Sendfax_1::FromName, &CoverData::fromName },
    { 10, &Sendfax_1::FromCompany, &CoverData::fromCompany },
} };

constexpr int kFaxNumberLine = 1;
constexpr int kResolutionLine = 4;
constexpr int kCoverChoiceLine = 6;
constexpr int kCallingCardLine = 11;

FileDialog::OpenRequest coverDataDialog(const QString &title)
{
    const QString folder = gProgramDir + QStringLiteral("coverdata");
    QDir().mkpath(folder);
    return { title, QStringLiteral("*.vcd"), QStringLiteral("ZededAvoz Cover Data File(*.vcd)|*.vcd"), folder,
        QStringLiteral("vcd") };
}

QString tempFolder()
{
    const QString folder = gProgramDir + QStringLiteral("temp/");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

CoverData Sendfax_1::coverData() const
{
    CoverData data;
    data.faxNumber = FaxNumber->currentText();
    for (const CoverDataBox &entry : kCoverDataBoxes)
        data.*entry.value = (this->*entry.box)->text();
    data.standard = Resolutionstandard->isChecked();
    data.coverPage = CoverPage->currentText();
    data.useCallingCard = UseCallingCard->isChecked();
    data.attachments = attachmentItems();
    data.comments = commentsText();
    return data;
}

// A failed write leaves no message: the file is simply not there to load.
void Sendfax_1::mSaveCoversheet_Click()
{
    const QString chosen = FileDialog::getSaveFileName(coverDataDialog(QStringLiteral("Save Cover Data as")), this);
    if (chosen.isEmpty())
        return;
    QSaveFile file(chosen);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(CoverDataFile::write(coverData()));
        commitWholeFile(file);
    }
}

// The values a file holds replace those of the window; a short or unreadable file leaves the
// boxes of its missing lines as they were.
void Sendfax_1::mLoadCoverSheet_Click()
{
    const QString chosen = FileDialog::getOpenFileName(coverDataDialog(QStringLiteral("Load Cover Data")), this);
    if (chosen.isEmpty())
        return;
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const CoverDataFile::Loaded loaded = CoverDataFile::read(file.readAll());
    const CoverData &data = loaded.data;
    auto has = [&loaded](int line) { return loaded.lines >= line; };
    if (has(kFaxNumberLine))
        FaxNumber->setEditText(data.faxNumber);
    for (const CoverDataBox &entry : kCoverDataBoxes) {
        if (has(entry.line))
            (this->*entry.box)->setText(data.*entry.value);
    }
    if (has(kResolutionLine))
        (data.standard ? Resolutionstandard : ResolutionFine)->setChecked(true);
    if (has(kCoverChoiceLine)) {
        // Choosing a cover runs its rule on the rows before they are replaced below.
        const int cover
            = CoverPage->findText(Conv::trimBlanks(data.coverPage), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (cover >= 0)
            CoverPage->setCurrentIndex(cover);
    }
    if (has(kCallingCardLine))
        UseCallingCard->setChecked(data.useCallingCard);
    if (!has(CoverDataFile::kCountLine))
        return;
    AttachmentList->clear();
    for (const QString &row : CoverDataFile::acceptedRows(data.attachments, gProgramDir))
        addAttachmentItem(row);
    setCommentsText(data.comments);
}

// Each page must be there and readable before anything is written; a viewer that locks a page
// is asked to let it go.
bool Sendfax_1::pagesMailable(const QStringList &pages)
{
    const QString readTest = tempFolder() + QStringLiteral("temout.tif");
    for (const QString &page : pages) {
        if (!FileExists(page)) {
            Msg::messageBox(page + QStringLiteral(" does not exist"), Msg::OkOnly, Msg::NoIcon, QString(), this);
            return false;
        }
        if (!FaxEmail::copyForReadTest(page, readTest)) {
            Msg::messageBox(QStringLiteral("Please close your document Viewer Program and try again as ") + page
                    + QStringLiteral(" is currently showing as in use"),
                Msg::OkOnly, Msg::NoIcon, QString(), this);
            return false;
        }
    }
    return true;
}

// The pages go out as an unsent message that the desktop opens in the mail program; once the
// pages passed their checks, a step that fails is passed over without a message.
void Sendfax_1::mEmail_Click()
{
    const QStringList rows = attachmentItems();
    if (rows.isEmpty())
        return;
    QStringList pages = rows;
    pages.removeAll(coverPageItem());
    if (!pagesMailable(pages))
        return;
    if (pages.isEmpty()) {
        Msg::messageBox(QStringLiteral("You cannot email a coverpage, you can only send attachments"), Msg::OkOnly,
            Msg::NoIcon, QString(), this);
        return;
    }
    const QString temp = tempFolder();
    FaxEmail::removeUnsentMessages(temp);
    const std::optional<QString> message = FaxEmail::freeMessagePath(temp);
    if (!message) {
        Msg::messageBox(
            QStringLiteral("Please clear the temp directory of eml files. Currently you cannot send emails from ")
                + gEditionName + Conv::trimBlanks(gModelLine),
            Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    FaxEmail::writeMessage(*message, FaxSubject->text(), commentsText(), pages);
    openUrl(QUrl::fromLocalFile(*message).toString());
}
