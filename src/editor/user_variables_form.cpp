/*
 * Lets the operator pick, add and delete the variables of a script, working on a copy held in the
 * list widget. showUserVariables() fills the list from the script, runs the dialog and, unless it
 * was cancelled, replaces the script's variables with what the list then holds. The use count of
 * each variable travels with its list item, where it blocks the deletion of one in use and is
 * written back at the end.
 */
#include "editor/user_variables_form.h"

#include "core/conversions.h"
#include "editor/dialog_tags.h"
#include "script/script_model.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

namespace {

// The item data slot that carries the use count beside the visible name.
constexpr int kUseCountRole = Qt::UserRole;

// Numbers, names with blanks or colons, and names without any letter or digit or with the
// "~" that marks variables in speech and SQL texts cannot name a variable.
bool breaksNameRule(const QString &name)
{
    if (Conv::isNumeric(name) || name.contains(u' ') || name.contains(u':') || name.contains(u'~'))
        return true;
    // One letter or digit is enough: "_a" passes at its second character, while "_-" runs to the
    // end and is refused, as is an empty name. Letters of other alphabets count too.
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            return false;
    }
    return true;
}

QFont msSansSerif(bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

} // namespace

Uservariablesform::Uservariablesform(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Uservariablesform"));
    setWindowTitle(QStringLiteral("User Variables"));
    setFont(msSansSerif(true));
    setFixedSize(twipsRect(0, 0, 5295, 2445).size());

    variablelist = new QListWidget(this);
    variablelist->setObjectName(QStringLiteral("variablelist"));
    variablelist->setAccessibleName(QStringLiteral("variablelist"));
    variablelist->setFont(msSansSerif(false));
    variablelist->setSelectionMode(QAbstractItemView::SingleSelection);
    variablelist->setGeometry(twipsRect(96, 72, 4140, 2010));

    // The first field is a reference to the member pointer, so the loop below both creates the
    // buttons and sets the members. The tops are 590 apart, which leaves 35 between buttons 555
    // high.
    const struct {
        QPushButton *&button;
        const char *name;
        const char *caption;
        QStyle::StandardPixmap icon;
        int top;
    } buttons[] = {
        { ButtonNewVariable, "ButtonNewVariable", "&Add", QStyle::SP_FileDialogNewFolder, 75 },
        { ButtonDeleteVariable, "ButtonDeleteVariable", "&Delete", QStyle::SP_TrashIcon, 665 },
        { OkButton, "OkButton", "&Ok", QStyle::SP_DialogOkButton, 1255 },
        { CancelButton, "CancelButton", "&Cancel", QStyle::SP_DialogCancelButton, 1845 },
    };
    for (const auto &each : buttons) {
        each.button = new QPushButton(style()->standardIcon(each.icon), QString::fromLatin1(each.caption), this);
        each.button->setObjectName(QString::fromLatin1(each.name));
        each.button->setFont(msSansSerif(false));
        each.button->setGeometry(twipsRect(4380, each.top, 780, 555));
        // An auto-default button would take over the Enter key when it gets the focus; switched
        // off, Enter stays with Ok.
        each.button->setAutoDefault(false);
    }
    OkButton->setDefault(true);
    connect(ButtonNewVariable, &QPushButton::clicked, this, &Uservariablesform::pressAdd);
    connect(ButtonDeleteVariable, &QPushButton::clicked, this, &Uservariablesform::pressDelete);
    connect(OkButton, &QPushButton::clicked, this, &Uservariablesform::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &Uservariablesform::pressCancel);
    centreOnScreen(this);
}

void Uservariablesform::addVariable(const QString &name, qint32 useCount)
{
    // Creating the item with the list as its parent appends it and gives its ownership to the
    // list.
    auto *item = new QListWidgetItem(name, variablelist);
    item->setData(kUseCountRole, useCount);
}

QString Uservariablesform::selectedName() const
{
    const QList<QListWidgetItem *> selected = variablelist->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// When a name occurs more than once the last one is selected; when it does not occur, the
// selection stays unchanged. Case matters.
void Uservariablesform::selectName(const QString &name)
{
    QListWidgetItem *last = nullptr;
    for (int i = 0; i < variablelist->count(); ++i) {
        if (variablelist->item(i)->text() == name)
            last = variablelist->item(i);
    }
    if (last)
        variablelist->setCurrentItem(last);
}

int Uservariablesform::showModal()
{
    return ModalHook<Uservariablesform>::showModal(*this);
}

void Uservariablesform::setTestDriver(std::function<void(Uservariablesform &)> driver)
{
    ModalHook<Uservariablesform>::setDriver(std::move(driver));
}

// The name is trimmed before the checks, so blanks around it do no harm but blanks inside are
// refused. Uniqueness respects case: "Total" and "total" can stand side by side.
void Uservariablesform::pressAdd()
{
    const QString name = Conv::trimBlanks(Msg::inputBox(QStringLiteral("Enter variable name you want to add"),
        QStringLiteral("New Variable"), QString(), nullptr, false, this));
    if (name.isEmpty())
        return;
    if (!variablelist->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        Msg::messageBox(QStringLiteral("The variable name must be unique"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    if (breaksNameRule(name)) {
        Msg::messageBox(
            QStringLiteral("variablename must have at least 1 alphanumeric character and must not have spaces"),
            Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    // A new variable starts with a use count of 0, so it can be deleted again at once.
    addVariable(name, 0);
    variablelist->setCurrentRow(0);
}

void Uservariablesform::pressDelete()
{
    const QList<QListWidgetItem *> selected = variablelist->selectedItems();
    if (selected.isEmpty())
        return;
    if (selected.first()->data(kUseCountRole).toInt() > 0) {
        Msg::messageBox(QStringLiteral("You cannot delete a variable that is in use in the script"), Msg::OkOnly,
            Msg::NoIcon, QString(), this);
        return;
    }
    // Deleting the item also takes it out of the list widget. The script itself is untouched until
    // the dialog ends with Ok.
    delete selected.first();
}

void Uservariablesform::pressOk()
{
    // Only Ok insists on a selection; Cancel works without one.
    if (ForceSelection && variablelist->selectedItems().isEmpty()) {
        Msg::messageBox(QStringLiteral("You need to select a variable"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    Tag = kOk;
    hide();
}

void Uservariablesform::pressCancel()
{
    Tag = kCancel;
    hide();
}

void Uservariablesform::reject()
{
    // Escape and a close by the window manager count as Cancel.
    pressCancel();
}

// Returns "-1" after Cancel, otherwise the selected name, which is empty when nothing is selected
// and ForceSelection is off. Callers must keep these two results apart.
QString showUserVariables(ScriptModel &script, QWidget *owner, bool ForceSelection, const QString &DefaultVariable)
{
    Uservariablesform dialog(owner);
    if (!script.Variables[1].Name.isEmpty()) {
        for (const ScriptVariable &variable : script.Variables)
            dialog.addVariable(variable.Name, variable.UseCount);
        dialog.selectName(DefaultVariable);
    }
    // Selecting nothing also leaves no current row that a key press would select.
    if (dialog.selectedName().isEmpty())
        dialog.variablelist->setCurrentRow(-1);
    // Must be set before the dialog runs, because pressOk() reads it.
    dialog.ForceSelection = ForceSelection;
    dialog.showModal();
    // Leaving here drops the additions and deletions, since they were made only in the list.
    if (dialog.Tag == kCancel)
        return QStringLiteral("-1");
    // The whole set is rebuilt in list order, even when nothing was changed. Name and use count
    // come from the item; the field between them is written empty.
    QList<ScriptVariable> variables;
    for (int i = 0; i < dialog.variablelist->count(); ++i) {
        const QListWidgetItem *item = dialog.variablelist->item(i);
        variables.append({ item->text(), QString(), item->data(kUseCountRole).toInt() });
    }
    script.replaceVariables(variables);
    return dialog.selectedName();
}
