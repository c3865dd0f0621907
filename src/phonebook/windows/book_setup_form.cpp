/*
 * Builds the setup dialog, fills it from the stored settings and writes the choice back on Ok. The
 * constructor builds the controls before load() runs, because loading sets texts and options on
 * them; load() lists sources and drivers, applies a preset, then lets stored external values
 * replace it. The chosen columns live in m_fieldColumns, and the labels only show them, so both
 * change together in setFieldColumn(). connectValues() gathers the boxes for the field picker as
 * well as for storing, so both work with the same connection. Cancel hides the dialog and writes
 * nothing.
 */
#include "phonebook/windows/book_setup_form.h"

#include "phonebook/windows/phonebook_field_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"
#include "core/secret_box.h"
#include "core/settings.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/odbc_source_boxes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("ODBC");
// Passed as the fallback when reading, so that a key missing from the settings can be told from
// one stored with an empty text.
const QString kNotStored = QStringLiteral("-1");

// A data source set up for this system's own contacts table: chosen, it brings its table
// and columns along.
const QString kPresetSource = QStringLiteral("Dravnet");
const QString kPresetTable = QStringLiteral("persons");
constexpr const char *kPresetColumns[] = { "FirstName", "LastName", "ODBCCompany", "ODBCPhone", "ODBCFax" };

// Same order as steps[] in buildControls(), which pairs caption and box by index. The letter after
// "&" becomes the shortcut that moves the focus to the box.
constexpr const char *kStepCaptions[]
    = { "&DSN:", "&UID:", "&Password:", "Data&base:", "Dri&ver:", "&Server:", "Table: " };
// Row order of the fields, shared with kPresetColumns and m_fieldColumns. pressOk() relies on it:
// 1 is the last name, 3 the telephone, 4 the fax.
constexpr const char *kFieldCaptions[] = { "First Name : ", "Last Name : ", "Company Name : ", "Telephone : ", "Fax : " };

QString setting(const char *key, const QString &fallback = QString())
{
    return Settings::read(kSection, QLatin1String(key), fallback);
}

// Settings key of a field row, "label0" to "label4". Reading and writing both go through here, so
// a changed key would leave columns stored earlier unread.
QString labelKey(int row)
{
    return QStringLiteral("label") + QString::number(row);
}

QLineEdit *newBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(QLatin1String(name));
    return box;
}

QComboBox *newList(QWidget *parent, const char *name)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(QLatin1String(name));
    list->setEditable(false);
    return list;
}

} // namespace

// CustomizeWindowHint turns off the default title bar hints, so the dialog asks for a title but no
// close button; Ok, Cancel and Escape are the ways out.
BookSetupForm::BookSetupForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("BookSetupForm"));
    setWindowTitle(QStringLiteral("Phonebook Setup Form"));
    buildControls();
    fixDialogFrame(this, TitleButtons::None);
    load();
}

void BookSetupForm::buildControls()
{
    UseInternal = new QRadioButton(QStringLiteral("Use Internal PhoneBook"), this);
    UseInternal->setObjectName(QStringLiteral("UseInternal"));
    UseOutLook = new QRadioButton(QStringLiteral("Use Windows AddressBook"), this);
    UseOutLook->setObjectName(QStringLiteral("UseOutLook"));
    UseExternal = new QRadioButton(QStringLiteral("Use External ODBC PhoneBook"), this);
    UseExternal->setObjectName(QStringLiteral("UseExternal"));
    // Checked before toggled is connected, so optionChosen() does not run yet, while the frames
    // are still missing. The call at the end of this method applies the state.
    UseInternal->setChecked(true);

    Frame1 = new QGroupBox(QStringLiteral("ODBC Setup"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    OD_cboDSNList = newList(Frame1, "OD_cboDSNList");
    OD_txtUID = newBox(Frame1, "OD_txtUID");
    OD_txtPWD = newBox(Frame1, "OD_txtPWD");
    OD_txtPWD->setEchoMode(QLineEdit::Password);
    OD_txtDatabase = newBox(Frame1, "OD_txtDatabase");
    OD_cboDrivers = newList(Frame1, "OD_cboDrivers");
    OD_txtServer = newBox(Frame1, "OD_txtServer");
    OD_Table = newBox(Frame1, "OD_Table");
    // Must stay in the order of kStepCaptions, or a caption would stand beside, and its shortcut
    // lead to, the wrong box.
    const QWidget *steps[] = { OD_cboDSNList, OD_txtUID, OD_txtPWD, OD_txtDatabase, OD_cboDrivers, OD_txtServer, OD_Table };
    auto *form = new QFormLayout(Frame1);
    for (size_t i = 0; i < OD_lblStep3.size(); ++i) {
        OD_lblStep3[i] = new QLabel(QLatin1String(kStepCaptions[i]), Frame1);
        OD_lblStep3[i]->setObjectName(QStringLiteral("OD_lblStep3_%1").arg(i));
        OD_lblStep3[i]->setBuddy(const_cast<QWidget *>(steps[i]));
        form->addRow(OD_lblStep3[i], const_cast<QWidget *>(steps[i]));
    }

    Frame2 = new QGroupBox(QStringLiteral("Fields Setup"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *fields = new QGridLayout(Frame2);
    for (int row = 0; row < kFieldRows; ++row) {
        CaptionLabel[row] = new QLabel(QLatin1String(kFieldCaptions[row]), Frame2);
        CaptionLabel[row]->setObjectName(QStringLiteral("CaptionLabel_%1").arg(row));
        FieldLabel[row] = new QLabel(Frame2);
        FieldLabel[row]->setObjectName(QStringLiteral("FieldLabel_%1").arg(row));
        FieldLabel[row]->setFrameShape(QFrame::Panel);
        FieldLabel[row]->setFrameShadow(QFrame::Sunken);
        // Room for 16 letters, so that the panel keeps a usable width while no column is chosen.
        FieldLabel[row]->setMinimumWidth(fontMetrics().horizontalAdvance(QString(16, u'n')));
        ChangeField[row] = new QPushButton(QStringLiteral("Change"), Frame2);
        ChangeField[row]->setObjectName(QStringLiteral("ChangeField_%1").arg(row));
        // Without this, Enter on a focused Change button would press it; now it goes to Ok, the
        // default button.
        ChangeField[row]->setAutoDefault(false);
        connect(ChangeField[row], &QPushButton::clicked, this, [this, row] { pressChange(row); });
        fields->addWidget(CaptionLabel[row], row, 0);
        fields->addWidget(FieldLabel[row], row, 1);
        fields->addWidget(ChangeField[row], row, 2);
    }

    OkButton = new QPushButton(QStringLiteral("&Ok"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAutoDefault(false);
    connect(OkButton, &QPushButton::clicked, this, &BookSetupForm::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &BookSetupForm::pressCancel);
    connect(HelpButton, &QPushButton::clicked, this, &BookSetupForm::pressHelp);
    // One change of option emits toggled twice, for the button going off and for the one coming
    // on. optionChosen() reads the current state each time, so the repeat changes nothing.
    for (QRadioButton *option : { UseInternal, UseOutLook, UseExternal })
        connect(option, &QRadioButton::toggled, this, &BookSetupForm::optionChosen);

    auto *layout = new QVBoxLayout(this);
    for (QRadioButton *option : { UseInternal, UseOutLook, UseExternal })
        layout->addWidget(option);
    auto *frames = new QHBoxLayout;
    frames->addWidget(Frame1);
    frames->addWidget(Frame2);
    layout->addLayout(frames);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : { OkButton, CancelButton, HelpButton })
        buttons->addWidget(button);
    layout->addLayout(buttons);
    optionChosen();
}

void BookSetupForm::GetDSNsAndDrivers()
{
    OdbcBoxes::fillLists(OD_cboDSNList, OD_cboDrivers);
}

// Sets the dialog to the stored choice. The lists must be filled before anything is selected in
// them, and the preset goes in before the stored values so that these can overwrite it.
void BookSetupForm::load()
{
    GetDSNsAndDrivers();
    presetKnownSource();
    const QString book = setting("Book", kNotStored);
    // "1" is the external source and "2" the address book. Another value, or none, leaves the
    // internal book that buildControls() checked. So does "1" when its data source is missing from
    // the settings or no longer listed.
    if (book != QLatin1String("1")) {
        if (book == QLatin1String("2"))
            UseOutLook->setChecked(true);
        return;
    }
    const QString dataSource = setting("DSN", kNotStored);
    if (dataSource != kNotStored)
        restoreExternal(dataSource);
}

// Fills in the connection, table and columns if the preset source is listed, and changes nothing
// otherwise. It does not check UseExternal, so the values can wait in disabled frames until that
// option is chosen.
void BookSetupForm::presetKnownSource()
{
    const int row = OdbcBoxes::exactEntry(OD_cboDSNList, kPresetSource, 1);
    if (row < 0)
        return;
    OD_cboDSNList->setCurrentIndex(row);
    for (QLineEdit *box : { OD_txtUID, OD_txtPWD, OD_txtServer, OD_txtDatabase })
        box->clear();
    // No row selected makes currentText() empty, so connectValues() passes no driver beside the
    // data source.
    OD_cboDrivers->setCurrentIndex(-1);
    OD_Table->setText(kPresetTable);
    for (int i = 0; i < kFieldRows; ++i)
        setFieldColumn(i, QLatin1String(kPresetColumns[i]));
}

// Only a data source this machine still lists brings the stored external values back.
void BookSetupForm::restoreExternal(const QString &dataSource)
{
    // "(None)" can be a stored choice too, since storeExternal() writes the text shown in the
    // list; it always stands in row 0.
    const int row = dataSource == OdbcBoxes::none() ? 0 : OdbcBoxes::exactEntry(OD_cboDSNList, dataSource, 1);
    if (row < 0)
        return;
    OD_cboDSNList->setCurrentIndex(row);
    OD_txtUID->setText(setting("UID"));
    const QString password = setting("PWD");
    QString plain;
    // A password stored unsealed is shown as it is, and a sealed one is opened first. One that
    // cannot be opened is kept aside with the box left without it; connectValues() passes it
    // along, and storeExternal() writes it back unless another password is typed.
    if (!SecretBox::isSealed(password))
        OD_txtPWD->setText(password);
    else if (SecretBox::open(password, plain))
        OD_txtPWD->setText(plain);
    else {
        m_unreadablePassword = password;
        Msg::messageBox(OdbcBoxes::unreadablePasswordText(), Msg::OkOnly, Msg::NoIcon, QString(), this);
    }
    OD_txtServer->setText(setting("server"));
    OD_txtDatabase->setText(setting("database"));
    OD_Table->setText(setting("table"));
    // A driver that is not stored, or not listed on this machine, leaves the current selection of
    // the list as it is.
    const QString driver = setting("driver", kNotStored);
    if (driver != kNotStored) {
        if (const int found = OdbcBoxes::exactEntry(OD_cboDrivers, driver); found >= 0)
            OD_cboDrivers->setCurrentIndex(found);
    }
    for (int i = 0; i < kFieldRows; ++i)
        setFieldColumn(i, Settings::read(kSection, labelKey(i), QString()));
    // Done last: it emits toggled, and optionChosen() then enables both frames. The early return
    // above therefore leaves the external option unchecked.
    UseExternal->setChecked(true);
}

// Enables the ODBC and field frames for the external option only. A child that was disabled by its
// own call stays disabled when just its frame is enabled again, so the loop has to run in both
// directions.
void BookSetupForm::optionChosen()
{
    const bool external = UseExternal->isChecked();
    for (QGroupBox *frame : { Frame1, Frame2 }) {
        frame->setEnabled(external);
        for (QWidget *child : frame->findChildren<QWidget *>())
            child->setEnabled(external);
    }
}

OdbcBoxes::Values BookSetupForm::connectValues() const
{
    // Row 0 is "(None)" and -1 means no selection; both give an empty data source, so the text
    // "(None)" never reaches the connect text as a source name.
    const bool dataSource = OD_cboDSNList->currentIndex() > 0;
    // Filled by position: source, driver, server, user, password, database, kept password. All are
    // strings, so two swapped entries would still compile.
    return { dataSource ? OD_cboDSNList->currentText() : QString(), OD_cboDrivers->currentText(),
        OD_txtServer->text(), OD_txtUID->text(), OD_txtPWD->text(), OD_txtDatabase->text(), m_unreadablePassword };
}

QString BookSetupForm::BuildConnectString() const
{
    return OdbcBoxes::connectText(connectValues());
}

void BookSetupForm::chooseDataSource(const QString &name)
{
    // A name that is not listed leaves the selection alone.
    const int row = name == OdbcBoxes::none() ? 0 : OdbcBoxes::exactEntry(OD_cboDSNList, name, 1);
    if (row >= 0)
        OD_cboDSNList->setCurrentIndex(row);
}

void BookSetupForm::pressChange(int row)
{
    if (row < 0 || row >= kFieldRows)
        return;
    // A table name of blanks alone counts as missing, because the picker needs a table whose
    // columns it can list.
    if (Conv::trimBlanks(OD_Table->text()).isEmpty()) {
        Msg::messageBox(QStringLiteral("You need to enter a Table"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    // Only -1, no selection at all, is refused. "(None)" in row 0 passes, which leaves the driver,
    // server and database boxes to describe the connection.
    if (OD_cboDSNList->currentIndex() < 0) {
        Msg::messageBox(QStringLiteral("You need to select a DSN"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    PhonebookFieldForm picker(OD_Table->text(), this);
    picker.setWindowTitle(QStringLiteral("Select a field for ") + CaptionLabel[row]->text());
    // The password goes to the driver in memory only.
    picker.Fill_List(ConnectSecret::forUse(BuildConnectString()));
    Tag = QString::number(row);
    picker.showModal();
    if (!picker.chosenField().isEmpty())
        setFieldColumn(row, picker.chosenField());
}

void BookSetupForm::setFieldColumn(int row, const QString &column)
{
    m_fieldColumns[row] = column;
    FieldLabel[row]->setText(column);
}

// Both passwords are sealed before anything is written: when sealing fails, nothing is.
bool BookSetupForm::storeExternal()
{
    const OdbcBoxes::Values values = connectValues();
    QString error;
    const QString refusal = OdbcBoxes::refusal(values);
    // A kept password is sealed already and stays as it is.
    QString sealedPassword = values.password.isEmpty() ? values.keptPassword : QString();
    QString sealedConnect;
    // The first failure decides the message: a refusal of the values, then sealing a typed
    // password, then sealing the connect text. With an empty password box the middle step is
    // skipped, but the connect text is sealed all the same.
    if (!refusal.isEmpty()) {
        error = refusal;
    } else if ((!values.password.isEmpty() && !SecretBox::seal(values.password, sealedPassword, &error))
        || !ConnectSecret::seal(OdbcBoxes::connectText(values), sealedConnect, &error)) {
        // The fixed words in front keep the error from being empty, even if sealing gave no
        // reason, so the test below still stops the save.
        error = QStringLiteral("The phone book setup was not saved: the password cannot be protected: ") + error;
    }
    if (!error.isEmpty()) {
        Msg::messageBox(error, Msg::OkOnly, Msg::NoIcon, QString(), this);
        return false;
    }
    const auto write = [](const QString &key, const QString &value) { Settings::write(kSection, key, value); };
    write(QStringLiteral("Book"), QStringLiteral("1"));
    write(QStringLiteral("connectstring"), sealedConnect);
    // Takes the text of the list, not the value from connectValues(), which is empty for "(None)";
    // restoreExternal() needs that text to find row 0 again.
    write(QStringLiteral("DSN"), OD_cboDSNList->currentText());
    write(QStringLiteral("UID"), values.user);
    write(QStringLiteral("PWD"), sealedPassword);
    write(QStringLiteral("server"), values.server);
    write(QStringLiteral("database"), values.database);
    write(QStringLiteral("driver"), values.driver);
    write(QStringLiteral("table"), OD_Table->text());
    // Empty columns are written too, so that a column stored earlier does not come back on the
    // next load.
    for (int i = 0; i < kFieldRows; ++i)
        write(labelKey(i), m_fieldColumns[i]);
    return true;
}

// Checks and stores the choice, and hides the dialog only when that worked. An external source
// needs a last name column and a telephone or fax column: last name with fax alone passes, first
// name with telephone does not.
void BookSetupForm::pressOk()
{
    if (UseExternal->isChecked()) {
        if (m_fieldColumns[1].isEmpty()) {
            Msg::messageBox(QStringLiteral("you need to specify a field for the last name"), Msg::OkOnly, Msg::NoIcon,
                QString(), this);
            return;
        }
        if (m_fieldColumns[3].isEmpty() && m_fieldColumns[4].isEmpty()) {
            Msg::messageBox(QStringLiteral("You need to specify a field for at least the phone or the fax"),
                Msg::OkOnly, Msg::NoIcon, QString(), this);
            return;
        }
        if (!storeExternal())
            return;
    } else {
        // Only the choice itself is written. The stored connection and columns stay in the
        // settings, but load() reads them only while Book is "1".
        Settings::write(kSection, QStringLiteral("Book"), UseOutLook->isChecked() ? QStringLiteral("2") : QStringLiteral("0"));
    }
    // hide() sets no result code, so result() does not tell Ok from Cancel; the stored settings
    // carry the choice.
    hide();
}

void BookSetupForm::pressCancel()
{
    hide();
}

// Qt calls this for Escape, which thereby takes the same path as the Cancel button.
void BookSetupForm::reject()
{
    pressCancel();
}

void BookSetupForm::pressHelp()
{
    ShowHelp(gProgramDir + gHelpFile);
}

int BookSetupForm::showModal()
{
    return ModalHook<BookSetupForm>::showModal(*this);
}

void BookSetupForm::setTestDriver(std::function<void(BookSetupForm &)> driver)
{
    ModalHook<BookSetupForm>::setDriver(std::move(driver));
}
