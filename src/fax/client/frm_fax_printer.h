#pragma once

#include <QWidget>

// The hidden window that receives the fax printer's print jobs.
class frmFaxPrinter : public QWidget {
    Q_OBJECT
public:
    explicit frmFaxPrinter(QWidget *parent = nullptr);
};
