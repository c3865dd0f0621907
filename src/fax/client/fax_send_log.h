#pragma once
// "Send Log": the outgoing fax queue as a list, one row per queue row with its status,
// recipient, number and requested send time. From it the sender views a fax (its cover
// preview and page files), resubmits one into the compose window that opened the log, and
// deletes rows with their page files. The list is a snapshot of the queue taken when the
// window loads and after a delete.

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class Sendfax_1;
struct FaxQueueRow;

// What one queue row shows in the log.
struct FaxLogEntry {
    QString key; // "p" + faxid
    QString status;
    QString iconKey; // "done", "not done" or "fax"
    QString name;
    QString number;
    QString shownTime; // "Mar-07-2011 09:05", or the sort text when that is no date
    QString sortTime; // "2011/03/07 09:05"
};

class FaxSendLog : public QDialog {
    Q_OBJECT
public:
    // The compose window that opens the log gets a resubmitted fax.
    explicit FaxSendLog(Sendfax_1 *compose = nullptr);
    ~FaxSendLog() override;

    static FaxLogEntry entryOf(const FaxQueueRow &row);

    // Rebuilds the list from the queue table, sorted once when the last row is in.
    void FillList();

    QTreeWidget *FaxList;
    QToolBar *Toolbar1;
    QPushButton *CancelButton;
    QMenu *mFax;
    QAction *mView;
    QAction *mResubmit;
    QAction *mDelete;
    QAction *mExit;
    QAction *mHelpHelp;

    // The sort column, 0-based (5 for the requested time), and 0 ascending or 1 descending.
    int sortKey() const { return m_sortKey; }
    int sortOrder() const { return m_sortOrder; }
    // A click on the title of a column (0-based).
    void columnTitleClicked(int column);

    // The commands, also used by test drivers.
    void Toolbar1_ButtonClick(const QString &key);
    void mView_Click();
    void mResubmit_Click();
    void mDelete_Click();

    int showModal();
    static void setTestDriver(std::function<void(FaxSendLog &)> driver);

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenusAndToolbar();
    void Form_Load();
    void Form_Unload();
    void showEveryColumn();
    void applySort();
    QList<QTreeWidgetItem *> selectedRows() const;
    void openPageFile(const QString &path, QWidget *owner);

    Sendfax_1 *m_compose;
    // The widths as read, in twips: a width the user left alone is written back as it was,
    // not as the pixels it became.
    std::array<int, 4> m_columnTwips {};
    QList<int> m_unstoredColumns; // columns whose width no setting gave
    int m_sortKey = 0;
    int m_sortOrder = 0;
};
