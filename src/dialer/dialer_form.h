#pragma once

#include <QWidget>

class QAction;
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
};
