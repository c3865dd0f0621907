#pragma once

#include "doors/status_window_calls.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

// The status window: every usable device with its call state, the script its line runs
// and the caller of the current call. Closing it by the user only hides it. The layers below
// reach it through its door (StatusWindowCalls), open while it is loaded.
class frmStatus : public QWidget, public StatusWindowCalls {
    Q_OBJECT
public:
    explicit frmStatus(QWidget *parent = nullptr);
    ~frmStatus() override;

    void AddPorts() override;
    void ChangeStatus(const QString &StatusMessage, const QString &Icon, int PortIndex) override;
    void ChangeScript(const QString &ScriptName, int PortIndex) override;
    void ChangeCallerID(const QString &CallerID, int PortIndex) override;
    void ChangeCalledID(const QString &CalledID, int PortIndex);

    // The node of a key ("M", "T", "S", "C" or "X" + PortIndex), or nullptr.
    QTreeWidgetItem *node(const QString &key) const;
    // The image key a node shows, empty for none.
    static QString imageKeyOf(const QTreeWidgetItem *item);

    QTreeWidget *Statuslist;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTreeWidgetItem *addChild(
        const QString &parentKey, const QString &key, const QString &text, const QString &imageKey);
    void removeNode(const QString &key);
    void setImage(QTreeWidgetItem *item, const QString &imageKey);
    void showChildText(QChar letter, const QString &text, int PortIndex);
};
