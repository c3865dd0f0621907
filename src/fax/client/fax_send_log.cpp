/*
 * Lists the faxes of a queue table in a sortable window, where they can be viewed, resubmitted or
 * deleted. Creation builds the controls, restores sort and column widths and fills the list;
 * destruction writes sort and widths back. Filling turns each database row into an entry and then
 * a list item that carries the fax id, which the commands read back to find the row again. Menu
 * entries and toolbar buttons meet in one dispatcher by command key. A workstation reads another
 * table, refreshed at creation, and has resubmit and delete switched off.
 */
#include "fax/client/fax_send_log.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/settings.h"
#include "fax/client/cover_page_item.h"
#include "fax/client/cover_pages.h"
#include "fax/client/fax_select.h"
#include "fax/client/sendfax_1.h"
#include "fax/client/station_client.h"
#include "fax/engine/fax_line.h"
#include "fax/queue/fax_page_files.h"
#include "fax/queue/fax_queue.h"
#include "widgets/column_widths.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/named_menus.h"
#include "widgets/pictures.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlError>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <optional>

namespace {

const QString kLogConnection = QStringLiteral("faxsendlog");
const QString kLogSection = QStringLiteral("faxsendlog");
constexpr int kIconKeyRole = Qt::UserRole;
// Both roles are stored on column 0 of an item. The row key is "p" and the fax id, such as "p42",
// and is the only link from an item back to its database row.
constexpr int kRowKeyRole = Qt::UserRole + 1;
constexpr int kTimeColumn = 3;
// The time as shown begins with the month's name and would not sort by date, so this hidden column
// holds the same time year first, and sorting by Date/Time uses it instead.
constexpr int kSortTimeColumn = 5;
constexpr int kColumns = 6;

// The width is in twips and serves only while the settings hold none for the column.
struct LogColumn {
    const char *title;
    int twips;
};
constexpr std::array<LogColumn, 4> kTitledColumns = { {
    { "Status", 1440 },
    { "Name", 2500 },
    { "Number", 1440 },
    { "Date/Time", 1500 },
} };

// The key is what Toolbar1_ButtonClick compares; it also becomes the action's object name and
// data. The picture is the name under which the button's image is looked up.
struct LogCommand {
    const char *key;
    const char *caption;
    const char *picture;
};
constexpr std::array<LogCommand, 5> kToolbarCommands = { {
    { "view", "View", "open" },
    { "resubmit", "Resubmit", "refresh" },
    { "delete", "Delete", "delete" },
    { "exit", "Exit", "exit" },
    { "help", "Help", "help" },
} };

// Ties a status class to the key kept with each row and to the glyph and colour drawn for it.
// Icons are looked up by key, so the keys must differ.
struct StatusIcon {
    FaxQueue::StatusClass status;
    const char *key;
    const char *glyph;
    QRgb colour;
};
constexpr std::array<StatusIcon, 3> kStatusIcons = { {
    { FaxQueue::StatusClass::Sent, "done", "\u2713", 0xff2e8b57 },
    { FaxQueue::StatusClass::Failed, "not done", "\u2717", 0xffc0392b },
    { FaxQueue::StatusClass::Queued, "fax", "F", 0xffd9822b },
} };

// The search result is used without a check for the end, so kStatusIcons must hold an entry for
// every status class that FaxQueue::statusClass can return. A new class needs its entry there
// first.
const StatusIcon &iconOf(FaxQueue::StatusClass status)
{
    return *std::find_if(
        kStatusIcons.begin(), kStatusIcons.end(), [status](const StatusIcon &icon) { return icon.status == status; });
}

// The three status pictures, drawn once for a whole fill.
struct StatusPictures {
    std::array<QIcon, kStatusIcons.size()> icons;
    StatusPictures()
    {
        for (std::size_t i = 0; i < kStatusIcons.size(); ++i)
            icons[i] = glyphPicture(QString::fromUtf8(kStatusIcons[i].glyph), kStatusIcons[i].colour);
    }
    QIcon of(const QString &key) const
    {
        for (std::size_t i = 0; i < kStatusIcons.size(); ++i) {
            if (key == QLatin1String(kStatusIcons[i].key))
                return icons[i];
        }
        return {};
    }
};

// FillList and mView_Click both take the table from here, so an id on the list is looked up in the
// table it was read from.
FaxQueue::Table logTable()
{
    return isFaxWorkstation() ? FaxQueue::Table::TempFaxes : FaxQueue::Table::Faxes;
}

// Joins name and company as "Ann, Acme". When one is blank the other stands alone without the
// comma; when both are, the result is empty.
QString recipientName(const FaxQueueRow &row)
{
    const QString name = Conv::trimBlanks(row.toname);
    const QString company = Conv::trimBlanks(row.tocompany);
    if (company.isEmpty())
        return name;
    return name.isEmpty() ? company : name + QStringLiteral(", ") + company;
}

QString sortTimeOf(const FaxQueueRow &row)
{
    // A row queued without a requested time (written by hand) shows none.
    if (Conv::trimBlanks(row.send_year + row.send_month + row.send_day + row.send_hour + row.send_minutes).isEmpty())
        return QString();
    // Padding to two digits makes text order equal time order: 2024, 3, 7, 9 and 5 give
    // "2024/03/07 09:05". Unpadded, month 10 would sort before month 3.
    auto two = [](const QString &text) { return ZeroPad(Conv::trimBlanks(text), 2); };
    return Conv::trimBlanks(row.send_year) + u'/' + two(row.send_month) + u'/' + two(row.send_day) + u' '
        + two(row.send_hour) + u':' + two(row.send_minutes);
}

// "mmm-dd-yyyy hh:nn" of a sort text that is a date and time, else the sort text itself.
QString shownTimeOf(const QString &sortTime)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})/(\\d\\d)/(\\d\\d) (\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch match = form.match(sortTime);
    if (!match.hasMatch())
        return sortTime;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt());
    // The form checks digits only, so 2024/02/31 gets this far; it is no real date and is shown as
    // it stands.
    if (!date.isValid() || !time.isValid())
        return sortTime;
    // Without a time zone, so no change of the clocks moves a requested time.
    return Conv::dateMonthNameTime(QDateTime(date, time, Qt::UTC)).chopped(3);
}

// Rows sort as text by the list's sort column, without regard to case.
class LogRowItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // The sort column is known only to the list, so an item outside a list compares by column
        // 0.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

qint32 faxIdOf(const QTreeWidgetItem *item)
{
    // Undoes the key made by entryOf: "p42" without its first character gives 42.
    return qint32(Conv::val(item->data(0, kRowKeyRole).toString().mid(1)));
}

// The page files of a row that View and Delete act on: off a workstation only the row's own
// files in faxout; a workstation's server serves nothing else.
QStringList pageFilesOfRow(const FaxQueueRow &row)
{
    if (isFaxWorkstation())
        return FaxPageFiles::attachmentPaths(row.attachments);
    return FaxPageFiles::pageFilesOf(row.attachments, gProgramDir);
}

// ShowCoverPage takes no arguments, so these globals must hold the row before it is called. The
// date is put together day first from the parts as stored, without the padding used for sorting.
void setCoverFields(const FaxQueueRow &row)
{
    gCoverType = row.coverpage;
    gCoverFromCompany = row.fromcompany;
    gCoverToName = row.toname;
    gCoverToCompany = row.tocompany;
    gCoverToFax = row.tofax;
    gCoverFromName = row.fromname;
    gCoverFromFax = row.fromfax;
    gCoverFromPhone = row.fromphone;
    gCoverDateTime = Conv::trimBlanks(row.send_day) + u'/' + Conv::trimBlanks(row.send_month) + u'/'
        + Conv::trimBlanks(row.send_year) + u' ' + Conv::trimBlanks(row.send_hour) + u':'
        + Conv::trimBlanks(row.send_minutes);
    gCoverPages = row.pages;
    gCoverSubject = row.subject;
    gCoverComments = row.comments;
}

void tell(const QString &text, QWidget *owner)
{
    Msg::messageBox(text, Msg::OkOnly, Msg::NoIcon, QString(), owner);
}

} // namespace

FaxSendLog::FaxSendLog(Sendfax_1 *compose)
    : QDialog(compose, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_compose(compose)
{
    setObjectName(QStringLiteral("FaxSendLog"));
    setWindowTitle(QStringLiteral("Send Log"));
    // The designed column widths fit the texts at the design's font.
    useDesignFont(this);
    // The order matters. The menu bar goes into the layout that createControls makes, Form_Load
    // fills and sizes the list, and showEveryColumn measures the widths Form_Load has set. The
    // font comes before all of them because texts are measured with it.
    createControls();
    createMenusAndToolbar();
    Form_Load();
    showEveryColumn();
    fixDialogFrame(this);
}

FaxSendLog::~FaxSendLog()
{
    // Child widgets are deleted only after this body has run, so the column widths can still be
    // read here.
    Form_Unload();
}

void FaxSendLog::createControls()
{
    FaxList = new QTreeWidget(this);
    FaxList->setObjectName(QStringLiteral("FaxList"));
    FaxList->setAccessibleName(FaxList->objectName());
    FaxList->setRootIsDecorated(false);
    FaxList->setUniformRowHeights(true);
    FaxList->setAllColumnsShowFocus(true);
    FaxList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FaxList->setColumnCount(kColumns);
    QStringList titles;
    for (const LogColumn &column : kTitledColumns)
        titles << QString::fromLatin1(column.title);
    // The two columns without titles are hidden: 4 stays empty and 5 holds the sort text.
    titles << QString() << QString();
    FaxList->setHeaderLabels(titles);
    FaxList->setColumnHidden(4, true);
    FaxList->setColumnHidden(kSortTimeColumn, true);
    FaxList->header()->setStretchLastSection(false);
    // The list's own sorting is not switched on. The titles are made clickable so that
    // columnTitleClicked can choose column and order itself.
    FaxList->header()->setSectionsClickable(true);
    FaxList->header()->setSortIndicatorShown(true);
    FaxList->setMinimumSize(twipsRect(0, 0, 7200, 3600).size());
    connect(FaxList->header(), &QHeaderView::sectionClicked, this, [this](int column) { columnTitleClicked(column); });
    connect(FaxList, &QTreeWidget::itemDoubleClicked, this, [this] { mView_Click(); });
    // Mouse events of an item view arrive at its viewport, so a filter on the list itself would
    // not see them.
    FaxList->viewport()->installEventFilter(this);

    // Pressed by Escape only.
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setVisible(false);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAccessibleName(Toolbar1->objectName());
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(16, 16));
    auto *main = new QVBoxLayout(this);
    main->addWidget(Toolbar1);
    main->addWidget(FaxList);
}

void FaxSendLog::createMenusAndToolbar()
{
    auto *menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("MenuBar"));
    layout()->setMenuBar(menus);
    // Gives a menu entry the same command key as its toolbar button, so both run through
    // Toolbar1_ButtonClick and cannot drift apart.
    auto entry = [this](QMenu *menu, const char *caption, const char *name, const char *key) {
        QAction *action = namedMenuEntry(menu, QString::fromLatin1(caption), name);
        const QString command = QString::fromLatin1(key);
        connect(action, &QAction::triggered, this, [this, command] { Toolbar1_ButtonClick(command); });
        return action;
    };
    QMenu *file = namedMenu(menus, QStringLiteral("File"), "mFile");
    mExit = entry(file, "&Exit", "mExit", "exit");
    mFax = namedMenu(menus, QStringLiteral("&Fax"), "mFax");
    mView = entry(mFax, "&View", "mView", "view");
    mResubmit = entry(mFax, "&Resubmit", "mResubmit", "resubmit");
    mDelete = entry(mFax, "&Delete", "mDelete", "delete");
    QMenu *help = namedMenu(menus, QStringLiteral("&Help"), "mHelp");
    mHelpHelp = entry(help, "&Help", "mHelpHelp", "help");

    for (const LogCommand &command : kToolbarCommands) {
        QAction *action
            = Toolbar1->addAction(picture(QString::fromLatin1(command.picture)), QString::fromLatin1(command.caption));
        const QString key = QString::fromLatin1(command.key);
        action->setObjectName(key);
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
    // A workstation's list holds the server's rows, which no request of the link deletes or
    // reloads here: both commands would look done and do nothing.
    if (isFaxWorkstation()) {
        // The toolbar's actions have no members of their own, so they are found by the key stored
        // as their data.
        for (QAction *action : Toolbar1->actions()) {
            const QString key = action->data().toString();
            if (key == u"delete" || key == u"resubmit")
                action->setEnabled(false);
        }
        mResubmit->setEnabled(false);
        mDelete->setEnabled(false);
    }
}

void FaxSendLog::Form_Load()
{
    // Sort key and order must be read before FillList, which ends by sorting. With nothing stored
    // both are 0: by status, ascending. A key outside the columns is dealt with in applySort.
    m_sortKey = int(Conv::val(Settings::read(kLogSection, QStringLiteral("sortkey"), QStringLiteral("0"))));
    m_sortOrder = int(Conv::val(Settings::read(kLogSection, QStringLiteral("sortorder"), QStringLiteral("0"))));
    // The first fill reads the table this call refreshes, so it has to come first.
    if (isFaxWorkstation())
        StationClient::refreshLogCopy();
    // m_unstoredColumns is still empty during this fill, so its widening has no columns to work
    // on. The widths are set in the loop below and widened after it.
    FillList();
    for (int column = 0; column < int(kTitledColumns.size()); ++column) {
        int fresh = kTitledColumns[size_t(column)].twips;
        // A fresh store's Date/Time column holds a whole date and time with this desktop's font.
        if (column == kTimeColumn)
            fresh = qMax(fresh,
                (FaxList->fontMetrics().horizontalAdvance(QStringLiteral("Mmm-00-0000 00:00")) + 12) * kTwipsPerPixel);
        const QString fallback = QString::number(fresh);
        const QString key = QStringLiteral("columnwidth") + QString::number(column + 1);
        const QString twips = Settings::read(kLogSection, key, fallback);
        // Reading again with an empty fallback tells a stored width from the design width. Only
        // columns without a stored one may later grow to their contents.
        if (Settings::read(kLogSection, key, QString()).isEmpty())
            m_unstoredColumns.append(column);
        // The twips are kept beside the pixel width because the division drops a remainder, which
        // Form_Unload needs to write an untouched width back unchanged.
        m_columnTwips[size_t(column)] = int(Conv::val(twips));
        FaxList->setColumnWidth(column, m_columnTwips[size_t(column)] / kTwipsPerPixel);
    }
    widenColumnsToContents(FaxList, m_unstoredColumns);
}

// A long status (a failed fax names its missing file) would push the other columns out of the
// window: the window grows as far as the screen allows for all of them, and beyond that the
// status column narrows to the room left (its tooltip shows the whole text).
void FaxSendLog::showEveryColumn()
{
    int columns = 0;
    for (int column = 0; column < int(kTitledColumns.size()); ++column)
        columns += FaxList->columnWidth(column);
    // What the list needs beside its columns: its frame on both sides and a vertical scroll bar,
    // counted even while none shows.
    const int edges = 2 * FaxList->frameWidth() + FaxList->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QScreen *shownOn = screen();
    constexpr int kWindowFrame = 16; // the window manager's frame, both sides together
    const QMargins margins = layout()->contentsMargins();
    const int beside = margins.left() + margins.right() + kWindowFrame;
    // Without a screen the columns' own width is the limit, so nothing is narrowed.
    const int room = shownOn ? shownOn->availableGeometry().width() - beside - edges : columns;
    if (columns > room) {
        const int others = columns - FaxList->columnWidth(0);
        // With columns of 1000 pixels, 600 of them status, and room for 800, the others keep 400
        // and status gets 400. It is not set below its design width, so on a narrow screen the
        // columns may still exceed the room.
        FaxList->setColumnWidth(0, qMax(kTitledColumns[0].twips / kTwipsPerPixel, room - others));
        columns = others + FaxList->columnWidth(0);
    }
    // The minimum only grows from the one set in createControls, and the columns' share of it is
    // capped at the room on the screen.
    FaxList->setMinimumWidth(qMax(FaxList->minimumWidth(), qMin(columns, room) + edges));
}

void FaxSendLog::Form_Unload()
{
    Settings::write(kLogSection, QStringLiteral("sortkey"), QString::number(m_sortKey));
    Settings::write(kLogSection, QStringLiteral("sortorder"), QString::number(m_sortOrder));
    for (int column = 0; column < int(kTitledColumns.size()); ++column) {
        // A width still equal to the kept one in pixels is written back in its exact twips. At 15
        // twips to a pixel, 1510 shows as 100 pixels; writing 1500 instead would shave the width
        // at each opening. All titled columns are written, also those grown to their contents, so
        // the next window takes them as stored.
        const int kept = m_columnTwips[size_t(column)];
        const int pixels = FaxList->columnWidth(column);
        Settings::write(kLogSection, QStringLiteral("columnwidth") + QString::number(column + 1),
            QString::number(pixels == kept / kTwipsPerPixel ? kept : pixels * kTwipsPerPixel));
    }
}

// The shown time is made from the sort time, so the two columns cannot disagree. A time that does
// not parse appears the same in both.
FaxLogEntry FaxSendLog::entryOf(const FaxQueueRow &row)
{
    FaxLogEntry entry;
    entry.key = QStringLiteral("p") + QString::number(row.faxid);
    entry.status = row.current_status;
    entry.iconKey = QString::fromLatin1(iconOf(FaxQueue::statusClass(row.current_status)).key);
    entry.name = recipientName(row);
    entry.number = row.tofax;
    entry.sortTime = sortTimeOf(row);
    entry.shownTime = shownTimeOf(entry.sortTime);
    return entry;
}

void FaxSendLog::FillList()
{
    FaxList->clear();
    QList<FaxQueueRow> rows;
    QString error;
    // Tells an empty table, which is no error, from one that could not be read; it also stays
    // false when the database does not open.
    bool read = false;
    {
        // The inner block lets the QSqlDatabase handle go before the connection is closed by name,
        // since Qt wants no handle left on a connection that is removed. The rows are plain copies
        // and outlive it.
        const QSqlDatabase db = Db::open(kLogConnection, Db::faxPath(), &error);
        if (db.isOpen()) {
            rows = FaxQueue::allRows(db, logTable(), &read);
            if (!read)
                error = db.lastError().text();
        }
    }
    Db::close(kLogConnection);
    if (!read) {
        tell(QStringLiteral("The fax log could not be read: ") + error, this);
        return;
    }
    const StatusPictures pictures;
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const FaxQueueRow &row : std::as_const(rows)) {
        const FaxLogEntry entry = entryOf(row);
        // The texts stand in column order, with the empty one for the unused column 4.
        auto *item = new LogRowItem(
            QStringList { entry.status, entry.name, entry.number, entry.shownTime, QString(), entry.sortTime });
        item->setData(0, kRowKeyRole, entry.key);
        item->setData(0, kIconKeyRole, entry.iconKey);
        item->setIcon(0, pictures.of(entry.iconKey));
        // A column narrower than its text cuts it short: the tooltip shows it whole.
        for (int column = 0; column < int(kTitledColumns.size()); ++column)
            item->setToolTip(column, item->text(column));
        items.append(item);
    }
    // The items must be in the list before applySort, because their comparison asks the list for
    // its sort column. Adding them in one call also spares the view an update for each row.
    FaxList->addTopLevelItems(items);
    applySort();
    // A width the person set stays; a design width grows to what its column holds.
    widenColumnsToContents(FaxList, m_unstoredColumns);
}

void FaxSendLog::applySort()
{
    const Qt::SortOrder order = m_sortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    // A stored key such as 9 sorts by column 0, but m_sortKey itself is left as it is. For the
    // order, only 1 means descending.
    const int column = m_sortKey >= 0 && m_sortKey < kColumns ? m_sortKey : 0;
    FaxList->sortItems(column, order);
    // Set after the sort, because the hidden time column has no title to carry the arrow: it goes
    // on the column that shows the time. With the list's own sorting off, moving the arrow does
    // not sort again.
    FaxList->header()->setSortIndicator(column == kSortTimeColumn ? kTimeColumn : column, order);
}

void FaxSendLog::columnTitleClicked(int column)
{
    // Date/Time is remembered as its hidden column, so 5 is the key compared here and stored by
    // Form_Unload. A second click on the same title turns the order round; another title starts
    // ascending.
    const int key = column == kTimeColumn ? kSortTimeColumn : column;
    if (key == m_sortKey) {
        m_sortOrder = m_sortOrder == 0 ? 1 : 0;
    } else {
        m_sortKey = key;
        m_sortOrder = 0;
    }
    applySort();
}

// The keys must match those in kToolbarCommands and createMenusAndToolbar; a key that matches none
// does nothing.
void FaxSendLog::Toolbar1_ButtonClick(const QString &key)
{
    if (key == u"view")
        mView_Click();
    else if (key == u"resubmit")
        mResubmit_Click();
    else if (key == u"delete")
        mDelete_Click();
    else if (key == u"exit")
        hide();
    else if (key == u"help")
        ShowHelp(gProgramDir + gHelpFile);
}

// Walks the list from the top, so the rows come in the order shown, whatever order they were
// selected in.
QList<QTreeWidgetItem *> FaxSendLog::selectedRows() const
{
    QList<QTreeWidgetItem *> rows;
    for (int row = 0; row < FaxList->topLevelItemCount(); ++row) {
        if (FaxList->topLevelItem(row)->isSelected())
            rows << FaxList->topLevelItem(row);
    }
    return rows;
}

void FaxSendLog::openPageFile(const QString &storedPath, QWidget *owner)
{
    // On a workstation the stored path is fetched first and the path that comes back is opened. A
    // fetch that leaves no file there ends in the same message as a missing local file.
    const QString path = isFaxWorkstation() ? StationClient::fetchPageFile(storedPath) : storedPath;
    if (FileExists(path))
        openUrl(QUrl::fromLocalFile(path).toString());
    else
        tell(QStringLiteral("File does not exist."), owner);
}

// One item to show is shown at once; more go into the picker, "Cover Page" first.
void FaxSendLog::mView_Click()
{
    const QList<QTreeWidgetItem *> selected = selectedRows();
    if (selected.size() > 1) {
        tell(QStringLiteral("You can only select 1 fax to view at a time."), this);
        return;
    }
    if (selected.isEmpty())
        return;
    std::optional<FaxQueueRow> row;
    {
        // The list holds only the shown texts, so the full row is read again by its id. When it
        // has gone since the list was filled, the view ends without a message.
        row = FaxQueue::rowById(Db::open(kLogConnection, Db::faxPath()), faxIdOf(selected.first()), logTable());
    }
    Db::close(kLogConnection);
    if (!row)
        return;
    const bool cover = !Conv::trimBlanks(row->coverpage).isEmpty();
    const QStringList pages = pageFilesOfRow(*row);
    // The cover page counts as one item: a cover and two files make 3 and bring up the picker, a
    // cover alone makes 1 and is shown directly, and 0 ends without a message.
    const qsizetype count = (cover ? 1 : 0) + pages.size();
    // Done ahead of both ways of showing, since the picker's callback may ask for the cover page
    // at any moment while it is up.
    if (cover)
        setCoverFields(*row);
    if (count == 1) {
        if (cover)
            ShowCoverPage();
        else
            openPageFile(pages.first(), this);
        return;
    }
    if (count == 0)
        return;
    FaxSelect picker(
        [this](const QString &item, QWidget *owner) {
            // The picker hands back only a text, so the cover page is told from a page file by
            // comparing with the very text added for it below. The owner is the picker, which
            // keeps a message in front of it.
            if (item == coverPageItem())
                ShowCoverPage();
            else
                openPageFile(item, owner);
        },
        this);
    if (cover)
        picker.addItem(coverPageItem());
    for (const QString &page : pages)
        picker.addItem(page);
    picker.fitColumn();
    picker.showModal();
}

void FaxSendLog::mResubmit_Click()
{
    // Both places that offer this command are disabled on a workstation; the check also covers a
    // call that reaches the method another way.
    if (isFaxWorkstation())
        return;
    const QList<QTreeWidgetItem *> selected = selectedRows();
    if (selected.size() > 1) {
        tell(QStringLiteral("You can only select 1 fax to resubmit at a time."), this);
        return;
    }
    if (selected.isEmpty() || !m_compose)
        return;
    // LoadFax takes no arguments, so type and id must be set on the compose window before the
    // call. The log then hides to leave that window to the user.
    m_compose->FaxType = QStringLiteral("resubmit");
    m_compose->FaxID = QString::number(faxIdOf(selected.first()));
    m_compose->LoadFax();
    hide();
}

// Every selected row goes with its page files, failures passed over; a row a line is sending
// stays, since its pages are open in the fax engine and its outcome is still to be written.
void FaxSendLog::mDelete_Click()
{
    if (isFaxWorkstation() || FaxList->topLevelItemCount() == 0)
        return;
    if (Msg::messageBox(QStringLiteral("Are You Sure?"), Msg::YesNo, Msg::NoIcon, QString(), this) != Msg::Yes)
        return;
    bool keptOne = false;
    {
        const QSqlDatabase db = Db::open(kLogConnection, Db::faxPath());
        // The items stay valid through the loop because the list is not touched until FillList
        // clears it afterwards.
        for (const QTreeWidgetItem *item : selectedRows()) {
            const qint32 faxid = faxIdOf(item);
            // Asked for each row just before its deletion, as a line may have begun sending it
            // while the question was up.
            if (FaxLine::isBeingSent(faxid)) {
                keptOne = true;
                continue;
            }
            // Without an open database nothing is deleted; FillList then opens it anew and reports
            // a failure.
            if (db.isOpen())
                FaxQueue::deleteRow(db, faxid);
        }
    }
    Db::close(kLogConnection);
    if (keptOne)
        tell(QStringLiteral("A fax that is being sent now was not deleted."), this);
    FillList();
}

int FaxSendLog::showModal()
{
    return ModalHook<FaxSendLog>::showModal(*this);
}

void FaxSendLog::setTestDriver(std::function<void(FaxSendLog &)> driver)
{
    ModalHook<FaxSendLog>::setDriver(std::move(driver));
}

// Escape and the close box press the hidden cancel button.
void FaxSendLog::reject()
{
    // click() needs the button enabled but not visible, so hiding it does no harm, while disabling
    // it would leave Escape and the close box without effect.
    CancelButton->click();
}

// The right button released over a list with rows pops up the Fax menu.
bool FaxSendLog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FaxList->viewport() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton && FaxList->topLevelItemCount() > 0) {
        // popup expects screen coordinates, hence the global position. The pointer need not be
        // over a row, since the menu's commands act on the selection. Returning true afterwards
        // keeps the release from the list.
        mFax->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
