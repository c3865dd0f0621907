/*
 * Shows a list of texts in a small window of fixed size and passes the text of an activated item
 * to a callback, together with the window itself as owner for any message. The caller adds the
 * items, fits the column and then runs the window modally. Opening an item closes nothing, so
 * several can be looked at in turn.
 */
#include "fax/client/fax_select.h"

#include "core/edition_and_units.h"
#include "widgets/dialog_frame.h"
#include "widgets/modal_hook.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

FaxSelect::FaxSelect(std::function<void(const QString &, QWidget *)> open, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("FaxSelect"));
    setWindowTitle(QStringLiteral("Select A File"));
    FaxList = new QTreeWidget(this);
    FaxList->setObjectName(QStringLiteral("FaxList"));
    FaxList->setAccessibleName(FaxList->objectName());
    FaxList->setColumnCount(1);
    FaxList->setHeaderHidden(true);
    FaxList->header()->setStretchLastSection(false);
    FaxList->setRootIsDecorated(false);
    FaxList->setFixedSize(twipsRect(0, 0, 4800, 2400).size());
    // The signal gives an item and openItem takes a row, so an activation and a direct call go
    // through the same checks.
    connect(FaxList, &QTreeWidget::itemActivated, this,
        [this](QTreeWidgetItem *item) { openItem(FaxList->indexOfTopLevelItem(item)); });
    // Pressed by Escape only.
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setVisible(false);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FaxList);
    adjustSize();
    // The size comes from adjustSize, which measures the list through the layout, so both must be
    // in place before it is fixed here.
    setFixedSize(size());
    centreOnScreen(this);
}

void FaxSelect::addItem(const QString &text)
{
    FaxList->addTopLevelItem(new QTreeWidgetItem(QStringList { text }));
}

void FaxSelect::fitColumn()
{
    FaxList->setColumnWidth(0, FaxList->width() - 100 / kTwipsPerPixel);
}

QStringList FaxSelect::items() const
{
    QStringList texts;
    for (int row = 0; row < FaxList->topLevelItemCount(); ++row)
        texts << FaxList->topLevelItem(row)->text(0);
    return texts;
}

void FaxSelect::openItem(int row)
{
    // A row outside the list, -1 included, gives null and opens nothing; an empty callback is
    // passed over as well.
    const QTreeWidgetItem *item = FaxList->topLevelItem(row);
    if (item && m_open)
        m_open(item->text(0), this);
}

int FaxSelect::showModal()
{
    return ModalHook<FaxSelect>::showModal(*this);
}

void FaxSelect::setTestDriver(std::function<void(FaxSelect &)> driver)
{
    ModalHook<FaxSelect>::setDriver(std::move(driver));
}
