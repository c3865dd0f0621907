/*
 * Builds a small modal dialog holding two lists in the same place, one for a single choice and one
 * with check boxes, and records how it ended in Tag. The buttons, a double click and the close box
 * all set Tag, and showModal turns it into the return value. Entries, selection and ticks live in
 * the list widgets, so they outlast a showing and can be read once the dialog is hidden.
 * pickAtLeastOne relies on that to show one dialog repeatedly until something is ticked or the
 * operator gives up.
 */
#include "editor/node_option_form.h"

#include "editor/dialog_tags.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

NodeOptionForm::NodeOptionForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , Tag(kCancel)
{
    setObjectName(QStringLiteral("NodeOptionForm"));
    setWindowTitle(QStringLiteral("Dialog Caption"));
    setFixedSize(twipsRect(0, 0, 6030, 3195).size());

    NodeOptions = new QListWidget(this);
    NodeOptions->setObjectName(QStringLiteral("NodeOptions"));
    NodeOptions->setAccessibleName(QStringLiteral("NodeOptions"));
    NodeOptions->setSelectionMode(QAbstractItemView::SingleSelection);
    NodeOptions->setGeometry(twipsRect(135, 90, 4320, 2400));
    // A double click selects its entry and then counts as OK, so the selection is in place when
    // Tag is read.
    connect(NodeOptions, &QListWidget::itemDoubleClicked, this, [this] { pressOk(); });

    // The check list lies exactly over the single-choice list.
    NodeCheckOptions = new QListWidget(this);
    NodeCheckOptions->setObjectName(QStringLiteral("NodeCheckOptions"));
    NodeCheckOptions->setAccessibleName(QStringLiteral("NodeCheckOptions"));
    NodeCheckOptions->setSelectionMode(QAbstractItemView::SingleSelection);
    NodeCheckOptions->setGeometry(NodeOptions->geometry());
    NodeCheckOptions->hide();

    OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(twipsRect(4848, 120, 780, 555));
    CancelButton
        = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(twipsRect(4848, 705, 780, 555));
    // Neither button answers Enter or Escape.
    for (QPushButton *button : { OKButton, CancelButton }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(OKButton, &QPushButton::clicked, this, &NodeOptionForm::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &NodeOptionForm::pressCancel);
}

void NodeOptionForm::setTestDriver(std::function<void(NodeOptionForm &)> driver)
{
    ModalHook<NodeOptionForm>::setDriver(std::move(driver));
}

int NodeOptionForm::showModal()
{
    ModalHook<NodeOptionForm>::showModal(*this);
    // The answer comes from Tag because pressOk and pressCancel merely hide the dialog and set no
    // dialog result.
    return Tag == kOk ? QDialog::Accepted : QDialog::Rejected;
}

void NodeOptionForm::showCheckList()
{
    NodeCheckOptions->show();
    NodeOptions->hide();
}

void NodeOptionForm::addOption(const QString &text)
{
    NodeOptions->addItem(text);
}

void NodeOptionForm::addCheckOption(const QString &text, bool ticked)
{
    // Constructing the item with the list as its parent appends it, and the list then owns it.
    auto *item = new QListWidgetItem(text, NodeCheckOptions);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The state is set for an unticked entry too, since an item without any check state is drawn
    // without a box.
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

int NodeOptionForm::tickedCount() const
{
    return int(ticked().count(true));
}

QList<bool> NodeOptionForm::ticked() const
{
    QList<bool> marks;
    for (int i = 0; i < NodeCheckOptions->count(); ++i)
        marks.append(NodeCheckOptions->item(i)->checkState() == Qt::Checked);
    return marks;
}

QString NodeOptionForm::selectedOption() const
{
    const QList<QListWidgetItem *> selected = NodeOptions->selectedItems();
    // first() needs a non-empty list, hence the test. An entry whose own text is empty gives the
    // same answer as no selection.
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void NodeOptionForm::tick(int index, bool on)
{
    // item() gives null for an index outside the list, so such a tick does nothing.
    if (QListWidgetItem *item = NodeCheckOptions->item(index))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void NodeOptionForm::selectOption(int index)
{
    if (QListWidgetItem *item = NodeOptions->item(index))
        NodeOptions->setCurrentItem(item);
}

void NodeOptionForm::doubleClickOption(int index)
{
    if (QListWidgetItem *item = NodeOptions->item(index)) {
        // The selection comes first because the signal runs pressOk at once; a real double click
        // has selected the entry by then as well.
        selectOption(index);
        emit NodeOptions->itemDoubleClicked(item);
    }
}

void NodeOptionForm::pressOk()
{
    Tag = kOk;
    hide();
}

void NodeOptionForm::pressCancel()
{
    Tag = kCancel;
    hide();
}

void NodeOptionForm::pressCloseBox()
{
    // Goes through closeEvent, which sets Tag, rather than setting it here.
    close();
}

void NodeOptionForm::closeEvent(QCloseEvent *event)
{
    // The close box counts as Cancel, whatever was pressed at an earlier showing.
    Tag = kCancel;
    QDialog::closeEvent(event);
}

void NodeOptionForm::keyPressEvent(QKeyEvent *event)
{
    // QDialog would answer Escape with reject(), which hides the dialog without a close event, so
    // Tag would keep what an earlier showing left in it.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

QList<bool> pickAtLeastOne(const QString &caption, const QStringList &entries, const QString &noneTicked,
    QWidget *owner, const QList<bool> &initialTicks)
{
    // Owned by the window it serves, so it stays out of the task bar.
    NodeOptionForm dialog(owner);
    dialog.showCheckList();
    dialog.setWindowTitle(caption);
    // initialTicks may be shorter than entries: with three entries and {true}, the first starts
    // ticked and value() gives false for the other two.
    for (int i = 0; i < entries.size(); ++i)
        dialog.addCheckOption(entries.at(i), initialTicks.value(i, false));
    for (;;) {
        dialog.showModal();
        if (dialog.Tag != QLatin1String("ok"))
            return {};
        // A list returned from here holds at least one true, which is why an empty list can stand
        // for a cancel.
        if (dialog.tickedCount() > 0)
            return dialog.ticked();
        if (Msg::messageBox(noneTicked, Msg::RetryCancel) != Msg::Retry)
            return {};
    }
}
