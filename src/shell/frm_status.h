#pragma once

#include <QHash>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

// The status window: every usable device with its call state, the script its line runs
// and the caller of the current call, as the program board tells them. Closing it by the
// user only hides it.
class frmStatus : public QWidget {
    Q_OBJECT
public:
    explicit frmStatus(QWidget *parent = nullptr);
    ~frmStatus() override;

    void AddPorts();
    void ChangeStatus(const QString &StatusMessage, const QString &Icon, int PortIndex);
    void ChangeScript(const QString &ScriptName, int PortIndex);
    void ChangeCallerID(const QString &CallerID, int PortIndex);
    void ChangeCalledID(const QString &CalledID, int PortIndex);

    // The node of a key ("M", "T", "S", "C" or "X" + PortIndex), or nullptr.
    QTreeWidgetItem *node(const QString &key) const;
    // The image key a node shows, empty for none.
    static QString imageKeyOf(const QTreeWidgetItem *item);

    QTreeWidget *Statuslist;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &key, const QString &text, const QString &imageKey);
    QTreeWidgetItem *addChild(
        const QString &parentKey, const QString &key, const QString &text, const QString &imageKey);
    void removeNode(const QString &key);
    void setImage(QTreeWidgetItem *item, const QString &imageKey);
    void setNodeText(QTreeWidgetItem *item, const QString &text);
    void showChildText(QChar letter, const QString &text, int PortIndex);
    // The column is as wide as the widest node, each node measured only when its text or
    // picture changes: a line's state changes at every ring of every line.
    void measure(QTreeWidgetItem *item);
    void forget(const QTreeWidgetItem *item);
    void measureAll();
    void fitColumn(int widest);
    int widthOf(const QTreeWidgetItem *item) const;

    // Every node by its key: a line's change of state, at every ring of every line, finds its
    // nodes without a walk of the tree.
    QHash<QString, QTreeWidgetItem *> m_nodes;
    // The width each node needs to be shown whole, and the widest of them.
    QHash<const QTreeWidgetItem *, int> m_widths;
    int m_widest = 0;
};
