#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

// The device chooser: the no-device row and every device of the device table that can run
// voice scripts or faxes, with its port and abilities. Create, set the caption and
// SelectedPortIndex, LoadTapiDevices(), showModal(), read cancel and SelectedPortIndex, delete.
class ModemSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit ModemSelectForm(QWidget *parent = nullptr);

    QLabel *Label1;
    // The device list (DeviceList): columns "modemname", "port", "hasvoice" and, with fax,
    // "hasfax".
    QTreeWidget *ModemList;
    QPushButton *Okbutton;
    QPushButton *Command1;

    // Before LoadTapiDevices the device to preselect (0: none); after Ok the chosen one.
    qint32 SelectedPortIndex = 0;
    // -1 until Ok is pressed, then 0.
    qint16 cancel = -1;

    void LoadTapiDevices();
    int showModal();
    // Tests act as the operator inside the dialog's loop.
    static void setTestDriver(std::function<void(ModemSelectForm &)> driver);
    void pressOk();
    void pressCancel();
    // The address name of the selected row; empty when none is selected.
    QString selectedDeviceName() const;

    // The chooser with the device preselected; the chosen PortIndex, or none on Cancel.
    static std::optional<qint16> choosePortIndex(qint32 current, const QString &caption = QString());
    // Receive a Fax with no default device: the chooser captioned "Select a device to receive
    // a fax"; on Ok the chosen device's name becomes settings/defaultdevice. False on Cancel.
    static bool chooseDefaultFaxDevice();

private:
    void Okbutton_Click();
};
