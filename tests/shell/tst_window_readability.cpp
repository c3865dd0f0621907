// Every window of every edition at its design size: no label, button, group title, column
// header, tree text, list cell or read-only field wider than its place (a tree's row or a
// field of a fixed width may show its whole text in its tooltip), and no toolbar button without its picture or pushed
// out of its toolbar. Windows that list things are also opened with rows as a person has them.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "dialer/frm_ip_dialer_setup.h"
#include "fax/client/fax_send_log.h"
#include "fax/client/frm_wrk_progress.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_queue.h"
#include "fax/setup/fax_setup_advanced.h"
#include "fax/setup/fax_setup_form.h"
#include "line_window/line_window.h"
#include "messages/windows/mailbox_form.h"
#include "messages/windows/message_list_model.h"
#include "messages/windows/message_overview_form.h"
#include "messages/windows/recorder_interface_form.h"
#include "messages/windows/setup_msgs.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phone_entry_form.h"
#include "phonebook/windows/phonebook_form.h"
#include "shell/frm_setup_answer_phone.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "telephony/port_table.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Opens windows under different editions, measures their texts against the room their controls
// have, and fails with a list of those that do not fit. The data functions pair editions with
// windows or texts; a test then sets up the fixture, fills and shows a window, and passes it to
// unreadable(). That walks the child widgets and hands each to the check for its type, which
// appends a message to one shared list of faults. A window must be shown before it is measured,
// since sizes are settled and toolbar buttons become visible only then. The messages share one
// format, which the sent-fax log test also matches against.
QString nameOf(const QWidget *control)
{
    return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                           : control->objectName();
}

// The text as drawn: a single "&" marks an access key and is not shown.
QString shownText(const QString &text)
{
    // A doubled "&" is parked as \x01 before single ones are removed, or both its characters would
    // vanish. "Save && &Close" becomes "Save \x01 &Close" and ends as "Save & Close".
    QString shown = text;
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(u'&');
    shown.replace(u'\x01', u'&');
    return shown;
}

// Gives the width of the widest line in the control's own font, so a caption of two lines is not
// measured as one long one. Empty text gives 0.
int textWidth(const QWidget *control, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = qMax(widest, control->fontMetrics().horizontalAdvance(line));
    return widest;
}

// Words one fault as name, quoted text, needed and available pixels. sentFaxLogShowsEveryColumn()
// recognises a fault by its opening, such as FaxList "send ok", so the name, the space and the
// quotes must stay as they are.
QString cut(const QWidget *control, const QString &text, int needed, int room)
{
    return QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(nameOf(control), text).arg(needed).arg(room);
}

// A wrapping label is judged by its height and a plain one by its width, because wrapped text runs
// out of room downwards.
void checkLabel(const QLabel *label, QStringList &faults)
{
    const QString text = label->text();
    // Rich text is left out, since measuring its source would count the tags as if they were
    // drawn. With AutoText, Qt's own guess decides which kind it is.
    if (text.isEmpty() || label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return;
    // indent() is negative when unset, and qMax keeps that from adding room. A 100 px contents
    // rectangle with margin 2 and no indent leaves 96 px.
    const int inner = label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
    if (label->wordWrap()) {
        // Asks the label how tall its text becomes when wrapped at the present width; a height
        // above the actual one means that lines are cut off.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            faults << cut(label, text, needed, label->height()) + QStringLiteral(" (height)");
        return;
    }
    const int needed = textWidth(label, text);
    if (needed > inner)
        faults << cut(label, text, needed, inner);
}

// Adds to the caption what each kind of button draws beside it. Kinds other than check boxes,
// radio buttons and push buttons are passed over here; tool buttons in a toolbar are measured by
// checkToolbar().
void checkButton(const QAbstractButton *button, QStringList &faults)
{
    const QString text = shownText(button->text());
    if (text.isEmpty())
        return;
    const QStyle *style = button->style();
    // Starts from the bare caption. For a push button with a 16 px icon and a 60 px caption the
    // sum becomes 60 + 16 + 4 + 4 = 84 px; without an icon it is 64.
    int needed = textWidth(button, text);
    if (qobject_cast<const QCheckBox *>(button))
        needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button)
            + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
    else if (qobject_cast<const QRadioButton *>(button))
        needed += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
            + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
    else if (qobject_cast<const QPushButton *>(button))
        needed += (button->icon().isNull() ? 0 : button->iconSize().width() + 4) + 4;
    else
        return;
    if (needed > button->width())
        faults << cut(button, text, needed, button->width());
}

void checkGroupBox(const QGroupBox *box, QStringList &faults)
{
    const QString title = shownText(box->title());
    if (title.isEmpty())
        return;
    // The 16 px allow for what surrounds the title in the frame's top line, so a title of 90 px
    // needs a box of at least 106.
    const int needed = textWidth(box, title) + 16;
    if (needed > box->width())
        faults << cut(box, title, needed, box->width());
}

void checkHeader(const QHeaderView *header, QStringList &faults)
{
    // A header can exist without a model, and then has no titles to ask for.
    if (!header->model() || header->isHidden())
        return;
    // The style's margin applies on both sides of a title, hence twice.
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        // Columns hidden or set to zero width are not meant to be read, so their titles are no
        // faults.
        if (header->isSectionHidden(section) || header->sectionSize(section) == 0)
            continue;
        const QString text = header->model()->headerData(section, header->orientation()).toString();
        const int needed = textWidth(header, text) + margin;
        if (!text.isEmpty() && needed > header->sectionSize(section))
            faults << cut(header, text, needed, header->sectionSize(section)) + QStringLiteral(" (column)");
    }
}

// Walks the first column depth first and descends only into expanded rows, so texts under a
// collapsed node are not judged. The depth starts at 0 for top-level rows and sets how far a row
// is indented.
void checkTreeRows(const QTreeView *tree, const QModelIndex &parent, int depth, QStringList &faults)
{
    const QAbstractItemModel *model = tree->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString text = index.data().toString();
        const bool pictured = !index.data(Qt::DecorationRole).isNull();
        // At depth 1 in a tree with root decoration, 20 px indentation, a 16 px icon and 50 px of
        // text, this gives 2 * 20 + 20 + 50 + 8 = 118 px.
        const int needed = (depth + (tree->rootIsDecorated() ? 1 : 0)) * tree->indentation()
            + (pictured ? tree->iconSize().width() + 4 : 0) + textWidth(tree, text) + 8;
        // A lone column that does not stretch counts at its full width, even where it runs past
        // the viewport. Otherwise the narrower of column and viewport is the room.
        const int room = tree->header()->count() == 1 && !tree->header()->stretchLastSection()
            ? tree->columnWidth(0)
            : qMin(tree->columnWidth(0), tree->viewport()->width());
        // A row cut short shows its whole text as its tooltip.
        if (!text.isEmpty() && needed > room && index.data(Qt::ToolTipRole).toString() != text)
            faults << cut(tree, text, needed, room) + QStringLiteral(" (row)");
        // Children are one level deeper, which adds one more indentation to the width they need.
        if (tree->isExpanded(index))
            checkTreeRows(tree, index, depth + 1, faults);
    }
}

// Each cell of the rows a list of several columns shows reads whole: a tooltip does not make
// up for a cut cell, since a person reads the list down its rows.
void checkCells(const QAbstractItemView *view, QStringList &faults)
{
    const QAbstractItemModel *model = view->model();
    const auto *tree = qobject_cast<const QTreeView *>(view);
    // Only trees with two or more columns are judged here; those with one column go through
    // checkTree(), where a tooltip does excuse a cut row.
    if (!model || !tree || model->columnCount() < 2)
        return;
    // Fills the option much as a view does before it asks a delegate for a size, so that the hint
    // is worked out with this view's font and icon size.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.decorationSize = view->iconSize();
    option.features = QStyleOptionViewItem::HasDisplay;
    // Looks at top-level rows only, and at no more than 100 of them, which bounds the time spent
    // on a long list.
    for (int row = 0; row < qMin(model->rowCount(), 100); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (tree->isColumnHidden(column) || tree->columnWidth(column) == 0)
                continue;
            const QModelIndex index = model->index(row, column);
            const QString text = index.data().toString();
            if (text.isEmpty())
                continue;
            // The delegate knows nothing of the branch area before the first column, so its
            // indentation is added. A hint of 95 px with 20 px indentation needs 115 and fails in
            // a column of 110.
            const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width()
                + (column == 0 && tree->rootIsDecorated() ? tree->indentation() : 0);
            const int room = tree->columnWidth(column);
            if (needed > room)
                faults << cut(view, text, needed, room) + QStringLiteral(" (cell)");
        }
    }
}

// A field that shows a text it cannot be typed into reads whole, or shows it in its tooltip.
void checkReadOnlyField(const QLineEdit *field, QStringList &faults)
{
    const QString text = field->text();
    // An enabled field open to typing can be scrolled with the cursor, so it is skipped. A
    // disabled one is checked even if it is not read-only, and a field with another echo mode does
    // not draw its text as stored.
    if (text.isEmpty() || (field->isEnabled() && !field->isReadOnly()) || field->echoMode() != QLineEdit::Normal)
        return;
    constexpr int kLineEditMargin = 2; // each side of the text, inside the frame
    const QMargins margins = field->textMargins();
    const int frame
        = field->hasFrame() ? 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    // For a contents width of 120 px, no text margins and a 2 px frame, the room is 120 - 2 * 2 -
    // 4 = 112 px.
    const int room = field->contentsRect().width() - margins.left() - margins.right() - 2 * kLineEditMargin - frame;
    const int needed = textWidth(field, text);
    if (needed > room && field->toolTip() != text)
        faults << cut(field, text, needed, room) + QStringLiteral(" (field)");
}

// A one-column tree of texts (the script tree, lists of files) must show each row whole.
void checkTree(const QTreeView *tree, QStringList &faults)
{
    // Trees with several columns are left to checkCells(), which holds them to a stricter rule.
    if (!tree->model() || tree->model()->columnCount() != 1)
        return;
    checkTreeRows(tree, QModelIndex(), 0, faults);
}

// Relies on the window being shown: before that, no button is visible and every visible action
// would be reported as pushed out.
void checkToolbar(const QToolBar *toolbar, QStringList &faults)
{
    for (QAction *action : toolbar->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString name = nameOf(toolbar) + u'/' + shownText(action->text());
        // There is no continue here, so an action that lacks its picture is still checked for its
        // place and caption.
        if (action->icon().isNull())
            faults << name + QStringLiteral(" has no picture");
        const QWidget *button = toolbar->widgetForAction(action);
        // A toolbar too short for its actions hides the buttons that do not fit, so an invisible
        // button of a visible action is one that was pushed out.
        if (!button || !button->isVisible()) {
            faults << name + QStringLiteral(" does not fit its toolbar");
            continue;
        }
        // Blanks around a caption are not seen.
        const QString caption = shownText(action->text()).trimmed();
        const int needed = textWidth(button, caption);
        // With icons only, no caption is drawn, so its width does not matter.
        if (toolbar->toolButtonStyle() != Qt::ToolButtonIconOnly && needed > button->width())
            faults << cut(button, caption, needed, button->width()) + QStringLiteral(" (") + name + u')';
    }
}

// What a person cannot read in the window as it stands.
QStringList unreadable(QWidget *window)
{
    QStringList faults;
    // The search goes through all levels of children, so controls inside frames and groups are
    // reached, as are the headers that belong to trees.
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Leaves out what is hidden inside the window, for instance controls on a page that is not
        // in front.
        if (!control->isVisibleTo(window))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(control))
            checkLabel(label, faults);
        else if (const auto *button = qobject_cast<const QAbstractButton *>(control))
            checkButton(button, faults);
        else if (const auto *box = qobject_cast<const QGroupBox *>(control))
            checkGroupBox(box, faults);
        else if (const auto *header = qobject_cast<const QHeaderView *>(control))
            checkHeader(header, faults);
        else if (const auto *toolbar = qobject_cast<const QToolBar *>(control))
            checkToolbar(toolbar, faults);
        else if (const auto *field = qobject_cast<const QLineEdit *>(control))
            checkReadOnlyField(field, faults);
        // Stands outside the chain above because a tree gets both checks, each of which returns at
        // once if the number of columns is not its own.
        if (const auto *tree = qobject_cast<const QTreeView *>(control)) {
            checkTree(tree, faults);
            checkCells(tree, faults);
        }
    }
    // Equal controls give equal messages, for example the same cut text in several rows, and one
    // line is enough for each.
    faults.removeDuplicates();
    return faults;
}

// A failed fax in the sent-fax log, as the fax engine leaves it.
void addFailedFax()
{
    // The fax database must exist already, so callers run createMissingDatabases() first. A
    // QVERIFY that fails in a helper returns from the helper alone, and the test that called it
    // carries on.
    FaxQueueRow row;
    row.toname = QStringLiteral("Maria Example");
    row.tofax = QStringLiteral("5550166");
    row.current_status = QStringLiteral("send failed,Line busy");
    row.send_year = QStringLiteral("2026");
    row.send_month = QStringLiteral("12");
    row.send_day = QStringLiteral("17");
    row.send_hour = QStringLiteral("4");
    row.send_minutes = QStringLiteral("45");
    row.coverpage = QStringLiteral(" ");
    row.attachments = QStringLiteral(" ");
    const QString connection = QStringLiteral("readability");
    QVERIFY(FaxQueue::insertRow(Db::open(connection, Db::faxPath()), row));
    Db::close(connection);
}

// Ten faxes as an office's log holds them: sent, queued, retried and failed ones, one failed
// for `failure`, and one queued by hand without a requested time.
void addTenFaxes(const QString &failure)
{
    // Ten rows share six statuses by i % 6, so rows 6 to 9 repeat those of rows 0 to 3. The status
    // with the given failure falls on row 4 alone, the one named "Missing Page".
    const QStringList statuses = { QStringLiteral("send ok"), QStringLiteral("pending"),
        QStringLiteral("retry 1 of 2, Line busy"), QStringLiteral("send failed,Line busy"),
        QStringLiteral("send failed,") + failure, QStringLiteral("cancelled") };
    const QString connection = QStringLiteral("readability");
    for (int i = 0; i < 10; ++i) {
        FaxQueueRow row;
        row.toname = i == 4 ? QStringLiteral("Missing Page") : QStringLiteral("Jonathan Doe-Example %1").arg(i);
        row.tocompany = i == 3 ? QStringLiteral("Lee Co") : QString();
        // Pads the index to two digits, so row 4 gets "555 0104".
        row.tofax = QStringLiteral("555 01%1").arg(i, 2, 10, QLatin1Char('0'));
        row.current_status = statuses.at(i % statuses.size());
        // Row 9 is the one without date and time; the log test expects an empty time column for
        // it.
        if (i != 9) {
            row.send_year = QStringLiteral("2026");
            row.send_month = QStringLiteral("12");
            // Row 0 gets day 10 and row 8 day 18, so the days stay valid and differ from row to
            // row.
            row.send_day = QString::number(10 + i);
            row.send_hour = QStringLiteral("9");
            row.send_minutes = QStringLiteral("5");
        }
        row.coverpage = QStringLiteral(" ");
        row.attachments = QStringLiteral(" ");
        QVERIFY(FaxQueue::insertRow(Db::open(connection, Db::faxPath()), row));
    }
    Db::close(connection);
}

// The failure of a fax whose page file went: it names the file.
QString missingPageFile()
{
    // gProgramDir is read at the time of the call, so a fixture must already be in place, and the
    // length of the text follows the length of its folder.
    return gProgramDir + QStringLiteral("faxout/zrf10.tif does not exist.");
}

// A phone book of an office: 30 people of other firms, without IP addresses.
void addThirtyPeople()
{
    PhoneBook::PhoneBookFile book;
    // Only the number in the last name and at the end of the phone number varies: entry 7 is
    // "Lindqvist-Example 7" with "555 0100 07". The databases must have been created before the
    // first insert.
    for (int i = 0; i < 30; ++i) {
        PhoneBook::PhoneEntry entry;
        entry[PhoneBook::Field::FirstName] = QStringLiteral("Alexandra");
        entry[PhoneBook::Field::LastName] = QStringLiteral("Lindqvist-Example %1").arg(i);
        entry[PhoneBook::Field::Company] = QStringLiteral("Example Trading and Shipping");
        entry[PhoneBook::Field::Phone] = QStringLiteral("555 0100 %1").arg(i, 2, 10, QLatin1Char('0'));
        entry[PhoneBook::Field::Fax] = QStringLiteral("555 0199");
        QVERIFY(book.insert(entry));
    }
}

using WindowMaker = std::function<std::unique_ptr<QWidget>(ProgramFolderFixture &)>;

// Returns a function that builds the window when called, not the window itself. That lets
// windows() be listed in a data function, where no fixture exists yet.
template <typename Window> WindowMaker plain()
{
    return [](ProgramFolderFixture &) -> std::unique_ptr<QWidget> { return std::make_unique<Window>(); };
}

// The name goes into the test row's tag, and make is called only once the row's fixture is set up.
struct WindowRow {
    const char *name;
    WindowMaker make;
};

// The order must be the same at every call: the data function stores a position in this list, and
// the test calls windows() again to look that position up.
QList<WindowRow> windows()
{
    return {
        { "dialer", plain<DialerForm>() },
        { "main window", plain<MainForm>() },
        { "status", plain<frmStatus>() },
        // Its devices' nodes, at the window's first size, with a caller and a script's name.
        { "status with its lines",
            [](ProgramFolderFixture &) -> std::unique_ptr<QWidget> {
                // AddPorts() comes before the script and caller texts so that there are nodes for
                // them. The test has run BuildPortTable() by the time it calls this maker.
                auto window = std::make_unique<frmStatus>();
                window->AddPorts();
                window->ChangeScript(QStringLiteral("Message Script.vrs"), 1);
                window->ChangeCallerID(QStringLiteral("0123456789, Maria Example, Example Trading"), 1);
                return window;
            } },
        { "message overview", plain<MessageOverViewform>() },
        { "message overview with a message",
            [](ProgramFolderFixture &folder) -> std::unique_ptr<QWidget> {
                // The message is put straight into the model, with no file written for it; the
                // mailbox row only names a folder under the fixture.
                auto window = std::make_unique<MessageOverViewform>();
                MessageRow message;
                message.markerName = QStringLiteral("v1.new");
                message.modified = QDateTime(QDate(2026, 12, 17), QTime(4, 45, 12)).toSecsSinceEpoch();
                message.number = 1;
                window->model()->setRows(
                    { { QStringLiteral("201"), QString(), folder.path("messages/box201") } }, { message });
                return window;
            } },
        { "greeting editor", plain<recorderinterfaceform>() },
        { "message setup", plain<setup_msgs>() },
        { "mailboxes", plain<mailboxform>() },
        { "send a fax", plain<Sendfax_1>() },
        { "sent-fax log", plain<FaxSendLog>() },
        { "sent-fax log with a failed fax",
            [](ProgramFolderFixture &) -> std::unique_ptr<QWidget> {
                // Databases first, then the row, then the window, so the log finds the fax when it
                // is opened.
                createMissingDatabases();
                addFailedFax();
                return std::make_unique<FaxSendLog>();
            } },
        { "sent-fax log of ten faxes",
            [](ProgramFolderFixture &) -> std::unique_ptr<QWidget> {
                createMissingDatabases();
                addTenFaxes(QStringLiteral("the far machine did not answer"));
                return std::make_unique<FaxSendLog>();
            } },
        { "fax progress", plain<frmWrkProgress>() },
        { "fax setup", plain<FaxSetupForm>() },
        { "fax setup advanced", plain<FaxSetupAdvanced>() },
        { "phone book", plain<PhonebookForm>() },
        { "phone book of 30 people",
            [](ProgramFolderFixture &) -> std::unique_ptr<QWidget> {
                // The book is filled before the form is built, for the same reason as with the fax
                // log.
                createMissingDatabases();
                addThirtyPeople();
                return std::make_unique<PhonebookForm>();
            } },
        { "phone entry", plain<PhoneEntryForm>() },
        { "IP dialer setup", plain<frmIPDialerSetup>() },
        { "answer phone setup", plain<frmSetupAnswerPhone>() },
        // A new script's window, and the narrower one of a fax script (as of a loaded script).
        { "script window",
            [](ProgramFolderFixture &) -> std::unique_ptr<QWidget> {
                auto window = std::make_unique<ScriptFrm>();
                window->InitScript();
                return window;
            } },
        { "fax script window",
            [](ProgramFolderFixture &) -> std::unique_ptr<QWidget> {
                auto window = std::make_unique<ScriptFrm>();
                window->InitFaxScript(false);
                return window;
            } },
    };
}

} // namespace

// Tests end on QVERIFY2 with the faults joined, so one run names everything that is cut in a
// window instead of stopping at the first.
class TestWindowReadability : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Crosses 11 editions with the 23 entries of windows(), which makes 253 rows. A row carries
    // the entry's position, since a plain int needs no registration as test data.
    void everyTextFitsItsControl_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("window");
        const QList<WindowRow> rows = windows();
        for (int edition = 1; edition <= 11; ++edition) {
            for (int window = 0; window < rows.size(); ++window)
                QTest::addRow("edition %d, %s", edition, rows[window].name) << edition << window;
        }
    }
    void everyTextFitsItsControl()
    {
        QFETCH(int, edition);
        QFETCH(int, window);
        // The fixture sets the edition and program folder, so it comes before the port table and
        // the window.
        ProgramFolderFixture folder(edition);
        BuildPortTable();
        std::unique_ptr<QWidget> opened = windows()[window].make(folder);
        QVERIFY(opened);
        opened->show();
        // Waits until the window is on the screen, because sizes read earlier may not be the final
        // ones.
        QVERIFY(QTest::qWaitForWindowExposed(opened.get()));
        // A picture of each window for a person to look at.
        if (const QString shots = qEnvironmentVariable("PARLOMAX_SCREENSHOT"); !shots.isEmpty())
            opened->grab().save(shots + u'/' + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')
                + QStringLiteral(".png"));
        const QStringList faults = unreadable(opened.get());
        // The window goes before the port table is cleared, so it never outlives the entries it
        // was built with. Both happen before the final check, which returns on failure and would
        // otherwise leave the table filled for the next row.
        opened.reset();
        gPortTable.clear();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
    }

    // The log's window shows each column's title and the start of its texts without a sideways
    // scroll, also when a failed fax's status names a long path: the window grows as far as the
    // screen allows, and a status still wider is cut short with its tooltip. A row without a
    // requested time shows no time.
    void sentFaxLogShowsEveryColumn_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("missingFile");
        // Two editions are each run with a long failure text and a short one; only the long one
        // may be cut, and then only under the conditions checked at the end of the test.
        for (int edition : { 4, 9 }) {
            QTest::addRow("edition %d, a missing page file", edition) << edition << true;
            QTest::addRow("edition %d, no fax machine", edition) << edition << false;
        }
    }
    void sentFaxLogShowsEveryColumn()
    {
        QFETCH(int, edition);
        QFETCH(bool, missingFile);
        ProgramFolderFixture folder(edition);
        createMissingDatabases();
        // The rows must be in the database before the log is constructed on the next line.
        addTenFaxes(missingFile ? missingPageFile() : QStringLiteral("the far machine did not answer"));
        FaxSendLog log;
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        const QTreeWidget *list = log.FaxList;
        QCOMPARE(list->topLevelItemCount(), 10);
        const QHeaderView *header = list->header();
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        QStringList hidden;
        // Checks that each of the four columns starts inside the viewport and that its title and
        // the first eight characters of its texts can be seen.
        for (int column = 0; column < 4; ++column) {
            const int start = header->sectionViewportPosition(column);
            int needed = list->fontMetrics().horizontalAdvance(list->headerItem()->text(column)) + margin;
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                needed = qMax(
                    needed, list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(column).left(8)));
            // A negative start means scrolled off to the left. The smaller of text and column
            // counts, as nothing is drawn past the column: a start of 300 with 80 px needed in a
            // 60 px column ends at 360, and is hidden in a 350 px viewport.
            if (start < 0 || start + qMin(needed, header->sectionSize(column)) > list->viewport()->width())
                hidden << QStringLiteral("%1 at %2, %3 px of %4")
                              .arg(list->headerItem()->text(column))
                              .arg(start)
                              .arg(needed)
                              .arg(list->viewport()->width());
        }
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral("; "))));

        // Every other text reads whole; a status naming a path may be cut short once the window
        // spans the screen (that of the tests is 800 pixels wide).
        const bool spansScreen = log.width() + 32 >= log.screen()->availableGeometry().width();
        QStringList faults;
        for (const QString &fault : unreadable(&log)) {
            bool statusInTooltip = false;
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QTreeWidgetItem *item = list->topLevelItem(row);
                // Matches the opening that cut() gives a fault of this list with the status in
                // column 0. The tooltip must hold the same text, or the cut status is not excused.
                statusInTooltip = statusInTooltip
                    || (fault.startsWith(QStringLiteral("FaxList \"") + item->text(0) + u'"')
                        && item->toolTip(0) == item->text(0));
            }
            // A fault is forgiven only if all three hold: it is a status with its tooltip, the
            // window can grow no further, and the row is one with a missing file.
            if (!statusInTooltip || !spansScreen || !missingFile)
                faults << fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));

        // Column 1 holds the names. The numbers run from 0 to 9, so this start of a name fits row
        // 9 alone.
        const QList<QTreeWidgetItem *> untimed
            = list->findItems(QStringLiteral("Jonathan Doe-Example 9"), Qt::MatchStartsWith, 1);
        QCOMPARE(untimed.size(), 1);
        QCOMPARE(untimed.first()->text(3), QString());
        const QList<QTreeWidgetItem *> timed
            = list->findItems(QStringLiteral("Jonathan Doe-Example 0"), Qt::MatchExactly, 1);
        QCOMPARE(timed.size(), 1);
        // Row 0 was stored with day 10, hour "9" and minute "5", so the time must come out padded
        // as 09:05. Comparing only the end leaves the way the month is written open.
        QVERIFY2(timed.first()->text(3).endsWith(QStringLiteral("-10-2026 09:05")), qPrintable(timed.first()->text(3)));
    }

    // The status line of the narrow dialers holds the longest states a call goes through.
    void dialerStatusReadsWhole_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("status");
        // Seven editions with five states each, and the two rows added below, make 37 rows.
        for (int edition : { 1, 2, 4, 5, 6, 7, 11 }) {
            for (const char *status : { "Waiting for Incoming Call", "Screening Incoming Call",
                     "Not connected to Server", "Disconnected, Line Busy", "Dialing: 5550166" })
                QTest::addRow("edition %d, %s", edition, status) << edition << QString::fromLatin1(status);
        }
        // The IP phones say why their line's registrar refuses it.
        for (int edition : { 6, 7 }) {
            QTest::addRow("edition %d, refused account", edition)
                << edition << QStringLiteral("Registration failed: 401 Unauthorized");
        }
    }
    void dialerStatusReadsWhole()
    {
        QFETCH(int, edition);
        QFETCH(QString, status);
        ProgramFolderFixture folder(edition);
        DialerForm dialer;
        dialer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialer));
        // The status is set after the window is laid out, as happens during a call, so the text
        // has to fit the sizes already there.
        dialer.setDialStatus(status);
        QCOMPARE(dialer.DialStatus->toolTip(), status);
        const QStringList faults = unreadable(&dialer);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
    }

    // The dial button's caption says its role whole in each edition's layout.
    void dialButtonCaptionReadsWhole_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("role");
        // Five editions with three roles make 15 rows.
        for (int edition : { 2, 4, 6, 7, 11 }) {
            for (const char *role : { "Ringing", "Hangup", "sendfax" })
                QTest::addRow("edition %d, %s", edition, role) << edition << QString::fromLatin1(role);
        }
    }
    void dialButtonCaptionReadsWhole()
    {
        QFETCH(int, edition);
        QFETCH(QString, role);
        ProgramFolderFixture folder(edition);
        DialerForm dialer;
        dialer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialer));
        // Kept to prove below that the caption did change; otherwise the check would measure the
        // idle caption and pass without testing the role.
        const QString before = dialer.DialHangupButton->text();
        // Each role is reached through a method of the dialer and not by setting the caption, so
        // the text measured is the one the dialer itself chooses.
        if (role == u"Ringing")
            dialer.ChangeStatus(
                role, QStringLiteral("ring"), gDialerPort, QStringLiteral("5550166"), QString(), QString());
        else if (role == u"Hangup")
            dialer.StartTalking();
        else
            dialer.showFaxRunning(role);
        QVERIFY(dialer.DialHangupButton->text() != before);
        // The whole window is examined, so a role that cuts or crowds another control fails as
        // well.
        const QStringList faults = unreadable(&dialer);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
    }
};

// Generates main() with a QApplication and runs the private slots as tests, skipping the _data
// ones, which it calls to supply rows.
QTEST_MAIN(TestWindowReadability)
#include "tst_window_readability.moc"
