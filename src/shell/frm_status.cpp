#include "shell/frm_status.h"

#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "shell/main_form.h"
#include "widgets/forms.h"
#include "widgets/pictures.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kMinimumSize = 3000 / kTwipsPerPixel;

QString keyOf(QChar letter, int PortIndex)
{
    return QString(letter) + QString::number(PortIndex);
}

} // namespace

frmStatus::frmStatus(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Status Window"));
    setWindowIcon(picture(QStringLiteral("modem")));
    Statuslist = new QTreeWidget(this);
    Statuslist->setObjectName(QStringLiteral("Statuslist"));
    Statuslist->setAccessibleName(QStringLiteral("Statuslist"));
    Statuslist->setHeaderHidden(true);
    Statuslist->setRootIsDecorated(true);
    // A node's text is shown whole: a narrow window scrolls it sideways instead of cutting it.
    Statuslist->header()->setStretchLastSection(false);
    Statuslist->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Statuslist);
    setMinimumSize(kMinimumSize, kMinimumSize);
    resize(260, 240);
}

frmStatus::~frmStatus() = default;

QTreeWidgetItem *frmStatus::node(const QString &key) const
{
    return m_nodes.value(key);
}

QString frmStatus::imageKeyOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kImageRole).toString() : QString();
}

void frmStatus::setImage(QTreeWidgetItem *item, const QString &imageKey)
{
    if (item->data(0, kImageRole).isValid() && imageKeyOf(item) == imageKey)
        return;
    item->setData(0, kImageRole, imageKey);
    item->setIcon(0, imageKey.isEmpty() ? QIcon() : picture(imageKey));
}

// A null parent makes a device's node at the top of the tree.
QTreeWidgetItem *frmStatus::addNode(
    QTreeWidgetItem *parent, const QString &key, const QString &text, const QString &imageKey)
{
    auto *item = parent ? new QTreeWidgetItem(parent, { text }) : new QTreeWidgetItem(Statuslist, { text });
    setImage(item, imageKey);
    m_nodes.insert(key, item);
    return item;
}

QTreeWidgetItem *frmStatus::addChild(
    const QString &parentKey, const QString &key, const QString &text, const QString &imageKey)
{
    QTreeWidgetItem *parent = node(parentKey);
    if (!parent || node(key))
        return nullptr;
    QTreeWidgetItem *item = addNode(parent, key, text, imageKey);
    parent->setExpanded(true);
    return item;
}

void frmStatus::removeNode(const QString &key)
{
    // Only leaves (a script, a caller, a called number) are removed.
    delete m_nodes.take(key);
}

void frmStatus::AddPorts()
{
    for (const PortRecord &row : gPortTable) {
        // A node key exists once, as in any keyed tree: a second fill adds nothing.
        if (row.PortIndex <= 0 || !row.Comment.isEmpty() || node(keyOf(u'M', row.PortIndex)))
            continue;
        addNode(nullptr, keyOf(u'M', row.PortIndex), row.AddressName + QStringLiteral(", Not Active"),
            QStringLiteral("modem"));
        addChild(
            keyOf(u'M', row.PortIndex), keyOf(u'T', row.PortIndex), QStringLiteral("Status: Not Active"), QString());
    }
}

void frmStatus::ChangeStatus(const QString &StatusMessage, const QString &Icon, int PortIndex)
{
    if (QTreeWidgetItem *device = node(keyOf(u'M', PortIndex))) {
        const QString text = device->text(0);
        device->setText(0, text.left(text.indexOf(u',') + 1) + StatusMessage);
    }
    QTreeWidgetItem *status = node(keyOf(u'T', PortIndex));
    if (status)
        status->setText(0, QStringLiteral("Status: ") + StatusMessage);
    if (!Icon.isEmpty()) {
        if (status)
            setImage(status, Icon);
        return;
    }
    if (status)
        setImage(status, QString());
    for (QChar letter : { u'S', u'C', u'X' })
        removeNode(keyOf(letter, PortIndex));
}

void frmStatus::ChangeScript(const QString &ScriptName, int PortIndex)
{
    const QString key = keyOf(u'S', PortIndex);
    const QString text = QStringLiteral("Script:") + ScriptName;
    if (addChild(keyOf(u'M', PortIndex), key, text, QStringLiteral("script")))
        return;
    if (QTreeWidgetItem *item = node(key))
        item->setText(0, text);
}

void frmStatus::showChildText(QChar letter, const QString &text, int PortIndex)
{
    const QString key = keyOf(letter, PortIndex);
    if (text.isEmpty()) {
        removeNode(key);
        return;
    }
    if (addChild(keyOf(u'M', PortIndex), key, text, QStringLiteral("info")))
        return;
    if (QTreeWidgetItem *item = node(key))
        item->setText(0, text);
}

void frmStatus::ChangeCallerID(const QString &CallerID, int PortIndex)
{
    showChildText(u'C', CallerID, PortIndex);
}

void frmStatus::ChangeCalledID(const QString &CalledID, int PortIndex)
{
    showChildText(u'X', CalledID, PortIndex);
}

void frmStatus::closeEvent(QCloseEvent *event)
{
    // Closing by the user only hides the window (and unticks its menu entry); the program
    // unloads it without a close event when it ends.
    event->ignore();
    if (MainForm *main = loadedForm<MainForm>())
        main->mShowStatusWindow_Click();
    else
        hide();
}
