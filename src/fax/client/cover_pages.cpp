/*
 * Builds and shows the cover sheet previews from a set of global text fields. ShowCoverPage picks
 * a window class by the cover text, and showPreview runs it modally while holding that class's
 * flag at -1. One shared constructor lays out the page: a table drives the caption and value
 * labels, a switch adds the heading of the chosen design, and the globals are copied into the
 * labels last. The globals must therefore be filled before ShowCoverPage is called, since a
 * preview that is already open does not follow later changes.
 */
#include "fax/client/cover_pages.h"

#include "widgets/dialog_frame.h"
#include "widgets/modal_hook.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <array>

QString gCoverType;
QString gCoverToName;
QString gCoverToCompany;
QString gCoverToFax;
QString gCoverFromName;
QString gCoverFromCompany;
QString gCoverFromFax;
QString gCoverFromPhone;
QString gCoverDateTime;
QString gCoverPages;
QString gCoverSubject;
QString gCoverComments;

qint16 gCoverConShowing = 0;
qint16 gCoverFYIShowing = 0;
qint16 gCoverUrgShowing = 0;

namespace {

constexpr int kPageWidth = 480;
constexpr int kPageHeight = 630;
constexpr int kMargin = 30;
// Ten rows of 22 starting at 150 end at 370, just above the rules at 370 or 374 and the comment
// box at 388. Another row would run into them unless those positions move too.
constexpr int kRowsTop = 150;
constexpr int kRowStep = 22;
constexpr int kValueLeft = 150;
constexpr double kPlainSize = 8.25;
constexpr double kCommentSize = 6.75;

// Ties one line of the page to the member that will point at its value label, so the constructor
// can create and assign the labels in a loop.
struct CoverRow {
    const char *caption; // none for the sender's company, which stands under the sender
    QLabel *CoverPreview::*value;
    const char *name;
    bool strong; // shown larger and bold where the design says so
};

// Table order is the order down the page. A label member listed here gets its value only through
// this table, so dropping a row leaves its pointer unset while the constructor still writes text
// through it.
constexpr std::array<CoverRow, 10> kRows = { {
    { "To:", &CoverPreview::To_Name, "To_Name", true },
    { "Company:", &CoverPreview::To_Company, "To_Company", false },
    { "Fax number:", &CoverPreview::To_Fax, "To_Fax", false },
    { "From:", &CoverPreview::From_Name, "From_Name", true },
    { nullptr, &CoverPreview::From_Company, "From_Company", true },
    { "Fax number:", &CoverPreview::From_Fax, "From_Fax", false },
    { "Phone number:", &CoverPreview::From_Phone, "From_Phone", false },
    { "Date & Time:", &CoverPreview::Date_Time, "Date_Time", false },
    { "Pages sent:", &CoverPreview::Pages, "Pages", false },
    { "Re:", &CoverPreview::Subject, "Subject", false },
} };

QFont arial(double points, bool bold = false, bool italic = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Plain text is forced because a QLabel otherwise guesses the format, and a subject or name that
// looks like markup would be rendered instead of shown as typed. The page owns the label.
QLabel *pageText(QWidget *page, const QString &text, const QFont &font, const QRect &place)
{
    auto *label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setGeometry(place);
    return label;
}

// Draws more than lines: with Box or Panel as the shape, the same helper makes the frames of the
// information design and the comment box.
QFrame *rule(QWidget *page, const QRect &place, QFrame::Shape shape = QFrame::HLine)
{
    auto *line = new QFrame(page);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setGeometry(place);
    return line;
}

// Each design's own heading and rule above the comments.
void confidentialHeading(QWidget *page)
{
    rule(page, QRect(kMargin, 16, kPageWidth - 2 * kMargin, 1));
    pageText(page, QStringLiteral("fax"), arial(60, true), QRect(kMargin, 20, 220, 110));
    // Across the big word.
    pageText(page, QStringLiteral("c o n f i d e n t i a l "), arial(14.25), QRect(kMargin + 50, 90, 300, 30))->raise();
    rule(page, QRect(kMargin, 374, kPageWidth - 2 * kMargin, 1));
}

void informationHeading(QWidget *page)
{
    // The band spans x 40 to 430 and its twin lies 10 to the right and 10 down. Shifting the text
    // by 5 centres it on the pair.
    const QRect band(kMargin + 10, 40, kPageWidth - 2 * kMargin - 30, 50);
    rule(page, band, QFrame::Box);
    rule(page, band.translated(10, 10), QFrame::Box);
    pageText(page, QStringLiteral("F O R   Y O U R   I N F O R M A T I O N"), arial(9.75, true), band.translated(5, 5))
        ->setAlignment(Qt::AlignCenter);
    rule(page, QRect(kMargin, 370, kPageWidth - 2 * kMargin, 10), QFrame::Panel);
    rule(page, QRect(kMargin, kPageHeight - 22, kPageWidth - 2 * kMargin, 10), QFrame::Panel);
}

void urgentHeading(QWidget *page)
{
    pageText(page, QStringLiteral("urgent"), arial(48, true, true), QRect(kMargin, 10, 400, 84));
    rule(page, QRect(kMargin, 96, kPageWidth - 2 * kMargin, 1));
    pageText(page, QStringLiteral("f a c s i m i l e"), arial(14.25), QRect(kMargin, 102, 400, 30));
    rule(page, QRect(kMargin, 374, kPageWidth - 2 * kMargin, 1));
}

// The inner block destroys the window before the flag returns to 0, so the flag covers
// construction, display and destruction. Without the block, the flag would clear while the window
// still exists.
template <class Window> void showPreview(qint16 &flag)
{
    flag = -1;
    {
        Window window(QApplication::activeModalWidget());
        ModalHook<Window>::showModal(window);
    }
    flag = 0;
}

} // namespace

CoverPreview::CoverPreview(Design design, const char *name, QWidget *parent)
    : QDialog(parent,
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QStringLiteral("Cover Page"));
    setFixedSize(kPageWidth, kPageHeight);

    // Pressed by Escape only: the page lies over it.
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(0, 0, 1, 1);
    CancelButton->setAutoDefault(false);
    // Hiding is enough to close the preview, because a QDialog leaves its exec loop when it is
    // hidden.
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);

    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("Page"));
    page->setGeometry(0, 0, kPageWidth, kPageHeight);
    QPalette paper = page->palette();
    paper.setColor(QPalette::Window, Qt::white);
    paper.setColor(QPalette::WindowText, Qt::black);
    page->setPalette(paper);
    // A plain child widget does not paint its own palette background unless this is set, so the
    // page would not be white. The labels inherit the black text colour from the page, whatever
    // the desktop theme.
    page->setAutoFillBackground(true);

    const bool italicCaptions = design != Design::ForYourInformation;
    const bool strongValues = design != Design::ForYourInformation;
    int top = kRowsTop;
    for (const CoverRow &row : kRows) {
        QLabel *caption = row.caption
            ? pageText(page, QString::fromLatin1(row.caption), arial(kPlainSize, false, italicCaptions),
                QRect(kMargin, top, kValueLeft - kMargin, kRowStep))
            : nullptr;
        const bool strong = row.strong && strongValues;
        QLabel *value = pageText(page, QString(), arial(strong ? 9 : kPlainSize, strong),
            QRect(kValueLeft, top, kPageWidth - kValueLeft - kMargin, kRowStep));
        value->setObjectName(QString::fromLatin1(row.name));
        // Stores the label in the member named by the table row, for example To_Name for the first
        // one.
        this->*row.value = value;
        // Only the confidential design shows the recipient's fax number. The labels are still
        // created, so the member stays valid, and top still advances: the strip from 194 to 216
        // stays blank and the rows below keep their places. The caption can be used unchecked
        // because this row has one in the table.
        if (row.value == &CoverPreview::To_Fax && design != Design::Confidential) {
            caption->setVisible(false);
            value->setVisible(false);
        }
        top += kRowStep;
    }

    // The comment label is a child of the box, so its place is relative to the box: 408 by 188 at
    // (6, 6) inside the 420 by 200 frame.
    auto *commentBox = rule(page, QRect(kMargin, 388, kPageWidth - 2 * kMargin, 200), QFrame::Box);
    Comment = pageText(commentBox, QString(), arial(kCommentSize), commentBox->rect().adjusted(6, 6, -6, -6));
    Comment->setObjectName(QStringLiteral("Comment"));
    Comment->setWordWrap(true);
    Comment->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    switch (design) {
    case Design::Confidential:
        confidentialHeading(page);
        break;
    case Design::ForYourInformation:
        informationHeading(page);
        break;
    case Design::Urgent:
        urgentHeading(page);
        break;
    }

    From_Company->setText(gCoverFromCompany);
    To_Name->setText(gCoverToName);
    To_Company->setText(gCoverToCompany);
    To_Fax->setText(gCoverToFax);
    From_Name->setText(gCoverFromName);
    From_Fax->setText(gCoverFromFax);
    From_Phone->setText(gCoverFromPhone);
    Date_Time->setText(gCoverDateTime);
    Pages->setText(gCoverPages);
    Subject->setText(gCoverSubject);
    // Stored comments break their lines with CR LF; the label breaks at LF alone.
    Comment->setText(QString(gCoverComments).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    centreOnScreen(this);
}

// QDialog sends both Escape and the title bar's close button here. The base version is not called;
// the click runs the button's handler, which hides the window.
void CoverPreview::reject()
{
    CancelButton->click();
}

CoverCon::CoverCon(QWidget *parent)
    : CoverPreview(Design::Confidential, "CoverCon", parent)
{
}

// The driver goes to the hook of this window type, the same one showPreview runs the window
// through, so each cover design has its own driver.
void CoverCon::setTestDriver(std::function<void(CoverCon &)> driver)
{
    ModalHook<CoverCon>::setDriver(std::move(driver));
}

CoverFYI::CoverFYI(QWidget *parent)
    : CoverPreview(Design::ForYourInformation, "CoverFYI", parent)
{
}

void CoverFYI::setTestDriver(std::function<void(CoverFYI &)> driver)
{
    ModalHook<CoverFYI>::setDriver(std::move(driver));
}

CoverUrg::CoverUrg(QWidget *parent)
    : CoverPreview(Design::Urgent, "CoverUrg", parent)
{
}

void CoverUrg::setTestDriver(std::function<void(CoverUrg &)> driver)
{
    ModalHook<CoverUrg>::setDriver(std::move(driver));
}

void ShowCoverPage()
{
    // Taken once, so a change to gCoverType while a preview is open cannot bring up a second one.
    // The texts compared below must be in lower case: "Urgent!" arrives as "urgent!".
    const QString type = gCoverType.toLower();
    if (type == u"for your information")
        showPreview<CoverFYI>(gCoverFYIShowing);
    if (type == u"urgent!")
        showPreview<CoverUrg>(gCoverUrgShowing);
    if (type == u"confidential!")
        showPreview<CoverCon>(gCoverConShowing);
}
