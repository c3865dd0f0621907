#include "shell/frm_status.h"

#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "shell/main_form.h"
#include "widgets/forms.h"
#include "widgets/pictures.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kMinimumSize = 3000 / kTwipsPerPixel;

QString keyOf(QChar letter, int PortIndex)
{
    return QString(letter) + QString::number(PortIndex);
}

QModelIndex modelIndexOf(const QTreeWidget *tree, QTreeWidgetItem *item)
{
    QTreeWidgetItem *parent = item->parent();
    if (!parent)
        return tree->model()->index(tree->indexOfTopLevelItem(item), 0);
    return tree->model()->index(parent->indexOfChild(item), 0, modelIndexOf(tree, parent));
}

// A node's size follows from its text and its picture alone, and the same few states come
// back at every call: each is laid out once, for the window's width and the view's row
// height alike. Callers' texts differ from call to call, so what is kept is bounded.
class StatusNodeSizes : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant image = index.data(kImageRole);
        const QString key
            = index.data(Qt::DisplayRole).toString() + (image.isValid() ? u'\n' : u'\r') + image.toString();
        if (const auto kept = m_sizes.constFind(key); kept != m_sizes.cend())
            return *kept;
        if (m_sizes.size() >= kMostSizesKept)
            m_sizes.clear();
        return *m_sizes.insert(key, QStyledItemDelegate::sizeHint(option, index));
    }

    // A new font or style lays every text out anew.
    void forget() { m_sizes.clear(); }

private:
    static constexpr qsizetype kMostSizesKept = 256;
    mutable QHash<QString, QSize> m_sizes;
};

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
    Statuslist->setItemDelegate(new StatusNodeSizes(Statuslist));
    // Every node is one line with a small picture: a changed text does not make the view
    // measure its row's height again.
    Statuslist->setUniformRowHeights(true);
    // A node's text is shown whole: a narrow window scrolls it sideways instead of cutting it.
    Statuslist->header()->setStretchLastSection(false);
    Statuslist->header()->setSectionResizeMode(QHeaderView::Fixed);
    Statuslist->installEventFilter(this);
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
    if (m_widths.contains(item))
        measure(item);
}

void frmStatus::setNodeText(QTreeWidgetItem *item, const QString &text)
{
    if (item->text(0) == text)
        return;
    item->setText(0, text);
    measure(item);
}

int frmStatus::widthOf(const QTreeWidgetItem *item) const
{
    int depth = Statuslist->rootIsDecorated() ? 1 : 0;
    for (const QTreeWidgetItem *above = item->parent(); above; above = above->parent())
        ++depth;
    const QModelIndex index = modelIndexOf(Statuslist, const_cast<QTreeWidgetItem *>(item));
    return depth * Statuslist->indentation() + Statuslist->sizeHintForIndex(index).width();
}

// The other nodes' widths stay true when one node changes: the widest is found among them
// without measuring them again.
void frmStatus::measure(QTreeWidgetItem *item)
{
    const int width = widthOf(item);
    const int before = std::exchange(m_widths[item], width);
    if (width >= m_widest)
        fitColumn(width);
    else if (before == m_widest)
        fitColumn(*std::max_element(m_widths.cbegin(), m_widths.cend()));
}

void frmStatus::forget(const QTreeWidgetItem *item)
{
    if (m_widths.take(item) == m_widest)
        fitColumn(m_widths.isEmpty() ? 0 : *std::max_element(m_widths.cbegin(), m_widths.cend()));
}

// A new font or style changes every node's width.
void frmStatus::measureAll()
{
    int widest = 0;
    for (QTreeWidgetItem *item : std::as_const(m_nodes)) {
        const int width = widthOf(item);
        m_widths.insert(item, width);
        widest = std::max(widest, width);
    }
    fitColumn(widest);
}

void frmStatus::fitColumn(int widest)
{
    m_widest = widest;
    if (Statuslist->header()->sectionSize(0) != widest)
        Statuslist->header()->resizeSection(0, widest);
}

bool frmStatus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Statuslist && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        static_cast<StatusNodeSizes *>(Statuslist->itemDelegate())->forget();
        measureAll();
    }
    return QWidget::eventFilter(watched, event);
}

// A null parent makes a device's node at the top of the tree.
QTreeWidgetItem *frmStatus::addNode(
    QTreeWidgetItem *parent, const QString &key, const QString &text, const QString &imageKey)
{
    auto *item = parent ? new QTreeWidgetItem(parent, { text }) : new QTreeWidgetItem(Statuslist, { text });
    setImage(item, imageKey);
    m_nodes.insert(key, item);
    measure(item);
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
    QTreeWidgetItem *item = m_nodes.take(key);
    if (!item)
        return;
    forget(item);
    delete item;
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
        setNodeText(device, text.left(text.indexOf(u',') + 1) + StatusMessage);
    }
    QTreeWidgetItem *status = node(keyOf(u'T', PortIndex));
    if (status)
        setNodeText(status, QStringLiteral("Status: ") + StatusMessage);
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
        setNodeText(item, text);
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
        setNodeText(item, text);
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
