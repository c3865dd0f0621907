#pragma once

#include "widgets/dialer_calls.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class Timer;

// The dialer window. The layers below reach it through its door (DialerCalls), open while
// it is loaded.
class DialerForm : public QWidget, public DialerCalls {
    Q_OBJECT
public:
    explicit DialerForm(QWidget *parent = nullptr);
    ~DialerForm() override;

    void AddPorts() override;
    // Mirrors a line's status (the status caption; the call handling comes with the dialer).
    void ChangeStatus(const QString &StatusMessage, const QString &Icon, int PortIndex, const QString &mCallerID,
        const QString &mCallerName, const QString &mKelmoraID) override;
    void SetHookSwitch(const QString &What) override;
    void enableLevelControls() override;
    bool levelControlsEnabled() const { return m_levelControlsEnabled; }

    // The dial button becomes the enabled hang-up button.
    void StartTalking() override;
    void UpdateChatBox(const QString &Kind, const QString &Text) override;
    qint32 ownCallCount() const override { return NrOfCalls; }
    void showCaption(const QString &captionShort, const QString &captionFull) override;
    void setDialStatus(const QString &text) override;
    void setReceiveFaxButtonEnabled(bool enabled) override;
    void setReceiveFaxToolbarEnabled(bool enabled, bool honourNoTag = false) override;
    void setOtherParty(const QString &caption) override;
    void offerHangUp() override;
    void offerDial() override;
    void showMailPicture(const QString &imageKey) override;
    void showFaxRunning(const QString &tag) override;
    void showFaxEnded() override;
    void setNumberToDial(const QString &text) override;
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
    // One-shot, 500 ms: opens a compose window for PrintFileName, a printed file.
    Timer *Blubtimer;
    QString PrintFileName;
    QPushButton *ReceiveFaxButton;
    // View Messages; its picture key is the property "imageKey".
    QPushButton *MailButton;
    // The pictures the message and fax state sets, by key.
    QMap<QString, QIcon> ImageList1;
    QLabel *DialStatus;
    QLineEdit *NumberToDial;
    // Hidden. Its button "cancelfax" cancels the fax of a line. Its button "receivefax" carries the tag "no" when a line going inactive must not
    // enable it; its button "messages" runs View Messages like the mail button.
    QToolBar *Toolbar1;
    QAction *toolbarButton(const QString &key) const;

protected:
    // Closing the dialer is a request to close the program: the main window decides.
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_levelControlsEnabled = false;
    QList<ChatEntry> m_chatBox;
};
