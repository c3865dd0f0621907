#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;

// "Tapi Devices Setup": the supported devices of the device table (on request all of them,
// with the reason a device is refused), the default device that new and opened scripts get,
// and, with fax, the advanced fax settings of a fax device. Create, exec(), delete.
class ModemSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit ModemSetupForm(QWidget *parent = nullptr);

    QLabel *Label1;
    QPushButton *mShowAllDevices;
    // The device list (DeviceList): columns "modemname", "port", "hasvoice", "hasfax" (only
    // with fax) and "comments".
    QTreeWidget *ModemList;
    QLabel *LabelAdvanced;
    QToolButton *AdvancedButton;
    QGroupBox *DefaultDeviceFrame;
    QComboBox *DefaultDevice;
    QPushButton *Okbutton;
    QPushButton *Command1;

    // The fax setup's advanced settings of a device, shown modally with its PortIndex.
    using AdvancedOptions = std::function<void(int portIndex)>;
    static void setAdvancedOptions(AdvancedOptions show);

private:
    void Form_Load();
    void sortByComments();
    void ModemList_Click();
    void mShowAllDevices_Click();
    void AdvancedButton_Click();
    void Okbutton_Click();
};
