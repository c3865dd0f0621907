/*
 * Takes the ODBC connect text apart into the boxes of the dialog and puts it together again on Ok,
 * along with the statement, the field and the variable. The constructor builds the controls and
 * then loads them from the shared gSQL values, so those must be set beforehand, while
 * statement-only mode is switched on afterwards. Ok first collects the refusals of the statement
 * and of the connection and writes the gSQL values only when both are empty; Cancel leaves them as
 * they were. Both ways out set Tag and hide the dialog, so its fields can still be read
 * afterwards.
 */
#include "editor/sql_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/odbc_workspace.h"
#include "core/routines.h"
#include "core/secret_box.h"
#include "editor/dialog_tags.h"
#include "editor/editor_host.h"
#include "editor/panel_editors.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/odbc_source_boxes.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {


// The rows of the connection frame, top to bottom, in twips inside the frame.
constexpr int kFrameRowTop = 300;
// The last of the six rows starts at 300 + 5 * 345 = 2025 and ends at 2340, just inside the
// frame's height of 2400. A seventh row needs a taller frame and everything below it moved down.
constexpr int kFrameRowStep = 345;
constexpr int kRowHeight = 315;
constexpr int kButtonsTop = 3540;
// The query row ends at 2544 + 315 = 2859, so buttons at 2900 sit right under it once the rows
// below are hidden.
constexpr int kStatementOnlyButtonsTop = 2900;
constexpr int kStatementOnlyHeight = 4000;

QLabel *newLabel(QWidget *parent, const char *name, const char *caption, const QRect &place)
{
    auto *label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    return label;
}

QLineEdit *newBox(QWidget *parent, const char *name, const QRect &place)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(QString::fromLatin1(name));
    box->setGeometry(place);
    return box;
}

// The comparison is exact, so the caller must pass the kind in lower case.
bool isStatementKind(const QString &kind, std::initializer_list<const char *> kinds)
{
    for (const char *each : kinds) {
        if (kind == QLatin1String(each))
            return true;
    }
    return false;
}

} // namespace

// The controls must exist before load() writes to them, and the size is fixed before the dialog is
// centred. Loading can already open a message box, so creating the dialog may wait for the
// operator.
SQLForm::SQLForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SQLForm"));
    setWindowTitle(QStringLiteral("Edit SQL Action"));
    setFixedSize(twipsRect(0, 0, 5850, 4155).size());
    buildControls();
    centreOnScreen(this);
    load();
}

void SQLForm::buildControls()
{
    Frame1 = new QGroupBox(QStringLiteral("Connection Values"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 60, 5580, 2400));
    const auto labelPlace = [](int row) { return twipsRect(120, kFrameRowTop + row * kFrameRowStep, 960, kRowHeight); };
    const auto controlPlace
        = [](int row) { return twipsRect(1200, kFrameRowTop + row * kFrameRowStep, 4200, kRowHeight); };

    const struct {
        const char *name;
        const char *caption;
    } frameLabels[] = { { "lblDSN", "&DSN:" }, { "lblUID", "&UID:" }, { "lblPWD", "&Password:" },
        { "lblDatabase", "Data&base:" }, { "lblDriver", "Dri&ver:" }, { "lblServer", "&Server:" } };
    QList<QLabel *> labels;
    for (int row = 0; row < 6; ++row)
        labels.append(newLabel(Frame1, frameLabels[row].name, frameLabels[row].caption, labelPlace(row)));

    cboDSNList = new QComboBox(Frame1);
    cboDSNList->setObjectName(QStringLiteral("cboDSNList"));
    cboDSNList->setGeometry(controlPlace(0));
    txtUID = newBox(Frame1, "txtUID", controlPlace(1));
    txtPWD = newBox(Frame1, "txtPWD", controlPlace(2));
    txtPWD->setEchoMode(QLineEdit::Password);
    txtDatabase = newBox(Frame1, "txtDatabase", controlPlace(3));
    cboDrivers = new QComboBox(Frame1);
    cboDrivers->setObjectName(QStringLiteral("cboDrivers"));
    cboDrivers->setGeometry(controlPlace(4));
    cboDrivers->setEnabled(false);
    txtServer = newBox(Frame1, "txtServer", controlPlace(5));
    txtServer->setEnabled(false);
    // The order must match frameLabels: the label of each row hands its Alt key to the control at
    // the same index.
    const QList<QWidget *> buddies { cboDSNList, txtUID, txtPWD, txtDatabase, cboDrivers, txtServer };
    for (int row = 0; row < 6; ++row)
        labels[row]->setBuddy(buddies[row]);

    Label1 = newLabel(this, "Label1", "SQL Query : ", twipsRect(120, 2544, 1140, kRowHeight));
    SqlQuery = newBox(this, "SqlQuery", twipsRect(1260, 2544, 3240, kRowHeight));
    InsertVarButton = dialogButton(this, "InsertVarButton", "Insert Var", twipsRect(4590, 2544, 1110, kRowHeight));
    Label2 = newLabel(this, "Label2", "Field to Get : ", twipsRect(120, 2868, 1140, kRowHeight));
    FieldToGet = newBox(this, "FieldToGet", twipsRect(1260, 2868, 3240, kRowHeight));
    Label3 = newLabel(this, "Label3", "Variable : ", twipsRect(120, 3180, 1140, kRowHeight));
    // A label framed to look like a box: the variable cannot be typed, it comes from load() or
    // from Browse.
    VarStored = newLabel(this, "VarStored", "", twipsRect(1260, 3180, 3240, kRowHeight));
    VarStored->setFrameShape(QFrame::Panel);
    VarStored->setFrameShadow(QFrame::Sunken);
    Varbutton = dialogButton(this, "Varbutton", "Browse", twipsRect(4590, 3180, 1110, kRowHeight));
    CmdOk = dialogButton(this, "CmdOk", "&Ok", twipsRect(1260, kButtonsTop, 1110, 375));
    CmdOk->setDefault(true);
    cmdCancel = dialogButton(this, "cmdCancel", "&Cancel", twipsRect(2460, kButtonsTop, 1110, 375));
    HelpButton = dialogButton(this, "HelpButton", "&Help", twipsRect(3660, kButtonsTop, 1110, 375));

    connect(cboDSNList, &QComboBox::currentIndexChanged, this, &SQLForm::dataSourceChosen);
    connect(InsertVarButton, &QPushButton::clicked, this, &SQLForm::pressInsertVar);
    connect(Varbutton, &QPushButton::clicked, this, &SQLForm::pressBrowse);
    connect(HelpButton, &QPushButton::clicked, this, &SQLForm::pressHelp);
    connect(CmdOk, &QPushButton::clicked, this, &SQLForm::pressOk);
    connect(cmdCancel, &QPushButton::clicked, this, &SQLForm::pressCancel);
}

void SQLForm::GetDSNsAndDrivers()
{
    OdbcBoxes::fillLists(cboDSNList, cboDrivers);
    // The list signals only a changed index, so the driver and server boxes are set here
    // explicitly, whatever row the filling left.
    dataSourceChosen();
}

// Key includes its "=". In "DSN=Sales;UID=bob;PWD=x" the key "UID=" is found at 10, the value
// starts at 14 and the next ";" is at 17, which gives the three characters "bob". A missing key
// and an empty value both come back empty, so callers cannot tell them apart.
QString SQLForm::ConnectItemValue(const QString &ConnectText, const QString &Key)
{
    const qsizetype at = ConnectText.indexOf(Key, 0, Qt::CaseSensitive);
    if (at < 0)
        return QString();
    const qsizetype start = at + Key.size();
    const qsizetype end = ConnectText.indexOf(u';', start);
    return ConnectText.mid(start, end < 0 ? -1 : end - start);
}

void SQLForm::load()
{
    // The lists must be filled before a stored data source or driver can be looked up in them.
    GetDSNsAndDrivers();
    SqlQuery->setText(gSQLQuery);
    FieldToGet->setText(gSQLFieldToGet);
    VarStored->setText(gSQLVarStored);

    // A data source or driver this machine lacks is not offered: the lists show what Ok will
    // write, "(None)" for the data source.
    const QString dataSource = ConnectItemValue(gSQLConnect, QStringLiteral("DSN="));
    if (!dataSource.isEmpty()) {
        const int row = OdbcBoxes::exactEntry(cboDSNList, dataSource, 1);
        if (row >= 0)
            cboDSNList->setCurrentIndex(row);
        dataSourceChosen();
    }
    const QString user = ConnectItemValue(gSQLConnect, QStringLiteral("UID="));
    if (!user.isEmpty())
        txtUID->setText(user);
    const QString password = ConnectItemValue(gSQLConnect, QStringLiteral("PWD="));
    if (SecretBox::isSealed(password) && ConnectSecret::hasUnreadablePassword(gSQLConnect)) {
        // The password box stays empty here; the stored text is kept aside and handed on by
        // connectValues(), so that pressing Ok without typing a password does not lose it.
        m_unreadablePassword = password;
        Msg::messageBox(OdbcBoxes::unreadablePasswordText(), Msg::OkOnly, Msg::NoIcon, QString(), this);
    } else if (!password.isEmpty()) {
        txtPWD->setText(password);
    }
    const QString database = ConnectItemValue(gSQLConnect, QStringLiteral("Database="));
    if (!database.isEmpty())
        txtDatabase->setText(database);
    const QString driver = ConnectItemValue(gSQLConnect, QStringLiteral("Driver="));
    if (const int row = driver.isEmpty() ? -1 : OdbcBoxes::exactEntry(cboDrivers, driver, 0); row >= 0)
        cboDrivers->setCurrentIndex(row);
    const QString server = ConnectItemValue(gSQLConnect, QStringLiteral("Server="));
    if (!server.isEmpty())
        txtServer->setText(server);
}

// Row 0 is "(None)" and an empty list has row -1; both mean no data source, and only then can
// driver and server be edited. Only the enabled state changes, their contents stay.
void SQLForm::dataSourceChosen()
{
    const bool none = cboDSNList->currentIndex() <= 0;
    cboDrivers->setEnabled(none);
    txtServer->setEnabled(none);
}

// There is no way back to the full dialog. The buttons keep their horizontal places and move from
// 3540 up to 2900, and the width stays as it was.
void SQLForm::setStatementOnly()
{
    for (QWidget *row : { static_cast<QWidget *>(Label2), static_cast<QWidget *>(FieldToGet),
             static_cast<QWidget *>(Label3), static_cast<QWidget *>(VarStored), static_cast<QWidget *>(Varbutton) })
        row->hide();
    for (QPushButton *button : { CmdOk, cmdCancel, HelpButton })
        button->move(button->x(), twipsRect(0, kStatementOnlyButtonsTop, 0, 0).top());
    setFixedHeight(twipsRect(0, 0, 0, kStatementOnlyHeight).height());
}

bool SQLForm::isStatementOnly() const
{
    // The hidden label itself records the mode. isHidden() is true only after an explicit hide,
    // whereas isVisible() would also be false for each row before the dialog is shown.
    return Label2->isHidden();
}

int SQLForm::showModal()
{
    return ModalHook<SQLForm>::showModal(*this);
}

void SQLForm::setTestDriver(std::function<void(SQLForm &)> driver)
{
    ModalHook<SQLForm>::setDriver(std::move(driver));
}

void SQLForm::chooseDataSource(const QString &name)
{
    // An unknown name gives a negative row and leaves the present choice alone. A changed row
    // reaches dataSourceChosen() through the signal.
    const int row = name == OdbcBoxes::none() ? 0 : OdbcBoxes::exactEntry(cboDSNList, name, 1);
    if (row >= 0)
        cboDSNList->setCurrentIndex(row);
}

// "-1" means that nothing was chosen, which includes the case that no window carries
// ScriptFormTag. Callers must test for it before they use the name.
QString SQLForm::chooseVariable() const
{
    EditorHost *window = EditorHost::findByTag(ScriptFormTag);
    if (!window)
        return QStringLiteral("-1");
    return window->DisplayUserVariables(true, VarStored->text());
}

void SQLForm::pressInsertVar()
{
    const QString name = chooseVariable();
    // The name goes to the end of the statement, not to the cursor, between "~" marks: "where c="
    // and the variable id make "where c=~id~".
    if (name != QLatin1String("-1"))
        SqlQuery->setText(SqlQuery->text() + u'~' + name + u'~');
}

void SQLForm::pressBrowse()
{
    const QString name = chooseVariable();
    if (name != QLatin1String("-1"))
        VarStored->setText(name);
}

void SQLForm::pressHelp()
{
    ShowHelp(gProgramDir + gHelpFile);
}

QString SQLForm::statementRefusal() const
{
    // All accepted words have six letters, so the first six characters decide: "SELECT * FROM t"
    // gives "select", while a leading blank gives " selec" and is refused.
    const QString kind = SqlQuery->text().left(6).toLower();
    if (isStatementOnly()) {
        if (!isStatementKind(kind, { "insert", "update", "delete" }))
            return QStringLiteral("You can only perform an Insert, Update or Delete Query");
        return QString();
    }
    if (!isStatementKind(kind, { "select", "insert", "update", "delete" }))
        return QStringLiteral("You can only perform an Insert, Select, Update or Delete Query");
    // Only a select returns data, so only a select needs a variable and a field; a field of
    // nothing but blanks counts as empty.
    if (kind == QLatin1String("select") && VarStored->text().isEmpty())
        return QStringLiteral("If you do a select query you need to select a variable to store the information in");
    if (kind == QLatin1String("select") && Conv::trimBlanks(FieldToGet->text()).isEmpty())
        return QStringLiteral(
            "If you do a selecte query you need to select which field you want to get the information from");
    return QString();
}

OdbcBoxes::Values SQLForm::connectValues() const
{
    // The caption "(None)" must not get into the connect text as a name, so row 0 or no row gives
    // an empty data source. The values below are matched by position, and driver and server are
    // passed even while their boxes are disabled.
    const bool dataSource = cboDSNList->currentIndex() > 0;
    return { dataSource ? cboDSNList->currentText() : QString(), cboDrivers->currentText(), txtServer->text(),
        txtUID->text(), txtPWD->text(), txtDatabase->text(), m_unreadablePassword };
}

void SQLForm::pressOk()
{
    // Both refusals are worked out first, but only the first one found is shown, the statement's
    // before the connection's. The dialog then stays open with no gSQL value changed.
    for (const QString &refusal : { statementRefusal(), OdbcBoxes::refusal(connectValues()) }) {
        if (!refusal.isEmpty()) {
            Msg::messageBox(refusal, Msg::OkOnly, Msg::NoIcon, QString(), this);
            return;
        }
    }
    gSQLConnect = OdbcBoxes::connectText(connectValues());
    gSQLQuery = SqlQuery->text();
    gSQLFieldToGet = FieldToGet->text();
    gSQLVarStored = VarStored->text();
    // Tag is set before hiding, so it already holds the outcome when the dialog disappears.
    Tag = kOk;
    hide();
}

void SQLForm::pressCancel()
{
    Tag = kCancel;
    hide();
}

// QDialog's own reject() is not called, so these ways out also set Tag.
void SQLForm::reject()
{
    // Escape and a close by the window manager count as Cancel.
    pressCancel();
}
