#pragma once

#include <QDialog>

class QCalendarWidget;
class QLabel;
class QPushButton;

// A date picker. Create, put the question into CaptionLabel, exec(), read cancel (false
// after Ok) and MonthView1's date, delete.
class frmDatePicker : public QDialog {
    Q_OBJECT
public:
    explicit frmDatePicker(QWidget *parent = nullptr);

    qint16 cancel;
    QLabel *CaptionLabel;
    QCalendarWidget *MonthView1;
    QPushButton *OkButton;
    QPushButton *CancelButton;
};
