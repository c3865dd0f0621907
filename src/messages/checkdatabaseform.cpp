/*
 * Runs the purge of deleted messages inside the constructor, so the caller waits there until it is
 * done, and then lets a timer close the dialog.
 */
#include "messages/checkdatabaseform.h"

#include "core/timer.h"
#include "messages/message_counts.h"

#include <QProgressBar>
#include <QVBoxLayout>

checkdatabaseform::checkdatabaseform(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("checkdatabaseform"));
    setWindowTitle(QStringLiteral("Checking Database System, please Wait"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    resize(360, 60);
    PurgeDeletedMessages();
    Timer1 = new Timer(QStringLiteral("Timer1"), this, 100, true);
    connect(Timer1, &Timer::tick, this, [this] {
        // Stopped before accept, so the dialog is accepted by one tick only.
        Timer1->setEnabled(false);
        accept();
    });
}
