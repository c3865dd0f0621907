#pragma once
// The message overview: every voice message and received fax of every mailbox of the
// viewed message directory (this station's program folder or another station's), one row
// each, with the selected message's comment below. Protocol: create, showModal (the
// opening steps build the list first), unload (the closing steps), delete, then restore the
// mouse pointer, which the closing leaves as the hourglass.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class MessageListModel;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolBar;
class QTreeView;

namespace Audio {
class WaveDevice;
}

class MessageOverViewform : public QDialog {
    Q_OBJECT
public:
    explicit MessageOverViewform(QWidget *parent = nullptr);
    ~MessageOverViewform() override;

    // The message file (a row's tag) whose comment the box shows; empty until a build has
    // listed a row.
    QString Currentfile;
    // The root of the viewed message directory, ending in "/".
    QString lMessageDir;
    // The list's sort column (0 to 6) and direction (0 ascending, 1 descending).
    int sortKey = 0;
    int sortOrder = 0;

    QToolBar *Toolbar1;
    QWidget *TopBar;
    QSplitter *Split;
    QTreeView *MessageViewBox;
    QGroupBox *Frame1;
    QPlainTextEdit *messageinfo;
    QPushButton *CancelButton;
    Audio::WaveDevice *MMControl1;
    QStringList List1;

    QMenu *menufile;
    QAction *menufileexit;
    QMenu *MenuPlay;
    QAction *MenuPlayPrevious;
    QAction *menuPlayCurrent;
    QAction *MenuPlayNext;
    QAction *menuPausePlaying;
    QAction *MenuStopPlaying;
    QMenu *MenuDelete;
    QAction *MenuDeleteSelected;
    QAction *MenuDeleteAll;
    QMenu *MenuExtra;
    QAction *mRefresh;
    QAction *Und_refresh;
    QAction *MenuSelectMailbox;
    QAction *under2;
    QAction *mViewLocalMessages;
    QAction *mViewRemoteMessages;
    QMenu *chelp;
    QAction *cmenuHelpHelp;

    MessageListModel *model() const { return m_model; }
    // The toolbar button of a key; null for another key.
    QAction *toolbarButton(const QString &key) const;
    // The text of a status panel by key ("timerbox", "oldbox", "newbox").
    QString panelText(const QString &key) const;
    QString deleteMode() const { return DeleteMode; }
    qint16 makePlayedOld() const { return MakePlayedOld; }

    // The opening steps, then the modal display (or the test driver).
    int showModal();
    static void setTestDriver(std::function<void(MessageOverViewform &)> driver);
    // The closing steps; they run once, here or when the close box closes the window.
    void unload();

    // Loads the selected row's comment into the box.
    void loadmessageinfo();
    // The selected row (the view's current row); -1 when none.
    int currentRow() const;
    // Makes a row the selected one, and the only one selected.
    void selectRow(int row);
    // Writes "<n> New Messages" and "<n> Old Messages".
    void setCounters(int unheard, int heard);

    // The playing position as "timerbox" shows it: whole seconds.
    static QString timerText(qint64 positionMs);

    // A toolbar press, by the button's key.
    void Toolbar1_ButtonClick(const QString &key);
    void menuPlayCurrent_Click();
    void MenuPlayNext_Click();
    void MenuPlayPrevious_Click();
    void menuPausePlaying_Click();
    void MenuStopPlaying_Click();
    void MenuDeleteSelected_Click();
    void MenuDeleteAll_Click();
    // The list's events.
    void MessageViewBox_Click();
    void MessageViewBox_KeyUp();
    void MessageViewBox_DblClick();
    void MessageViewBox_ColumnClick(int column);
    void mRefresh_Click();
    void mViewLocalMessages_Click();
    void mViewRemoteMessages_Click();
    void menufileexit_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus(QWidget *menuBar);
    void buildToolbar();
    void buildList();
    void restoreCommentHeight();
    void Form_Load();
    void chooseDirectory();
    void showChecks();
    void readModes();
    void rebuild();
    void applyEditionLimits();
    // The selection moved to another row: its comment replaces the one shown.
    void switchComment();
    void SaveMessageComment();
    void SetSelectedStatus(const QString &Text);
    void setPanel(const QString &key, const QString &text);
    void MMControl1_Done(int notifyCode);
    void MMControl1_StatusUpdate();
    void stopAndClose();
    bool askToDelete(const QString &question);
    struct DeleteSession;
    bool RemoveMessage(const QString &Key, DeleteSession &session);

    QString DeleteMode = QStringLiteral("save");
    qint16 MakePlayedOld = 0;
    MessageListModel *m_model;
    QLabel *m_timerbox;
    QLabel *m_oldbox;
    QLabel *m_newbox;
    // The counts the two panels show, kept here so no count is read back from a text.
    int m_unheard = 0;
    int m_heard = 0;
    bool m_remote = false;
    bool m_unloaded = false;
};
