/*
 * Lets the operator pick one column of a database table. Fill_List reads the column names over a
 * short-lived ODBC connection; if it gets none, a timer later shows a message and hides the
 * dialog. Ok and Cancel both just hide the dialog, so the outcome is read from chosenField().
 */
#include "phonebook/windows/phonebook_field_form.h"

#include "core/conversions.h"
#include "core/odbc_workspace.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kFailureDelayMs = 400;

} // namespace

PhonebookFieldForm::PhonebookFieldForm(const QString &table, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_table(table)
{
    setObjectName(QStringLiteral("PhonebookFieldForm"));
    FieldList = new QListWidget(this);
    FieldList->setObjectName(QStringLiteral("FieldList"));
    FieldList->setAccessibleName(QStringLiteral("FieldList"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kFailureDelayMs);
    connect(Timer1, &QTimer::timeout, this, &PhonebookFieldForm::fillFailed);
    connect(FieldList, &QListWidget::itemDoubleClicked, this, &PhonebookFieldForm::pressOk);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FieldList);
    layout->addWidget(okCancelButtons(this, OkButton, CancelButton));
    connect(OkButton, &QPushButton::clicked, this, &PhonebookFieldForm::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &PhonebookFieldForm::pressCancel);
    fixDialogFrame(this, TitleButtons::None);
}

// The table name as typed never reaches a statement: it must be one the source lists, and
// the columns come from the driver's own description of that table.
void PhonebookFieldForm::Fill_List(const QString &connectText)
{
    FieldList->clear();
    QStringList columns;
    {
        OdbcConnection source = gODBCWorkspace.openDatabase(connectText, true);
        if (source.isOpen())
            columns = listedColumnNames(source.database(), Conv::trimBlanks(m_table));
    }
    // A failed connection, a table the source does not list and a table without columns all arrive
    // here as an empty list and get the same message.
    if (columns.isEmpty()) {
        Timer1->start();
        return;
    }
    FieldList->addItems(columns);
}

void PhonebookFieldForm::fillFailed()
{
    // The timer repeats, so it is stopped before the message is shown; otherwise it would fire
    // again 400 ms later.
    Timer1->stop();
    Msg::messageBox(QStringLiteral("You selected an incorrect DSN and/or table. Please correct and try again."));
    hide();
}

void PhonebookFieldForm::chooseField(const QString &name)
{
    // The match is on the whole name. An unknown name leaves no current item, so a following
    // pressOk asks for a field.
    const QList<QListWidgetItem *> found = FieldList->findItems(name, Qt::MatchExactly);
    FieldList->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

void PhonebookFieldForm::pressOk()
{
    QListWidgetItem *chosen = FieldList->currentItem();
    // The current item can be one that is not selected, for example after focus alone has moved to
    // it, so both are checked.
    if (!chosen || !chosen->isSelected()) {
        Msg::messageBox(QStringLiteral("You need to select a field"));
        return;
    }
    m_chosen = chosen->text();
    hide();
}

void PhonebookFieldForm::pressCancel()
{
    // m_chosen is left untouched, so it stays empty unless an Ok came earlier.
    hide();
}

void PhonebookFieldForm::reject()
{
    pressCancel();
}

int PhonebookFieldForm::showModal()
{
    return ModalHook<PhonebookFieldForm>::showModal(*this);
}

void PhonebookFieldForm::setTestDriver(std::function<void(PhonebookFieldForm &)> driver)
{
    ModalHook<PhonebookFieldForm>::setDriver(std::move(driver));
}
