#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolBar;
class Timer;

// The dialer window.
class DialerForm : public QWidget {
    Q_OBJECT
public:
    explicit DialerForm(QWidget *parent = nullptr);

    void AddPorts();
    // Mirrors a line's status (the status caption; the call handling comes with the dialer).
    void ChangeStatus(const QString &StatusMessage, const QString &Icon, int PortIndex, const QString &mCallerID,
        const QString &mCallerName, const QString &mKelmoraID);
    // Asks the phone device for a hook switch, gain or volume setting.
    void SetHookSwitch(const QString &What);
    // The end of the phone's level chain: the level controls may be used again.
    void enableLevelControls();
    bool levelControlsEnabled() const { return m_levelControlsEnabled; }

    // The operator takes the call a line window handed over: the dial button becomes the
    // enabled hang-up button.
    void StartTalking();
    // Adds a chat line of a kind ("remote": from the other station) to the chat box.
    void UpdateChatBox(const QString &Kind, const QString &Text);
    struct ChatEntry {
        QString kind;
        QString text;
    };
    const QList<ChatEntry> &chatBox() const { return m_chatBox; }

    // 1 while the dialer window's own call exists, else 0.
    qint32 NrOfCalls = 0;
    // Its Tag ("Dial", "hangup", "Hangup") and its picture key are the properties "tag" and
    // "imageKey".
    QPushButton *DialHangupButton;
    // Its title is the caption naming the other party.
    QGroupBox *OtherPartyFrame;
    // One-shot, 800 ms.
    Timer *RelaxTimer;
    Timer *DirectoryTimer;
    QPushButton *ReceiveFaxButton;
    QLabel *DialStatus;
    // Its button "receivefax" carries the tag "no" when a line going inactive must not enable it.
    QToolBar *Toolbar1;
    QAction *toolbarButton(const QString &key) const;

protected:
    // Closing the dialer is a request to close the program: the main window decides.
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_levelControlsEnabled = false;
    QList<ChatEntry> m_chatBox;
};
