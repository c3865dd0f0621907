#pragma once
// The editor's option dialog: a short single-choice list, or a check list in its place. The
// caller creates it, shows one list, sets the caption, adds the entries, shows it modally,
// reads Tag ("ok" after OK, "cancel" after Cancel or the close box) and the list's state, and
// deletes it. It may show it again meanwhile; the entries and marks stay.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

class NodeOptionForm : public QDialog {
    Q_OBJECT
public:
    explicit NodeOptionForm(QWidget *parent = nullptr);

    // "cancel" from the load; set afresh by every press of OK or Cancel.
    QString Tag;
    QListWidget *NodeOptions;
    QListWidget *NodeCheckOptions;
    QPushButton *OKButton;
    QPushButton *CancelButton;

    // Shows the check list in place of the single-choice list.
    void showCheckList();
    void addOption(const QString &text);
    void addCheckOption(const QString &text, bool ticked = false);
    int tickedCount() const;
    // The ticked state of each check-list entry, from index 0.
    QList<bool> ticked() const;
    // The text of the selected single-choice entry; empty when none is selected.
    QString selectedOption() const;

    // Shows the dialog modally, or hands it to the test driver when one is set.
    int showModal();

    // What the operator does, also used by the test driver.
    void tick(int index, bool on = true);
    void selectOption(int index);
    void doubleClickOption(int index);
    void pressOk();
    void pressCancel();
    void pressCloseBox();

    // The test hook: while set, showModal runs the driver on the dialog instead of showing it.
    static void setTestDriver(std::function<void(NodeOptionForm &)> driver);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// Asks in the check list until at least one entry is ticked at OK: with none ticked it asks
// noneTicked with Retry (the dialog again, marks kept) and Cancel. An entry starts ticked when
// its place in initialTicks is true. The ticked state of each entry, or an empty list when the
// operator cancelled.
QList<bool> pickAtLeastOne(const QString &caption, const QStringList &entries, const QString &noneTicked,
    QWidget *owner = nullptr, const QList<bool> &initialTicks = {});
