#pragma once

#include <QWidget>

class QPushButton;
class Timer;

// The dialer window.
class DialerForm : public QWidget {
    Q_OBJECT
public:
    explicit DialerForm(QWidget *parent = nullptr);

    void AddPorts();
    void ChangeStatus(const QString &StatusText, const QString &ImageKey);

    Timer *DirectoryTimer;
    QPushButton *ReceiveFaxButton;

protected:
    // Closing the dialer is a request to close the program: the main window decides.
    void closeEvent(QCloseEvent *event) override;
};
