#include "fax/client/frm_fax_printer.h"

frmFaxPrinter::frmFaxPrinter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmFaxPrinter"));
}
