#pragma once
// The recipients of a broadcast fax: typed in one at a time, picked in the phone book, or read
// from a list file, and saved as one. The window exists once: the compose window's Broadcast
// Fax loads it and shows it modally; it stays loaded, hidden, while its list is in force
// (even when that compose window closes) and is unloaded when the list is given up or the
// faxes are queued.

#include "fax/client/broadcast_list.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class QTreeWidget;

class frmFaxBroadcast : public QDialog {
    Q_OBJECT
public:
    // The loaded window, loading it first when there is none.
    static frmFaxBroadcast &load();
    // The loaded window, or none.
    static frmFaxBroadcast *loaded();
    static void unload();

    bool cancel = true; // false from the first Ok on, for as long as the window stays loaded

    QTreeWidget *ListView1;
    QPushButton *AddAttachmentbutton;
    QPushButton *Phonebookbutton;
    QPushButton *OpenButton;
    QPushButton *SaveButton;
    QPushButton *EditButton;
    QPushButton *DeleteAttachmentbutton;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    // The rows in list order, as they stand (not trimmed).
    QList<BroadcastRecipient> recipients() const;
    int rowCount() const;
    QString rowKey(int row) const;

    int showModal();
    static void setTestDriver(std::function<void(frmFaxBroadcast &)> driver);

    // What the operator does, also used by test drivers.
    void pressAdd();
    void pressPhoneBook();
    void pressOpen();
    void pressSave();
    void pressEdit();
    void pressDelete();
    void pressOk();
    void pressCancel();
    void pressHelp();

    // Escape is Cancel.
    void reject() override;

private:
    explicit frmFaxBroadcast(QWidget *parent = nullptr);
    void Form_Load();
    void appendRows(const QList<BroadcastRecipient> &rows);

    qint32 m_counter = 0; // the next row's key number; never goes back while loaded
};
